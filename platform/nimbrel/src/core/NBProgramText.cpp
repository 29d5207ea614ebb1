/*
 * Builds program texts and checks them. A text is a 16-byte tag line, a line with the total
 * length, the body, a digest of everything up to there, and a signature line of sixteen hex
 * fields. Make and Check share the line sizes and field widths above all, so a change to either
 * must keep both in step.
 */
#include <nimbrel/core/NBProgramText.h>

#include <kernwell/KWMD5.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSigWidths[16] = {8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 1, 1, 1};
// "//LEN=" + 10 digits + newline.
constexpr std::size_t kLenLine = 6 + 10 + 1;
// "//MD5=" + 4 x 8 digits + 3 colons + newline.
constexpr std::size_t kMD5Line = 6 + 32 + 3 + 1;

// Keeps the last width digits, so a value too large loses its high ones: 0x1ff at width 2 gives
// ff. The fixed width is what lets Make know the length in advance.
std::string progHex(unsigned long long v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llx", width, v);
    return std::string(buf).substr(std::string(buf).size() - static_cast<std::size_t>(width));
}

std::string progDigestLine(std::string_view head)
{
    const auto d = KWMD5::of(head.data(), head.size());
    std::string line = "//MD5=";
    for (int g = 0; g < 4; ++g) {
        if (g)
            line += ':';
        for (int i = 0; i < 4; ++i)
            line += progHex(d[static_cast<std::size_t>(4 * g + i)], 2);
    }
    return line + "\n";
}

} // namespace

NBProgramText::Signature NBProgramText::MakeSignature(unsigned usageMask, unsigned instructions, unsigned fetches,
                                                      unsigned constants, unsigned parameters, unsigned temporaries,
                                                      unsigned coordinateSets, unsigned textures)
{
    return Signature{usageMask, instructions, fetches, constants, parameters, temporaries, 0, 0,
                     0,         0,            0,       coordinateSets, textures, 0, 1, 0};
}

// On desktop GL the precision words expand to nothing, and defaultp, through mediump, does too; on
// ES defaultp means mediump.
std::string_view NBProgramText::GLSLPrelude()
{
    return "#ifndef GL_ES\n#define lowp\n#define mediump\n#define highp\n#endif\n#define defaultp mediump\n";
}

std::string NBProgramText::Make(std::string_view tag, std::string_view body, const Signature& signature)
{
    std::string first(tag);
    // Pads or cuts the tag to 15 characters, which puts the newline at index 15, where Check looks
    // for it.
    first.resize(15, ' ');
    first += '\n';
    std::string sig = "//SIG=";
    for (int i = 0; i < 16; ++i) {
        if (i)
            sig += ':';
        sig += progHex(signature[static_cast<std::size_t>(i)], kSigWidths[i]);
    }
    sig += '\n';
    // The length counts its own line and the digest line, both of known size, before either is
    // written. An empty body gives 16 + 17 + 0 + 42 + 83 = 158, written as 000000009e.
    const std::size_t total = first.size() + kLenLine + body.size() + kMD5Line + sig.size();
    std::string head = first + "//LEN=" + progHex(total, 10) + "\n" + std::string(body);
    return head + progDigestLine(head) + sig;
}

// Returns the length the text states, not its real size, or -1 when the line is absent, cut short
// or not ten hex digits.
long long NBProgramText::Length(std::string_view text)
{
    const std::size_t at = text.find("\n//LEN=");
    if (at == std::string_view::npos || at + 1 + kLenLine > text.size())
        return -1;
    // Skips the newline and the six characters of the marker.
    const std::string digits(text.substr(at + 7, 10));
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 16);
    return end == digits.c_str() + 10 ? v : -1;
}

bool NBProgramText::Check(std::string_view text)
{
    if (text.size() < 16 + kLenLine + kMD5Line || text[15] != '\n' || text.back() != '\n')
        return false;
    if (Length(text) != static_cast<long long>(text.size()))
        return false;
    // Searches from the end because the body may contain the same words; the signature must start
    // right where the digest line ends.
    const std::size_t md5 = text.rfind("//MD5=");
    const std::size_t sig = text.rfind("//SIG=");
    if (md5 == std::string_view::npos || sig == std::string_view::npos || sig != md5 + kMD5Line)
        return false;
    // The digest covers only what stands before its own line, so the signature is checked by form
    // alone below.
    if (progDigestLine(text.substr(0, md5)) != text.substr(md5, kMD5Line))
        return false;
    // Sixteen fields of the fixed widths.
    std::size_t p = sig + 6;
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < kSigWidths[i]; ++k, ++p)
            if (p >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[p])))
                return false;
        if (p >= text.size() || text[p] != (i == 15 ? '\n' : ':'))
            return false;
        ++p;
    }
    // Nothing may follow the signature's newline.
    return p == text.size();
}
