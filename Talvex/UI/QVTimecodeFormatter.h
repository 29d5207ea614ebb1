#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWTimecode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QVDocument;

/// Turns a time held as a count of frames into the text of a time field or
/// a ruler label, and typed text back into a count of frames. It shows
/// frames, timecode or seconds; it follows the preference for timecode
/// display, the frame rate, NTSC flag and start timecode of the current
/// document's scene, and the preference for the number of the first frame;
/// it reads absolute entries and relative ones ("+", "-", "=").
///
/// Values are frame counts: frame 0 is the first frame of the scene's time;
/// a duration counts frames too. A value handed in that is no number
/// (std::nullopt) formats as empty text. Reading answers a whole count for
/// an absolute entry and a real one for a relative entry.
///
/// Main thread only: the timecode mode handed out is one value shared by the
/// process.
class QV_EXPORT QVTimecodeFormatter {
public:
    /// Display modes. 0 as an override lets the preference decide.
    enum DisplayMode : std::uint32_t {
        kDisplayModePreference = 0,
        kDisplayModeFrames = 1,
        kDisplayModeTimecode = 2,
        kDisplayModeSeconds = 3,
    };

    QVTimecodeFormatter();
    virtual ~QVTimecodeFormatter();
    QVTimecodeFormatter(const QVTimecodeFormatter&) = delete;
    QVTimecodeFormatter& operator=(const QVTimecodeFormatter&) = delete;

    void setIsDuration(bool duration) { _isDuration = duration; }
    bool isDuration() const { return _isDuration; }
    void setUseSceneTimes(bool on) { _useSceneTimes = on; }
    bool useSceneTimes() const { return _useSceneTimes; }
    void setCanDoMath(bool on) { _canDoMath = on; }
    bool canDoMath() const { return _canDoMath; }
    void setUseStrictInterpretation(bool on) { _useStrictInterpretation = on; }
    bool useStrictInterpretation() const { return _useStrictInterpretation; }
    void setUseSceneStartTimecode(bool on) { _useSceneStartTimecode = on; }
    bool useSceneStartTimecode() const { return _useSceneStartTimecode; }
    void setOverrideMode(std::uint32_t mode) { _overrideMode = mode; }
    std::uint32_t overrideMode() const { return _overrideMode; }

    /// Whether the last text read was a relative entry; owners clear it once
    /// they have applied one.
    bool wasDelta() const { return _wasDelta; }
    void resetWasDelta() { _wasDelta = false; }

    /// The smallest value a reading gives back; none stores not-a-number,
    /// which switches clamping off.
    void setMinimum(std::optional<double> minimum);
    /// Kept and answered; reading does not apply it.
    void setMaximum(std::optional<double> maximum);
    double minimum() const { return _pMinimum; }
    double maximum() const { return _pMaximum; }

    /// The formatter's own rate and NTSC flag (a rate just under 24, 30 or 60
    /// becomes that whole rate with the flag set); from then on the scene's
    /// rate is no longer followed.
    void setFrameRate(double rate, bool isNTSC);
    /// The scene settings' rate and flag while they are followed and there is
    /// a current document, else the own ones.
    double getFrameRate() const;
    bool getIsNTSC() const;
    /// The timecode base of the rate. The answer is one value shared by the
    /// process and overwritten by the next call: use it at once.
    const KWTimecodeMode& getTimecodeMode() const;
    /// The preference for the number of the first frame, truncated.
    int firstFrameNumber() const;
    /// The override when set, else timecode when the preference asks for it
    /// and there is a current document, else frames.
    std::uint32_t displayMode() const;

    /// The text of a frame count in the display mode; empty for no value,
    /// none for a display mode it does not know.
    std::optional<std::string> stringForObjectValue(std::optional<double> value) const;
    /// As stringForObjectValue, except that after a relative entry the text
    /// shows the signed offset that was typed.
    std::optional<std::string> editingStringForObjectValue(std::optional<double> value) const;
    /// Reads a frame count from text: seconds, frames or timecode (typed
    /// separators switch to timecode unless the interpretation is strict).
    /// With `decrementIfNecessary` a frame number is counted from the first
    /// frame number.
    int timeIndexFromString(std::string_view text, bool decrementIfNecessary) const;
    /// Reads an entry. Never fails: text that reads as no number counts as 0.
    bool getObjectValue(std::optional<double>& value, std::string_view text, std::string* errorDescription);

    /// The core document of the newest open project document, or null.
    virtual QVDocument* qv_currentQVDocument() const;

private:
    bool _isDuration = false;
    bool _useSceneFrameRate = true;
    bool _useSceneStartTimecode = true;
    bool _canDoMath = true;
    bool _useStrictInterpretation = false;
    bool _wasDelta = false;
    bool _useSceneTimes = false;
    std::uint32_t _overrideMode = 0;
    double _pMinimum = 0.0;
    double _pMaximum = 0.0;
    double _frameRate = 30.0;
    bool _isNTSC = false;
};
