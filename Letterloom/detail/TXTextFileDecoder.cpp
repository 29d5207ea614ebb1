#include "TXTextFileDecoder.h"

#include <typeset/TSCharacters.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t kTxReplacement = 0xFFFD;

// The characters code page 1252 puts at 0x80..0x9F; the five unassigned
// bytes keep their C1 code points.
constexpr char16_t kTx1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool txStartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

void txAppendCodePoint(std::u16string& out, std::uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out.push_back(kTxReplacement);
    } else if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Decodes into out when given; answers whether every sequence was valid.
bool txUTF8(std::string_view bytes, std::u16string* out)
{
    bool valid = true;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t c = 0, min = 0;
        if (b0 < 0x80) {
            if (out)
                out->push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            length = 2, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4, c = b0 & 0x07, min = 0x10000;
        }
        std::size_t n = 1;
        if (length != 0) {
            for (; n < length && i + n < bytes.size(); ++n) {
                const auto b = static_cast<unsigned char>(bytes[i + n]);
                if ((b & 0xC0) != 0x80)
                    break;
                c = (c << 6) | (b & 0x3F);
            }
        }
        if (length == 0 || n < length || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            valid = false;
            if (!out)
                return false;
            out->push_back(kTxReplacement);
            i += length == 0 ? 1 : n;
            continue;
        }
        if (out)
            txAppendCodePoint(*out, c);
        i += length;
    }
    return valid;
}

std::u16string txUTF16(std::string_view bytes, bool bigEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    // Unpaired surrogates become U+FFFD.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            out[i] = kTxReplacement;
    }
    return out;
}

std::u16string txUTF32(std::string_view bytes, bool bigEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        std::uint32_t c = 0;
        for (int k = 0; k < 4; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            c = (c << 8) | byte;
        }
        txAppendCodePoint(out, c);
    }
    if (bytes.size() % 4 != 0)
        out.push_back(kTxReplacement);
    return out;
}

// The character set the detector names for bytes that are neither Unicode
// nor ASCII, when it can be converted; empty otherwise.
std::string txDetectedCharset(std::string_view bytes)
{
    const std::string charset = TSCharsets::detect(bytes);
    if (charset.empty() || charset == "ASCII" || charset == "UTF-8")
        return {};
    return TSCharsets::isKnown(charset) ? charset : std::string();
}

} // namespace

char16_t TXTextFileDecoder::windows1252(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kTx1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

TXTextFileDecoder::Encoding TXTextFileDecoder::detect(std::string_view bytes, std::string* charset)
{
    using namespace std::string_view_literals;
    if (txStartsWith(bytes, "\xFF\xFE\x00\x00"sv))
        return Encoding::utf32LE;
    if (txStartsWith(bytes, "\x00\x00\xFE\xFF"sv))
        return Encoding::utf32BE;
    if (txStartsWith(bytes, "\xEF\xBB\xBF"sv))
        return Encoding::utf8BOM;
    if (txStartsWith(bytes, "\xFF\xFE"sv))
        return Encoding::utf16LE;
    if (txStartsWith(bytes, "\xFE\xFF"sv))
        return Encoding::utf16BE;
    // NUL bytes in one position of each pair only: UTF-16 without a mark.
    std::size_t zeroEven = 0, zeroOdd = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
    if (bytes.size() % 2 == 0 && zeroEven + zeroOdd > 0 && (zeroEven == 0 || zeroOdd == 0))
        return zeroOdd > 0 ? Encoding::utf16LE : Encoding::utf16BE;
    if (txUTF8(bytes, nullptr))
        return Encoding::utf8;
    if (std::string detected = txDetectedCharset(bytes); !detected.empty()) {
        if (charset)
            *charset = std::move(detected);
        return Encoding::detected;
    }
    return Encoding::windows1252;
}

KWString TXTextFileDecoder::decode(std::string_view bytes)
{
    std::u16string text;
    std::string charset;
    Encoding encoding = detect(bytes, &charset);
    if (encoding == Encoding::detected && !TSCharsets::toUTF16(bytes, charset, text))
        encoding = Encoding::windows1252;
    switch (encoding) {
    case Encoding::utf8: txUTF8(bytes, &text); break;
    case Encoding::utf8BOM: txUTF8(bytes.substr(3), &text); break;
    case Encoding::utf16LE:
        text = txUTF16(txStartsWith(bytes, "\xFF\xFE") ? bytes.substr(2) : bytes, false);
        break;
    case Encoding::utf16BE:
        text = txUTF16(txStartsWith(bytes, "\xFE\xFF") ? bytes.substr(2) : bytes, true);
        break;
    case Encoding::utf32LE: text = txUTF32(bytes.substr(4), false); break;
    case Encoding::utf32BE: text = txUTF32(bytes.substr(4), true); break;
    case Encoding::detected: break;
    case Encoding::windows1252:
        text.reserve(bytes.size());
        for (char c : bytes)
            text.push_back(windows1252(static_cast<unsigned char>(c)));
        break;
    }
    return KWString(std::move(text));
}

bool TXTextFileDecoder::readFile(const std::string& path, std::string& bytes, std::string* reason)
{
    auto fail = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Not blocking on the open: a named pipe must not hang the reader (a
    // regular file ignores the flag).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        ::close(fd);
        return fail("the file is larger than a text layer can hold");
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return fail(why);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxFileBytes) {
            ::close(fd);
            return fail("the file is larger than a text layer can hold");
        }
    }
    ::close(fd);
    return true;
}
