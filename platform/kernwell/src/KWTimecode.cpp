/*
 * Converts frame counts to hours, minutes, seconds and frames and back, for whole, fractional and
 * drop-frame rates, and formats plain seconds. A mode comes from one table by its code, and the
 * count of dropped numbers it derives feeds both directions, so getFields and getFrames have to
 * change together. Text passes through Fields: getTimecode prints what getFields splits, and
 * getTimeIndex parses into Fields for getFrames. Frame arithmetic runs in 128 bits, and computed
 * counts are clamped to 64 at the end.
 */
#include <kernwell/KWTimecode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// fps is the whole number used for counting; fractional marks a real rate of fps · 1000 / 1001, so
// 30 then stands for 29.97.
struct CodeRecord {
    int code;
    int fps;
    bool dropFrame;
    bool fractional;
};

constexpr CodeRecord kCodes[] = {
    {KWTimecodeMode::k23_976, 24, false, true},   {KWTimecodeMode::k24, 24, false, false},
    {KWTimecodeMode::k25, 25, false, false},      {KWTimecodeMode::k29_97, 30, false, true},
    {KWTimecodeMode::k29_97Drop, 30, true, true}, {KWTimecodeMode::k30, 30, false, false},
    {KWTimecodeMode::k50, 50, false, false},      {KWTimecodeMode::k59_94, 60, false, true},
    {KWTimecodeMode::k59_94Drop, 60, true, true}, {KWTimecodeMode::k60, 60, false, false},
    {KWTimecodeMode::k90, 90, false, false},      {KWTimecodeMode::k100, 100, false, false},
    {KWTimecodeMode::k120, 120, false, false},    {KWTimecodeMode::kOther, 30, false, false},
};

const CodeRecord* recordOf(int code)
{
    for (const CodeRecord& r : kCodes)
        if (r.code == code)
            return &r;
    return nullptr;
}

/// floor(a / b) for b > 0.
__int128 floorDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    // Integer division truncates toward zero, so an inexact negative quotient is one too high: -7
    // / 2 gives -3 and becomes -4.
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

std::string_view trimmed(std::string_view text)
{
    // std::isspace is undefined for negative values other than EOF, hence the cast for bytes above
    // 127.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

KWTimecodeMode KWTimecodeMode::fromCode(int code)
{
    if (const CodeRecord* r = recordOf(code))
        return {r->code, r->fps, r->dropFrame};
    // An unknown code yields rate 0, which must not reach a division.
    return {kNone, 0, false};
}

KWTimecodeMode KWTimecodeMode::withFps(int n) const
{
    KWTimecodeMode m = *this;
    // At least 1, because the rate is used as a divisor. The code and drop flag stay as they were,
    // even if they no longer fit the rate; isFractional and droppedPerMinute check that
    // themselves.
    m.fps = std::max(1, n);
    if (m.code == kNone)
        m.code = kOther;
    return m;
}

bool KWTimecodeMode::isFractional() const
{
    const CodeRecord* r = recordOf(code);
    // The rate must still be the table's: k23_976 after withFps(25) counts as exactly 25 per
    // second.
    return r && r->fractional && r->fps == fps;
}

int KWTimecodeMode::droppedPerMinute() const
{
    if (!dropFrame || fps <= 0 || fps % 30 != 0)
        return 0;
    // Two numbers for each 30 of the rate: 30 gives 2, 60 gives 4.
    return fps / 15;
}

CMTime KWTimecodeMode::frameDuration() const
{
    if (isNone())
        return kCMTimeInvalid;
    // An exact fraction, 1001/30000 s for 29.97, so multiples of it gather no rounding error.
    return isFractional() ? CMTimeMake(1001, fps * 1000) : CMTimeMake(1, fps);
}

double KWTimecodeMode::framesPerSecond() const
{
    if (isNone())
        return 0.0;
    return isFractional() ? fps * 1000.0 / 1001.0 : double(fps);
}

std::string_view KWTimecode::getSeparators() { return ":;.,"; }

KWTimecode::Fields KWTimecode::getFields(std::int64_t frames, const KWTimecodeMode& mode)
{
    Fields out;
    if (mode.isNone())
        return out;
    out.negative = frames < 0;
    // The magnitude, without overflow at the most negative count.
    const std::uint64_t magnitude =
        out.negative ? std::uint64_t(0) - static_cast<std::uint64_t>(frames) : static_cast<std::uint64_t>(frames);
    unsigned __int128 f = magnitude;
    const int drop = mode.droppedPerMinute();
    if (drop > 0) {
        // Real frames per minute (but the tenth) and per ten minutes.
        const unsigned __int128 perMinute = std::uint64_t(mode.fps) * 60 - drop;
        // Nine minutes in ten skip numbers. At rate 30 with drop 2, this gives 1798 and 17982.
        const unsigned __int128 perTenMinutes = perMinute * 10 + drop;
        const unsigned __int128 tens = f / perTenMinutes, rest = f % perTenMinutes;
        // Adds back the skipped numbers so that plain division works below. Frame 1800 at 30 drop
        // has tens 0 and (1800 - 2) / 1798 = 1, so f becomes 1802, shown as 00:01:00;02. The test
        // on rest keeps the unsigned subtraction from wrapping.
        f += 9 * drop * tens + (rest > unsigned(drop) ? drop * ((rest - drop) / perMinute) : 0);
    }
    const unsigned __int128 fps = unsigned(mode.fps);
    const unsigned __int128 totalSeconds = f / fps;
    out.frames = static_cast<std::int64_t>(f % fps);
    out.seconds = static_cast<std::int64_t>(totalSeconds % 60);
    out.minutes = static_cast<std::int64_t>(totalSeconds / 60 % 60);
    // Hours do not wrap at 24.
    out.hours = static_cast<std::int64_t>(totalSeconds / 3600);
    return out;
}

std::int64_t KWTimecode::getFrames(const Fields& fields, const KWTimecodeMode& mode)
{
    if (mode.isNone())
        return 0;
    const int drop = mode.droppedPerMinute();
    __int128 frameField = fields.frames;
    const __int128 minutes = __int128(fields.hours) * 60 + fields.minutes;
    // A number the count skips names the first frame after it.
    if (drop > 0 && minutes % 10 != 0 && fields.seconds == 0 && frameField >= 0 && frameField < drop)
        frameField = drop;
    // For 00:01:00;00 at 30 drop, frameField is now 2, so this gives 1802; taking off the 2
    // skipped numbers leaves 1800, the count getFields started from.
    __int128 total = (minutes * 60 + fields.seconds) * mode.fps + frameField;
    if (drop > 0)
        total -= __int128(drop) * (minutes - minutes / 10);
    // The sign comes last, so the drop correction works on the magnitude.
    if (fields.negative)
        total = -total;
    constexpr __int128 lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(total, lo, hi));
}

std::string KWTimecode::getTimecode(std::int64_t frames, const KWTimecodeMode& mode)
{
    // The semicolon below appears only if the mode really skips numbers, not merely because its
    // drop flag is set.
    if (mode.isNone())
        return {};
    const Fields f = getFields(frames, mode);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld:%02lld%c%02lld", f.negative ? "-" : "",
                  static_cast<long long>(f.hours), static_cast<long long>(f.minutes),
                  static_cast<long long>(f.seconds), mode.droppedPerMinute() > 0 ? ';' : ':',
                  static_cast<long long>(f.frames));
    return buffer;
}

std::optional<std::int64_t> KWTimecode::getTimeIndex(std::string_view text, const KWTimecodeMode& mode)
{
    // Accepts an optional sign and up to four fields. The separators are interchangeable, and the
    // mode alone decides whether numbers are dropped.
    if (mode.isNone())
        return std::nullopt;
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = trimmed(text.substr(1));
    }
    if (text.empty())
        return std::nullopt;
    std::vector<std::int64_t> values;
    std::int64_t current = 0;
    int digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Twelve digits per field keep current well inside 64 bits.
            if (++digits > 12)
                return std::nullopt;
            current = current * 10 + (c - '0');
        } else if (getSeparators().find(c) != std::string_view::npos) {
            // A field without digits counts as 0, so "1:" is one second and no frames.
            values.push_back(current);
            current = 0;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    values.push_back(current);
    if (values.size() > 4)
        return std::nullopt;
    // Missing fields are the leading ones: "12" is twelve frames, "1:00" one second. Fields are
    // not held to 59, so "90:00" is ninety seconds.
    while (values.size() < 4)
        values.insert(values.begin(), 0);
    Fields fields;
    fields.negative = negative;
    fields.hours = values[0];
    fields.minutes = values[1];
    fields.seconds = values[2];
    fields.frames = values[3];
    return getFrames(fields, mode);
}

std::int64_t KWTimecode::framesForTime(const CMTime& time, const KWTimecodeMode& mode)
{
    if (mode.isNone() || !CMTIME_IS_NUMERIC(time) || time.timescale <= 0)
        return 0;
    const __int128 num = mode.isFractional() ? __int128(mode.fps) * 1000 : mode.fps;
    const __int128 den = mode.isFractional() ? 1001 : 1;
    const __int128 unit = __int128(time.timescale) * den;
    // frames = value · num / unit, nudged up by a millionth of a frame.
    const __int128 q = floorDiv(__int128(time.value) * num * 1000000 + unit, unit * 1000000);
    constexpr __int128 lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(q, lo, hi));
}

std::string KWTimecode::getHMS(double seconds, int decimalPlaces, bool rollover24Hours)
{
    if (!std::isfinite(seconds))
        return {};
    decimalPlaces = std::clamp(decimalPlaces, 0, 9);
    const bool negative = seconds < 0;
    std::uint64_t scale = 1;
    for (int i = 0; i < decimalPlaces; ++i)
        scale *= 10;
    // Whole units of the last decimal, rounded half away from zero.
    const long double units = std::floor(std::fabs(static_cast<long double>(seconds)) * scale + 0.5L);
    // Just under 2^64, beyond which the cast below would be undefined.
    if (units > 1.8e19L)
        return {};
    // Rounding before the split lets it carry: 59.999 at two places is 6000 units, printed as
    // 00:01:00.00.
    const std::uint64_t whole = static_cast<std::uint64_t>(units);
    std::uint64_t totalSeconds = whole / scale;
    const std::uint64_t fraction = whole % scale;
    std::uint64_t hours = totalSeconds / 3600;
    if (rollover24Hours)
        hours %= 24;
    // A value that rounds to zero loses its minus sign, so -0.001 at two places prints
    // 00:00:00.00.
    const bool shown = whole != 0;
    char buffer[96];
    int n = std::snprintf(buffer, sizeof buffer, "%s%02llu:%02llu:%02llu", negative && shown ? "-" : "",
                          static_cast<unsigned long long>(hours),
                          static_cast<unsigned long long>(totalSeconds / 60 % 60),
                          static_cast<unsigned long long>(totalSeconds % 60));
    if (decimalPlaces > 0)
        std::snprintf(buffer + n, sizeof buffer - n, ".%0*llu", decimalPlaces, static_cast<unsigned long long>(fraction));
    return buffer;
}
