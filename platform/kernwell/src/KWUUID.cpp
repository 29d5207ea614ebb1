/*
 * Converts identifiers between four 32-bit words and the 36-character hyphenated hex form. The
 * fromString overloads all end in the string_view one, which does the parsing, and getUTF8String
 * writes the same layout in upper case.
 */
#include <kernwell/KWUUID.h>

#include <kernwell/KWHexDigits.h>

#include <cstdio>

// Text that does not parse gives a default KWUUID and no error; use fromString to notice the
// failure.
KWUUID::KWUUID(const KWString& text) : KWUUID(fromString(text).value_or(KWUUID())) {}

std::optional<KWUUID> KWUUID::fromString(std::string_view text)
{
    // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    std::uint32_t w0 = 0, w1High = 0, w1Low = 0, w2High = 0, w2Low = 0, w3 = 0;
    // The last group's twelve digits are split, four into the low half of the third word and eight
    // into the fourth.
    if (!KWHex::readWord(text, 0, 8, w0) || !KWHex::readWord(text, 9, 4, w1High) || !KWHex::readWord(text, 14, 4, w1Low) ||
        !KWHex::readWord(text, 19, 4, w2High) || !KWHex::readWord(text, 24, 4, w2Low) || !KWHex::readWord(text, 28, 8, w3))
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
    // Building a string_view from null is undefined, so this comes first.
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
