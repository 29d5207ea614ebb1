#include <Talvex/UI/QVTimelineRowAudio.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVTimelineViewAudio.h>

#include <cmtime/CMTimeHelpers.h>
#include <ui/Painter.h>

#include <cmath>

namespace {

double audioRowRound(double v) { return std::floor(v + 0.5 + 1e-7); }

} // namespace

QVTimelineRowAudio::~QVTimelineRowAudio() = default;

void QVTimelineRowAudio::drawMidground(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& clipRect,
                                       const ui::Rect& B, double pixelsPerSecond, CMTime /*secondsPerPixel*/)
{
    // Audio bars show no name in this timeline.
    auto* view = dynamic_cast<QVTimelineViewAudio*>(_timeline);
    QVScene* s = scene();
    if (!view || !_timeline->showImages() || bar.objectID == 0 || !s || B.height() < kMinWaveformBarHeight)
        return;
    QVObjectManipulator* object = s->getObject(bar.objectID);
    if (!object || dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object))
        return;
    auto* track = dynamic_cast<QVAudioTrack*>(object);
    if (!track)
        return;
    const CMTime chunk = view->audioChunkFrames();
    if (!CMTIME_IS_NUMERIC(chunk) || CMTimeCompare(chunk, kCMTimeZero) <= 0)
        return;
    // The bar's range in the track's own time, and the waveform's height within the bar.
    QVChannelSceneNode* root = track->getRootChannel();
    const CMTime o = root ? root->getTimeOffset() : kCMTimeZero;
    const double H = B.height() - 6;
    const CMTime start = KW_CMTimeSaferSubtract(bar.timeRange.start, o);
    const CMTime end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(bar.timeRange.start, bar.timeRange.duration), o);
    const double P = view->audioChunkPixels();
    // The first chunk starts at or before the bar, and not before 0.
    CMTime chunkStart = KW_CMTimeFloorToSampleDuration(start, chunk);
    if (CMTimeCompare(chunkStart, kCMTimeZero) < 0)
        chunkStart = CMTimeConvertScale(kCMTimeZero, chunk.timescale, kCMTimeRoundingMethod_Default);
    // A bar too narrow for a waveform shows none; the waveform stays inside the bar.
    if (!(B.width() - 2 > 1))
        return;
    painter.save();
    painter.clipRect(ui::Rect(B.minX() + 1, B.minY() + 3, B.width() - 2, H));
    // Chunks are laid from their true start: x is not rounded again.
    double x = audioRowRound(CMTimeGetSeconds(CMTimeMultiplyByFloat64(KW_CMTimeSaferAdd(chunkStart, o), pixelsPerSecond)));
    const double w = CMTimeGetSeconds(chunk) * pixelsPerSecond;
    // One waveform picture per chunk, from the first chunk to the bar's end, only where it needs drawing.
    while (CMTimeCompare(chunkStart, end) < 0) {
        const ui::Rect cell(x, B.minY() + 3, w, H);
        if (!cell.intersection(clipRect).isEmpty()) {
            if (std::shared_ptr<const ui::Image> picture =
                    view->imageForAudio(track, chunkStart, KW_CMTimeSaferAdd(chunkStart, chunk), ui::Size{P, H}))
                painter.drawImage(*picture, cell, ui::Rect(), 0.6);
        }
        chunkStart = KW_CMTimeSaferAdd(chunkStart, chunk);
        x += w;
    }
    painter.restore();
}

void QVTimelineRowAudio::audioImageReady(std::uint32_t trackID)
{
    ensureBuilt();
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    const double pps = _timeline->getPixelsPerSecond();
    for (const QVTimelineBar& bar : _bars)
        if (bar.objectID == trackID)
            _timeline->setNeedsDisplayInRect(barRectFrom(bar, rowRect, pps));
}
