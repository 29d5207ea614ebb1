/*
 * Checks file names by decoding UTF-8 one code point at a time. One private decoder serves both
 * the whole-text conversion and the name check, so they refuse the same malformed input. The path
 * builder runs the name check before it joins anything.
 */
#include <Talvex/Application/QVFilenameRules.h>

#include <cstdint>
#include <filesystem>

namespace {

// Decodes one UTF-8 sequence at `at`; false for a malformed, overlong or
// surrogate one.
bool nextCodePoint(std::string_view text, std::size_t& at, char32_t& out)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        out = lead;
        ++at;
        return true;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2;
        value = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        value = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is refused before its continuation bytes are read;
    // `at` moves only on success.
    if (at + length > text.size())
        return false;
    for (int i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        if ((c & 0xc0) != 0x80)
            return false;
        value = (value << 6) | (c & 0x3f);
    }
    // Indexed by length, so entries 0 and 1 are placeholders. The bytes C0 AF give length 2 and
    // value 0x2F, below 0x80, and are refused as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return false;
    at += length;
    out = value;
    return true;
}

} // namespace

bool qvDecodeUTF8(std::string_view text, std::u32string& out)
{
    out.clear();
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        if (!nextCodePoint(text, at, c))
            return false;
        out.push_back(c);
    }
    return true;
}

bool isValidFilename(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    std::size_t units = 0;
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = 0;
        if (!nextCodePoint(name, at, c))
            return false;
        if (c == '/' || c == ':' || c < 0x20 || c == 0x7f)
            return false;
        // Code points from 0x10000 up take a surrogate pair in UTF-16: 127 of them count 254 and
        // pass, 128 count 256 and fail.
        units += c >= 0x10000 ? 2 : 1;
        if (units > 255)
            return false;
    }
    return true;
}

std::string qvPathForFilenameInFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || !isValidFilename(name))
        return {};
    return (std::filesystem::path(folder) / name).string();
}
