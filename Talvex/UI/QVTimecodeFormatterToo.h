#pragma once

#include <Talvex/Application/QVPreferenceManager.h>

#include <runtime/UserDefaults.h>
#include <widgetry/WGTimecodeFormatter.h>

/// The timecode formatter of the application's time fields: it follows the
/// preferences for timecode or frame display and for the number of the first
/// frame, formats lengths without that offset in duration mode, pads frame
/// numbers with zeros to a minimum number of digits, and tells a control
/// which leading characters to draw in a secondary colour.
class QV_EXPORT QVTimecodeFormatterToo : public WGTimecodeFormatter {
public:
    static constexpr const char* TimeDisplayModePreferenceKey = QVPreferenceManager::TimeDisplayModePreferenceKey;
    static constexpr const char* FirstFrameNumberPreferenceKey = QVPreferenceManager::FirstFrameNumberPreferenceKey;
    /// Zero padding never exceeds this many characters.
    static constexpr std::size_t kMaximumPadding = 20;

    /// Follows the preferences kept in `defaults` (the preference store's
    /// unless given).
    explicit QVTimecodeFormatterToo(rt::UserDefaults& defaults = QVPreferenceManager::Instance()->userDefaults());
    ~QVTimecodeFormatterToo() override;
    QVTimecodeFormatterToo(const QVTimecodeFormatterToo&) = delete;
    QVTimecodeFormatterToo& operator=(const QVTimecodeFormatterToo&) = delete;

    bool isDuration() const { return _isDuration; }
    /// Tells the format listeners when it changes.
    void setIsDuration(bool duration);
    std::uint64_t minimumDigits() const { return _minimumDigits; }
    void setMinimumDigits(std::uint64_t digits) { _minimumDigits = digits; }
    std::int64_t startingFrame() const { return _startingFrame; }

    std::string stringForObjectValue(const std::optional<WGVideoTimecode>& value) const override;
    std::string stringForObjectValue(const std::optional<WGVideoTimecode>& value, bool padWithZeroes) const;
    bool getObjectValue(std::optional<WGVideoTimecode>& value, std::string_view text,
                        std::string* errorDescription) override;
    /// The leading characters shown in a secondary colour: the padding zeros
    /// of a frame number, or the zeros and separators before the first
    /// significant digit of a timecode. Location npos for none.
    std::pair<std::size_t, std::size_t> secondaryColorRange(const std::optional<WGVideoTimecode>& value) const;
    std::size_t numPaddingZeroes(const std::string& s) const;
    std::string padWithZeroes(const std::string& s) const;
    std::pair<std::size_t, std::size_t> substringRangeForSegmentWithTag(
        int tag, const std::optional<WGVideoTimecode>& value) const override;

private:
    enum class Context { isDuration, displayTimecode, startingFrame };
    /// The observation handler: a change of duration mode or of the first
    /// frame's number tells the format listeners; the display preference
    /// sets the format (which tells them itself).
    void observeValue(Context context);
    /// The format and the first frame's number taken from the preferences.
    void _setupInitialValues();
    /// Starts, and ends, following the two preferences.
    void _setupObservation();
    void _invalidateObservation();

    rt::UserDefaults& _defaults;
    bool _isDuration = false;
    std::int64_t _startingFrame = 0;
    std::uint64_t _minimumDigits = 0;
    rt::UserDefaults::ObserverToken _displayObserver{};
    rt::UserDefaults::ObserverToken _startObserver{};
};
