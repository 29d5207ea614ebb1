#pragma once

// Pieces shared by the runtime's text formats (JSON, strings tables) when
// they read quoted strings: UTF-8 checking and encoding, and \uXXXX escapes.
// Each format keeps its own rules on which escapes exist and what a string
// may contain; these helpers only decode.

#include <cstddef>
#include <cstdint>
#include <string>

namespace rt::detail {

/// Appends the UTF-8 encoding of code point `cp` (at most U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t cp);

/// Length of the well-formed UTF-8 sequence at `p` (p < end), or 0 when it
/// is not one (overlong forms, surrogates and values above U+10FFFF are
/// refused).
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end);

enum class UnicodeEscape {
    Ok,
    /// The input ended within the four hex digits.
    Truncated,
    /// A character that is not a hex digit among the four.
    BadDigit,
    /// A lone low surrogate, or a high one not followed by a \u escape of a
    /// low one.
    UnpairedSurrogate,
};

/// Reads the four hex digits of a \u escape at `p` (just after "\u") and,
/// for a high surrogate, the "\uXXXX" of its low partner; `cp` is the code
/// point. `p` is left after what was read, or on the failing character.
UnicodeEscape readUnicodeEscape(const char*& p, const char* end, std::uint32_t& cp);

} // namespace rt::detail
