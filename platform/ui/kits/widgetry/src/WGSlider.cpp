/*
 * Turns mouse positions along a track into a number within a range, and draws the track, its
 * filled part and the knob from that number. A tracked press, drag or release goes through
 * valueAtX to setDoubleValue, which clamps and asks for a redraw; drawing goes back the other way
 * through xForValue. mouseDown sets the tracking flag that the other two mouse handlers depend on,
 * and the continuous flag decides whether the action is sent while tracking or once on release.
 */
#include <widgetry/WGSlider.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>

WGSlider::WGSlider(const ui::Rect& frame) : ui::View(frame) {}

WGSlider::~WGSlider() = default;

void WGSlider::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        return;
    _value = std::clamp(value, _min, _max);
    setNeedsDisplay();
}

void WGSlider::setRange(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    // A minimum above the maximum wins: 5 and 2 give the range 5 to 5, which keeps the bounds for
    // std::clamp in order. The current value is then clamped again to the new range.
    _min = minimum;
    _max = std::max(minimum, maximum);
    setDoubleValue(_value);
}

void WGSlider::setEnabled(bool on)
{
    _enabled = on;
    setNeedsDisplay();
}

void WGSlider::sendAction()
{
    if (_action)
        _action(*this);
}

double WGSlider::valueAtX(double x) const
{
    const ui::Rect b = bounds();
    // The knob's centre travels between points half a knob in from either end, so x is measured
    // along that stretch. Halfway along it, a range of 0 to 10 gives 5.
    const double from = b.minX() + kKnobSize / 2, to = b.maxX() - kKnobSize / 2;
    if (to <= from)
        return _min;
    const double f = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return _min + f * (_max - _min);
}

double WGSlider::xForValue(double value) const
{
    const ui::Rect b = bounds();
    const double from = b.minX() + kKnobSize / 2, to = b.maxX() - kKnobSize / 2;
    const double f = _max > _min ? (std::clamp(value, _min, _max) - _min) / (_max - _min) : 0.0;
    return from + f * std::max(0.0, to - from);
}

void WGSlider::mouseDown(const ui::Event& e)
{
    if (!_enabled)
        return;
    // Returning before tracking starts makes the drag and release that follow this press do
    // nothing.
    if (e.clickCount >= 2 && _doubleClick) {
        _doubleClick(*this);
        return;
    }
    _tracking = true;
    if (_beginTracking)
        _beginTracking(*this);
    setDoubleValue(valueAtX(convertFromWindow(e.locationInWindow).x));
    if (_continuous)
        sendAction();
}

void WGSlider::mouseDragged(const ui::Event& e)
{
    if (!_tracking)
        return;
    const double before = _value;
    setDoubleValue(valueAtX(convertFromWindow(e.locationInWindow).x));
    if (_continuous && _value != before)
        sendAction();
}

void WGSlider::mouseUp(const ui::Event& e)
{
    if (!_tracking)
        return;
    _tracking = false;
    setDoubleValue(valueAtX(convertFromWindow(e.locationInWindow).x));
    // Sent even if the value is the same as before the press.
    if (!_continuous)
        sendAction();
    if (_endTracking)
        _endTracking(*this);
}

void WGSlider::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const double midY = std::round(b.minY() + b.height() / 2);
    const double from = b.minX() + kKnobSize / 2, to = b.maxX() - kKnobSize / 2;
    const double alpha = _enabled ? 1.0 : 0.4;
    painter.setFillColor(ui::Color::white(0.08, alpha));
    painter.fill(ui::Path::roundedRect(ui::Rect(from - 1, midY - 1.5, std::max(2.0, to - from + 2), 3), 1.5, 1.5));
    const double x = xForValue(_value);
    painter.setFillColor(ui::Color::white(0.55, alpha));
    painter.fill(ui::Path::roundedRect(ui::Rect(from - 1, midY - 1.5, std::max(2.0, x - from + 2), 3), 1.5, 1.5));
    const ui::Rect knob(std::round(x - kKnobSize / 2), midY - kKnobSize / 2, kKnobSize, kKnobSize);
    painter.setFillColor(ui::Color::white(0.85, alpha));
    painter.fill(ui::Path::roundedRect(knob, kKnobSize / 2, kKnobSize / 2));
    painter.setStrokeColor(ui::Color::white(0, 0.5 * alpha));
    painter.setLineWidth(1);
    // Inset by half the line width, so the outline stays within the knob.
    painter.stroke(ui::Path::roundedRect(knob.insetBy(0.5, 0.5), kKnobSize / 2 - 0.5, kKnobSize / 2 - 0.5));
}
