#pragma once

#include <nimbrel/NimbrelExport.h>

#include <array>
#include <string>
#include <string_view>

/// Program texts of nodes that bring their own programs. Layout:
///   line 1   the kind tag padded with blanks to 15 characters
///            ("//GLfs2.0      " GLSL fragment shader, "//Metal1.0     ")
///   line 2   "//LEN=" and ten lower-case hex digits: the length of the whole
///            text in bytes, these lines and the final newline included
///   body     the program
///   trailer  "//MD5=" and four colon-separated groups of eight hex digits:
///            the MD5 of the text up to the trailer (so texts that differ
///            only in their SIG line share it); "//SIG=" and sixteen
///            colon-separated hex fields of widths 8, 8, 4 x 10, 2, 1, 1, 1;
///            a newline ends the text.
/// GLSL bodies are fragment stages only: the renderer supplies the vertex
/// stage, which routes coordinate sets to `nb_TexCoord0`.. and reads
/// uniforms `nb_Texture0`.., `nb_ProgramLocal0`...
struct NB_EXPORT NBProgramText {
    static constexpr std::string_view kGLSLTag = "//GLfs2.0";
    static constexpr std::string_view kMetalTag = "//Metal1.0";

    /// Signature fields: usage mask, instruction count, texture fetches,
    /// literal constants, parameters, temporaries, three zeros, Metal input
    /// mask, zero, coordinate sets, textures, then 0, 1, 0.
    using Signature = std::array<unsigned, 16>;
    static Signature MakeSignature(unsigned usageMask, unsigned instructions, unsigned fetches, unsigned constants,
                                   unsigned parameters, unsigned temporaries, unsigned coordinateSets,
                                   unsigned textures);

    /// A whole text from its tag and body (the body ends in a newline).
    static std::string Make(std::string_view tag, std::string_view body, const Signature& signature);
    /// The precision preamble GLSL bodies start with.
    static std::string_view GLSLPrelude();
    /// Whether a text has the layout above, its LEN equal to its length and
    /// its MD5 equal to the digest of its head and body.
    static bool Check(std::string_view text);
    /// The LEN value of a text (-1 without a LEN line).
    static long long Length(std::string_view text);
};
