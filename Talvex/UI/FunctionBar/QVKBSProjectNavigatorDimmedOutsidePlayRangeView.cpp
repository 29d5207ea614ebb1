/*
 * Paints two translucent rectangles over the parts of a strip that lie before the in point and
 * after the out point. The two update methods store clamped fractions and ask for a redraw; the
 * rectangles are worked out from the current bounds at each draw, so a resize needs no extra step.
 */
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorDimmedOutsidePlayRangeView.h>

#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>

namespace {
// NaN counts as 0, and infinities end up at 0 or 1.
double kbsDimmedClamp(double v) { return std::isnan(v) ? 0 : std::min(1.0, std::max(0.0, v)); }
} // namespace

QVKBSProjectNavigatorDimmedOutsidePlayRangeView::QVKBSProjectNavigatorDimmedOutsidePlayRangeView(const ui::Rect& frame)
    : ui::View(frame)
{
}

void QVKBSProjectNavigatorDimmedOutsidePlayRangeView::updateInPointWithPercent(double percent)
{
    _in = kbsDimmedClamp(percent);
    setNeedsDisplay();
}

void QVKBSProjectNavigatorDimmedOutsidePlayRangeView::updateOutPointWithPercent(double percent)
{
    _out = kbsDimmedClamp(percent);
    setNeedsDisplay();
}

ui::Rect QVKBSProjectNavigatorDimmedOutsidePlayRangeView::leftDimmedRect() const
{
    const ui::Rect b = bounds();
    const double xi = std::round(b.size.width * _in);
    // At a width of 200 and _in = 0.25 the edge is 50 and the rectangle spans 0 to 48. With the
    // edge below 2, max gives an empty rectangle instead of a negative width.
    return ui::Rect(0, 0, std::max(0.0, xi - 2), b.size.height);
}

ui::Rect QVKBSProjectNavigatorDimmedOutsidePlayRangeView::rightDimmedRect() const
{
    const ui::Rect b = bounds();
    const double xo = std::round(b.size.width * _out);
    return ui::Rect(xo + 2, 0, std::max(0.0, b.size.width - xo), b.size.height);
}

void QVKBSProjectNavigatorDimmedOutsidePlayRangeView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(fillColor);
    painter.fillRect(leftDimmedRect());
    painter.fillRect(rightDimmedRect());
}
