/*
 * Turns a frame count into text as plain frames, timecode or seconds, and reads text back in the
 * frames and seconds modes only. The display mode, preset from the user defaults when the key
 * exists, picks the branch in both directions. Timecode and seconds need a finite, positive frame
 * rate; without one they give empty text, and reading seconds fails.
 */
#include <Talvex/UI/TBDurationFormatter.h>

#include <runtime/UserDefaults.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The text's leading number, as a string's double value reads it: blanks
// skipped, 0 without a number.
double tbLeadingDouble(std::string_view text)
{
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    const char* start = copy.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // No number leaves end at start; overflow or text such as "inf" gives a non-finite value.
    // Trailing text is ignored, so "12abc" reads as 12.
    if (end == start || !std::isfinite(value))
        return 0;
    return value;
}

// Converting a double outside int's range is undefined, so NaN and infinities become 0 and large
// values are clamped before the cast, which drops the fraction.
int tbIntValue(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double limit = double(std::numeric_limits<int>::max());
    if (value >= limit)
        return std::numeric_limits<int>::max();
    if (value <= -limit)
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

TBDurationFormatter::TBDurationFormatter() : TBDurationFormatter(rt::UserDefaults::standard()) {}

TBDurationFormatter::TBDurationFormatter(const rt::UserDefaults& defaults)
{
    // Without the key the mode keeps its initial value; a missing key is not read as false.
    if (defaults.defaultExistsForKey(kDisplayTimecodeKey))
        _displayMode = defaults.boolForKey(kDisplayTimecodeKey) ? kTimecode : kFrames;
}

bool TBDurationFormatter::hasUsableRate() const { return std::isfinite(_frameRate) && _frameRate > 0; }

std::string TBDurationFormatter::stringForObjectValue(std::optional<double> value) const
{
    if (!value)
        return {};
    switch (_displayMode) {
    case kFrames: {
        char text[16];
        std::snprintf(text, sizeof text, "%d", tbIntValue(*value));
        return text;
    }
    case kTimecode:
        return timecodeStringForFrame(tbIntValue(*value));
    case kSeconds: {
        if (!hasUsableRate())
            return {};
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", *value / _frameRate);
        // In the user's locale: its decimal separator in place of the point.
        std::string shown = text;
        const char* separator = std::localeconv()->decimal_point;
        if (separator != nullptr && *separator != '\0' && std::string(separator) != ".") {
            const std::size_t dot = shown.find('.');
            if (dot != std::string::npos)
                shown.replace(dot, 1, separator);
        }
        return shown;
    }
    default:
        return {};
    }
}

bool TBDurationFormatter::getObjectValue(std::optional<double>& value, std::string_view text,
                                         std::string* /*errorDescription*/) const
{
    switch (_displayMode) {
    case kFrames:
        value = tbLeadingDouble(text);
        return true;
    case kSeconds:
        if (!hasUsableRate())
            return false;
        // Inverse of the display division: at 25 frames per second "2" becomes 50. The product is
        // not rounded to a whole frame.
        value = tbLeadingDouble(text) * _frameRate;
        return true;
    default:
        return false;
    }
}

// Accepts digits only, in every display mode; empty text passes, so a field can be cleared while
// typing.
bool TBDurationFormatter::isPartialStringValid(std::string_view partial, std::string* /*newEditingString*/,
                                               std::string* /*errorDescription*/) const
{
    for (const char c : partial)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string TBDurationFormatter::timecodeStringForFrame(std::int64_t frame) const
{
    if (!hasUsableRate())
        return {};
    long long hours = 0;
    long long minutes = 0;
    long long seconds = 0;
    long long frames = 0;
    const char* separator = ":";
    // Exact comparison: only a rate stored as 30 with the NTSC flag set counts in drop frame.
    if (_frameRate == 30.0 && _isNTSC) {
        // SMPTE drop frame: labels 00 and 01 are skipped at the start of every
        // minute but each tenth.
        constexpr long long kFramesPerTenMinutes = 17982;
        constexpr long long kFramesPerMinute = 1798;
        const long long tens = frame / kFramesPerTenMinutes;
        const long long rest = frame % kFramesPerTenMinutes;
        // Adds back the skipped labels, 18 per full ten minutes and 2 per further minute begun.
        // Frame 1800 gives 1800 + 2 = 1802, shown as 00:01:00;02, while frame 17982 gives 18000,
        // shown as 00:10:00;00.
        long long label = frame + 18 * tens;
        if (rest > 1)
            label += 2 * ((rest - 2) / kFramesPerMinute);
        frames = label % 30;
        seconds = (label / 30) % 60;
        minutes = (label / 1800) % 60;
        hours = label / 108000;
        separator = ";";
    } else {
        const double n = double(frame);
        const double totalSeconds = std::floor(n / _frameRate);
        // What remains after the whole seconds: frame 1510 at 25 is 60 seconds and 10 frames,
        // shown as 00:01:00:10. At a fractional rate the remainder is truncated.
        frames = static_cast<long long>(n - totalSeconds * _frameRate);
        const long long whole = static_cast<long long>(totalSeconds);
        const long long totalMinutes = whole / 60;
        seconds = whole - 60 * totalMinutes;
        hours = totalMinutes / 60;
        minutes = totalMinutes - 60 * hours;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld%s%.2lld", hours, minutes, seconds, separator, frames);
    return text;
}
