#include "KWValueText.h"

#include <cmtime/CMTimeText.h>

#include <charconv>
#include <limits>
#include <type_traits>
#include <system_error>

namespace KWValueText {

namespace {

template <class T>
void appendNumber(std::string& out, T value)
{
    // 32 characters hold any integer and the shortest form of any double.
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A decimal integer as std::from_chars reads one in base 10 (a minus sign
// only for signed types, no plus sign, no white space), without its generic
// base handling: the end of the digits, or null when there are none or the
// number does not fit.
template <class T>
const char* readDecimal(const char* p, const char* end, T& out)
{
    using U = std::make_unsigned_t<T>;
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
        if (p != end && *p == '-') {
            negative = true;
            ++p;
        }
    }
    const U limit = negative ? U(U(std::numeric_limits<T>::max()) + 1u) : U(std::numeric_limits<T>::max());
    const char* const first = p;
    U value = 0;
    for (; p != end; ++p) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0');
        if (digit > 9)
            break;
        if (value > U(limit - digit) / 10u)
            return nullptr;
        value = U(value * 10u + digit);
    }
    if (p == first)
        return nullptr;
    out = negative ? T(U(U(0) - value)) : T(value);
    return p;
}

template <class T>
bool parseNumber(std::string_view text, T& out)
{
    text = trim(text);
    if (text.empty())
        return false;
    T value{};
    const char* end = text.data() + text.size();
    if constexpr (std::is_floating_point_v<T>) {
        const std::from_chars_result result = std::from_chars(text.data(), end, value, std::chars_format::general);
        if (result.ec != std::errc() || result.ptr != end)
            return false;
    } else {
        if (readDecimal(text.data(), end, value) != end)
            return false;
    }
    out = value;
    return true;
}

} // namespace

void append(std::string& out, std::int32_t value) { appendNumber(out, value); }
void append(std::string& out, std::uint32_t value) { appendNumber(out, value); }
void append(std::string& out, std::int64_t value) { appendNumber(out, value); }
void append(std::string& out, std::uint64_t value) { appendNumber(out, value); }
void append(std::string& out, bool value) { out.push_back(value ? '1' : '0'); }
void append(std::string& out, double value) { appendNumber(out, value); }
void append(std::string& out, float value) { appendNumber(out, value); }
void append(std::string& out, const CMTime& value) { out += KW_CMTimeToText(value); }

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAllSpace(std::string_view text)
{
    for (char c : text) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool parse(std::string_view text, std::int32_t& out) { return parseNumber(text, out); }
bool parse(std::string_view text, std::uint32_t& out) { return parseNumber(text, out); }
bool parse(std::string_view text, std::uint64_t& out) { return parseNumber(text, out); }
bool parse(std::string_view text, double& out) { return parseNumber(text, out); }
bool parse(std::string_view text, float& out) { return parseNumber(text, out); }

bool parse(std::string_view text, bool& out)
{
    text = trim(text);
    if (text == "1" || text == "true") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

bool parse(std::string_view text, CMTime& out)
{
    // The writer's own form of a plain valid time, "value timescale 1 epoch"
    // with single spaces, is read here; everything else (other flags, the
    // "value/timescale" form, extra white space, errors) by the full parser,
    // which gives the same answer for this form.
    const char* p = text.data();
    const char* const end = p + text.size();
    CMTime t{};
    auto field = [&](auto& value, bool last) {
        const char* const next = readDecimal(p, end, value);
        if (next == nullptr)
            return false;
        p = next;
        if (last)
            return p == end;
        if (p == end || *p != ' ')
            return false;
        ++p;
        return true;
    };
    if (field(t.value, false) && field(t.timescale, false) && field(t.flags, false) && field(t.epoch, true) &&
        t.flags == kCMTimeFlags_Valid && t.timescale > 0) {
        out = t;
        return true;
    }
    return KW_CMTimeFromText(text, out);
}

bool parseVersion(std::string_view text, int& major, int& minor)
{
    text = trim(text);
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    int first = 0;
    int second = 0;
    if (!parseNumber(text.substr(0, dot), first) || !parseNumber(text.substr(dot + 1), second))
        return false;
    // A version is two plain numbers; white space inside ("5. 10") is not one.
    if (isSpace(text[dot - 1]) || isSpace(text[dot + 1]))
        return false;
    major = first;
    minor = second;
    return true;
}

} // namespace KWValueText
