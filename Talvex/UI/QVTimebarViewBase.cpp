#include <Talvex/UI/QVTimebarViewBase.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/UI/KWImageForResource.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/Log.h>
#include <ui/Painter.h>

#include <cmath>

namespace {

constexpr double kBarEpsilon = 0.0000001;

double barNearest(double v) { return std::floor(v + 0.5 + kBarEpsilon); }

void reportAbstract(const char* what)
{
    rt::Log::error(std::string("QVTimebarViewBase::") + what + " must be implemented by a subclass");
}

} // namespace

QVTimebarViewBase::QVTimebarViewBase(const ui::Rect& frame) : ui::View(frame) {}

QVTimebarViewBase::~QVTimebarViewBase()
{
    if (_cacheDisplayManager)
        _cacheDisplayManager->removeDisplay(this);
}

void QVTimebarViewBase::setCacheDisplayManager(QVCacheDisplayManager* manager)
{
    moveCacheDisplay(_cacheDisplayManager, manager);
}

void QVTimebarViewBase::updateCacheDisplay()
{
    setNeedsDisplay();
    _useViewRectCache = false;
    _viewRectCacheNeedsRedraw = true;
}

const ui::Image& QVTimebarViewBase::cachedFramesImage()
{
    static const ui::Image strip = KWImageForResource("M_Timeline_RAMPreviewRegion");
    return strip;
}

void QVTimebarViewBase::drawCachedFrames(ui::Painter& painter, const QVFrameSet* frames, double pixelsPerSecond,
                                         double xOffset, double height)
{
    if (!frames)
        return;
    const ui::Image& strip = cachedFramesImage();
    if (strip.isNull())
        return;
    const double h = strip.size().height;
    for (const KWTimeRange& range : frames->getRanges()) {
        const double x0 = barNearest(CMTimeGetSeconds(range.start) * pixelsPerSecond) + xOffset;
        const double x1 = barNearest(CMTimeGetSeconds(range.getEnd()) * pixelsPerSecond) + xOffset;
        if (x1 > x0)
            painter.drawImage(strip, ui::Rect(x0, height - h - 2, x1 - x0, h));
    }
}

const CMTime* QVTimebarViewBase::getDraggingTime() const
{
    return _moving == kMovingCurrentTime && CMTIME_IS_NUMERIC(_draggingTime) ? &_draggingTime : nullptr;
}

void QVTimebarViewBase::setFrameChangedDelta(std::uint32_t delta, std::uint32_t done)
{
    _frameChangedDelta = delta;
    _frameChangedDone = done;
}

void QVTimebarViewBase::setUseViewRectCache(bool on)
{
    _useViewRectCache = on;
    _viewRectCacheNeedsRedraw = true;
}

// --- What a subclass supplies --------------------------------------------------------

KWTimeRange QVTimebarViewBase::getDisplayRange()
{
    reportAbstract("getDisplayRange");
    return {};
}

KWTimeRange QVTimebarViewBase::getActiveRange()
{
    reportAbstract("getActiveRange");
    return {};
}

CMTime QVTimebarViewBase::getCurrentTime()
{
    reportAbstract("getCurrentTime");
    return kCMTimeZero;
}

void QVTimebarViewBase::setCurrentTime(const CMTime&) { reportAbstract("setCurrentTime"); }

void QVTimebarViewBase::setPlayRange(const KWTimeRange&) { reportAbstract("setPlayRange"); }

KWTimeRange QVTimebarViewBase::getPlayRange() { return {}; }

void QVTimebarViewBase::addPlayRangeToUndo(const KWString&) {}

bool QVTimebarViewBase::movePlayHeadWithPlayRange() { return false; }

CMTime QVTimebarViewBase::getSecondsPerPixel() { return kCMTimeZero; }

double QVTimebarViewBase::getPixelsPerSecond() { return 0.0; }

QVDocument* QVTimebarViewBase::currentQVDocument() { return nullptr; }

CMTime QVTimebarViewBase::frameDuration()
{
    QVDocument* document = currentQVDocument();
    if (document && document->getScene())
        return document->getScene()->getSettings().getFrameDuration();
    return CMTimeMake(1, 30);
}

CMTime QVTimebarViewBase::timeAtX(double x)
{
    const CMTime frame = frameDuration();
    const CMTime t = KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), x), KW_CMTimeHalve(frame));
    return KW_CMTimeFloorToSampleDuration(t, frame);
}

// --- Drawing ---------------------------------------------------------------------------

void QVTimebarViewBase::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    if (_useViewRectCache) {
        // Everything under the current-time mark is drawn over the whole
        // bounds while the cache is marked; the interface layer keeps no
        // pixels of a view between passes, so a clean cache draws the same.
        const ui::Rect all = bounds();
        drawBackground(painter, all);
        drawMidground(painter, all);
        drawForeground(painter, all);
        _viewRectCacheNeedsRedraw = false;
        drawPlayhead(painter, dirty);
        return;
    }
    if (!currentQVDocument())
        return;
    drawBackground(painter, dirty);
    drawMidground(painter, dirty);
    drawForeground(painter, dirty);
    drawPlayhead(painter, dirty);
}

void QVTimebarViewBase::drawBackground(ui::Painter&, const ui::Rect&) {}

void QVTimebarViewBase::drawMidground(ui::Painter&, const ui::Rect&) {}

void QVTimebarViewBase::drawForeground(ui::Painter& painter, const ui::Rect&) { drawPlayRangeHandles(painter); }

void QVTimebarViewBase::drawPlayhead(ui::Painter& painter, const ui::Rect& rect)
{
    if (!drawPlayHead())
        return;
    const ui::Rect mark = playHeadRect();
    _currentTimeRect = mark;
    if (!mark.intersects(rect))
        return;
    if (_playheadImage && !_playheadImage->isNull()) {
        painter.drawImage(*_playheadImage, mark);
        return;
    }
    const double x = mark.minX() + std::floor(mark.width() / 2) + 0.5;
    painter.save();
    painter.setStrokeColor(ui::Color::rgb(0.85, 0.2, 0.2));
    painter.setLineWidth(1);
    painter.strokeLine({x, mark.minY()}, {x, mark.maxY()});
    painter.restore();
}

void QVTimebarViewBase::drawPlayRangeHandles(ui::Painter& painter)
{
    if (CMTimeCompare(getPlayRange().duration, kCMTimeZero) == 0)
        return;
    if (const ui::Image* in = inPointImage(); in && !in->isNull())
        painter.drawImage(*in, playRangeBeginRect());
    if (const ui::Image* out = outPointImage(); out && !out->isNull())
        painter.drawImage(*out, playRangeEndRect());
}

void QVTimebarViewBase::drawCachedRange(ui::Painter& painter, const ui::Rect&)
{
    if (!_cacheDisplayManager)
        return;
    drawCachedFrames(painter, _cacheDisplayManager->getFrames(), getPixelsPerSecond(),
                     controlBounds().minX() - bounds().minX(), bounds().height());
}

ui::Rect QVTimebarViewBase::controlBounds() const { return bounds().insetBy(0, 5); }

ui::Rect QVTimebarViewBase::playRangeBeginRect()
{
    const KWTimeRange range = getPlayRange();
    const ui::Size size = inPointImage() ? inPointImage()->size() : ui::Size{};
    const double x = std::floor(CMTimeGetSeconds(range.start) * getPixelsPerSecond() + kBarEpsilon);
    return ui::Rect(x + kHandleOverlap - size.width, controlBounds().minY(), size.width, size.height);
}

ui::Rect QVTimebarViewBase::playRangeEndRect()
{
    const KWTimeRange range = getPlayRange();
    const ui::Size size = outPointImage() ? outPointImage()->size() : ui::Size{};
    const double x = std::floor(CMTimeGetSeconds(range.getEnd()) * getPixelsPerSecond() + kBarEpsilon);
    return ui::Rect(x - kHandleOverlap, controlBounds().minY(), size.width, size.height);
}

ui::Rect QVTimebarViewBase::playHeadRect()
{
    const ui::Rect control = controlBounds();
    const double x = barNearest(CMTimeGetSeconds(getCurrentTime()) * getPixelsPerSecond());
    const double width = _playheadImage && !_playheadImage->isNull() ? _playheadImage->size().width : kPlayheadWidth;
    return ui::Rect(x - std::floor(width / 2), control.minY(), width, control.height());
}

// --- Events ------------------------------------------------------------------------------

void QVTimebarViewBase::mouseDown(const ui::Event& e)
{
    _startingLocation = convertFromWindow(e.locationInWindow);
    _currentLocation = _startingLocation;
    // Every press drags the current time here; the play-range handles come
    // with the time bar's full drag.
    if (!drawPlayHead())
        return;
    _wasPlaying = isPlaying();
    if (_wasPlaying)
        pause();
    _moving = kMovingCurrentTime;
    _scrubbing = true;
    _scrubbingAudio = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    _snapping = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    dragStep(_currentLocation, false);
}

void QVTimebarViewBase::mouseDragged(const ui::Event& e)
{
    if (_moving == kMovingNone)
        return;
    _currentLocation = convertFromWindow(e.locationInWindow);
    dragStep(_currentLocation, false);
}

void QVTimebarViewBase::mouseUp(const ui::Event& e)
{
    if (_moving == kMovingNone)
        return;
    _currentLocation = convertFromWindow(e.locationInWindow);
    _scrubbing = false;
    _scrubbingAudio = false;
    dragStep(_currentLocation, true);
    _moving = kMovingNone;
    _draggingTime = kCMTimeInvalid;
    if (_wasPlaying)
        play();
    _wasPlaying = false;
    setNeedsDisplay();
}

void QVTimebarViewBase::dragStep(ui::Point location, bool done)
{
    if (_moving != kMovingCurrentTime)
        return;
    CMTime t = timeAtX(location.x);
    // The current time stays on a frame of the active range.
    const KWTimeRange active = getActiveRange();
    const CMTime last = active.getLast(frameDuration());
    if (CMTimeCompare(t, last) > 0)
        t = last;
    if (CMTimeCompare(t, active.start) < 0)
        t = active.start;
    _draggingTime = t;
    if (CMTimeCompare(t, getCurrentTime()) != 0)
        setCurrentTime(t);
    postFrameChanged(done);
}

void QVTimebarViewBase::notify(std::uint32_t flags)
{
    if ((flags & (0x800u | 0x1000u)) && CMTimeCompare(getPlayRange().duration, kCMTimeZero) != 0) {
        _useViewRectCache = false;
        _viewRectCacheNeedsRedraw = true;
        setNeedsDisplay();
    }
}

void QVTimebarViewBase::postFrameChanged(bool done)
{
    if (QVDocument* document = currentQVDocument())
        document->postNotification(done ? _frameChangedDone : _frameChangedDelta);
}

void QVTimebarViewBase::findSnaps()
{
    // Snap targets are gathered by the time bar's full drag.
}
