#include <Talvex/Audio/QVAudioPeakMeter.h>

#include <kernwell/KWAudioMath.h>

#include <algorithm>
#include <cmath>

double QVAudioPeakMeter::levelAdjustForDetent(double x)
{
    if (std::fabs(x - 1.0) < 0.03)
        return 1.0;
    if (std::fabs(x - 2.0) < 0.03)
        return 2.0;
    return x;
}

void QVAudioPeakMeter::ensureValidValue() { _value = std::clamp(_value, _minValue, std::max(_minValue, _maxValue)); }

void QVAudioPeakMeter::setValue(double v, double now)
{
    if (v == _value)
        return;
    _value = v;
    ensureValidValue();
    _displayValue = KWAmplitudeToFader(levelAdjustForDetent(_value));
    if (v > _peakLightValue)
        _lastPeakTime = now;
    if (_displayValue > _peakHoldValue || now > _peakExpirationTime) {
        _peakHoldValue = _displayValue;
        _peakExpirationTime = now + kPeakHoldTime;
    }
    ++_redraws;
}

void QVAudioPeakMeter::resetValue()
{
    if (_value != 0.0) {
        _value = 0.0;
        _displayValue = 0.0;
        ++_redraws;
    }
    _peakHoldValue = 0.0;
}

void QVAudioPeakMeter::setMinValue(double value)
{
    _minValue = value;
    ensureValidValue();
    ++_redraws;
}

void QVAudioPeakMeter::setMaxValue(double value)
{
    _maxValue = value;
    ensureValidValue();
    ++_redraws;
}

void QVAudioPeakMeter::mouseDown()
{
    _lastPeakTime = -1.0;
    ++_redraws;
}

QVAudioPeakMeter::Layout QVAudioPeakMeter::layout(double, double height, double peakImageHeight) const
{
    Layout out{};
    out.barHeight = height - peakImageHeight - 2.0;
    const double d = std::floor(_displayValue * out.barHeight);
    out.litHeight = d != 0.0 ? d - 1.0 : 0.0;
    out.holdY = std::floor(_peakHoldValue * out.barHeight);
    return out;
}
