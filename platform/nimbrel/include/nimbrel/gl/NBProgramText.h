#pragma once

#include <nimbrel/NimbrelExport.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// Program texts of the nodes that bring their own programs, in the one form
/// all of them share:
///
///     //GLfs2.0                     first line: the kind, padded to 15 characters
///     //LEN=00000004d2              the length of the whole text, 10 hex digits
///     ...body...                    prelude, declarations, main
///     //MD5=xxxxxxxx:xxxxxxxx:xxxxxxxx:xxxxxxxx
///     //SIG=mmmmmmmm:iiiiiiii:ffff:cccc:pppp:tttt:0000:0000:0000:0000:0000:ssss:nn:0:1:0
///
/// The LEN value counts every character, both header lines and both trailer
/// lines with their newlines included. The MD5 line is the MD5 digest of the
/// text before it (four groups of eight hex digits). The SIG line holds
/// sixteen fields: input mask, instructions, texture fetches, constant
/// vectors, parameter vectors, temporaries, four zero fields, a zero field,
/// coordinate sets, textures, and 0, 1, 0. Metal ("//Metal1.0") and ARB
/// ("!!ARBfp1.0", "##" lines) texts have the same shape; only GLSL texts are
/// run here.
///
/// A GLSL text is a fragment stage only: the GL renderer supplies the vertex
/// stage, which writes the coordinate sets `nb_TexCoord0` to `nb_TexCoord5`
/// (vec4 varyings). Inputs are `uniform sampler2D nb_Texture0` and up,
/// parameters `uniform vec4 nb_ProgramLocal0` and up.
enum class NBProgramKind { kNone, kGLSL, kMetal, kARB };

struct NB_EXPORT NBProgramSignature {
    std::uint32_t inputMask = 0;
    std::uint32_t instructions = 0;
    std::uint16_t fetches = 0;
    std::uint16_t constants = 0;
    std::uint16_t parameters = 0;
    std::uint16_t temporaries = 0;
    std::uint16_t interpolants = 0; ///< Metal only: coordinate sets read
    std::uint16_t texCoordSets = 0;
    std::uint8_t textures = 0;
};

struct NB_EXPORT NBProgramTextInfo {
    NBProgramKind kind = NBProgramKind::kNone;
    std::size_t declaredLength = 0;
    std::size_t length = 0;
    std::string md5;     ///< as written
    bool md5Matches = false;
    NBProgramSignature signature;
    std::array<std::string, 16> sigFields;
};

/// The GLSL text of `body` in the program-text form. Fields of the signature
/// left at 0 are counted from the body where it can tell (textures,
/// parameters, coordinate sets and constants declared; texture2D calls;
/// statements in `main`; temporaries r0, r1, ...).
NB_EXPORT std::string NBMakeGLSLProgramText(std::string_view body, NBProgramSignature signature = {});

/// Reads the lines of the form. False (and why) when the first line, the LEN
/// line or the two trailer lines are missing or malformed, or the LEN value
/// is not the text's length. A wrong digest is reported in md5Matches only.
NB_EXPORT bool NBParseProgramText(std::string_view text, NBProgramTextInfo* info, std::string* why = nullptr);

/// MD5 of bytes as 32 lowercase hex digits in four colon-separated groups.
NB_EXPORT std::string NBProgramDigest(std::string_view bytes);
