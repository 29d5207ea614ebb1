#include <kernwell/KWUUID.h>

#include <cstdio>

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `count` hexadecimal digits from text at offset into value; false on
// any other character.
bool readHex(std::string_view text, std::size_t offset, std::size_t count, std::uint32_t& value)
{
    value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

} // namespace

KWUUID::KWUUID(const KWString& text) : KWUUID(fromString(text).value_or(KWUUID())) {}

std::optional<KWUUID> KWUUID::fromString(std::string_view text)
{
    // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    std::uint32_t w0 = 0, w1High = 0, w1Low = 0, w2High = 0, w2Low = 0, w3 = 0;
    if (!readHex(text, 0, 8, w0) || !readHex(text, 9, 4, w1High) || !readHex(text, 14, 4, w1Low) ||
        !readHex(text, 19, 4, w2High) || !readHex(text, 24, 4, w2Low) || !readHex(text, 28, 8, w3))
        return std::nullopt;
    return KWUUID(w0, w1High << 16 | w1Low, w2High << 16 | w2Low, w3);
}

std::optional<KWUUID> KWUUID::fromString(const KWString& text)
{
    // Any non-ASCII code unit becomes a multi-byte sequence and fails the
    // digit test, so the conversion cannot make a bad text parse.
    const std::string utf8 = text.toUTF8();
    return fromString(std::string_view(utf8));
}

std::optional<KWUUID> KWUUID::fromString(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    return fromString(std::string_view(text));
}

std::string KWUUID::getUTF8String() const
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%04X%08X", w0, w1 >> 16, w1 & 0xFFFFu,
                  w2 >> 16, w2 & 0xFFFFu, w3);
    return std::string(buffer);
}

KWString KWUUID::getString() const { return KWString(getUTF8String()); }
