/*
 * Places the overlay over the time area, scrolls its own bounds with the display range, and paints
 * the playhead and the line at the current time. Times and scale are read from the coordinator on
 * every call, while the timing module supplies the views whose heights size the line. The geometry
 * builds up from lineX through playHeadRect to the two line rectangles. Drawing records the
 * painted column in _currentTimeRect, which notify needs to erase the old line before it marks the
 * new one.
 */
#include <Talvex/UI/QVPlaylineView.h>

#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVPlaylineWindow.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

QVPlaylineView::QVPlaylineView(const ui::Rect& frame) : QVTimebarViewBase(frame) {}

QVPlaylineView::~QVPlaylineView()
{
    // The coordinator is not owned but is used here, so it must outlive this view or be set to
    // null first.
    if (_timingCoordinator)
        _timingCoordinator->removeView(this);
}

void QVPlaylineView::timelineViewDidResize() { _setViewPositionAndSize(); }

void QVPlaylineView::_setViewPositionAndSize()
{
    if (!_timingModule)
        return;
    QVPlaylineWindow* overlay = _timingModule->playlineWindow();
    QVTimelineCurveEditorModule* container = _timingModule->timelineCurveEditorModule();
    QVTimingControlModule* strip = _timingModule->timingControlModule();
    if (!overlay || !overlay->superview() || !container || !container->hasView() || !strip)
        return;
    const ui::View& view = *container->view();
    if (!view.superview())
        return;
    // The frame is in the coordinates of the container's superview, so that superview converts it.
    // Going through window coordinates lets the overlay hang under a different superview.
    const ui::Rect inWindow = view.superview()->convertRectToWindow(view.frame());
    const double offset = strip->dividerPosition() + strip->dividerThickness();
    const ui::Rect place = QVPlaylineWindow::frameForContainer(inWindow, offset);
    overlay->setFrameIfChanged(overlay->superview()->convertRectFromWindow(place));
    // Runs even when the overlay kept its place, so the scroll origin is refreshed either way.
    timeDisplayRangeModified();
}

void QVPlaylineView::timeDisplayRangeModified()
{
    const ui::Rect b = bounds();
    // Rounds to a whole pixel, halves upward; the 1e-7 lets a product that floating-point error
    // left just below a half still round up. A start of 2 s at 50.25 pixels per second gives
    // 100.5, hence an origin of 101.
    const double x = std::floor(CMTimeGetSeconds(getDisplayRange().start) * getPixelsPerSecond() + 0.5 + 1e-7);
    setBoundsOrigin({x, b.minY()});
    setNeedsDisplay();
}

CMTime QVPlaylineView::getSecondsPerPixel()
{
    return _timingCoordinator ? _timingCoordinator->getSecondsPerPixel() : kCMTimeZero;
}

double QVPlaylineView::getPixelsPerSecond() { return _timingCoordinator ? _timingCoordinator->getPixelsPerSecond() : 0; }

KWTimeRange QVPlaylineView::getDisplayRange()
{
    return _timingCoordinator ? _timingCoordinator->getDisplayRange() : KWTimeRange();
}

KWTimeRange QVPlaylineView::getActiveRange()
{
    return _timingCoordinator ? _timingCoordinator->getActiveRange().value_or(KWTimeRange()) : KWTimeRange();
}

CMTime QVPlaylineView::getCurrentTime()
{
    return _timingCoordinator ? _timingCoordinator->getCurrentTime() : kCMTimeZero;
}

KWTimeRange QVPlaylineView::getPlayRange()
{
    return _timingCoordinator ? _timingCoordinator->getPlayRange().value_or(KWTimeRange()) : KWTimeRange();
}

void QVPlaylineView::setCurrentTime(const CMTime&) {}

const ui::Image* QVPlaylineView::playheadImage() const
{
    // Each call replaces the stored image, so a pointer from an earlier call must not be kept.
    _playheadImage = std::make_shared<ui::Image>(KWImageForResource("M_Timeline_Playhead_Normal"));
    return _playheadImage.get();
}

double QVPlaylineView::lineX()
{
    // The same rounding as the bounds origin keeps line and scrolling on whole pixels; the last
    // 0.5 centres a one-point stroke on its pixel. At 2 s and 50 pixels per second the result is
    // 100.5.
    return std::floor(CMTimeGetSeconds(getCurrentTime()) * getPixelsPerSecond() + 0.5 + 1e-7) + 0.5;
}

ui::Rect QVPlaylineView::controlBounds() const
{
    const ui::Rect b = bounds();
    // The timeline's ruler while the timeline shows, else the keyframe
    // editor's own.
    QVTimelineModule* timeline = _timingModule ? _timingModule->timelineModule() : nullptr;
    QVCurveEditorModule* curves = _timingModule ? _timingModule->curveEditorModule() : nullptr;
    QVTimeAxis* axis = timeline && timeline->isVisible() ? timeline->timeAxis()
                       : curves                          ? curves->timeAxis()
                                                         : nullptr;
    // A visible timeline without an axis does not fall back to the keyframe editor: the band then
    // has no height.
    if (!axis)
        return ui::Rect(b.minX(), b.minY() + 5, b.width(), 0);
    return ui::Rect(b.minX(), b.minY() + 5, b.width(), axis->controlBounds().height());
}

ui::Rect QVPlaylineView::playHeadRect()
{
    const ui::Rect band = controlBounds();
    const ui::Size s = playheadImage()->size();
    // For an image 11 wide and a line at 100.5 this gives 95, whose centre, 95 + 5.5, is the line
    // again.
    const double x = std::floor(lineX() - s.width / 2);
    // Reaching a little below the ruler's band, onto the rows.
    return ui::Rect(x, band.minY(), s.width, std::max(s.height, band.height()) + kPlayheadExtension);
}

ui::Rect QVPlaylineView::playLineRect()
{
    const ui::Rect head = playHeadRect();
    const ui::Rect b = bounds();
    return ui::Rect(head.minX(), head.maxY(), head.width(), std::max(0.0, b.maxY() - head.maxY()));
}

ui::Rect QVPlaylineView::fullPlayLineRect()
{
    const ui::Rect head = playHeadRect();
    const ui::Rect b = bounds();
    return ui::Rect(head.minX(), b.minY(), head.width(), b.height());
}

void QVPlaylineView::drawPlayhead(ui::Painter& painter, const ui::Rect&)
{
    // Copied, because playHeadRect below fetches the image again and so replaces the one this
    // pointer leads to.
    const ui::Image image = *playheadImage();
    const ui::Rect head = playHeadRect();
    painter.drawImage(image, ui::Rect(head.minX(), head.minY(), image.size().width, image.size().height));
    _currentTimeRect = fullPlayLineRect();
}

void QVPlaylineView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // Without a coordinator the scale is 0; the negated test also turns away a NaN.
    if (!(getPixelsPerSecond() > 0))
        return;
    drawPlayhead(painter, dirty);
    drawPlayRangeHandles(painter);
    // Only the line depends on the dirty rectangle; the playhead and the handles are already
    // painted by now.
    const ui::Rect r = playLineRect();
    if (dirty.intersection(r).isEmpty())
        return;
    painter.setStrokeColor(ContextSpecificAdditions::qvTimelinePlayeadColor());
    painter.setLineWidth(1);
    const double x = r.minX() + r.width() * 0.5;
    // One segment per view, each measured up from the overlay's foot: the
    // timeline's above the keyframe editor (and a point clear of it), the
    // editor's over its scroll area only, so that its marker strip stays
    // free.
    QVTimelineModule* timeline = _timingModule ? _timingModule->timelineModule() : nullptr;
    QVCurveEditorModule* curves = _timingModule ? _timingModule->curveEditorModule() : nullptr;
    const bool timelineShown = timeline && timeline->isVisible();
    const bool curvesShown = curves && curves->isVisible();
    const double foot = bounds().maxY();
    // A view shorter than its inset gives a negative length and draws nothing.
    const auto segment = [&](double rise, double length) {
        if (length > 0)
            painter.strokeLine({x, foot - rise}, {x, foot - rise - length});
    };
    if (timelineShown) {
        // With the foot at 400, an editor 150 high and a timeline 200 high, the segment starts 151
        // up, at y 249, and runs 156 up to y 93.
        const double below = curvesShown ? (curves->hasView() ? curves->view()->frame().height() : 0) + 1 : 0;
        const double height = timeline->hasView() ? timeline->view()->frame().height() : 0;
        segment(below, height - kTimelineLineInset);
    }
    if (curvesShown) {
        const ui::View* scrollArea = curves->curveEditorScrollbarView();
        const double height = scrollArea ? scrollArea->frame().height() : 0;
        // A scroll area 120 high gives a line from 1 to 121 above the foot beside the timeline,
        // but from 0 to 98 when the editor is alone.
        segment(timelineShown ? 1 : 0, height - (timelineShown ? 0 : kCurveEditorAloneInset));
    }
}

void QVPlaylineView::notify(std::uint32_t flags)
{
    if (isHiddenOrHasHiddenAncestor())
        return;
    if ((flags & (_frameChangedDelta | _frameChangedDone)) && drawPlayHead() && _moving != kMovingTime) {
        // The old column must be marked before the rectangle is overwritten, or the previous line
        // would stay on screen.
        setNeedsDisplayInRect(_currentTimeRect);
        _currentTimeRect = fullPlayLineRect();
        setNeedsDisplayInRect(_currentTimeRect);
        _useViewRectCache = true;
    }
    // Either bit of the mask is enough, but the whole view is repainted only for a play range of
    // non-zero length.
    if ((flags & 0x1800) && CMTimeCompare(getPlayRange().duration, kCMTimeZero) != 0) {
        setNeedsDisplay();
        _useViewRectCache = false;
        _viewRectCacheNeedsRedraw = true;
    }
}
