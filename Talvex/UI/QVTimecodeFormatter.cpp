#include <Talvex/UI/QVTimecodeFormatter.h>

QVTimecodeFormatter::QVTimecodeFormatter() = default;
QVTimecodeFormatter::~QVTimecodeFormatter() = default;
void QVTimecodeFormatter::setMinimum(std::optional<double> minimum) { _pMinimum = minimum.value_or(0.0); }
void QVTimecodeFormatter::setMaximum(std::optional<double> maximum) { _pMaximum = maximum.value_or(0.0); }
void QVTimecodeFormatter::setFrameRate(double rate, bool isNTSC)
{
    _frameRate = rate;
    _isNTSC = isNTSC;
    _useSceneFrameRate = false;
}
double QVTimecodeFormatter::getFrameRate() const { return _frameRate; }
bool QVTimecodeFormatter::getIsNTSC() const { return _isNTSC; }
const KWTimecodeMode& QVTimecodeFormatter::getTimecodeMode() const
{
    static KWTimecodeMode mode = KWTimecodeMode::thirtyNonDropFrame();
    return mode;
}
int QVTimecodeFormatter::firstFrameNumber() const { return 1; }
std::uint32_t QVTimecodeFormatter::displayMode() const { return _overrideMode ? _overrideMode : 1; }
std::optional<std::string> QVTimecodeFormatter::stringForObjectValue(std::optional<double>) const { return std::string(); }
std::optional<std::string> QVTimecodeFormatter::editingStringForObjectValue(std::optional<double>) const
{
    return std::string();
}
int QVTimecodeFormatter::timeIndexFromString(std::string_view, bool) const { return 0; }
bool QVTimecodeFormatter::getObjectValue(std::optional<double>& value, std::string_view, std::string*)
{
    value = 0.0;
    return true;
}
QVDocument* QVTimecodeFormatter::qv_currentQVDocument() const { return nullptr; }
