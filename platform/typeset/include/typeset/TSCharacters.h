#pragma once

#include <typeset/TypesetExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Unicode character properties and the case mappings the text engine
/// uses. Code points above U+10FFFF have no category (every test answers
/// false). Any thread.
class TS_EXPORT TSCharacters {
public:
    /// General category Zs (space separator).
    static bool isSpaceSeparator(std::uint32_t c);
    /// Any punctuation category (P*).
    static bool isPunctuation(std::uint32_t c);
    /// General category Ll.
    static bool isLowercaseLetter(std::uint32_t c);
    /// General category Lu.
    static bool isUppercaseLetter(std::uint32_t c);
    /// A letter or a mark on one (L*, M*).
    static bool isLetter(std::uint32_t c);
    /// Any separator category (Z*: spaces, line and paragraph separators).
    static bool isSeparator(std::uint32_t c);

    /// Simple case folding unit by unit (the same length); surrogates are
    /// kept as they are.
    static std::u16string foldCaseUnits(std::u16string text);
    /// The upper case by the root locale's full mapping (ß becomes SS).
    static std::u16string upperCase(std::u16string_view text);
    /// The lower case by the root locale's full mapping.
    static std::u16string lowerCase(std::u16string_view text);

    /// The code point at `index`: a pair's when `index` is either of its
    /// units, a lone surrogate as itself.
    static std::uint32_t codePointAt(std::u16string_view text, std::size_t index);
    static std::size_t codePointCount(std::u16string_view text);
    /// Appends `c` (a scalar value) in UTF-16.
    static void appendCodePoint(std::u16string& out, std::uint32_t c);
};

/// Conversion from the legacy character sets a text file may be written
/// in, by their names ("windows-1252", "Shift_JIS", "ISO-8859-7", ...).
class TS_EXPORT TSCharsets {
public:
    /// Whether `charset` names a character set that can be converted.
    static bool isKnown(const std::string& charset);
    /// The bytes in `charset` as UTF-16; false (and `out` empty) when the
    /// set is unknown or the conversion fails.
    static bool toUTF16(std::string_view bytes, const std::string& charset, std::u16string& out);
    /// The character set a statistical detector (uchardet) takes `bytes` to
    /// be written in, by the name it gives ("ASCII", "UTF-8",
    /// "WINDOWS-1252", ...); empty when it names none.
    static std::string detect(std::string_view bytes);
};
