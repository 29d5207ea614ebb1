#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

/// The base library's text type.
///
/// Text is held as UTF-16 code units: offsets into text everywhere in the
/// system (selections, style runs, glyph indices) count UTF-16 code units.
/// UTF-8 is accepted and produced at the edges (C strings, files, the host
/// interface). Invalid UTF-8 input becomes U+FFFD per bad sequence.
class KW_EXPORT KWString {
public:
    KWString() = default;
    KWString(const char* utf8);              // NOLINT: implicit from literals by design
    KWString(std::string_view utf8);         // NOLINT
    KWString(const std::string& utf8);       // NOLINT
    explicit KWString(std::u16string utf16) : _text(std::move(utf16)) {}
    KWString(const char16_t* utf16);         // NOLINT

    static KWString fromUTF8(std::string_view utf8);
    static KWString fromUTF16(std::u16string_view utf16) { return KWString(std::u16string(utf16)); }

    /// Number of UTF-16 code units.
    std::size_t size() const { return _text.size(); }
    bool empty() const { return _text.empty(); }
    char16_t operator[](std::size_t i) const { return _text[i]; }

    const std::u16string& utf16() const { return _text; }
    std::string toUTF8() const;

    /// A newly allocated NUL-terminated UTF-8 copy, allocated with malloc;
    /// the caller releases it with free().
    char* createCStr() const;

    KWString& append(const KWString& other);
    KWString& append(const char* utf8);
    KWString& operator+=(const KWString& other) { return append(other); }

    /// Code-unit comparison: negative, 0 or positive.
    int compare(const KWString& other) const;
    /// Comparison ignoring ASCII and Latin-1 letter case.
    int compareCaseInsensitive(const KWString& other) const;

    /// True when empty or made only of white space (Unicode space separators,
    /// tabs and line breaks).
    bool isAllWhitespace() const;

    /// printf-style formatting. Besides the C conversions, "%@" takes a
    /// `KWString const*` argument and inserts that string (null inserts
    /// "(null)").
    static KWString ssprintf(const char* format, ...);
    static KWString vssprintf(const char* format, va_list args);

    friend bool operator==(const KWString& a, const KWString& b) { return a._text == b._text; }
    friend bool operator!=(const KWString& a, const KWString& b) { return a._text != b._text; }
    friend bool operator<(const KWString& a, const KWString& b) { return a._text < b._text; }
    friend KWString operator+(KWString a, const KWString& b) { return a.append(b); }

private:
    std::u16string _text;
};

/// `text` with every character a project file (XML 1.0) cannot hold put
/// as `replacement`: controls below U+0020 other than tab, line feed and
/// carriage return, U+FFFE, U+FFFF and unpaired surrogate halves. A pair of
/// surrogates (a character beyond U+FFFF) stays.
KW_EXPORT KWString KWReplaceUnsupportedXMLChars(const KWString& text, const KWString& replacement);

/// UTF-8 ↔ UTF-16 conversion used at the edges of the library.
KW_EXPORT std::u16string KWUTF8ToUTF16(std::string_view utf8);
KW_EXPORT std::string KWUTF16ToUTF8(std::u16string_view utf16);
