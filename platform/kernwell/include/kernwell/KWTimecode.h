#pragma once

#include <kernwell/KernwellExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A timecode base: its code, the whole frames per second its text counts,
/// and whether it counts drop-frame.
///
/// Codes: 1 = 23.976, 2 = 24, 3 = 25, 5 = 29.97 non-drop, 6 = 29.97
/// drop-frame, 7 = 30, 8 = 50, 10 = 59.94 non-drop, 11 = 59.94 drop-frame,
/// 12 = 60, 13 = 90, 14 = 100, 15 = 120, 16 = any other rate (its count
/// given by `withFps`), 17 = no timecode. 4 and 9 name nothing.
///
/// The codes of the fractional rates (1, 5, 6, 10, 11) run 1000/1001 slower
/// than their count: their frames last 1001/24000, 1001/30000 and 1001/60000
/// of a second.
struct KW_EXPORT KWTimecodeMode {
    enum Code : int {
        k23_976 = 1,
        k24 = 2,
        k25 = 3,
        k29_97 = 5,
        k29_97Drop = 6,
        k30 = 7,
        k50 = 8,
        k59_94 = 10,
        k59_94Drop = 11,
        k60 = 12,
        k90 = 13,
        k100 = 14,
        k120 = 15,
        kOther = 16,
        kNone = 17,
    };

    int code = kNone;
    int fps = 0;
    bool dropFrame = false;

    /// The mode of a code; an unknown code, and 17, give the mode of no
    /// timecode; 16 counts 30 frames until `withFps` says otherwise.
    static KWTimecodeMode fromCode(int code);
    /// The four fixed modes.
    static KWTimecodeMode thirtyDropFrame() { return {k29_97Drop, 30, true}; }
    static KWTimecodeMode thirtyNonDropFrame() { return {k30, 30, false}; }
    static KWTimecodeMode sixtyDropFrame() { return {k59_94Drop, 60, true}; }
    static KWTimecodeMode sixtyNonDropFrame() { return {k60, 60, false}; }

    /// This mode with its count of frames per second replaced by n (at least 1).
    KWTimecodeMode withFps(int n) const;

    bool isNone() const { return code == kNone || fps <= 0; }
    /// Whether the mode runs 1000/1001 slower than its count.
    bool isFractional() const;
    /// Frames a drop-frame count skips at the start of each minute but every
    /// tenth (2 at 30, 4 at 60); 0 when the mode does not drop.
    int droppedPerMinute() const;
    /// The length of one frame: 1/fps, or 1001/(1000 fps) for the fractional codes.
    CMTime frameDuration() const;
    /// Frames per second as a real number (29.97002997… for code 5).
    double framesPerSecond() const;

    bool operator==(const KWTimecodeMode& o) const
    {
        return code == o.code && fps == o.fps && dropFrame == o.dropFrame;
    }
    bool operator!=(const KWTimecodeMode& o) const { return !(*this == o); }
};

/// Timecode text: "HH:MM:SS:FF", ";" before the frames of a drop-frame
/// count, "-" before a negative one. Hours do not wrap.
///
/// Drop-frame counting is SMPTE's: at 30 (and 60) frames per second the
/// frame numbers 00 and 01 (00 to 03) of every minute are skipped, except in
/// minutes 0, 10, 20, … of each hour, so the text keeps pace with the real
/// clock of 29.97 (59.94) frames per second.
class KW_EXPORT KWTimecode {
public:
    /// The fields of a frame count's text.
    struct Fields {
        bool negative = false;
        std::int64_t hours = 0;
        std::int64_t minutes = 0;
        std::int64_t seconds = 0;
        std::int64_t frames = 0;
        bool operator==(const Fields& o) const
        {
            return negative == o.negative && hours == o.hours && minutes == o.minutes && seconds == o.seconds &&
                   frames == o.frames;
        }
    };

    /// The text of a frame count; empty for the mode of no timecode.
    static std::string getTimecode(std::int64_t frames, const KWTimecodeMode& mode);
    /// The frame count of timecode text: up to four fields separated by any
    /// of `getSeparators`, read from the right (so "1:00" is one second), an
    /// optional sign first; blanks around the text are ignored. Numbers of
    /// frames, seconds or minutes beyond their field's range carry over.
    /// Nothing for text that is no timecode, or for the mode of no timecode.
    static std::optional<std::int64_t> getTimeIndex(std::string_view text, const KWTimecodeMode& mode);
    /// The characters that separate the fields of timecode text: ":;.,".
    static std::string_view getSeparators();

    /// The fields that the text of a frame count shows (the drop-frame count
    /// skips its frame numbers).
    static Fields getFields(std::int64_t frames, const KWTimecodeMode& mode);
    /// The frame count that fields name (the inverse of `getFields` for
    /// fields it makes; a skipped drop-frame number reads as the next frame).
    static std::int64_t getFrames(const Fields& fields, const KWTimecodeMode& mode);

    /// The frame a time falls in, counted at the mode's real rate (exact on
    /// rational times; a time within a millionth of a frame below a frame
    /// boundary counts as that frame). 0 for an invalid time or no timecode.
    static std::int64_t framesForTime(const CMTime& time, const KWTimecodeMode& mode);

    /// Seconds as "HH:MM:SS", with `decimalPlaces` (0 to 9) digits of the
    /// seconds after a "." ("01:02:03.25"), rounded half away from zero;
    /// "-" before negative ones. With the 24-hour rollover the hours count
    /// modulo 24. Not-a-number and infinities give an empty string.
    static std::string getHMS(double seconds, int decimalPlaces, bool rollover24Hours);
};
