/*
 * Converts a CMTime to text and parses one back. The reader takes two forms, told apart by a
 * slash: value/timescale, or four fields for value, timescale, flags and epoch. It fills a local
 * time and assigns the caller's only after every check passes, so a false return leaves that
 * untouched.
 */
#include <cmtime/CMTimeText.h>

#include <charconv>
#include <cstdio>

namespace {

constexpr CMTimeFlags kKnownFlags = kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded |
                                    kCMTimeFlags_ImpliedValueFlagsMask;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

/// Parses the whole of `s` (no sign other than '-', no spaces) as a T.
template <class T>
bool parseWhole(std::string_view s, T& out)
{
    if (s.empty())
        return false;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so "12x" parses as 12; comparing end
    // rejects it. Overflow comes back in ec.
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    out = v;
    return true;
}

/// Splits off the next white-space separated field.
std::string_view nextField(std::string_view& s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    size_t n = 0;
    while (n < s.size() && !isSpace(s[n]))
        ++n;
    std::string_view field = s.substr(0, n);
    s.remove_prefix(n);
    return field;
}

} // namespace

std::string KW_CMTimeToText(const CMTime& time)
{
    char buffer[80];
    // At most 45 characters (20 + 11 + 10 digits and signs, the rest separators and the zero), so
    // n stays below the buffer size.
    int n = std::snprintf(buffer, sizeof buffer, "%lld %d %u 0", static_cast<long long>(time.value),
                          static_cast<int>(time.timescale), static_cast<unsigned>(time.flags));
    return std::string(buffer, size_t(n));
}

bool KW_CMTimeFromText(std::string_view text, CMTime& out)
{
    text = trim(text);
    CMTime t{};
    size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        if (!parseWhole(trim(text.substr(0, slash)), t.value) || !parseWhole(trim(text.substr(slash + 1)), t.timescale))
            return false;
        t.flags = kCMTimeFlags_Valid;
        t.epoch = 0;
    } else {
        std::string_view rest = text;
        // Evaluation order matters, as each nextField consumes from rest. A missing field comes
        // back empty and fails; a fifth is caught by the final trim.
        if (!parseWhole(nextField(rest), t.value) || !parseWhole(nextField(rest), t.timescale) ||
            !parseWhole(nextField(rest), t.flags) || !parseWhole(nextField(rest), t.epoch) || !trim(rest).empty())
            return false;
        if ((t.flags & ~kKnownFlags) != 0)
            return false;
    }
    // Only numeric times need a positive timescale: "5/0" fails, but "0 0 0 0" passes because its
    // valid flag is clear.
    if (CMTIME_IS_NUMERIC(t) && t.timescale <= 0)
        return false;
    out = t;
    return true;
}
