#include <widgetry/WGScrubber.h>

#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

WGScrubber::WGScrubber(const ui::Rect& frame) : ui::View(frame) {}

WGScrubber::~WGScrubber() = default;

void WGScrubber::setObjectValue(std::optional<double> value)
{
    if (value)
        value = std::clamp(*value, _min, std::max(_min, _max));
    _value = value;
    setNeedsDisplay();
}

void WGScrubber::setEnabled(bool on)
{
    _enabled = on;
    setNeedsDisplay();
}

std::string WGScrubber::stringValue() const
{
    if (!_value)
        return std::string();
    if (_formatter)
        return _formatter->stringForValue(*_value);
    char text[64];
    std::snprintf(text, sizeof text, "%g", *_value);
    return text;
}

void WGScrubber::enterValue(double value)
{
    if (!_enabled)
        return;
    _actionType = 2;
    if (_begin)
        _begin(*this);
    setObjectValue(value);
    if (_action)
        _action(*this);
    if (_end)
        _end(*this);
}

void WGScrubber::beginScrub()
{
    if (!_enabled)
        return;
    _actionType = 1;
    _scrubbing = true;
    _scrubbed = 0;
    _modifierSensitivity = _sensitivity;
    if (_begin)
        _begin(*this);
    // The range may change at the start (a relative edit starts from 0).
    _scrubStart = _value.value_or(0);
}

void WGScrubber::scrubBy(double units)
{
    if (!_scrubbing)
        return;
    _actionType = 1;
    _scrubbed += units;
    setObjectValue(_scrubStart + _scrubbed * _modifierSensitivity);
    if (_action)
        _action(*this);
}

void WGScrubber::endScrub()
{
    if (!_scrubbing)
        return;
    _scrubbing = false;
    if (_end)
        _end(*this);
}

void WGScrubber::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::rgb(0.12, 0.12, 0.12));
    painter.fillRect(b);
    ui::TextAttributes text;
    text.font.size = 11;
    text.font.monospacedDigits = true;
    text.color = _enabled ? ui::Color::rgb(0.9, 0.9, 0.9) : ui::Color::rgb(0.5, 0.5, 0.5);
    text.alignment = ui::TextAlignment::centre;
    painter.drawText(stringValue(), ui::Rect(b.minX(), b.minY() + 3, b.width(), b.height() - 3), text);
}

void WGScrubber::mouseDown(const ui::Event& e)
{
    _downX = convertFromWindow(e.locationInWindow).x;
    beginScrub();
    if (e.modifierFlags & ui::kShiftKeyMask)
        _modifierSensitivity = _coarseSensitivity;
    else if (e.modifierFlags & ui::kOptionKeyMask)
        _modifierSensitivity = _fineSensitivity;
}

void WGScrubber::mouseDragged(const ui::Event& e)
{
    if (!_scrubbing)
        return;
    const double x = convertFromWindow(e.locationInWindow).x;
    const double units = std::trunc((x - _downX) / kPointsPerUnit) - _scrubbed;
    if (units != 0)
        scrubBy(units);
}

void WGScrubber::mouseUp(const ui::Event& e)
{
    mouseDragged(e);
    endScrub();
}
