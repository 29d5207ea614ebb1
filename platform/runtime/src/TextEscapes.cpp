#include "TextEscapes.h"

namespace rt::detail {

// Does not check cp, so callers must rule out surrogates and values above U+10FFFF. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5 upwards
    // would pass U+10FFFF, so none of them may lead.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, which reads up to p[n - 1].
    if (static_cast<std::size_t>(end - p) < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Catches what the lead byte cannot show: E0 80 80 decodes to 0 (overlong), ED A0 80 to the
    // surrogate D800, F4 90 80 80 to 110000.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

namespace {

// p moves only past accepted digits, so on failure it rests on the bad character or at the end.
UnicodeEscape hex4(const char*& p, const char* end, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        if (p == end)
            return UnicodeEscape::Truncated;
        const char c = *p;
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return UnicodeEscape::BadDigit;
    }
    return UnicodeEscape::Ok;
}

} // namespace

// cp is meaningful only on Ok; after a failure it may hold a partial value or a lone surrogate.
UnicodeEscape readUnicodeEscape(const char*& p, const char* end, std::uint32_t& cp)
{
    if (const UnicodeEscape r = hex4(p, end, cp); r != UnicodeEscape::Ok)
        return r;
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return UnicodeEscape::UnpairedSurrogate;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
            return UnicodeEscape::UnpairedSurrogate;
        p += 2;
        std::uint32_t low;
        if (const UnicodeEscape r = hex4(p, end, low); r != UnicodeEscape::Ok)
            return r;
        if (low < 0xDC00 || low > 0xDFFF)
            return UnicodeEscape::UnpairedSurrogate;
        // Each half carries ten bits: D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600, all in
        // hex.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    return UnicodeEscape::Ok;
}

} // namespace rt::detail
