/*
 * Turns video timecodes into field text and back on top of WGTimecodeFormatter. Two preferences
 * drive it: they are read at construction and again from observers, and each reading goes through
 * observeValue, which updates the state and notifies. In frames format outside duration mode, the
 * first frame's number is added after the base class formats and taken off before it parses, so
 * the two directions have to change together.
 */
#include <Talvex/UI/QVTimecodeFormatterToo.h>

#include <cstdlib>
#include <limits>

QVTimecodeFormatterToo::QVTimecodeFormatterToo(rt::UserDefaults& defaults) : _defaults(defaults)
{
    _setupInitialValues();
    _setupObservation();
    setSMPTEStringInterpretation(true);
    _minimumDigits = 0;
}

// The observer lambdas hold this object's address, so they have to be removed before it goes.
QVTimecodeFormatterToo::~QVTimecodeFormatterToo() { _invalidateObservation(); }

void QVTimecodeFormatterToo::_setupInitialValues()
{
    observeValue(Context::displayTimecode);
    observeValue(Context::startingFrame);
}

void QVTimecodeFormatterToo::_setupObservation()
{
    _displayObserver = _defaults.addObserver(TimeDisplayModePreferenceKey, [this](const std::string&) {
        observeValue(Context::displayTimecode);
    });
    _startObserver = _defaults.addObserver(FirstFrameNumberPreferenceKey, [this](const std::string&) {
        observeValue(Context::startingFrame);
    });
}

void QVTimecodeFormatterToo::_invalidateObservation()
{
    _defaults.removeObserver(_displayObserver);
    _defaults.removeObserver(_startObserver);
}

void QVTimecodeFormatterToo::observeValue(Context context)
{
    const rt::UserDefaults& defaults = _defaults;
    switch (context) {
    case Context::isDuration:
        postFormatChanged();
        break;
    case Context::displayTimecode:
        setTimecodeFormat(defaults.boolForKey(TimeDisplayModePreferenceKey) ? kTimecodeFormat : kFramesFormat);
        break;
    case Context::startingFrame:
        // Stored before the notification, so that a listener which formats at once gets the new
        // offset.
        _startingFrame = defaults.integerForKey(FirstFrameNumberPreferenceKey);
        postFormatChanged();
        break;
    }
}

void QVTimecodeFormatterToo::setIsDuration(bool duration)
{
    if (duration == _isDuration)
        return;
    _isDuration = duration;
    observeValue(Context::isDuration);
}

std::string QVTimecodeFormatterToo::stringForObjectValue(const std::optional<WGVideoTimecode>& value) const
{
    return stringForObjectValue(value, true);
}

std::string QVTimecodeFormatterToo::stringForObjectValue(const std::optional<WGVideoTimecode>& value,
                                                         bool padWithZeroesFlag) const
{
    std::string s = WGTimecodeFormatter::stringForObjectValue(value);
    // Frame 10 with a first frame of 1 reads 11. Empty text has to stay empty: strtoll would make
    // 0 of it and the first frame's number would appear.
    if (timecodeFormat() == kFramesFormat && !_isDuration && _startingFrame != 0 && !s.empty())
        s = std::to_string(std::strtoll(s.c_str(), nullptr, 10) + _startingFrame);
    if (padWithZeroesFlag && timecodeFormat() == kFramesFormat)
        return padWithZeroes(s);
    return s;
}

bool QVTimecodeFormatterToo::getObjectValue(std::optional<WGVideoTimecode>& value, std::string_view text,
                                            std::string* errorDescription)
{
    if (text.empty())
        return false;
    std::string entry(text);
    if (timecodeFormat() == kFramesFormat && !_isDuration && _startingFrame != 0 && entry.front() != '+' &&
        entry.front() != '-') {
        // 32-bit arithmetic, as the field's numbers are; a frame before the
        // first one reads as the first.
        const long long typed = std::strtoll(entry.c_str(), nullptr, 10);
        const auto wrap32 = [](long long v) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
        };
        // With a first frame of 1, a typed 11 becomes 10, and 0 becomes -1 and then 0. Both
        // operands are wrapped to 32 bits first, so 4294967301 counts as 5 and the 64-bit
        // subtraction cannot overflow.
        std::int32_t v = wrap32(static_cast<long long>(wrap32(typed)) - static_cast<long long>(wrap32(_startingFrame)));
        if (v < 0)
            v = 0;
        entry = std::to_string(v);
    }
    return WGTimecodeFormatter::getObjectValue(value, entry, errorDescription);
}

std::size_t QVTimecodeFormatterToo::numPaddingZeroes(const std::string& s) const
{
    // The size test also guards the unsigned subtraction below, which would wrap to a huge count
    // for longer text. A minimum of 4 with "12" gives 2.
    if (_minimumDigits == 0 || s.size() >= _minimumDigits)
        return 0;
    return static_cast<std::size_t>(_minimumDigits - s.size());
}

std::string QVTimecodeFormatterToo::padWithZeroes(const std::string& s) const
{
    const std::size_t n = numPaddingZeroes(s);
    if (n == 0)
        return s;
    return std::string(std::min(n, kMaximumPadding), '0') + s;
}

std::pair<std::size_t, std::size_t> QVTimecodeFormatterToo::secondaryColorRange(
    const std::optional<WGVideoTimecode>& value) const
{
    constexpr std::pair<std::size_t, std::size_t> none{std::string::npos, 0};
    if (!value)
        return none;
    // The text must be unpadded here: with the zeros already in it, numPaddingZeroes would find
    // none to add.
    const std::string s = stringForObjectValue(value, false);
    if (timecodeFormat() == kFramesFormat) {
        const std::size_t n = numPaddingZeroes(s);
        return n == 0 ? none : std::pair<std::size_t, std::size_t>{0, n};
    }
    // "00:00:12:05" gives location 0 and length 6, separators included; text without a digit from
    // 1 to 9 is covered whole.
    const std::size_t first = s.find_first_of("123456789");
    return {0, first == std::string::npos ? s.size() : first};
}

std::pair<std::size_t, std::size_t> QVTimecodeFormatterToo::substringRangeForSegmentWithTag(
    int tag, const std::optional<WGVideoTimecode>& value) const
{
    // A padded frame number counts as one segment whatever the tag, and its length includes the
    // padding zeros.
    if (_minimumDigits != 0 && timecodeFormat() != kTimecodeFormat)
        return {0, stringForObjectValue(value).size()};
    return WGTimecodeFormatter::substringRangeForSegmentWithTag(tag, value);
}
