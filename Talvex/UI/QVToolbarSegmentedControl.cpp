/*
 * Widens the segments and decides whether a press opens a segment's menu or acts as an ordinary
 * click; both paths go through the base class's mouseDown.
 */
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/UI/QVToolbarSegmentedCell.h>

#include <ui/Event.h>

double QVToolbarSegmentedControl::widthForSegment(int index) const
{
    return QVToolbarSegmentedCell::widthForSegment(*this, index);
}

bool QVToolbarSegmentedControl::opensMenuAt(int index, ui::Point p) const
{
    if (index < 0 || !menuForSegment(index))
        return false;
    const ui::Rect r = rectForSegment(index);
    // The zone is half open: a segment from 40 to 80 opens its menu for x from 66 up to but not
    // including 80.
    return p.x >= r.maxX() - kMenuZoneWidth && p.x < r.maxX();
}

bool QVToolbarSegmentedControl::p_shouldDisplayMenuForEvent(const ui::Event& e) const
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const int index = segmentAtPoint(p);
    return index >= 0 && opensMenuAt(index, p);
}

void QVToolbarSegmentedControl::mouseDown(const ui::Event& e)
{
    if (!p_shouldDisplayMenuForEvent(e)) {
        WGSegmentedControl::mouseDown(e);
        return;
    }
    // The press opens the menu only: the action is off while the kit
    // handles it.
    Action kept = action();
    setAction({});
    WGSegmentedControl::mouseDown(e);
    // Put back once the base call returns, so that later presses outside the zone fire it again.
    setAction(std::move(kept));
}
