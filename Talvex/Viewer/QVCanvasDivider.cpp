/*
 * Holds the geometry and the neighbouring views of one split-canvas divider, with each side's
 * views kept sorted by position as they are added. The sort key is the frame origin across the
 * divider, so the bounds must be set before a view is added, as dividerWithRect does. The view
 * pointers are not owned, and the order is not renewed when frames change later.
 */
#include <Talvex/Viewer/QVCanvasDivider.h>

#include <ui/View.h>

#include <algorithm>

QVCanvasDivider::QVCanvasDivider()
{
    _leftViews.reserve(8);
    _rightViews.reserve(8);
    _attachedDividers.fill(-1);
}

QVCanvasDivider QVCanvasDivider::dividerWithRect(const ui::Rect& bounds, ui::View* leftView, ui::View* rightView)
{
    QVCanvasDivider divider;
    divider._bounds = bounds;
    divider.addLeftView(leftView);
    divider.addRightView(rightView);
    return divider;
}

void QVCanvasDivider::cenerLine(ui::Point& point1, ui::Point& point2) const
{
    const ui::Rect& r = _bounds;
    if (isVertical()) {
        // A strip at x 497 and 6 wide gives the line x = 500. Bounds that are exactly square take
        // the horizontal branch.
        const double x = static_cast<float>(r.minX() + r.width() / 2);
        point1 = {x, r.minY()};
        point2 = {x, r.minY() + r.height()};
    } else {
        const double y = static_cast<float>(r.minY() + r.height() / 2);
        point1 = {r.minX(), y};
        point2 = {r.minX() + r.width(), y};
    }
}

float QVCanvasDivider::sortKey(const ui::View* view) const
{
    return static_cast<float>(isVertical() ? view->frame().minX() : view->frame().minY());
}

void QVCanvasDivider::addLeftView(ui::View* view)
{
    if (!view || std::find(_leftViews.begin(), _leftViews.end(), view) != _leftViews.end())
        return;
    // Ascending: after every view whose key is not greater.
    const float key = sortKey(view);
    // With keys 0 and 300 present, a view at 200 goes between them; a second view at 300 goes
    // last.
    auto at = std::find_if(_leftViews.begin(), _leftViews.end(), [&](ui::View* v) { return sortKey(v) > key; });
    _leftViews.insert(at, view);
}

void QVCanvasDivider::addRightView(ui::View* view)
{
    if (!view || std::find(_rightViews.begin(), _rightViews.end(), view) != _rightViews.end())
        return;
    // Descending: after every view whose key is not smaller.
    const float key = sortKey(view);
    auto at = std::find_if(_rightViews.begin(), _rightViews.end(), [&](ui::View* v) { return sortKey(v) < key; });
    _rightViews.insert(at, view);
}

void QVCanvasDivider::addAttachedDivider(int divider)
{
    // Unused slots keep the -1 from the constructor; _numAttached bounds the valid ones.
    if (_numAttached < kMaxAttached)
        _attachedDividers[static_cast<std::size_t>(_numAttached++)] = divider;
}
