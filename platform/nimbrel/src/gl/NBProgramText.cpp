/*
 * Wraps a shader body in a self-describing text and parses such texts back. A text is a
 * 15-character kind line, a LEN line with the size of the whole text, the body, an MD5 line and a
 * SIG line. The digest covers all that precedes its own line, LEN included, so the builder must
 * know the final size before it hashes. The parser finds the head by fixed offsets and the tail by
 * searching backwards, so the widths written and the widths checked have to change together.
 */
#include <nimbrel/gl/NBProgramText.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <set>

namespace {

// MD5 of a byte string (RFC 1321).
struct ProgramMD5 {
    // The state runs on from block to block and of() does not reset it, so each digest needs a
    // fresh object.
    std::uint32_t s[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

    // The count must be 1 to 31, since shifting a 32-bit value by 32 is undefined; the table r
    // stays within 4 to 23.
    static std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

    void block(const unsigned char* p)
    {
        static const std::uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        std::uint32_t m[16];
        // Words are put together byte by byte, lowest first, so the digest is the same on hosts of
        // either byte order and p needs no alignment.
        for (int i = 0; i < 16; ++i)
            m[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 | std::uint32_t(p[4 * i + 2]) << 16 |
                   std::uint32_t(p[4 * i + 3]) << 24;
        std::uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
        // Four rounds of 16 steps, each with its own mixing function f and its own order g of
        // reading the message. In the second round, steps 16, 17 and 18 read words 1, 6 and 11.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The old d is kept because d is overwritten next but has to become the new a. The sum
            // for b still needs the old a, so a is assigned last.
            const std::uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + k[i] + m[g], r[i]);
            a = t;
        }
        // The block's result is added to the previous state, wrapping at 32 bits as unsigned
        // arithmetic does.
        s[0] += a;
        s[1] += b;
        s[2] += c;
        s[3] += d;
    }

    std::string of(std::string_view bytes)
    {
        const std::size_t n = bytes.size();
        std::size_t i = 0;
        for (; i + 64 <= n; i += 64)
            block(reinterpret_cast<const unsigned char*>(bytes.data()) + i);
        unsigned char tail[128] = {};
        const std::size_t rest = n - i;
        std::memcpy(tail, bytes.data() + i, rest);
        tail[rest] = 0x80;
        // The padding needs one 0x80 byte and eight length bytes. A rest of 55 bytes just fits
        // into one block; 56 needs a second one.
        const std::size_t len = rest + 1 + 8 <= 64 ? 64 : 128;
        const std::uint64_t bits = static_cast<std::uint64_t>(n) * 8;
        // The length is counted in bits, not bytes, and stored lowest byte first in the last eight
        // bytes of the padding.
        for (int b = 0; b < 8; ++b)
            tail[len - 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
        block(tail);
        if (len == 128)
            block(tail + 64);
        std::string out;
        char buf[3];
        for (int w = 0; w < 4; ++w) {
            if (w)
                out += ':';
            // Each word is printed lowest byte first, in lower case. Four groups of 8 digits and 3
            // colons make 35 characters, the size that the builder and the parser both count on.
            for (int b = 0; b < 4; ++b) {
                std::snprintf(buf, sizeof buf, "%02x", (s[w] >> (8 * b)) & 0xffu);
                out += buf;
            }
        }
        return out;
    }
};

// Counts matches that do not overlap. The searched string must not be empty, as the search would
// then find the same place without end.
std::size_t countOf(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Distinct names "<stem><digits>" declared or used in the text.
std::size_t distinctNumbered(std::string_view text, const char* stem)
{
    // A set, so a name used many times counts once. Digits are compared as text, and the stem goes
    // into the expression unescaped, so it must not contain special characters.
    std::set<std::string> names;
    const std::string s(text);
    const std::regex re(std::string("\\b") + stem + "([0-9]+)\\b");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names.size();
}

// Upper-case digits and empty strings are refused, which means the number conversions in the
// parser do not meet text they would throw on.
bool isHex(std::string_view s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return !s.empty();
}

} // namespace

std::string NBProgramDigest(std::string_view bytes) { return ProgramMD5{}.of(bytes); }

std::string NBMakeGLSLProgramText(std::string_view body, NBProgramSignature sig)
{
    // The body must end in a newline, or the MD5 line would be glued to its last line and the
    // parser would not find it.
    std::string b(body);
    if (!b.empty() && b.back() != '\n')
        b += '\n';
    // A zero field means that the value is to be derived from the text; a non-zero one from the
    // caller is kept. The signature is taken by value, so the caller's copy does not change.
    if (sig.textures == 0)
        sig.textures = static_cast<std::uint8_t>(distinctNumbered(b, "nb_Texture"));
    if (sig.parameters == 0)
        sig.parameters = static_cast<std::uint16_t>(distinctNumbered(b, "nb_ProgramLocal"));
    if (sig.texCoordSets == 0)
        sig.texCoordSets = static_cast<std::uint16_t>(distinctNumbered(b, "nb_TexCoord"));
    if (sig.constants == 0)
        sig.constants = static_cast<std::uint16_t>(distinctNumbered(b, "c"));
    if (sig.temporaries == 0)
        sig.temporaries = static_cast<std::uint16_t>(distinctNumbered(b, "r"));
    // A plain text count: a call inside a loop counts once, and one inside a comment counts too.
    if (sig.fetches == 0)
        sig.fetches = static_cast<std::uint16_t>(countOf(b, "texture2D("));
    if (sig.instructions == 0) {
        // The number of semicolons from main onwards stands in for the instruction count; a for
        // header adds two. Without a main, the whole body is counted.
        const std::size_t main = b.find("void main");
        sig.instructions = static_cast<std::uint32_t>(countOf(main == std::string::npos ? b : std::string_view(b).substr(main), ";"));
    }
    char sigLine[160];
    std::snprintf(sigLine, sizeof sigLine,
                  "//SIG=%08x:%08x:%04x:%04x:%04x:%04x:0000:0000:0000:%04x:0000:%04x:%02x:0:1:0\n", sig.inputMask,
                  sig.instructions, sig.fetches, sig.constants, sig.parameters, sig.temporaries, sig.interpolants,
                  sig.texCoordSets, sig.textures);
    const std::string first = "//GLfs2.0      \n";
    // Tag, digest and newline of the MD5 line. The other fixed parts are 16 bytes for the first
    // line, 17 for LEN and 83 for SIG, so a 100-byte body gives 258 and the line reads
    // LEN=0000000102 in hex.
    const std::size_t md5Line = 6 + 35 + 1;
    const std::size_t total = first.size() + 6 + 10 + 1 + b.size() + md5Line + std::strlen(sigLine);
    char lenLine[32];
    std::snprintf(lenLine, sizeof lenLine, "//LEN=%010zx\n", total);
    std::string text = first + lenLine + b;
    // The digest is computed before the append, so it covers the first line, the LEN line and the
    // body, but not itself or the SIG line.
    text += "//MD5=" + NBProgramDigest(text) + "\n";
    text += sigLine;
    return text;
}

bool NBParseProgramText(std::string_view text, NBProgramTextInfo* info, std::string* why)
{
    NBProgramTextInfo local;
    NBProgramTextInfo& out = info ? *info : local;
    // The result is cleared first and filled in as parsing goes on, so after a failure it may be
    // partly set. The reason is written only on failure; both pointers may be null.
    out = NBProgramTextInfo{};
    auto fail = [&](const char* m) {
        if (why)
            *why = m;
        return false;
    };
    out.length = text.size();
    const std::size_t nl = text.find('\n');
    // A text without any newline fails here too. Passing means at least 16 characters, which the
    // fixed offsets below build on.
    if (nl != 15)
        return fail("the first line is not 15 characters");
    const std::string_view first = text.substr(0, 15);
    std::string_view prefix = "//";
    if (first.substr(0, 10) == "//GLfs2.0 ")
        out.kind = NBProgramKind::kGLSL;
    else if (first.substr(0, 10) == "//Metal1.0")
        out.kind = NBProgramKind::kMetal;
    else if (first.substr(0, 10) == "!!ARBfp1.0") {
        out.kind = NBProgramKind::kARB;
        prefix = "##";
    } else
        return fail("unknown program kind");
    const std::string lenTag = std::string(prefix) + "LEN=";
    // The tag is at 16, ten digits at 22 and the newline at 32. The size test has to stand before
    // the last two, since substr throws when it starts past the end.
    if (text.substr(16, 6) != lenTag || text.size() < 33 || text[32] != '\n' || !isHex(text.substr(22, 10)))
        return fail("no LEN line");
    out.declaredLength = std::stoull(std::string(text.substr(22, 10)), nullptr, 16);
    if (out.declaredLength != text.size())
        return fail("the LEN value is not the length of the text");
    if (text.back() != '\n')
        return fail("the text does not end with a newline");
    // The search starts before the final newline to find the one that ends the previous line. If
    // there is none, npos + 1 wraps to 0. A start below 33 would lie inside the two head lines.
    const std::size_t sigStart = text.rfind('\n', text.size() - 2) + 1;
    if (sigStart == 0 || sigStart < 33)
        return fail("no SIG line");
    const std::size_t md5Start = text.rfind('\n', sigStart - 2) + 1;
    const std::string_view sigLine = text.substr(sigStart, text.size() - 1 - sigStart);
    const std::string_view md5Line = text.substr(md5Start, sigStart - 1 - md5Start);
    if (md5Line.substr(0, 6) != std::string(prefix) + "MD5=" || md5Line.size() != 41)
        return fail("no MD5 line");
    out.md5 = std::string(md5Line.substr(6));
    // Groups of eight digits start at 6, 15, 24 and 33, with a colon after each of the first
    // three.
    for (int g = 0; g < 4; ++g)
        if (!isHex(md5Line.substr(6 + 9 * g, 8)) || (g < 3 && md5Line[6 + 9 * g + 8] != ':'))
            return fail("malformed MD5 line");
    // A digest that differs does not fail the parse; it is only recorded, so callers that care
    // must look at md5Matches.
    out.md5Matches = NBProgramDigest(text.substr(0, md5Start)) == out.md5;
    if (sigLine.substr(0, 6) != std::string(prefix) + "SIG=")
        return fail("no SIG line");
    static const int widths[16] = {8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 1, 1, 1};
    std::string_view rest = sigLine.substr(6);
    for (int f = 0; f < 16; ++f) {
        const std::size_t colon = rest.find(':');
        const std::string_view field = rest.substr(0, colon);
        // The depth-writing texts end in two wider fields; take any hex field.
        if (!isHex(field) || (f < 13 && static_cast<int>(field.size()) != widths[f]))
            return fail("malformed SIG line");
        out.sigFields[static_cast<std::size_t>(f)] = std::string(field);
        // The last field has no colon after it. Ending at index 14 or 15 is accepted, so 15 fields
        // are the least a line may have.
        if (colon == std::string_view::npos) {
            if (f < 14)
                return fail("malformed SIG line");
            break;
        }
        rest = rest.substr(colon + 1);
    }
    auto hex = [&](int f) { return static_cast<std::uint32_t>(std::stoul(out.sigFields[static_cast<std::size_t>(f)], nullptr, 16)); };
    // Indices follow the builder's format, where fields 6 to 8 and 10 are written as zeros. The
    // fields converted here passed the exact width check, so they fit their types; those from 13
    // on are kept only as strings.
    out.signature.inputMask = hex(0);
    out.signature.instructions = hex(1);
    out.signature.fetches = static_cast<std::uint16_t>(hex(2));
    out.signature.constants = static_cast<std::uint16_t>(hex(3));
    out.signature.parameters = static_cast<std::uint16_t>(hex(4));
    out.signature.temporaries = static_cast<std::uint16_t>(hex(5));
    out.signature.interpolants = static_cast<std::uint16_t>(hex(9));
    out.signature.texCoordSets = static_cast<std::uint16_t>(hex(11));
    out.signature.textures = static_cast<std::uint8_t>(hex(12));
    return true;
}
