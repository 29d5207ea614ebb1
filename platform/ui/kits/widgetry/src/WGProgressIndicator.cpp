/*
 * Shows progress either as a bar filled in proportion to a value or, when indeterminate, as twelve
 * radial strokes of stepped opacity. The setters and the start and stop calls just store state and
 * ask for a redraw, and draw chooses the form from that state. No timer runs here: the phase moves
 * when a caller invokes animationStep.
 */
#include <widgetry/WGProgressIndicator.h>

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <numbers>

WGProgressIndicator::~WGProgressIndicator() = default;

void WGProgressIndicator::startAnimation(void*)
{
    _animating = true;
    setNeedsDisplay();
}

void WGProgressIndicator::stopAnimation(void*)
{
    _animating = false;
    setNeedsDisplay();
}

void WGProgressIndicator::animationStep()
{
    // While stopped the phase is kept, so a later start goes on from the same step.
    if (!_animating)
        return;
    _phase = (_phase + 1) % 12;
    setNeedsDisplay();
}

void WGProgressIndicator::setIndeterminate(bool indeterminate)
{
    _indeterminate = indeterminate;
    setNeedsDisplay();
}

void WGProgressIndicator::setMinValue(double value)
{
    _min = value;
    setNeedsDisplay();
}

void WGProgressIndicator::setMaxValue(double value)
{
    _max = value;
    setNeedsDisplay();
}

void WGProgressIndicator::setDoubleValue(double value)
{
    _value = value;
    setNeedsDisplay();
}

void WGProgressIndicator::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    if (!_indeterminate) {
        const ui::Rect b = bounds();
        const double span = _max - _min;
        // An empty or reversed range, or a value that is not finite, gives an empty bar. With a
        // range of 0 to 200, a value of 50 fills 0.25 of the width and 250 is clamped to a full
        // bar.
        const double f = span > 0 && std::isfinite(_value) ? std::clamp((_value - _min) / span, 0.0, 1.0) : 0.0;
        painter.setFillColor(ui::Color::white(0.25, 1.0));
        painter.fillRect(b);
        painter.setFillColor(ui::Color::rgb(0.25, 0.5, 0.95));
        painter.fillRect(ui::Rect(b.minX(), b.minY(), b.width() * f, b.height()));
        painter.setStrokeColor(ui::Color::white(0.6, 1.0));
        painter.strokeRect(b);
        return;
    }
    // A stopped indeterminate indicator shows nothing beyond what the base view draws.
    if (!_animating)
        return;
    const ui::Rect b = bounds();
    const double r = std::min(b.width(), b.height()) / 2;
    if (r <= 0)
        return;
    const ui::Point c{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
    // The line width and round cap set below must not leak into whatever is painted next.
    painter.save();
    painter.setLineWidth(std::max(1.0, r / 6));
    painter.setLineCap(ui::LineCap::round);
    for (int i = 0; i < 12; ++i) {
        const double angle = (i - _phase) * std::numbers::pi / 6;
        const double fade = 1.0 - ((i + 12 - _phase) % 12) / 12.0 * 0.8;
        painter.setStrokeColor(ui::Color::white(0.5, fade));
        const double s = std::sin(angle), co = std::cos(angle);
        painter.strokeLine({c.x + co * r * 0.45, c.y + s * r * 0.45}, {c.x + co * r * 0.9, c.y + s * r * 0.9});
    }
    painter.restore();
}
