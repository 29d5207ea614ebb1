/*
 * Converts between video times and the text shown for them, as a frame count, as hours, minutes
 * and seconds, or as timecode. WGVideoTimecode pairs a time with a frame duration and derives
 * frame number and nominal rate from them, while WGExtendedTimecode holds a frame count with its
 * mode. The formatter writes both kinds, but parses only into the first, taking frame duration and
 * drop flag from its prototype. Parsing also depends on the current value, for signed entries, and
 * on the minimum and maximum.
 */
#include <widgetry/WGTimecodeFormatter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double seconds(CMTime t) { return CMTimeGetSeconds(t); }

/// The base a nominal rate counts in (drop-frame where the flag and rate allow).
KWTimecodeMode modeFor(int fps, bool dropFrame)
{
    return KWTimecodeMode{KWTimecodeMode::kOther, fps, dropFrame};
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool isSeparator(char c) { return c == ':' || c == ';' || c == '.' || c == ','; }

} // namespace

std::int64_t WGVideoTimecode::frameNumber() const
{
    const double fd = seconds(frameDuration);
    // Written as !(fd > 0) so that a NaN duration is caught as well as zero and negative ones.
    if (!(fd > 0) || !std::isfinite(seconds(time)))
        return 0;
    // The small addition makes up for rounding in the division: 2.9999999 counts as frame 3, while
    // 2.9 stays in frame 2. Negative times round down, so half a frame before zero is frame -1.
    return static_cast<std::int64_t>(std::floor(seconds(time) / fd + 1e-6));
}

int WGVideoTimecode::nominalFrameRate() const
{
    const double fd = seconds(frameDuration);
    // A frame duration of 1001/30000 s is about 29.97 per second and gives 30. An unusable
    // duration also gives 30.
    return fd > 0 ? std::max(1, static_cast<int>(std::lround(1.0 / fd))) : 30;
}

WGVideoTimecode WGVideoTimecode::atFrame(std::int64_t frame) const
{
    WGVideoTimecode t = *this;
    // Multiplying whole numbers keeps the time exact: frame 10 at 1001/30000 is 10010/30000, with
    // no rounding through seconds.
    t.time = CMTimeMake(frame * frameDuration.value, frameDuration.timescale);
    return t;
}

bool WGVideoTimecode::operator==(const WGVideoTimecode& other) const
{
    return CMTimeCompare(time, other.time) == 0 && CMTimeCompare(frameDuration, other.frameDuration) == 0 &&
           dropFrame == other.dropFrame;
}

// Looks for a known mode with the same nominal rate and exactly the same frame duration, which
// tells 1001/30000 from 1/30 although both count 30. The drop flag has to match only for
// fractional 30 and 60. If none fits, the result is the kOther mode with the nominal rate.
KWTimecodeMode WGVideoTimecode::timecodeMode() const
{
    const int fps = nominalFrameRate();
    for (int code = KWTimecodeMode::k23_976; code <= KWTimecodeMode::k120; ++code) {
        const KWTimecodeMode m = KWTimecodeMode::fromCode(code);
        if (m.isNone() || m.fps != fps || CMTimeCompare(m.frameDuration(), frameDuration) != 0)
            continue;
        if (m.isFractional() && (fps == 30 || fps == 60) && m.dropFrame != dropFrame)
            continue;
        return m;
    }
    return KWTimecodeMode::fromCode(KWTimecodeMode::kOther).withFps(fps);
}

WGExtendedTimecode WGExtendedTimecode::withTime(const CMTime& time, const KWTimecodeMode& mode)
{
    return WGExtendedTimecode(KWTimecode::framesForTime(time, mode), mode);
}

double WGExtendedTimecode::seconds() const
{
    const double rate = timecodeMode.framesPerSecond();
    return rate > 0 ? double(videoFrames) / rate : 0.0;
}

WGTimecodeFormatter::WGTimecodeFormatter() = default;
WGTimecodeFormatter::~WGTimecodeFormatter() = default;

void WGTimecodeFormatter::setTimecodeFormat(int format)
{
    if (format == _format)
        return;
    _format = format;
    // The texts shown with the formatter change with it.
    postFormatChanged();
}

void WGTimecodeFormatter::setHMSSecondsDecimalPlaces(int places) { _hmsDecimalPlaces = std::clamp(places, 0, 9); }

void WGTimecodeFormatter::postFormatChanged()
{
    // Iterates over a copy, so a listener may add or remove listeners while being called.
    const auto listeners = _listeners;
    for (const auto& l : listeners)
        l(*this);
}

std::string WGTimecodeFormatter::timecodeText(std::int64_t frame, int fps, bool dropFrame)
{
    return KWTimecode::getTimecode(frame, modeFor(std::max(1, fps), dropFrame));
}

std::string WGTimecodeFormatter::stringForObjectValue(const std::optional<WGVideoTimecode>& value) const
{
    if (!value)
        return {};
    std::int64_t frame = value->frameNumber();
    if (frame < 0 && !_allowsNegative)
        frame = 0;
    if (_format == kFramesFormat)
        return std::to_string(frame);
    if (_format == kHMSFormat) {
        // Taken from the time itself and not the frame number, so a fraction of a frame still
        // shows in the decimals.
        double s = seconds(value->time);
        if (s < 0 && !_allowsNegative)
            s = 0;
        return KWTimecode::getHMS(s, _hmsDecimalPlaces, _hmsRollover);
    }
    return timecodeText(frame, value->nominalFrameRate(), value->dropFrame);
}

std::string WGTimecodeFormatter::stringForObjectValue(const WGExtendedTimecode& value) const
{
    if (value.timecodeMode.isNone())
        return {};
    WGExtendedTimecode shown = value;
    if (shown.videoFrames < 0 && !_allowsNegative)
        shown.videoFrames = 0;
    if (_format == kFramesFormat)
        return std::to_string(shown.videoFrames);
    if (_format == kHMSFormat)
        return KWTimecode::getHMS(shown.seconds(), _hmsDecimalPlaces, _hmsRollover);
    return KWTimecode::getTimecode(shown.videoFrames, shown.timecodeMode);
}

bool WGTimecodeFormatter::getObjectValue(std::optional<WGVideoTimecode>& value, std::string_view text,
                                         std::string* errorDescription)
{
    // Reset before anything can fail, so the flag describes the latest attempt and not an earlier
    // success.
    _wasDelta = false;
    text = trimmed(text);
    const auto fail = [&](const char* why) {
        if (errorDescription)
            *errorDescription = why;
        return false;
    };
    if (text.empty())
        return fail("No time entered");
    int sign = 0;
    if (text.front() == '+' || text.front() == '-') {
        sign = text.front() == '+' ? 1 : -1;
        // Nothing need follow the sign: a lone "+" ends up as one field of 0.
        text = trimmed(text.substr(1));
    }
    // Fields from the left; at most four (hours, minutes, seconds, frames).
    std::vector<std::int64_t> fields;
    std::string digits;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
            // Twelve digits fit easily in 64 bits, so std::stoll cannot overflow below.
            if (digits.size() > 12)
                return fail("The time is too long");
        } else if (isSeparator(c)) {
            // An empty field counts as 0: "1::5" gives 1, 0 and 5, which is padded on the left to
            // 1 minute and 5 frames.
            fields.push_back(digits.empty() ? 0 : std::stoll(digits));
            digits.clear();
        } else {
            return fail("Not a time");
        }
    }
    fields.push_back(digits.empty() ? 0 : std::stoll(digits));
    if (fields.size() > 4)
        return fail("Not a time");

    const WGVideoTimecode& grid = _prototype;
    const int fps = grid.nominalFrameRate();
    std::int64_t frames = 0;
    // A bare number is a plain frame count in the frames format or with SMPTE entry off; otherwise
    // its digits are split into pairs.
    if (fields.size() == 1 && (_format == kFramesFormat || !_smpte)) {
        frames = fields[0];
    } else {
        if (fields.size() == 1) {
            // Packed SMPTE digits, read from the right: "105" is 1 s 5 frames.
            std::int64_t packed = fields[0];
            fields.clear();
            // At most four pairs are taken, so digits left of the eighth are ignored. Zero gives
            // no pairs, hence the check after the loop.
            for (int i = 0; i < 4 && packed > 0; ++i) {
                fields.insert(fields.begin(), packed % 100);
                packed /= 100;
            }
            if (fields.empty())
                fields.push_back(0);
        }
        while (fields.size() < 4)
            fields.insert(fields.begin(), 0);
        KWTimecode::Fields named;
        named.hours = fields[0];
        named.minutes = fields[1];
        named.seconds = fields[2];
        named.frames = fields[3];
        frames = KWTimecode::getFrames(named, modeFor(fps, grid.dropFrame));
    }
    // With a current value a sign means a step: at frame 100, "-10" gives 90. Without one, "-10"
    // is frame -10 and "+10" is plain 10.
    if (sign != 0 && _current) {
        _wasDelta = true;
        frames = _current->frameNumber() + sign * frames;
    } else if (sign < 0) {
        frames = -frames;
    }
    if (frames < 0 && !_allowsNegative)
        frames = 0;
    WGVideoTimecode result = grid.atFrame(frames);
    // The limits come after the step and the check for negatives, so they apply to the final time.
    // The maximum is tested last and wins if the two conflict.
    if (_minimum && CMTimeCompare(result.time, _minimum->time) < 0)
        result.time = _minimum->time;
    if (_maximum && CMTimeCompare(result.time, _maximum->time) > 0)
        result.time = _maximum->time;
    value = result;
    if (errorDescription)
        errorDescription->clear();
    return true;
}

// Finds the two digits of a field by position, relying on two-digit fields with one separator
// between them. In "01:02:03:04" tag 2 starts at 6 and covers "03"; a leading minus shifts it to
// 7. The frames format is one segment whatever the tag, and npos with length 0 means there is no
// such segment.
std::pair<std::size_t, std::size_t> WGTimecodeFormatter::substringRangeForSegmentWithTag(
    int tag, const std::optional<WGVideoTimecode>& value) const
{
    const std::string s = stringForObjectValue(value);
    if (s.empty())
        return {std::string::npos, 0};
    if (_format == kFramesFormat)
        return {0, s.size()};
    if (tag < 0 || tag > 3)
        return {std::string::npos, 0};
    const std::size_t start = (s.front() == '-' ? 1 : 0) + static_cast<std::size_t>(tag) * 3;
    return start + 2 <= s.size() ? std::pair<std::size_t, std::size_t>{start, 2}
                                 : std::pair<std::size_t, std::size_t>{std::string::npos, 0};
}
