#include <widgetry/WGColorWell.h>

#include <ui/Painter.h>
#include <ui/Path.h>

WGColorWell::WGColorWell(const ui::Rect& frame) : ui::View(frame) {}

WGColorWell::~WGColorWell() = default;

void WGColorWell::setColor(const ui::Color& color)
{
    _color = color;
    if (!_alpha)
        _color.alpha = 1;
    _mixed = false;
    setNeedsDisplay();
}

void WGColorWell::setShowsAlpha(bool on)
{
    _alpha = on;
    if (!on)
        _color.alpha = 1;
    setNeedsDisplay();
}

void WGColorWell::setMixed(bool on)
{
    _mixed = on;
    setNeedsDisplay();
}

void WGColorWell::setEnabled(bool on)
{
    _enabled = on;
    if (!on)
        deactivate();
    setNeedsDisplay();
}

void WGColorWell::activate()
{
    if (_enabled)
        _active = true;
}

void WGColorWell::deactivate()
{
    _active = false;
}

void WGColorWell::takeColor(const ui::Color& color)
{
    if (!_enabled)
        return;
    setColor(color);
    if (_action)
        _action(*this);
}

void WGColorWell::mouseDown(const ui::Event&)
{
    if (_active)
        deactivate();
    else
        activate();
}

void WGColorWell::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const ui::Rect swatch(b.minX() + 2, b.minY() + 2, b.width() - 4, b.height() - 4);
    painter.setFillColor(_mixed ? ui::Color::white(0.5) : _color);
    painter.fillRect(swatch);
    painter.setStrokeColor(_active ? ui::Color::rgb(0.3, 0.6, 1) : ui::Color::white(0.6, _enabled ? 1 : 0.4));
    painter.setLineWidth(1);
    painter.strokeRect(ui::Rect(b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1));
}
