#pragma once

// Private to the text framework (exported for its tests): the text of a
// plain-text file whose encoding the reader finds from the bytes themselves.

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <string>
#include <string_view>

/// Turns the bytes of a plain-text file into text.
///
/// The encoding is found in this order: a byte order mark (UTF-32 and
/// UTF-16 of either byte order, UTF-8; the mark itself is not part of the
/// text); without one, UTF-16 when the bytes hold NUL bytes in one position
/// of each pair only (little-endian when they sit in the second byte);
/// otherwise UTF-8 when the bytes are valid UTF-8; otherwise the character
/// set a statistical detector (uchardet) names, when the converters know it;
/// otherwise Windows Latin 1 (code page 1252), which takes every byte.
/// Malformed units of a Unicode encoding become U+FFFD; a trailing odd byte
/// of UTF-16 is dropped.
class TX_EXPORT TXTextFileDecoder {
public:
    enum class Encoding { utf8, utf8BOM, utf16LE, utf16BE, utf32LE, utf32BE, detected, windows1252 };

    /// The largest file read (bytes): larger texts could not be read back
    /// from a project file.
    static constexpr std::size_t kMaxFileBytes = std::size_t(8) << 20;

    /// The encoding the bytes are read with; for Encoding::detected, the
    /// character set's name when charset is given.
    static Encoding detect(std::string_view bytes, std::string* charset = nullptr);
    /// The text of the bytes.
    static KWString decode(std::string_view bytes);
    /// The text of one byte in code page 1252.
    static char16_t windows1252(unsigned char byte);

    /// Reads the whole file at path into bytes; false, with the reason, when
    /// it cannot be opened or read or is larger than kMaxFileBytes.
    static bool readFile(const std::string& path, std::string& bytes, std::string* reason = nullptr);
};
