#pragma once

#include <widgetry/WidgetryExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWTimecode.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A point in time (or a length) on a video frame grid: the time, the
/// frame duration, and whether the timecode text counts drop-frame
/// (29.97 and 59.94 frames per second).
struct WG_EXPORT WGVideoTimecode {
    CMTime time = kCMTimeZero;
    CMTime frameDuration = CMTimeMake(1, 30);
    bool dropFrame = false;

    /// The frame the time falls in (rounded to the nearest frame within a
    /// millionth of one, so times on the grid count exactly).
    std::int64_t frameNumber() const;
    /// The whole frames per second of the frame duration (30 for 29.97).
    int nominalFrameRate() const;
    /// The same grid at another frame.
    WGVideoTimecode atFrame(std::int64_t frame) const;
    bool operator==(const WGVideoTimecode& other) const;
    /// The timecode base this grid counts in: the fixed mode of its rate
    /// (29.97 and 59.94 when the frame lasts 1001/30000 or 1001/60000 s),
    /// drop-frame as the flag says where the rate has a drop-frame count.
    KWTimecodeMode timecodeMode() const;
};

/// A frame count in a timecode base (`KWTimecodeMode`): the timecode that a
/// base shows for a number of its own frames, whatever the grid of the time
/// it came from.
struct WG_EXPORT WGExtendedTimecode {
    std::int64_t videoFrames = 0;
    KWTimecodeMode timecodeMode = KWTimecodeMode::thirtyNonDropFrame();

    WGExtendedTimecode() = default;
    WGExtendedTimecode(std::int64_t frames, const KWTimecodeMode& mode) : videoFrames(frames), timecodeMode(mode) {}
    /// The frame of the mode's real rate that a time falls in.
    static WGExtendedTimecode withTime(const CMTime& time, const KWTimecodeMode& mode);

    void setTimecodeMode(const KWTimecodeMode& mode) { timecodeMode = mode; }
    void setVideoFrames(std::int64_t frames) { videoFrames = frames; }
    /// The time of the count at the mode's real rate.
    double seconds() const;
};

/// The kit's timecode formatter: turns timecodes into text and back. Formats:
/// 0 SMPTE timecode ("HH:MM:SS:FF", ";" before the frames for drop-frame),
/// 1 clock time ("HH:MM:SS" of the real seconds, with a number of decimal
/// places of the seconds and, unless switched off, hours modulo 24),
/// 2 frame numbers. Any other format shows as timecode. Listeners hear when
/// the format changes.
class WG_EXPORT WGTimecodeFormatter {
public:
    enum Format : int { kTimecodeFormat = 0, kHMSFormat = 1, kFramesFormat = 2 };
    using FormatChangedListener = std::function<void(WGTimecodeFormatter&)>;

    WGTimecodeFormatter();
    virtual ~WGTimecodeFormatter();

    int timecodeFormat() const { return _format; }
    /// A new format tells the format listeners.
    void setTimecodeFormat(int format);
    /// Whether typed text like "1:05" reads as SMPTE fields (seconds and
    /// frames) rather than as a plain frame number.
    bool smpteStringInterpretation() const { return _smpte; }
    void setSMPTEStringInterpretation(bool on) { _smpte = on; }
    /// Whether negative times show (and read) as such; off, they show as zero.
    bool allowsNegative() const { return _allowsNegative; }
    void setAllowsNegative(bool on) { _allowsNegative = on; }
    /// Decimal places of the seconds in clock format (0 to 9; 0 unless set).
    int hmsSecondsDecimalPlaces() const { return _hmsDecimalPlaces; }
    void setHMSSecondsDecimalPlaces(int places);
    /// Whether clock format wraps after 24 hours (on unless set).
    bool hmsHas24HourRollover() const { return _hmsRollover; }
    void setHMSHas24HourRollover(bool on) { _hmsRollover = on; }
    /// The grid typed text is read on (its frame duration and drop-frame flag).
    const WGVideoTimecode& defaultObjectPrototype() const { return _prototype; }
    void setDefaultObjectPrototype(const WGVideoTimecode& t) { _prototype = t; }
    /// What a relative entry ("+10", "-1:00") is added to.
    const std::optional<WGVideoTimecode>& currentTimecode() const { return _current; }
    void setCurrentTimecode(std::optional<WGVideoTimecode> t) { _current = std::move(t); }
    const std::optional<WGVideoTimecode>& minimum() const { return _minimum; }
    const std::optional<WGVideoTimecode>& maximum() const { return _maximum; }
    void setMinimum(std::optional<WGVideoTimecode> t) { _minimum = std::move(t); }
    void setMaximum(std::optional<WGVideoTimecode> t) { _maximum = std::move(t); }
    /// Whether the last text read was a relative entry.
    bool wasDelta() const { return _wasDelta; }

    /// The text of a timecode in the current format; empty for none.
    virtual std::string stringForObjectValue(const std::optional<WGVideoTimecode>& value) const;
    /// The text of a frame count in its timecode base; empty for the mode of
    /// no timecode.
    std::string stringForObjectValue(const WGExtendedTimecode& value) const;
    /// Reads text into a timecode on the prototype's grid, clamped to the
    /// bounds; false (with a description) for text that is no time.
    virtual bool getObjectValue(std::optional<WGVideoTimecode>& value, std::string_view text,
                                std::string* errorDescription);
    /// The characters of one field of the value's text: tags 0 hours,
    /// 1 minutes, 2 seconds, 3 frames in timecode format; the whole text in
    /// frames format. Location npos when there is none.
    virtual std::pair<std::size_t, std::size_t> substringRangeForSegmentWithTag(
        int tag, const std::optional<WGVideoTimecode>& value) const;

    void addFormatChangedListener(FormatChangedListener listener) { _listeners.push_back(std::move(listener)); }

    /// SMPTE text of a frame number on a grid of nominal rate fps.
    static std::string timecodeText(std::int64_t frame, int fps, bool dropFrame);

protected:
    void postFormatChanged();

private:
    int _format = kTimecodeFormat;
    bool _smpte = false;
    bool _allowsNegative = true;
    int _hmsDecimalPlaces = 0;
    bool _hmsRollover = true;
    bool _wasDelta = false;
    WGVideoTimecode _prototype;
    std::optional<WGVideoTimecode> _current;
    std::optional<WGVideoTimecode> _minimum;
    std::optional<WGVideoTimecode> _maximum;
    std::vector<FormatChangedListener> _listeners;
};
