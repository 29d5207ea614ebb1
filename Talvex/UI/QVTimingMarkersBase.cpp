#include <Talvex/UI/QVTimingMarkersBase.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVTimeMarker.h>

#include <cmtime/CMTimeHelpers.h>

#include <cmath>

QVTimingMarkersBase::QVTimingMarkersBase(const ui::Rect& frame) : ui::View(frame) {}

QVTimingMarkersBase::~QVTimingMarkersBase() = default;

QVDocument* QVTimingMarkersBase::currentQVDocument() const
{
    return _windowDocument ? _windowDocument->getDocument() : nullptr;
}

KWTimeRange QVTimingMarkersBase::getDisplayRange() const { return KWTimeRange(); }

CMTime QVTimingMarkersBase::getCurrentTime() const { return kCMTimeZero; }

void QVTimingMarkersBase::setCurrentTime(const CMTime& /*time*/) {}

double QVTimingMarkersBase::getPixelsPerSecond() const { return 1.0; }

CMTime QVTimingMarkersBase::sceneFrameDuration() const
{
    if (QVDocument* document = currentQVDocument())
        if (QVScene* scene = document->getScene())
            return scene->getFrameDuration();
    return CMTimeMake(1, 30);
}

ui::Point QVTimingMarkersBase::backingAlignedPoint(ui::Point p) const
{
    const double scale = backingScale();
    const ui::Point inWindow = convertToWindow(p);
    double x = 0;
    if (scale == 1.0)
        x = ui::alignToPixelCentre(inWindow.x);
    else
        x = std::floor(inWindow.x * scale) / scale;
    const ui::Point back = convertFromWindow(ui::Point{x, inWindow.y});
    return ui::Point{back.x, p.y};
}

void QVTimingMarkersBase::timeDisplayRangeModified()
{
    const double start = CMTimeGetSeconds(getDisplayRange().start) * getPixelsPerSecond();
    const double x = std::floor(start + 0.5 + 1e-7);
    if (std::isfinite(x) && x != bounds().origin.x)
        setBoundsOrigin(ui::Point{x, bounds().origin.y});
    setNeedsDisplay();
}

bool QVTimingMarkersBase::checkSnap(const CMTime& time, const CMTime& delta, int whichSide, CMTime* nearest,
                                    CMTime* nearestDelta) const
{
    const double pps = getPixelsPerSecond();
    if (!(pps > 0) || _snaps.empty())
        return false;
    const CMTime frame = sceneFrameDuration();
    const CMTime target = KW_CMTimeSaferAdd(time, delta);
    CMTime best = nearest ? *nearest : kCMTimePositiveInfinity;
    bool taken = false;
    for (const QVTimeSnap& snap : _snaps) {
        CMTime at = snap.time;
        if (whichSide == 1 && snap.kind == QVTimeSnap::kSpanEnd)
            at = KW_CMTimeSaferAdd(at, frame);
        else if (whichSide == 2 && snap.kind == QVTimeSnap::kSpanStart)
            at = KW_CMTimeSaferSubtract(at, frame);
        const CMTime distance = CMTimeAbsoluteValue(KW_CMTimeSaferSubtract(at, target));
        if (CMTimeGetSeconds(distance) * pps > kSnapDistance)
            continue;
        if (CMTimeCompare(distance, best) >= 0)
            continue;
        best = distance;
        if (nearest)
            *nearest = distance;
        if (nearestDelta)
            *nearestDelta = KW_CMTimeSaferSubtract(at, time);
        taken = true;
    }
    return taken;
}

void QVTimingMarkersBase::markerFindSnaps() { _snaps.clear(); }

// The marker views draw and drag markers; the timeline's base keeps the
// calls so that they have one place to land.

void QVTimingMarkersBase::drawMarkers(ui::Painter& /*painter*/, const QVTimeMarkerSet* /*markers*/,
                                      const CMTime& /*offset*/, const ui::Rect& /*boundsRect*/,
                                      const KWTimeRange* /*boundsRange*/)
{
}

void QVTimingMarkersBase::markerDrag(const ui::Event* /*event*/, QVChannelObjectRoot* /*root*/, KWTimeRange* /*range*/,
                                     const CMTime& /*offset*/, ui::Point /*startingLocation*/,
                                     ui::Point /*currentLocation*/, const ui::Rect& /*boundsRect*/, int /*moving*/,
                                     std::uint32_t /*notificationFlags*/)
{
}

ui::Menu* QVTimingMarkersBase::menuForEvent(const ui::Event& /*event*/, const QVTimeMarkerSet* /*markers*/,
                                            const CMTime& /*offset*/, ui::Point /*startingLocation*/,
                                            const ui::Rect& /*boundsRect*/, bool /*gutterMenu*/)
{
    return nullptr;
}

QVTimeMarker* QVTimingMarkersBase::checkForMarker(const ui::Event& /*event*/, QVChannelObjectRoot* /*root*/,
                                                  const CMTime& /*offset*/, ui::Point /*startingLocation*/,
                                                  const ui::Rect& /*boundsRect*/)
{
    return nullptr;
}

int QVTimingMarkersBase::checkForMarkerSelected(const ui::Event& /*event*/, QVChannelObjectRoot* /*root*/,
                                                const CMTime& /*offset*/, ui::Point /*startingLocation*/,
                                                const ui::Rect& /*boundsRect*/)
{
    return 0;
}

void QVTimingMarkersBase::markerDropped(const ui::Image& /*image*/, ui::Point /*endedAt*/, int /*operation*/,
                                        QVTimeMarkerSet* /*markers*/, const CMTime& /*offset*/,
                                        const ui::Rect& /*boundsRect*/)
{
}

void QVTimingMarkersBase::updateMarkerToolTips(const QVTimeMarkerSet* /*markers*/, const CMTime& /*offset*/,
                                               const ui::Rect& /*boundsRect*/)
{
}

void QVTimingMarkersBase::resetMarkerCursorRects(const QVTimeMarkerSet* /*markers*/, const CMTime& /*offset*/,
                                                 const ui::Rect& /*boundsRect*/)
{
}

void QVTimingMarkersBase::markerMenuNextPrevious(ui::MenuItem* /*item*/, const QVTimeMarkerSet* /*markers*/,
                                                 const CMTime& /*offset*/)
{
}

void QVTimingMarkersBase::markerMenuAddInfoDelete(ui::MenuItem* /*item*/, QVChannelObjectRoot* /*root*/,
                                                  KWTimeRange* /*range*/, const CMTime& /*offset*/,
                                                  ui::Point /*startingLocation*/)
{
}

ui::Size QVTimingMarkersBase::markerImageSize(const QVTimeMarker& /*marker*/) const { return ui::Size(); }
