#include <Talvex/UI/QVTimebarView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingMarkersBase.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<ui::Image> timebarImage(const char* name)
{
    ui::Image image = KWImageForResource(name);
    if (image.isNull() || KWImageIsPlaceholder(image))
        return nullptr;
    return std::make_shared<ui::Image>(std::move(image));
}

} // namespace

QVTimebarView::QVTimebarView(const ui::Rect& frame) : QVTimebarViewBase(frame)
{
    static const std::shared_ptr<ui::Image> in = timebarImage("M_MiniTimeline_Marker-PlayRangeIn");
    static const std::shared_ptr<ui::Image> out = timebarImage("M_MiniTimeline_Marker-PlayRangeOut");
    static const std::shared_ptr<ui::Image> playhead = timebarImage("M_MiniTimeline_Playhead");
    _inPointImage = in;
    _outPointImage = out;
    _playheadImage = playhead;
}

QVTimebarView::~QVTimebarView() = default;

QVScene* QVTimebarView::scene()
{
    QVDocument* document = currentQVDocument();
    return document ? document->getScene() : nullptr;
}

KWTimeRange QVTimebarView::getDisplayRange()
{
    QVScene* s = scene();
    return s ? s->getTimeRange() : KWTimeRange();
}

KWTimeRange QVTimebarView::getActiveRange() { return getDisplayRange(); }

CMTime QVTimebarView::getCurrentTime()
{
    QVScene* s = scene();
    return s ? s->getCurrentTime() : kCMTimeZero;
}

void QVTimebarView::setCurrentTime(const CMTime& time)
{
    if (QVScene* s = scene())
        s->setCurrentTime(time);
}

KWTimeRange QVTimebarView::getPlayRange()
{
    QVScene* s = scene();
    return s ? s->getPlayRange() : KWTimeRange();
}

void QVTimebarView::setPlayRange(const KWTimeRange& range)
{
    if (QVScene* s = scene())
        s->setPlayRange(range);
}

void QVTimebarView::addPlayRangeToUndo(const KWString& undoName)
{
    QVDocument* document = currentQVDocument();
    QVScene* s = scene();
    if (!document || !s)
        return;
    document->addToUndo(new QVSceneRangeUndo(*s, QVSceneRangeUndo::kPlayRangeOnly),
                        QVLocalizedString(undoName));
}

double QVTimebarView::getPixelsPerSecond()
{
    const double seconds = CMTimeGetSeconds(getDisplayRange().duration);
    const double width = controlBounds().width();
    return seconds > 0 && width > 0 ? width / seconds : 0.0;
}

CMTime QVTimebarView::getSecondsPerPixel()
{
    const double width = controlBounds().width();
    const CMTime duration = getDisplayRange().duration;
    if (!(width > 0) || CMTimeCompare(duration, kCMTimeZero) <= 0)
        return kCMTimeZero;
    return CMTimeMultiplyByFloat64(duration, 1.0 / width);
}

bool QVTimebarView::isPlaying() { return _canvasModule && _canvasModule->isPlaying(); }

void QVTimebarView::play()
{
    if (_canvasModule)
        _canvasModule->play(this);
}

void QVTimebarView::setDidPreroll(bool didPreroll)
{
    if (_canvasModule)
        _canvasModule->setDidPreroll(didPreroll);
}

void QVTimebarView::pause()
{
    if (_canvasModule)
        _canvasModule->pause(this);
}

void QVTimebarView::findSnaps()
{
    QVTimebarViewBase::findSnaps();
    if (!_snaps)
        return;
    QVScene* s = scene();
    const QVTimeMarkerSet* markers = s && s->getRootChannel() ? s->getRootChannel()->getTimeMarkers() : nullptr;
    if (!markers)
        return;
    const CMTime fd = frameDuration();
    for (const QVTimeMarker& marker : *markers) {
        const std::optional<ui::Color> color = QVTimingMarkerColors::light(marker.color % 9);
        _snaps->emplace_back(color, QVTimeSnap::kPoint, marker.range.start);
        if (marker.type == kQVMarkerStandard && CMTimeCompare(marker.range.duration, kCMTimeZero) > 0)
            _snaps->emplace_back(color, QVTimeSnap::kPoint,
                                 KW_CMTimeSaferSubtract(marker.range.getEnd(), fd));
    }
    sortAndUniqueSnaps();
}

ui::Rect QVTimebarView::controlBounds() const
{
    const ui::Image* in = inPointImage();
    const double inset = in ? std::max(0.0, in->size().width - kHandleOverlap) : 0.0;
    const ui::Rect b = bounds();
    return ui::Rect(b.minX() + inset, b.minY(), std::max(0.0, b.width() - 2 * inset), b.height());
}

ui::Rect QVTimebarView::playHeadRect()
{
    const CMTime* dragged = getDraggingTime();
    const ui::Rect control = controlBounds();
    const ui::Point aligned = backingAlignedPoint({xForTime(dragged ? *dragged : getCurrentTime()), control.minY()});
    return ui::Rect(aligned.x - kPlayheadRectWidth / 2, aligned.y, kPlayheadRectWidth, control.height());
}

void QVTimebarView::drawBackground(ui::Painter& painter, const ui::Rect& rect)
{
    const ui::Rect b = bounds();
    if (livesInCanvas()) {
        static const ui::Image well = KWImageForResource("M_MiniTimeline_Well");
        if (!KWImageIsPlaceholder(well))
            painter.drawImage(well, ui::Rect(b.minX() + kPlayRangeMargin, b.minY(),
                                             std::max(0.0, b.width() - 2 * kPlayRangeMargin), b.height()));
    }
    const bool hasRange = CMTimeCompare(getPlayRange().duration, kCMTimeZero) != 0;
    const ui::Rect region = playRangeRect().insetBy(-2, -2);
    if (hasRange) {
        static const ui::Image image = KWImageForResource("M_MiniTimeline_PlayRangeRegion");
        if (!KWImageIsPlaceholder(image))
            painter.drawImage(image, region);
    }
    if (!livesInCanvas()) {
        painter.setFillColor(ui::Color::rgb(0.4, 0.4, 0.4));
        painter.fillRect(hasRange ? region.insetBy(-2, -2) : region);
    }
    drawCachedRange(painter, rect);
}

void QVTimebarView::drawMidground(ui::Painter& painter, const ui::Rect&)
{
    if (livesInCanvas())
        return;
    const ui::Rect b = bounds();
    const ui::Rect c = controlBounds();
    painter.save();
    painter.setLineWidth(1);
    painter.setStrokeColor(ContextSpecificAdditions::qvTimebarViewTopLineColor());
    painter.strokeLine({b.minX(), b.minY() + b.height() - 0.5}, {b.maxX() + 1, b.minY() + b.height() - 0.5});
    painter.setStrokeColor(ContextSpecificAdditions::qvTimebarViewVerticalLineColor());
    painter.strokeLine({c.minX() + 0.5, c.minY()}, {c.minX() + 0.5, c.minY() + 0.5 * c.height()});
    painter.strokeLine({c.maxX() - 0.5, c.minY()}, {c.maxX() - 0.5, c.minY() + 0.5 * c.height()});
    painter.restore();
}
