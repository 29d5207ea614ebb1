/*
 * Lays subviews out in a row or column with dividers between them, and lets the mouse move those
 * dividers. The subviews' frames are the only record of where dividers are: positionOfDivider
 * reads them, and drawing, hit testing and dragging all build on it. A change of size rescales all
 * subviews in proportion, while moving a divider changes just its two neighbours. An optional
 * delegate can limit a divider's position, is told before and after these resizes, and may take
 * over the layout when the view's size changes.
 */
#include <widgetry/WGSplitView.h>

#include <ui/Color.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

WGSplitViewDelegate::~WGSplitViewDelegate() = default;

void WGSplitViewDelegate::splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size) { split.adjustSubviews(); }

WGSplitView::WGSplitView(const ui::Rect& frame, bool vertical) : ui::View(frame), _vertical(vertical) {}

WGSplitView::~WGSplitView() = default;

void WGSplitView::setVertical(bool vertical)
{
    if (_vertical == vertical)
        return;
    _vertical = vertical;
    adjustSubviews();
}

void WGSplitView::setDividerStyle(int style)
{
    _dividerStyle = style;
    adjustSubviews();
}

double WGSplitView::dividerThickness() const
{
    switch (_dividerStyle) {
    case 2:
        return 1;
    case 3:
        return 10;
    default:
        return 9;
    }
}

// Shares the length left after the dividers in proportion to the subviews' present lengths. With
// 109 to fill, a 9 thick divider and subviews 50 and 150 long, 100 is shared out as 25 and 75. It
// sends the delegate nothing; callers that need the notices send them.
void WGSplitView::adjustSubviews()
{
    const auto& views = subviews();
    if (views.empty())
        return;
    const ui::Rect b = bounds();
    const double t = dividerThickness();
    const double total = std::max(0.0, along(b) - t * static_cast<double>(views.size() - 1));
    double had = 0;
    for (const auto& v : views)
        had += std::max(0.0, along(v->frame()));
    double at = _vertical ? b.minX() : b.minY();
    for (std::size_t i = 0; i < views.size(); ++i) {
        // With no length to go by, as when all subviews are still empty, they get equal shares;
        // this also avoids dividing by zero.
        const double share = had > 0 ? std::max(0.0, along(views[i]->frame())) / had
                                      : 1.0 / static_cast<double>(views.size());
        // The last subview takes what rounding left over.
        double extent = i + 1 == views.size() ? std::max(0.0, (_vertical ? b.maxX() : b.maxY()) - at)
                                              : std::floor(total * share + 0.5 + 1e-7);
        if (_vertical)
            views[i]->setFrame(ui::Rect(at, b.minY(), extent, b.height()));
        else
            views[i]->setFrame(ui::Rect(b.minX(), at, b.width(), extent));
        at += extent + t;
    }
    setNeedsDisplay();
}

// Divider i begins where subview i ends, so n subviews have n - 1 dividers. Any other index gives
// 0.
double WGSplitView::positionOfDivider(int index) const
{
    const auto& views = subviews();
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= views.size())
        return 0;
    const ui::Rect& f = views[static_cast<std::size_t>(index)]->frame();
    return _vertical ? f.maxX() : f.maxY();
}

void WGSplitView::setPositionOfDivider(double position, int index)
{
    const auto& views = subviews();
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= views.size() || !std::isfinite(position))
        return;
    ui::View& before = *views[static_cast<std::size_t>(index)];
    ui::View& after = *views[static_cast<std::size_t>(index) + 1];
    const double t = dividerThickness();
    const double lo = startOf(before.frame());
    // The outer edges of the two neighbours stay put. With subviews at 0 to 50 and 59 to 209 and a
    // thickness of 9, the divider can go from 0 to 200.
    const double hi = startOf(after.frame()) + along(after.frame()) - t;
    double p = position;
    if (_delegate) {
        // The maximum is asked for after the minimum has been applied, so it wins if the two
        // conflict. The clamp below comes last and overrides both.
        p = std::max(p, _delegate->splitViewConstrainMinCoordinate(*this, p, index));
        p = std::min(p, _delegate->splitViewConstrainMaxCoordinate(*this, p, index));
    }
    p = std::clamp(p, lo, std::max(lo, hi));
    if (_delegate)
        _delegate->splitViewWillResizeSubviews(*this);
    const ui::Rect bf = before.frame(), af = after.frame();
    const double end = startOf(af) + along(af);
    if (_vertical) {
        before.setFrame(ui::Rect(bf.minX(), bf.minY(), p - bf.minX(), bf.height()));
        after.setFrame(ui::Rect(p + t, af.minY(), std::max(0.0, end - p - t), af.height()));
    } else {
        before.setFrame(ui::Rect(bf.minX(), bf.minY(), bf.width(), p - bf.minY()));
        after.setFrame(ui::Rect(af.minX(), p + t, af.width(), std::max(0.0, end - p - t)));
    }
    setNeedsDisplay();
    if (_delegate)
        _delegate->splitViewDidResizeSubviews(*this);
}

int WGSplitView::dividerAtPoint(ui::Point p) const
{
    const auto& views = subviews();
    const double t = std::max(dividerThickness(), 5.0);
    const double v = _vertical ? p.x : p.y;
    for (std::size_t i = 0; i + 1 < views.size(); ++i) {
        // A divider 1 thick is treated as 5 thick, giving a slack of 2: at 100 it is caught from
        // 98 up to but not including 103. Dividers of 9 or 10 get no slack.
        const double at = positionOfDivider(static_cast<int>(i));
        // Thin dividers are grabbed a little either side of their line.
        const double slack = (t - dividerThickness()) / 2;
        if (v >= at - slack && v < at + dividerThickness() + slack)
            return static_cast<int>(i);
    }
    return -1;
}

void WGSplitView::frameDidChange(const ui::Rect& old)
{
    // A mere move leaves the subviews alone, since their frames are relative to this view.
    if (old.size.width == frame().size.width && old.size.height == frame().size.height)
        return;
    if (_delegate) {
        _delegate->splitViewWillResizeSubviews(*this);
        _delegate->splitViewResizeSubviewsWithOldSize(*this, old.size);
        _delegate->splitViewDidResizeSubviews(*this);
    } else {
        adjustSubviews();
    }
}

ui::Color WGSplitView::dividerColor() const { return ui::Color::white(19 / 255.0); }

void WGSplitView::draw(ui::Painter& painter, const ui::Rect&)
{
    const auto& views = subviews();
    const ui::Rect b = bounds();
    painter.setFillColor(dividerColor());
    for (std::size_t i = 0; i + 1 < views.size(); ++i) {
        const double at = positionOfDivider(static_cast<int>(i));
        painter.fillRect(_vertical ? ui::Rect(at, b.minY(), dividerThickness(), b.height())
                                   : ui::Rect(b.minX(), at, b.width(), dividerThickness()));
    }
}

ui::View* WGSplitView::hitTest(ui::Point p)
{
    if (isHidden() || !frame().contains(p))
        return nullptr;
    // The point arrives in the coordinates that frame() uses, while dividerAtPoint wants this
    // view's own. Dividers are tested before the subviews, or the slack that overlaps a neighbour
    // would go to that neighbour.
    const ui::Point local{p.x - frame().minX() + bounds().minX(), p.y - frame().minY() + bounds().minY()};
    if (dividerAtPoint(local) >= 0)
        return this;
    return ui::View::hitTest(p);
}

void WGSplitView::mouseDown(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    _draggedDivider = dividerAtPoint(p);
    // Keeps the divider from jumping to the pointer: pressed at 103 with the divider at 100, a
    // drag to 120 puts it at 117.
    if (_draggedDivider >= 0)
        _dragOffset = (_vertical ? p.x : p.y) - positionOfDivider(_draggedDivider);
}

void WGSplitView::mouseDragged(const ui::Event& e)
{
    if (_draggedDivider < 0)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    setPositionOfDivider((_vertical ? p.x : p.y) - _dragOffset, _draggedDivider);
}

void WGSplitView::mouseUp(const ui::Event& e)
{
    // The release position is applied first, because mouseDragged ignores events once the index is
    // -1.
    mouseDragged(e);
    _draggedDivider = -1;
}
