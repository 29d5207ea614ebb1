#pragma once

// Texts of the presets: localised formats filled with arguments, and the
// trimming of names typed by people. Private to Talvex/UI.

#include <Talvex/Application/QVLocalizedString.h>

#include <cstddef>
#include <initializer_list>
#include <string>

namespace qvpreset {

/// The localised text of key with each conversion ("%@", "%d", "%u", "%g",
/// "%f", "%s") replaced by the next argument in order, "%%" by "%". The
/// arguments are inserted as they are, never read as formats.
inline std::string localizedFormat(const char* key, std::initializer_list<std::string> arguments)
{
    const std::string format = QVLocalizedString(key).toUTF8();
    std::string out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[i + 1];
        if (c == '%') {
            out += '%';
            ++i;
        } else if (c == '@' || c == 'd' || c == 'u' || c == 'g' || c == 'f' || c == 's') {
            if (next != arguments.end())
                out += *next++;
            ++i;
        } else {
            out += '%';
        }
    }
    return out;
}

/// Length of the white space or line end that starts at text[at] (UTF-8:
/// ASCII space characters, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
/// U+2029, U+202F, U+205F, U+3000), or 0.
inline std::size_t spaceAt(const std::string& text, std::size_t at)
{
    const auto b = [&](std::size_t k) { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u; };
    const unsigned c0 = b(0);
    if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0D))
        return 1;
    if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0))
        return 2;
    if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80)
        return 3;
    if (c0 == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F)
        return 3;
    if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80)
        return 3;
    return 0;
}

/// text without the white space and line ends at either end.
inline std::string trimmed(const std::string& text)
{
    std::size_t start = 0;
    while (std::size_t n = spaceAt(text, start))
        start += n;
    // Scan forward so that multi-byte characters are recognised whole.
    std::size_t end = start;
    std::size_t i = start;
    while (i < text.size()) {
        if (std::size_t n = spaceAt(text, i)) {
            i += n;
        } else {
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                ++i;
            end = i;
        }
    }
    return text.substr(start, end - start);
}

/// Whether name can be a preset's file name: not empty, no "/", no NUL and
/// no control character (C0, DEL, C1).
inline bool isAcceptableName(const std::string& name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/')
            return false;
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto d = static_cast<unsigned char>(name[i + 1]);
            if (d >= 0x80 && d <= 0x9F)
                return false;
        }
    }
    return true;
}

} // namespace qvpreset
