#include <kernwell/KWString.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void appendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char16_t foldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

} // namespace

std::u16string KWUTF8ToUTF16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        char32_t minimum;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (s[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(kReplacement);
            i = ok ? j : (j > i + 1 ? j : i + 1);
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i = j;
    }
    return out;
}

std::string KWUTF16ToUTF8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement; // unpaired surrogate
        }
        appendUTF8(out, c);
    }
    return out;
}

KWString::KWString(const char* utf8) : _text(utf8 ? KWUTF8ToUTF16(utf8) : std::u16string()) {}
KWString::KWString(std::string_view utf8) : _text(KWUTF8ToUTF16(utf8)) {}
KWString::KWString(const std::string& utf8) : _text(KWUTF8ToUTF16(utf8)) {}
KWString::KWString(const char16_t* utf16) : _text(utf16 ? std::u16string(utf16) : std::u16string()) {}

KWString KWString::fromUTF8(std::string_view utf8) { return KWString(utf8); }

std::string KWString::toUTF8() const { return KWUTF16ToUTF8(_text); }

char* KWString::createCStr() const
{
    const std::string utf8 = toUTF8();
    char* out = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (!out)
        throw std::bad_alloc();
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return out;
}

KWString& KWString::append(const KWString& other)
{
    _text.append(other._text);
    return *this;
}

KWString& KWString::append(const char* utf8)
{
    if (utf8)
        _text.append(KWUTF8ToUTF16(utf8));
    return *this;
}

int KWString::compare(const KWString& other) const
{
    const int r = _text.compare(other._text);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int KWString::compareCaseInsensitive(const KWString& other) const
{
    const std::size_t n = std::min(_text.size(), other._text.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = foldCase(_text[i]);
        const char16_t b = foldCase(other._text[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (_text.size() == other._text.size())
        return 0;
    return _text.size() < other._text.size() ? -1 : 1;
}

bool KWString::isAllWhitespace() const
{
    for (char16_t c : _text) {
        const bool space = c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                           c == 0x205F || c == 0x3000;
        if (!space)
            return false;
    }
    return true;
}

KWString KWString::ssprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KWString result = vssprintf(format, args);
    va_end(args);
    return result;
}

KWString KWString::vssprintf(const char* format, va_list args)
{
    // Each conversion is handed to vsnprintf one at a time so that "%@" can be
    // handled here and the va_list stays in step.
    std::string out;
    va_list ap;
    va_copy(ap, args);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        if (p[1] == '%') {
            out.push_back('%');
            p += 2;
            continue;
        }
        if (p[1] == '@') {
            const KWString* s = va_arg(ap, const KWString*);
            out += s ? s->toUTF8() : std::string("(null)");
            p += 2;
            continue;
        }
        // Collect one conversion directive: flags, width, precision, length, type.
        const char* start = p++;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        bool starWidth = false, starPrecision = false;
        if (*p == '*') {
            starWidth = true;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                starPrecision = true;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    ++p;
            }
        }
        std::string length;
        while (*p && std::strchr("hljztL", *p))
            length.push_back(*p++);
        const char type = *p;
        if (!type)
            break;
        ++p;
        std::string directive(start, p);
        int width = 0, precision = 0;
        if (starWidth)
            width = va_arg(ap, int);
        if (starPrecision)
            precision = va_arg(ap, int);
        char buffer[512];
        auto emit = [&](auto value) {
            int n;
            if (starWidth && starPrecision)
                n = std::snprintf(buffer, sizeof buffer, directive.c_str(), width, precision, value);
            else if (starWidth)
                n = std::snprintf(buffer, sizeof buffer, directive.c_str(), width, value);
            else if (starPrecision)
                n = std::snprintf(buffer, sizeof buffer, directive.c_str(), precision, value);
            else
                n = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
            if (n < 0)
                return;
            if (static_cast<std::size_t>(n) < sizeof buffer) {
                out.append(buffer, static_cast<std::size_t>(n));
            } else {
                std::string big(static_cast<std::size_t>(n) + 1, '\0');
                if (starWidth && starPrecision)
                    std::snprintf(big.data(), big.size(), directive.c_str(), width, precision, value);
                else if (starWidth)
                    std::snprintf(big.data(), big.size(), directive.c_str(), width, value);
                else if (starPrecision)
                    std::snprintf(big.data(), big.size(), directive.c_str(), precision, value);
                else
                    std::snprintf(big.data(), big.size(), directive.c_str(), value);
                out.append(big.data(), static_cast<std::size_t>(n));
            }
        };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        switch (type) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
            if (length == "ll" || length == "j")
                emit(va_arg(ap, long long));
            else if (length == "l" || length == "z" || length == "t")
                emit(va_arg(ap, long));
            else
                emit(va_arg(ap, int));
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (length == "L")
                emit(va_arg(ap, long double));
            else
                emit(va_arg(ap, double));
            break;
        case 's':
            emit(va_arg(ap, const char*));
            break;
        case 'p':
            emit(va_arg(ap, void*));
            break;
        case '@': {
            // "%@" with flags, width or precision: format the string's UTF-8 as "%s" would.
            const KWString* s = va_arg(ap, const KWString*);
            const std::string text = s ? s->toUTF8() : std::string("(null)");
            directive.back() = 's';
            emit(text.c_str());
            break;
        }
        default:
            out.append(directive);
            break;
        }
#pragma GCC diagnostic pop
    }
    va_end(ap);
    return KWString(std::string_view(out));
}

KWString KWReplaceUnsupportedXMLChars(const KWString& text, const KWString& replacement)
{
    const std::u16string& in = text.utf16();
    const std::u16string& with = replacement.utf16();
    auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (high(c) && i + 1 < in.size() && low(in[i + 1])) {
            out.push_back(c);
            out.push_back(in[++i]);
            continue;
        }
        const bool unsupported = high(c) || low(c) || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') ||
                                 c == 0xFFFE || c == 0xFFFF;
        if (unsupported)
            out += with;
        else
            out.push_back(c);
    }
    return KWString(std::move(out));
}
