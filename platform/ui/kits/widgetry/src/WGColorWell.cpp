#include <widgetry/WGColorWell.h>

#include <ui/Painter.h>
#include <ui/Path.h>

#include <runtime/Interaction.h>

namespace {
WGColorWell* gActiveWell = nullptr;
}

WGColorWell::WGColorWell(const ui::Rect& frame) : ui::View(frame) {}

WGColorWell::~WGColorWell()
{
    // Whoever owned the bracket may be gone already: nothing is sent.
    _beginTracking = nullptr;
    _endTracking = nullptr;
    _action = nullptr;
    deactivate();
}

WGColorWell* WGColorWell::activeWell() { return gActiveWell; }

void WGColorWell::setColor(const ui::Color& color)
{
    _color = color;
    if (!_alpha)
        _color.alpha = 1;
    _mixed = false;
    setNeedsDisplay();
    // The panel open on this well shows what the well shows, whoever set it.
    if (_active && !_takingColor)
        rt::Interaction::current().setColorPanelColor(this, {_color.red, _color.green, _color.blue, _color.alpha});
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
    if (!_enabled || _active)
        return;
    if (gActiveWell && gActiveWell != this)
        gActiveWell->deactivate();
    _active = true;
    gActiveWell = this;
    rt::ColorPanel panel;
    panel.color = {_color.red, _color.green, _color.blue, _alpha ? _color.alpha : 1.0};
    panel.showsAlpha = _alpha;
    panel.owner = this;
    panel.willBeginChanges = [this] { _panelDrag = true; };
    panel.didChangeColor = [this](const std::array<double, 4>& c) {
        panelChangedColor(ui::Color{c[0], c[1], c[2], c[3]});
    };
    panel.didEndChanges = [this] {
        _panelDrag = false;
        endChange();
    };
    panel.didClose = [this] { panelClosed(); };
    rt::Interaction::current().showColorPanel(std::move(panel));
    setNeedsDisplay();
}

void WGColorWell::deactivate()
{
    _panelDrag = false;
    endChange();
    if (gActiveWell == this)
        gActiveWell = nullptr;
    if (!_active)
        return;
    _active = false;
    rt::Interaction::current().detachColorPanel(this);
    setNeedsDisplay();
}

void WGColorWell::beginChange()
{
    if (_tracking || !_active)
        return;
    _tracking = true;
    if (_beginTracking)
        _beginTracking(*this);
}

void WGColorWell::endChange()
{
    if (!_tracking)
        return;
    _tracking = false;
    if (_endTracking)
        _endTracking(*this);
}

void WGColorWell::panelChangedColor(const ui::Color& color)
{
    if (!_active || !_enabled)
        return;
    // A drag's first colour opens its bracket; a change outside a drag is
    // one of its own.
    const bool single = !_tracking && !_panelDrag;
    beginChange();
    takeColor(color);
    if (single)
        endChange();
}

void WGColorWell::panelClosed()
{
    _panelDrag = false;
    endChange();
    _active = false;
    if (gActiveWell == this)
        gActiveWell = nullptr;
    setNeedsDisplay();
}

void WGColorWell::takeColor(const ui::Color& color)
{
    if (!_enabled)
        return;
    _takingColor = true;
    setColor(color);
    _takingColor = false;
    if (_action)
        _action(*this);
}

void WGColorWell::mouseDown(const ui::Event&)
{
    if (!_enabled)
        return;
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
