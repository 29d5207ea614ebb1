// How the timeline view paints itself: the scene span, the rows'
// backgrounds, the tick lines, the rows, the project markers and snap
// lines, the play-range shading, and over them the selection box and the
// snapped line. The background can be kept in the view-rect cache and
// restored under a live foreground.

#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVFrameIterator.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVViewRectCache.h>

#include <cmtime/CMTimeHelpers.h>

#include <ui/Painter.h>

#include <cmath>

// Paints the timeline in two layers: a background that depends on the scene, rows, markers and
// play range, and a foreground that shows the gesture or drop under way. The background goes
// either straight to the painter or through a cached picture, while the foreground is painted anew
// on every draw. Within the background the order of the calls is the stacking order, since each
// step paints over the ones before it. Times become x positions by multiplying seconds by pixels
// per second, then mostly aligning the result so that thin lines stay sharp.
void QVTimelineView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    QVScene* scene = currentScene();
    // Without a scene, or with a frame duration whose value is zero or negative, nothing is
    // painted at all, not even the background.
    if (!scene || scene->getFrameDuration().value < 1)
        return;
    // Timed from the first draw until the window has shown it.
    QVProfiler::start("drawTimeline");
    drawLayers(painter, dirty);
    QVProfiler::waitFor("drawTimeline", "documentWindowDisplay");
}

void QVTimelineView::drawLayers(ui::Painter& painter, const ui::Rect& dirty)
{
    if (_useViewRectCache) {
        // The cached picture covers the whole bounds, not just the dirty part, so one picture can
        // serve later draws whatever area they ask for.
        const ui::Rect all = bounds();
        bool restored = false;
        if (_viewRectCacheNeedsRedraw) {
            if (!_viewRectCache)
                _viewRectCache = std::make_unique<QVViewRectCache>(this);
            const bool cached =
                _viewRectCache->cacheRect(all, [this, &all](ui::Painter& p) { drawBackground(p, all); });
            // The flag is cleared only when the picture was really made. After a failure it stays
            // set, so the next draw tries again.
            _viewRectCacheNeedsRedraw = !cached;
            restored = cached && _viewRectCache->restore(painter);
        } else if (_viewRectCache) {
            restored = _viewRectCache->restore(painter);
        }
        // Reached when there is no cache yet, caching failed or the restore failed. The background
        // is then painted directly, so the foreground never lands on an unpainted view.
        if (!restored)
            drawBackground(painter, all);
        drawForeground(painter, dirty);
        return;
    }
    drawBackground(painter, dirty);
    drawForeground(painter, dirty);
}

void QVTimelineView::drawBackground(ui::Painter& painter, const ui::Rect& rect)
{
    const double pps = getPixelsPerSecond();
    const ui::Rect all = bounds();

    // The scene span on the colour of the areas outside it.
    double xEnd = 0;
    // With no scene range xEnd stays 0, which also ends the tick lines there.
    if (const KWTimeRange* scene = getSceneRange())
        xEnd = pixelEdge(CMTimeGetSeconds(scene->getEnd()) * pps);
    const double x0 = pixelEdge(0 * pps);
    painter.setFillColor(ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColorNoAlpha());
    painter.fillRect(all);
    painter.setFillColor(ui::SystemColor::windowBackgroundColor());
    painter.fillRect(ui::Rect(x0, rect.minY(), xEnd - x0, rect.height()));

    const QVTimelineRowRange rows = rowsInRect(rect);
    // The range is half open: location 3 and length 4 give rows 3 to 6. The backgrounds of these
    // rows come before the tick lines and their contents after, so the ticks show over the
    // backgrounds but under the contents.
    for (int row = rows.location; row < rows.location + rows.length; ++row)
        drawRowBackgroundAndGutters(painter, row, rect);

    drawTickLines(painter, rect, xEnd);

    for (int row = rows.location; row < rows.location + rows.length; ++row)
        drawRow(painter, row, rect);

    drawMarkersAndSnaps(painter, rect);
    drawPlayRange(painter, rect);
}

void QVTimelineView::drawRowBackgroundAndGutters(ui::Painter& painter, int row, const ui::Rect& rect)
{
    // The negative test must come before the cast below, which would turn -1 into a huge row
    // index.
    if (row < 0 || !rectOfRow(row).intersects(rect))
        return;
    if (QVTimelineRow* object = getRow(static_cast<unsigned>(row)))
        object->drawBackgroundAndGutters(painter, rect);
}

void QVTimelineView::drawRow(ui::Painter& painter, int row, const ui::Rect& rect)
{
    if (row < 0 || !rectOfRow(row).intersects(rect))
        return;
    if (QVTimelineRow* object = getRow(static_cast<unsigned>(row)))
        object->drawRect(painter, rect);
}

void QVTimelineView::drawMarkersAndSnaps(ui::Painter& painter, const ui::Rect& /*rect*/)
{
    const double pps = getPixelsPerSecond();
    // Written as a negation so that a NaN scale is turned away as well as zero and negative ones.
    if (!(pps > 0))
        return;
    const ui::Rect all = bounds();

    painter.save();
    painter.setLineWidth(1);
    if (QVScene* scene = currentScene()) {
        if (const QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers()) {
            for (const QVTimeMarker& marker : *markers) {
                const ui::Point p = backingAlignedPoint(ui::Point{CMTimeGetSeconds(marker.range.start) * pps, all.minY()});
                // In C++ the remainder of a negative number is negative, so the count is added and
                // the remainder taken again. With a count of n, colour -1 gives -1, then n - 1, a
                // valid index.
                const int index = ((marker.color % QVTimingMarkerColors::kCount) + QVTimingMarkerColors::kCount) %
                                  QVTimingMarkerColors::kCount;
                if (std::optional<ui::Color> colour = QVTimingMarkerColors::light(index)) {
                    painter.setStrokeColor(*colour);
                    painter.strokeLine(p, ui::Point{p.x, all.maxY()});
                }
            }
        }
    }

    // Snap lines appear only during a gesture that began on a row, and only within that row's
    // height.
    if (_moving != 0 && isSnapping() && _startingRow >= 0) {
        const ui::Rect row = rectOfRow(_startingRow);
        const CMTime frame = sceneFrameDuration();
        for (const QVTimeSnap& snap : _snaps) {
            if (!snap.color)
                continue;
            CMTime t = snap.time;
            // A span's end is drawn one frame after its snap time: a snap at frame 99 puts the
            // line where frame 100 starts.
            if (snap.kind == QVTimeSnap::kSpanEnd)
                t = KW_CMTimeSaferAdd(t, frame);
            const double x = pixelLine(CMTimeGetSeconds(t) * pps);
            painter.setStrokeColor(*snap.color);
            painter.strokeLine(ui::Point{x, row.minY() + 1}, ui::Point{x, row.maxY() - 1});
        }
    }
    painter.restore();
}

void QVTimelineView::drawPlayRange(ui::Painter& painter, const ui::Rect& rect)
{
    const KWTimeRange range = getPlayRange();
    // A zero duration means no play range, so nothing is shaded.
    if (CMTimeCompare(range.duration, kCMTimeZero) == 0)
        return;
    const double pps = getPixelsPerSecond();
    const double x1 = CMTimeGetSeconds(range.start) * pps;
    const double x2 = CMTimeGetSeconds(range.getEnd()) * pps;
    painter.setFillColor(ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColor());
    // Only the parts outside the range are filled. For a rect from 0 to 500 and a range from 100
    // to 300, this fills 0 to 100 and the next test fills 300 to 500.
    if (rect.minX() < x1)
        painter.fillRect(ui::Rect(rect.minX(), rect.minY(), x1 - rect.minX(), rect.height()));
    if (x2 < rect.maxX())
        painter.fillRect(ui::Rect(x2, rect.minY(), rect.maxX() - x2, rect.height()));
}

void QVTimelineView::drawForeground(ui::Painter& painter, const ui::Rect& rect)
{
    // A selection box takes precedence over the drop bar, which needs a valid range, set by
    // updateDropData once the items have a length.
    if (_moving & kQVTimelineBoxSelect)
        drawBoxSelect(painter, rect);
    else if (_dropping && _dropRangeValid)
        drawDropBar(painter, rect);

    CMTime snapped;
    // The time is left unset until this call succeeds, so it is read only inside the branch.
    if (isSnappedAtTime(&snapped)) {
        const ui::Point p = backingAlignedPoint(ui::Point{CMTimeGetSeconds(snapped) * getPixelsPerSecond(), rect.minY()});
        painter.save();
        painter.setLineWidth(1);
        painter.setStrokeColor(ContextSpecificAdditions::qvTimelineForegroundSnappedLineColor());
        painter.strokeLine(p, ui::Point{p.x, p.y + rect.height()});
        painter.restore();
    }
}

void QVTimelineView::drawBoxSelect(ui::Painter& painter, const ui::Rect& /*rect*/)
{
    painter.save();
    painter.setFillColor(ContextSpecificAdditions::qvTimelineSelectionBoxBackgroundColor());
    painter.fillRect(_selectionRect);
    painter.setLineWidth(1);
    painter.setStrokeColor(ContextSpecificAdditions::qvTimelineSelectionBoxColor());
    // A stroke is centred on its path. At a whole coordinate such as 10, the half point shift
    // makes the one point line cover 10 to 11 instead of straddling two pixels.
    painter.strokeRect(_selectionRect.offsetBy(0.5, 0.5));
    painter.restore();
}

void QVTimelineView::drawTickLines(ui::Painter& painter, const ui::Rect& rect, double xEnd)
{
    QVTimingCoordinator* coordinator = _timeAxis ? _timeAxis->timingCoordinator() : nullptr;
    if (!coordinator)
        return;
    const CMTime textStep = coordinator->getSecondsPerTextStep();
    const CMTime step = coordinator->getSecondsPerStep();
    // Both steps must be positive, or the walk below could not move forward.
    if (CMTimeCompare(textStep, kCMTimeZero) <= 0 || CMTimeCompare(step, kCMTimeZero) <= 0)
        return;
    const double pps = coordinator->getPixelsPerSecond();
    const CMTime frame = sceneFrameDuration();
    QVFrameIterator frames(step, coordinator->getSecondsPerBigStep(), textStep);
    // The walk starts at the rect's left edge, rounded to the nearest frame by adding half a frame
    // and flooring: 10.6 frames becomes 11.1, then 11, while 10.4 becomes 10.9, then 10.
    frames.setFrameModStep(KW_CMTimeFloorToSampleDuration(
        KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(coordinator->getSecondsPerPixel(), rect.minX()),
                          KW_CMTimeHalve(frame)),
        frame));

    painter.save();
    painter.setLineWidth(1);
    painter.setStrokeColor(ContextSpecificAdditions::qvTimelineStippledLineColor());
    painter.setLineDash({2, 2});
    const ui::Rect all = bounds();
    // Each pass moves at least one minor step; the cap only guards against
    // steps too small to ever reach the edge.
    for (int guard = 0; guard < 1000000; ++guard) {
        // Skips ahead to a frame that is both a big step and a text step. It counts on the same
        // guard as the outer loop, so the cap bounds both together.
        while (!(frames.isBigFrame() && frames.isTextFrame()) && ++guard < 1000000)
            frames.nextFrame();
        const ui::Point p = backingAlignedPoint(ui::Point{CMTimeGetSeconds(frames.getTime()) * pps, rect.minY()});
        // A tick exactly on the scene's end is still drawn; the first one past it stops the walk.
        if (p.x > xEnd)
            break;
        painter.strokeLine(p, ui::Point{p.x, p.y + all.height()});
        frames.nextFrame();
        if (p.x >= all.maxX())
            break;
    }
    painter.setLineDash({});
    painter.restore();
}
