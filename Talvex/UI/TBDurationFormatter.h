#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {
class UserDefaults;
}

/// A text formatter for a duration held as a number of frames: shows it as
/// frames, as timecode (SMPTE drop-frame at 30 frames per second with NTSC)
/// or as seconds, and reads typed frames or seconds back into frames.
///
/// The timecode and seconds forms need a frame rate: while the rate is not
/// positive and finite they show the empty string and read nothing.
class QV_EXPORT TBDurationFormatter {
public:
    enum DisplayMode : std::int32_t { kFrames = 0, kTimecode = 1, kSeconds = 2 };

    static constexpr const char* kDisplayTimecodeKey = "QVPreferenceManager::DisplayTimecode";

    /// Frames, or timecode when the standard user defaults hold a true
    /// "QVPreferenceManager::DisplayTimecode"; frame rate 0.
    TBDurationFormatter();
    explicit TBDurationFormatter(const rt::UserDefaults& defaults);

    double frameRate() const { return _frameRate; }
    void setFrameRate(double rate) { _frameRate = rate; }
    bool isNTSC() const { return _isNTSC; }
    void setIsNTSC(bool ntsc) { _isNTSC = ntsc; }
    std::int32_t displayMode() const { return _displayMode; }
    void setDisplayMode(std::int32_t mode) { _displayMode = mode; }

    /// A string value is shown unchanged.
    std::string stringForObjectValue(const std::string& value) const { return value; }
    /// A number in the display mode; no number shows as the empty string.
    std::string stringForObjectValue(std::optional<double> value) const;
    /// Frames (mode 0) or seconds times the rate (mode 2) from the text's
    /// leading number; false, with no value, in timecode mode, in any other
    /// mode and for seconds without a usable rate.
    bool getObjectValue(std::optional<double>& value, std::string_view text,
                        std::string* errorDescription = nullptr) const;
    /// Digits only (the empty string included).
    bool isPartialStringValid(std::string_view partial, std::string* newEditingString = nullptr,
                              std::string* errorDescription = nullptr) const;
    /// "HH:MM:SS:FF", or "HH:MM:SS;FF" in drop-frame.
    std::string timecodeStringForFrame(std::int64_t frame) const;

private:
    bool hasUsableRate() const;

    double _frameRate = 0;
    bool _isNTSC = false;
    std::int32_t _displayMode = kFrames;
};
