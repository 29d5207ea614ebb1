/*
 * Converts between frame counts and the text of a time field, in frames, timecode or seconds. Both
 * directions ask displayMode() for the notation and getFrameRate() for the rate, and these consult
 * the preferences and the current document at each call, so nothing has to be refreshed when the
 * scene changes. Display adds the first frame number or the start timecode, and reading an
 * absolute entry takes the same offset off again, so the two must change together. Reading also
 * records in _wasDelta whether the entry was relative, and the next editing text depends on that
 * flag.
 */
#include <Talvex/UI/QVTimecodeFormatter.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/DocumentController.h>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Serves both as a nudge before rounding down and as the tolerance for calling a rate exactly 30
// or 60: 29.97 is 0.03 away and so counts as a different rate.
constexpr double kFormatterEpsilon = 0.0000001;

/// A number read the way a text field's integer value reads it: blanks, one
/// sign, then digits up to the first other character; no digits give 0, and
/// values beyond 32 bits saturate.
int leadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Held one above INT_MAX so that a long run of digits cannot overflow 64 bits, while
        // "-2147483648" still comes out as INT_MIN. The positive case is cut to INT_MAX below.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

/// A real read the way a text field's double value reads it: the longest
/// leading number (after blanks), 0 when there is none.
double leadingDouble(std::string_view text)
{
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtod follows the C locale the process runs in; typed text uses "."
    const double v = std::strtod(begin, &end);
    // Text such as "inf", "nan" or "1e999" is accepted by strtod, so results that are not finite
    // are turned into 0 here.
    if (end == begin || !std::isfinite(v))
        return 0.0;
    return v;
}

/// An integer count of a real value, truncated toward zero and held to 32 bits.
int intValueOf(double value)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it and for
    // values outside int.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

/// One decimal with the decimal separator of the locale the process runs in.
std::string oneDecimal(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

const QVSceneSettings* settingsOf(const QVDocument* document)
{
    // A null answer covers both a missing document and a missing scene, and callers then fall back
    // to their own values. The pointer refers into the scene and is not owned.
    if (!document)
        return nullptr;
    const QVScene* scene = document->getScene();
    return scene ? &scene->getSettings() : nullptr;
}

} // namespace

QVTimecodeFormatter::QVTimecodeFormatter() : _pMinimum(0.0), _pMaximum(DBL_MAX) {}

QVTimecodeFormatter::~QVTimecodeFormatter() = default;

void QVTimecodeFormatter::setMinimum(std::optional<double> minimum)
{
    // NaN stands for "no limit": comparisons with it are false, so clampRelative() leaves values
    // alone, and getObjectValue() tests for it explicitly.
    _pMinimum = minimum ? *minimum : std::nan("");
}

void QVTimecodeFormatter::setMaximum(std::optional<double> maximum)
{
    _pMaximum = maximum ? *maximum : std::nan("");
}

void QVTimecodeFormatter::setFrameRate(double rate, bool isNTSC)
{
    _frameRate = rate;
    _isNTSC = isNTSC;
    _useSceneFrameRate = false;
    // Rounds to the nearest whole rate. For 29.97, n is 30 and d is -0.03, so 30 is stored with
    // the flag set. 23.976 becomes 24 likewise. An exact 30 has d = 0 and keeps the flag passed
    // in, and 25 is left as it is.
    const double n = std::floor(rate + 0.5 + kFormatterEpsilon);
    const double d = rate - n;
    if (d > -0.1 && d < 0.0 && (n == 30.0 || n == 24.0 || n == 60.0)) {
        _frameRate = n;
        _isNTSC = true;
    }
}

double QVTimecodeFormatter::getFrameRate() const
{
    if (_useSceneFrameRate)
        if (const QVSceneSettings* settings = settingsOf(qv_currentQVDocument()))
            return settings->frameRate;
    return _frameRate;
}

bool QVTimecodeFormatter::getIsNTSC() const
{
    if (_useSceneFrameRate)
        if (const QVSceneSettings* settings = settingsOf(qv_currentQVDocument()))
            return settings->ntsc;
    return _isNTSC;
}

const KWTimecodeMode& QVTimecodeFormatter::getTimecodeMode() const
{
    // One value for the process, as the callers expect: they use it at once.
    static KWTimecodeMode shared;
    const double r = getFrameRate();
    const bool ntsc = getIsNTSC();
    const double rounded = std::floor(r + 0.5 + kFormatterEpsilon);
    // The range test comes before the cast because converting a NaN or huge rate to int is
    // undefined; such a rate gives 0.
    const int n = std::isfinite(rounded) && std::fabs(rounded) < INT_MAX ? static_cast<int>(rounded) : 0;
    // NTSC material can arrive as a whole 30 with the flag or as a fractional rate such as 29.97,
    // and both lead to drop-frame counting; 60 works the same way. Other rates use the non-drop
    // mode with the rounded rate, so 23.976 counts 24 frames to the second.
    if (r == 30.0 && ntsc)
        shared = KWTimecodeMode::thirtyDropFrame();
    else if (n == 30 && std::fabs(r - 30.0) >= kFormatterEpsilon)
        shared = KWTimecodeMode::thirtyDropFrame();
    else if (r == 60.0 && ntsc)
        shared = KWTimecodeMode::sixtyDropFrame();
    else if (n == 60 && std::fabs(r - 60.0) < kFormatterEpsilon)
        shared = KWTimecodeMode::sixtyNonDropFrame().withFps(60);
    else if (n == 60)
        shared = KWTimecodeMode::sixtyDropFrame();
    else
        shared = KWTimecodeMode::thirtyNonDropFrame().withFps(n);
    return shared;
}

int QVTimecodeFormatter::firstFrameNumber() const
{
    return intValueOf(QVPreferenceManager::Instance()->getFirstFrameNumber());
}

std::uint32_t QVTimecodeFormatter::displayMode() const
{
    // A nonzero override is returned unchecked. For an unknown one, stringForObjectValue() gives
    // no text, while timeIndexFromString() reads timecode.
    if (_overrideMode != 0)
        return _overrideMode;
    if (QVPreferenceManager::Instance()->getDisplayTimecode() && qv_currentQVDocument())
        return kDisplayModeTimecode;
    return kDisplayModeFrames;
}

std::optional<std::string> QVTimecodeFormatter::stringForObjectValue(std::optional<double> value) const
{
    if (!value)
        return std::string();
    // Sums in 64 bits: a count near the 32-bit limit plus an offset stays exact.
    std::int64_t v = intValueOf(*value);
    switch (displayMode()) {
    case kDisplayModeFrames:
        // With a first frame number of 1, frame 0 shows as "1". A duration is a length, so it gets
        // no offset.
        if (!_isDuration)
            v += firstFrameNumber();
        return std::to_string(v);
    case kDisplayModeSeconds:
        // Uses the value before truncation: 36 frames at 24 per second show as 1.5.
        return oneDecimal(*value / getFrameRate());
    case kDisplayModeTimecode:
        if (_useSceneStartTimecode && !_isDuration)
            if (const QVSceneSettings* settings = settingsOf(qv_currentQVDocument()))
                v += settings->startTimecode;
        return KWTimecode::getTimecode(v, getTimecodeMode());
    default:
        return std::nullopt;
    }
}

std::optional<std::string> QVTimecodeFormatter::editingStringForObjectValue(std::optional<double> value) const
{
    if (!_wasDelta || !value)
        return stringForObjectValue(value);
    // An offset is a length, so neither the first frame number nor the start timecode is added.
    // Only the plus is written here; in frames display, a negative number brings its own sign.
    const int v = intValueOf(*value);
    switch (displayMode()) {
    case kDisplayModeFrames:
        return (v >= 0 ? "+" : "") + std::to_string(v);
    case kDisplayModeTimecode:
        return (v >= 0 ? "+" : "") + KWTimecode::getTimecode(v, getTimecodeMode());
    default:
        return stringForObjectValue(value);
    }
}

int QVTimecodeFormatter::timeIndexFromString(std::string_view text, bool decrementIfNecessary) const
{
    std::uint32_t mode = displayMode();
    if (!_useStrictInterpretation) {
        // In seconds display a decimal point is part of the number, so only
        // the separators that cannot be one switch to timecode there.
        std::string separators(KWTimecode::getSeparators());
        if (mode == kDisplayModeSeconds)
            std::erase_if(separators, [](char c) { return c == '.' || c == ','; });
        if (text.find_first_of(separators) != std::string_view::npos)
            mode = kDisplayModeTimecode;
    }
    switch (mode) {
    case kDisplayModeSeconds:
        // Rounded down to a whole frame: "1.5" at 30 frames per second gives 45.
        return intValueOf(std::floor(leadingDouble(text) * getFrameRate()));
    case kDisplayModeFrames: {
        std::int64_t v = leadingInt(text);
        // Undoes the offset added for display: with a first frame number of 1, "10" gives 9. An
        // entry switched to timecode by its separators does not pass here.
        if (decrementIfNecessary && !_isDuration)
            v -= firstFrameNumber();
        return intValueOf(static_cast<double>(v));
    }
    default: {
        const std::optional<std::int64_t> frames = KWTimecode::getTimeIndex(text, getTimecodeMode());
        // Text that cannot be read as timecode counts as frame 0.
        return frames ? intValueOf(static_cast<double>(*frames)) : 0;
    }
    }
}

bool QVTimecodeFormatter::getObjectValue(std::optional<double>& value, std::string_view text,
                                         std::string* /*errorDescription*/)
{
    // The frame count that a relative entry starts from: the scene's duration for a duration
    // field, otherwise its current time. Without scene times or a scene it is 0, so the offset
    // stands alone. The quotient is not rounded, which is why relative results may be fractional.
    const auto relativeBase = [this]() {
        if (!_useSceneTimes)
            return 0.0;
        const QVDocument* document = qv_currentQVDocument();
        const QVScene* scene = document ? document->getScene() : nullptr;
        if (!scene)
            return 0.0;
        const CMTime frame = scene->getSettings().getFrameDuration();
        const CMTime t = _isDuration ? scene->getTimeRange().duration : scene->getCurrentTime();
        const double frames = KW_CMTimeDivideToFloat64(t, frame);
        return std::isfinite(frames) ? frames : 0.0;
    };
    // The minimum is the first operand so that NaN makes the test false and v passes through.
    const auto clampRelative = [this](double v) { return _pMinimum > v ? _pMinimum : v; };

    std::string entry(text);
    if (_canDoMath) {
        // Signs are looked for in the order plus, minus, equals, and the first kind found decides.
        // With the current time at frame 100, "+5" and "5+" both give 105.
        const std::size_t plus = entry.find('+');
        if (plus != std::string::npos) {
            _wasDelta = true;
            const double base = relativeBase();
            if (plus == entry.size() - 1)
                entry.erase(plus, 1);
            // False because the typed number is an offset, from which no first frame number may be
            // taken.
            value = clampRelative(base + timeIndexFromString(entry, false));
            return true;
        }
        const std::size_t minus = entry.find('-');
        if (minus != std::string::npos) {
            _wasDelta = true;
            const double base = relativeBase();
            // A sign not at the front is taken to stand at the end.
            if (minus == 0)
                entry.erase(0, 1);
            else
                entry.pop_back();
            // The leading minus had to be removed first: "-5" read with its sign would be
            // subtracted as -5 and move the time forward. From frame 100 it gives 95.
            value = clampRelative(base - timeIndexFromString(entry, false));
            return true;
        }
        // Reached only without a plus or minus. The equals sign just marks the entry as absolute,
        // so "=20" reads like "20".
        const std::size_t equals = entry.find('=');
        if (equals == 0)
            entry.erase(0, 1);
        else if (equals != std::string::npos)
            entry.pop_back();
    }

    const std::uint32_t mode = displayMode();
    int v = timeIndexFromString(entry, mode == kDisplayModeFrames);
    _wasDelta = false;
    // The start timecode is only ever added in timecode display, so only an
    // entry in that display takes it off again.
    if (_useSceneStartTimecode && !_isDuration && mode == kDisplayModeTimecode)
        if (const QVSceneSettings* settings = settingsOf(qv_currentQVDocument()))
            v = intValueOf(static_cast<double>(v) - static_cast<double>(settings->startTimecode));
    // The NaN test is needed because intValueOf() turns NaN into 0, which would become a real
    // lower limit. Clamping follows the removal of the start timecode, so the limit applies to
    // scene frames.
    if (!std::isnan(_pMinimum)) {
        const int floorValue = intValueOf(_pMinimum);
        if (v < floorValue)
            v = floorValue;
    }
    value = static_cast<double>(v);
    return true;
}

QVDocument* QVTimecodeFormatter::qv_currentQVDocument() const
{
    // Walks the list from its end and skips documents of other kinds, so one of those opened last
    // does not hide the project behind it.
    const std::vector<rt::Document*>& open = rt::DocumentController::shared().documents();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (auto* document = dynamic_cast<QVObjCDocument*>(*it))
            return document->getDocument();
    return nullptr;
}
