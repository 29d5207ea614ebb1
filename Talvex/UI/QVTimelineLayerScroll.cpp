/*
 * Keeps a scroller that lives outside this view in step with the list. The base class sees that
 * scroller as its own only for the length of a click or wheel event, and the vertical scroller is
 * set back to null afterwards. Changes of position come together in reflectScrolledClipView, which
 * updates the scroller's state, value and knob before it tells the coordinator. Both tile() and
 * the attaching of a scroller end in that call.
 */
#include <Talvex/UI/QVTimelineLayerScroll.h>

#include <Talvex/UI/QVTimelineLayerCoordinator.h>

#include <widgetry/WGOutlineView.h>
#include <widgetry/WGScroller.h>

#include <algorithm>

QVTimelineLayerScroll::QVTimelineLayerScroll(const ui::Rect& frame) : WGScrollView(frame) {}

QVTimelineLayerScroll::~QVTimelineLayerScroll() = default;

void QVTimelineLayerScroll::setExternalVerticalScroller(WGScroller* scroller)
{
    _externalVScroller = scroller;
    if (!scroller)
        return;
    scroller->setTarget(this);
    scroller->setAction(kScrollerAction);
    // The status must match the scroller before the reflect call below, because that call changes
    // the enabled state only when the two differ.
    _vScrollerStatus = scroller->isEnabled();
    reflectScrolledClipView(*contentView());
}

void QVTimelineLayerScroll::tile()
{
    WGScrollView::tile();
    auto* list = dynamic_cast<WGOutlineView*>(documentView());
    if (!list)
        return;
    // A header strip of the list stands above the clip view.
    WGTableHeaderView* header = list->headerView().get();
    if (header && header->superview() == this) {
        const ui::Rect clip = contentView()->frame();
        const double h = header->frame().height();
        header->setFrame(ui::Rect(clip.minX(), 0, clip.width(), h));
        // What the header takes at the top is taken from the clip view's height. A clip view 200
        // high under a header of 17 moves to y 17 and keeps 183, with 0 as the lower limit.
        contentView()->setFrame(ui::Rect(clip.minX(), h, clip.width(), std::max(0.0, clip.height() - h)));
    }
    // The list takes the clip view's width (and at least its height).
    list->tile();
    reflectScrolledClipView(*contentView());
}

void QVTimelineLayerScroll::reflectScrolledClipView(WGClipView& clip)
{
    WGScrollView::reflectScrolledClipView(clip);
    if (&clip != contentView())
        return;
    const ui::Rect b = clip.bounds();
    const ui::Rect d = clip.documentRect();
    const bool canScroll = d.height() > b.height();
    if (_externalVScroller && canScroll != _vScrollerStatus) {
        _vScrollerStatus = canScroll;
        _externalVScroller->setEnabled(canScroll);
        _externalVScroller->setNeedsDisplay();
    }
    if (_vScrollerStatus && _externalVScroller) {
        const double range = d.height() - b.height();
        // With a document 1000 high, 250 visible and an offset of 375, the range is 750, the value
        // 0.5 and the knob proportion 0.25. An unflipped clip view counts from the bottom, so its
        // value is turned round.
        const double v = range != 0 ? (b.minY() - d.minY()) / range : 0.0;
        _externalVScroller->setFloatValue(static_cast<float>(clip.isFlipped() ? v : 1 - v));
        _externalVScroller->setKnobProportion(static_cast<float>(d.height() > 0 ? b.height() / d.height() : 1.0));
    }
    if (_timelineLayerCoordinator)
        _timelineLayerCoordinator->updateTimelineRect();
}

void QVTimelineLayerScroll::doScroller(WGScroller& scroller, int hitPart, double multiplier)
{
    // The click is the scroll view's own, made on the scroller beside the
    // timeline: that scroller stands in for the view's own while it runs.
    const bool hidden = _externalVScroller ? _externalVScroller->isHidden() : false;
    if (_externalVScroller)
        setVerticalScroller(_externalVScroller);
    WGScrollView::doScroller(scroller, hitPart, multiplier);
    setVerticalScroller(nullptr);
    if (_externalVScroller)
        _externalVScroller->setHidden(hidden);
    if (_timelineLayerCoordinator)
        _timelineLayerCoordinator->updateTimelineRect();
}

void QVTimelineLayerScroll::scrollWheel(const ui::Event& e)
{
    if (_externalVScroller)
        setVerticalScroller(_externalVScroller);
    WGScrollView::scrollWheel(e);
    setVerticalScroller(nullptr);
}
