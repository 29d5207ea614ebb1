#include <Talvex/UI/QVCurrentFrameField.h>

#include <Talvex/UI/QVTimecodeFormatter.h>

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>

#include <algorithm>
#include <cmath>

QVCurrentFrameField::QVCurrentFrameField() : _formatter(std::make_unique<QVTimecodeFormatter>())
{
    _formatter->setUseSceneTimes(true);
}

QVCurrentFrameField::~QVCurrentFrameField() = default;

void QVCurrentFrameField::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        return;
    const double held = std::clamp(value, _minimum, std::max(_minimum, _maximum));
    if (held == _value)
        return;
    _value = held;
    setNeedsDisplay();
}

void QVCurrentFrameField::setMinimumValue(double value)
{
    _minimum = value;
    setDoubleValue(_value);
}

void QVCurrentFrameField::setMaximumValue(double value)
{
    _maximum = value;
    setDoubleValue(_value);
}

void QVCurrentFrameField::sendAction()
{
    if (_action)
        _action();
}

std::string QVCurrentFrameField::stringValue() const
{
    return _formatter->stringForObjectValue(_value).value_or(std::string());
}

void QVCurrentFrameField::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::white(26 / 255.0));
    painter.fill(ui::Path::roundedRect(b, 3, 3));
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.font.monospacedDigits = true;
    attrs.color = ui::Color::white(0.85);
    attrs.alignment = ui::TextAlignment::centre;
    painter.drawText(stringValue(), ui::Rect(b.minX(), b.minY() + (b.height() - 13) / 2, b.width(), 14), attrs);
}
