#pragma once

// Reading hexadecimal digits into 32-bit words: the texts of 128-bit hashes
// ("0123456789ABCDEF0123456789ABCDEF") and of UUIDs. Either case is read.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace KWHex {

/// The value of one hexadecimal digit, or -1 for any other character.
constexpr int decode_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Reads the `count` (at most 8) digits at `offset` of `text` into `value`,
/// most significant first; false on any other character. The caller makes
/// sure the text is long enough.
constexpr bool readWord(std::string_view text, std::size_t offset, std::size_t count, std::uint32_t& value)
{
    value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        const int digit = decode_hex_digit(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

/// Reads the first 32 digits of `text` into four words, eight digits each;
/// false when the text is shorter or one of them is no digit.
constexpr bool readWords128(std::string_view text, std::uint32_t (&words)[4])
{
    if (text.size() < 32)
        return false;
    for (std::size_t w = 0; w < 4; ++w)
        if (!readWord(text, 8 * w, 8, words[w]))
            return false;
    return true;
}

} // namespace KWHex
