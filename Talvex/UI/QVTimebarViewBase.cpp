/*
 * Draws a time bar and turns mouse drags on it into changes of the current time or the play range,
 * which a subclass supplies through virtual getters and setters. A press decides in _moving what
 * is dragged and collects the snap targets; mouseAction carries out each step, and mouseUp runs it
 * a last time before the drag state is cleared. Drawing and hit testing share the rectangles built
 * on controlBounds and xForTime, so the two stay in line. A range's end is exclusive, so its out
 * edge is handled as its last frame.
 */
#include <Talvex/UI/QVTimebarViewBase.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimingMarkersBase.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/Log.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Tolerance for values that arithmetic leaves a hair under a pixel boundary, and for telling
// whether the backing scale is 1.
constexpr double kBarEpsilon = 0.0000001;

// Rounds halves upwards, including those that fall just short: 2.49999995 becomes 3 here, where a
// plain floor(v + 0.5) would give 2 and shift an edge by a pixel.
double barNearest(double v) { return std::floor(v + 0.5 + kBarEpsilon); }

// Only logs. The caller then carries on with a default range, time zero or no action, so a
// subclass that leaves out an override is not stopped.
void reportAbstract(const char* what)
{
    rt::Log::error(std::string("QVTimebarViewBase::") + what + " must be implemented by a subclass");
}

/// One of the bar's images from the resources, shared by the bars; null
/// when the resources lack it.
std::shared_ptr<ui::Image> timebarImage(const char* name)
{
    ui::Image image = KWImageForResource(name);
    // A placeholder counts as missing, so callers need test only for null; drawPlayhead, for one,
    // then strokes a line instead.
    if (image.isNull() || KWImageIsPlaceholder(image))
        return nullptr;
    return std::make_shared<ui::Image>(std::move(image));
}

} // namespace

QVTimebarViewBase::QVTimebarViewBase(const ui::Rect& frame) : ui::View(frame) {}

QVTimebarViewBase::~QVTimebarViewBase()
{
    // The manager and the roving tip have both been handed this view's address, so each is told to
    // drop it before the view goes.
    if (_pCacheDisplayManager)
        _pCacheDisplayManager->removeDisplay(this);
    QVRovingTip::endTip(this);
}

void QVTimebarViewBase::setCacheDisplayManager(QVCacheDisplayManager* manager)
{
    moveCacheDisplay(_pCacheDisplayManager, manager);
}

// The cached frames are part of what lies under the current-time mark, so the bar leaves the
// cached drawing mode and is redrawn in full. The next move of the mark turns that mode on again.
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
        // Each edge is rounded by itself before the offset is added, so ranges that touch in time
        // also touch on the bar: at 10 pixels a second, one range ending and the next starting at
        // 1.04 s both land on 10. A range whose edges round to the same pixel is not drawn.
        const double x0 = barNearest(CMTimeGetSeconds(range.start) * pixelsPerSecond) + xOffset;
        const double x1 = barNearest(CMTimeGetSeconds(range.getEnd()) * pixelsPerSecond) + xOffset;
        if (x1 > x0)
            painter.drawImage(strip, ui::Rect(x0, height - h - 2, x1 - x0, h));
    }
}

// Points at the live field, so the value follows the drag, and is null unless the current-time
// mark itself is being dragged. During a play range drag the same field holds the time to go back
// to, which must not be taken for the mark's place.
const CMTime* QVTimebarViewBase::getDraggingTime() const
{
    return _moving == kMovingTime && CMTIME_IS_NUMERIC(_cachedCurrentTime) ? &_cachedCurrentTime : nullptr;
}

// The notification flags that postFrameChanged sends: delta for a step within a drag, done for a
// finished one.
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

// This getter and the next two methods have quiet defaults and log nothing, so a subclass needs to
// override them only if it offers a play range.
KWTimeRange QVTimebarViewBase::getPlayRange() { return {}; }

void QVTimebarViewBase::addPlayRangeToUndo(const KWString&) {}

bool QVTimebarViewBase::movePlayHeadWithPlayRange() { return false; }

// The time one unit of width stands for, kept as a CMTime: 10 s over a width of 500 gives 0.02 s.
// Zero when there is no width or no duration, and then timeAtX gives time zero for any x.
CMTime QVTimebarViewBase::getSecondsPerPixel()
{
    const double width = controlBounds().width();
    const CMTime duration = getDisplayRange().duration;
    if (!(width > 0) || CMTimeCompare(duration, kCMTimeZero) <= 0)
        return kCMTimeZero;
    return CMTimeMultiplyByFloat64(duration, 1.0 / width);
}

double QVTimebarViewBase::getPixelsPerSecond()
{
    const double seconds = CMTimeGetSeconds(getDisplayRange().duration);
    const double width = controlBounds().width();
    // The inverse of getSecondsPerPixel, 500 / 10 = 50 in the same case. The zero for an empty bar
    // avoids a division by zero and puts all times at the left inset.
    return seconds > 0 && width > 0 ? width / seconds : 0.0;
}

// A module set on the view wins over the one found through the window's controller. It may be
// null, for example before the view is in a window; playback calls then do nothing and isPlaying
// is false.
QVCanvasModule* QVTimebarViewBase::canvasModule() const
{
    if (_canvasModule)
        return _canvasModule;
    QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(window());
    return controller ? controller->mainCanvasModule() : nullptr;
}

bool QVTimebarViewBase::isPlaying()
{
    QVCanvasModule* canvas = canvasModule();
    return canvas && canvas->isPlaying();
}

void QVTimebarViewBase::play()
{
    if (QVCanvasModule* canvas = canvasModule())
        canvas->play(this);
}

void QVTimebarViewBase::pause()
{
    if (QVCanvasModule* canvas = canvasModule())
        canvas->pause(this);
}

void QVTimebarViewBase::setDidPreroll(bool didPreroll)
{
    if (QVCanvasModule* canvas = canvasModule())
        canvas->setDidPreroll(didPreroll);
}

const ui::Image* QVTimebarViewBase::playheadImage() const
{
    static const std::shared_ptr<ui::Image> image = timebarImage("M_MiniTimeline_Playhead");
    // The static image is loaded once and shared, while an image already held by this view is
    // kept. If the resource is missing the result stays null on each call.
    if (!_playheadImage)
        _playheadImage = image;
    return _playheadImage.get();
}

const ui::Image* QVTimebarViewBase::inPointImage() const
{
    static const std::shared_ptr<ui::Image> image = timebarImage("M_MiniTimeline_Marker-PlayRangeIn");
    if (!_inPointImage)
        _inPointImage = image;
    return _inPointImage.get();
}

const ui::Image* QVTimebarViewBase::outPointImage() const
{
    static const std::shared_ptr<ui::Image> image = timebarImage("M_MiniTimeline_Marker-PlayRangeOut");
    if (!_outPointImage)
        _outPointImage = image;
    return _outPointImage.get();
}

QVDocument* QVTimebarViewBase::currentQVDocument() { return _document; }

void QVTimebarViewBase::viewDidMoveToWindow()
{
    ui::View::viewDidMoveToWindow();
    // Also called when the view leaves its window; the document is then kept as it was.
    if (!window())
        return;
    QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(window());
    QVDocument* document = controller && controller->document() ? controller->document()->getDocument() : nullptr;
    // The application's current document stands in when the controller has none, or when there is
    // neither a controller nor a document set before. A document set earlier on a view whose
    // window has no controller is left alone.
    if (!document && (controller || !_document))
        document = theApp ? theApp->getCurrentDoc() : nullptr;
    // With a controller the result is stored even when null, so a document from a former window
    // does not linger.
    if (document || controller)
        _document = document;
}

CMTime QVTimebarViewBase::frameDuration()
{
    QVDocument* document = currentQVDocument();
    if (document && document->getScene())
        return document->getScene()->getSettings().getFrameDuration();
    // Without a scene the bar still needs a frame length for its rounding, so a thirtieth of a
    // second is used.
    return CMTimeMake(1, 30);
}

// Adding half a frame before flooring rounds to the nearest frame. With 0.02 s per unit and 30
// frames a second, an x 3 units past the inset is 0.06 s, or 0.0767 s with the half frame, which
// floors to frame 2.
CMTime QVTimebarViewBase::timeAtX(double x)
{
    const CMTime frame = frameDuration();
    const double inset = controlBounds().minX() - bounds().minX();
    const CMTime t =
        KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), x - inset), KW_CMTimeHalve(frame));
    return KW_CMTimeFloorToSampleDuration(t, frame);
}

// The end is exclusive, so a range from 0 to 3 s at 30 frames a second has its last frame at 89/30
// s. For an empty range the result lies one frame before the start, which callers have to allow
// for.
CMTime QVTimebarViewBase::lastFrame(const KWTimeRange& range)
{
    return KW_CMTimeSaferSubtract(range.getEnd(), frameDuration());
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
        // The mark is drawn last on both paths so that it stays on top of the range, the handles
        // and the snap lines.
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

void QVTimebarViewBase::drawBackground(ui::Painter& painter, const ui::Rect& rect)
{
    const ui::Rect b = bounds();
    if (livesInCanvas()) {
        static const ui::Image well = KWImageForResource("M_MiniTimeline_Well");
        if (!KWImageIsPlaceholder(well))
            painter.drawImage(well, ui::Rect(b.minX() + kPlayRangeMargin, b.minY(),
                                             std::max(0.0, b.width() - 2 * kPlayRangeMargin), b.height()));
    }
    const bool hasRange = CMTimeCompare(getPlayRange().duration, kCMTimeZero) != 0;
    // A negative inset enlarges: the region reaches 2 units past the play range on each side, and
    // the grey field below grows by 2 more, so it covers the region's image completely.
    const ui::Rect region = playRangeRect().insetBy(-2, -2);
    if (hasRange) {
        static const ui::Image image = KWImageForResource("M_MiniTimeline_PlayRangeRegion");
        if (!KWImageIsPlaceholder(image))
            painter.drawImage(image, region);
    }
    // Out of the canvas a grey field lies over the region (round the empty
    // range's place when there is none).
    if (!livesInCanvas()) {
        painter.setFillColor(ui::Color::white(0.4, 1.0));
        painter.fillRect(hasRange ? region.insetBy(-2, -2) : region);
    }
    // Comes after the grey field, which would otherwise hide the cached frames.
    drawCachedRange(painter, rect);
}

void QVTimebarViewBase::drawMidground(ui::Painter& painter, const ui::Rect&)
{
    if (livesInCanvas())
        return;
    const ui::Rect b = bounds();
    const ui::Rect c = controlBounds();
    painter.save();
    // Strokes are centred on their path, so the half-unit offsets below make a line of width 1
    // fill one row or column instead of straddling two. The save and restore keep width and colour
    // from reaching the drawing that follows.
    painter.setLineWidth(1);
    painter.setStrokeColor(ContextSpecificAdditions::qvTimebarViewTopLineColor());
    painter.strokeLine({b.minX(), b.minY() + b.height() - 0.5}, {b.maxX() + 1, b.minY() + b.height() - 0.5});
    painter.setStrokeColor(ContextSpecificAdditions::qvTimebarViewVerticalLineColor());
    painter.strokeLine({c.minX() + 0.5, c.minY()}, {c.minX() + 0.5, c.minY() + 0.5 * c.height()});
    painter.strokeLine({c.maxX() - 0.5, c.minY()}, {c.maxX() - 0.5, c.minY() + 0.5 * c.height()});
    painter.restore();
}

void QVTimebarViewBase::drawForeground(ui::Painter& painter, const ui::Rect&)
{
    drawPlayRangeHandles(painter);
    if (!_snapping || !_snaps)
        return;
    // The lines of the targets a drag may snap to; colourless ones attract
    // without a line.
    const ui::Rect control = controlBounds();
    const double inset = control.minX() - bounds().minX();
    const double pps = getPixelsPerSecond();
    const CMTime frame = frameDuration();
    painter.save();
    painter.setLineWidth(1);
    for (const QVTimeSnap& snap : *_snaps) {
        if (!snap.color)
            continue;
        // A span end is stored as the span's last frame, but its line belongs at the far edge of
        // that frame: for frames 0 to 9 the time is 9 and the line stands at 10.
        const CMTime t = snap.kind == QVTimeSnap::kSpanEnd ? KW_CMTimeSaferAdd(snap.time, frame) : snap.time;
        const double x = barNearest(CMTimeGetSeconds(t) * pps) + inset + 0.5;
        painter.setStrokeColor(*snap.color);
        painter.strokeLine({x, control.minY() + 1}, {x, control.maxY() - 1});
    }
    painter.restore();
}

void QVTimebarViewBase::drawPlayhead(ui::Painter& painter, const ui::Rect& rect)
{
    if (!drawPlayHead())
        return;
    const ui::Rect mark = playHeadRect();
    if (!mark.intersects(rect))
        return;
    // The mark drawn last lies wholly outside this pass: its place is drawn again.
    const ui::Rect old = _currentTimeRect;
    if (old.width() > 0 && (old.minX() > rect.maxX() || old.maxX() < rect.minX()))
        setNeedsDisplayInRect(old);
    // Remembered as the place where the mark was really drawn, so that the next move can
    // invalidate it there.
    _currentTimeRect = mark;
    if (const ui::Image* image = playheadImage(); image && !image->isNull()) {
        painter.drawImage(*image, mark);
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
    // A zero duration stands for having no play range, so there are no handles to show; mouseDown
    // makes the same test before it tries to hit them.
    if (CMTimeCompare(getPlayRange().duration, kCMTimeZero) == 0)
        return;
    if (const ui::Image* in = inPointImage(); in && !in->isNull())
        painter.drawImage(*in, playRangeBeginRect());
    if (const ui::Image* out = outPointImage(); out && !out->isNull())
        painter.drawImage(*out, playRangeEndRect());
}

void QVTimebarViewBase::drawCachedRange(ui::Painter& painter, const ui::Rect&)
{
    if (!_pCacheDisplayManager)
        return;
    drawCachedFrames(painter, _pCacheDisplayManager->getFrames(), getPixelsPerSecond(),
                     controlBounds().minX() - bounds().minX(), bounds().height());
}

ui::Rect QVTimebarViewBase::controlBounds() const
{
    const ui::Image* in = inPointImage();
    // Leaves room at both ends for a handle to hang outside the range. At time zero the inset,
    // image width and overlap cancel out in playRangeBeginRect, which puts the in handle's left
    // edge exactly at the view's edge. The in image's width is used for both sides.
    const double inset = (in ? in->size().width : 0.0) - kHandleOverlap;
    const ui::Rect b = bounds();
    return ui::Rect(b.minX() + inset, b.minY(), std::max(0.0, b.width() - 2 * inset), b.height());
}

double QVTimebarViewBase::xForTime(const CMTime& time)
{
    // Measured from the left edge of the bounds, with time zero at the inset; the start of the
    // display range does not enter into it. timeAtX and drawCachedFrames count the same way, so
    // the three must change together.
    return (controlBounds().minX() - bounds().minX()) + CMTimeGetSeconds(time) * getPixelsPerSecond();
}

ui::Rect QVTimebarViewBase::playRangeBeginRect()
{
    const KWTimeRange range = getPlayRange();
    const ui::Size size = inPointImage() ? inPointImage()->size() : ui::Size{};
    // The in handle hangs to the left of the start and reaches into the range by the overlap; the
    // out handle mirrors this at the range's end.
    const double x = xForTime(range.start) + kHandleOverlap - size.width;
    return backingAlignedRect(ui::Rect(x, controlBounds().minY(), size.width, size.height));
}

ui::Rect QVTimebarViewBase::playRangeEndRect()
{
    const KWTimeRange range = getPlayRange();
    const ui::Size size = outPointImage() ? outPointImage()->size() : ui::Size{};
    const double x = xForTime(range.getEnd()) - kHandleOverlap;
    return backingAlignedRect(ui::Rect(x, controlBounds().minY(), size.width, size.height));
}

ui::Rect QVTimebarViewBase::playRangeRect()
{
    const KWTimeRange range = getPlayRange();
    const ui::Rect control = controlBounds();
    // What remains between the inner edges of the two handles. In a very short range those edges
    // cross, and the width is held at zero rather than turning negative.
    const double x0 = xForTime(range.start) + kHandleOverlap;
    const double x1 = xForTime(range.getEnd()) - kHandleOverlap;
    return backingAlignedRect(ui::Rect(x0, control.minY(), std::max(0.0, x1 - x0), control.height()));
}

ui::Rect QVTimebarViewBase::playHeadRect()
{
    const ui::Rect control = controlBounds();
    // During a drag of the mark the dragged time is used, so the mark keeps to the pointer
    // whatever time the subclass reports.
    const CMTime* dragged = getDraggingTime();
    const ui::Point aligned = backingAlignedPoint({xForTime(dragged ? *dragged : getCurrentTime()), control.minY()});
    return ui::Rect(aligned.x - kPlayheadRectWidth / 2, aligned.y, kPlayheadRectWidth, control.height());
}

ui::Point QVTimebarViewBase::backingAlignedPoint(ui::Point p) const
{
    const double scale = backingScale();
    // At a scale of 1, or one that is not positive, x goes to the middle of its pixel: 10.3
    // becomes 10.5, where a line of width 1 is sharp.
    if (std::fabs(scale - 1.0) < kBarEpsilon || !(scale > 0)) {
        p.x = std::floor(p.x + kBarEpsilon) + 0.5;
        return p;
    }
    // Floored on the window's backing pixels, then back in the bounds.
    const ui::Point inWindow = convertToWindow(p);
    // The pixel grid belongs to the window, not to this view, hence the trip through window
    // coordinates. At scale 2 a window x of 10.7 is 21.4 pixels, floors to 21 and comes back as
    // 10.5. Only x is aligned; y is returned unchanged.
    const ui::Point back = convertFromWindow({std::floor(inWindow.x * scale + kBarEpsilon) / scale, inWindow.y});
    return {back.x, p.y};
}

// --- Events ------------------------------------------------------------------------------

namespace {

/// Keeps the roving tip's idea of the pointer current: the play range's tip
/// follows the pointer on the screen.
void noteTimebarPointer(const ui::View& view, const ui::Event& e)
{
    if (const ui::Window* w = view.window())
        QVRovingTip::setPointerLocation(
            ui::Point{w->frame().minX() + e.locationInWindow.x, w->frame().minY() + e.locationInWindow.y});
}

} // namespace

// The order of the tests decides what a press takes where the areas overlap. The mark comes first,
// and Command skips it so that a handle beneath it can be reached; then come the in handle, the
// out handle and last the range between them.
void QVTimebarViewBase::mouseDown(const ui::Event& e)
{
    noteTimebarPointer(*this, e);
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const KWTimeRange pr = getPlayRange();
    const bool showsPlayhead = drawPlayHead();
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    _moving = kMovingNone;
    _currentLocation = p;
    _lastMouseDragTime = e.timestamp;
    if (CMTimeCompare(pr.duration, kCMTimeZero) != 0) {
        if (showsPlayhead && !command) {
            const ui::Rect mark = playHeadRect();
            // The mark spans the full height of the bar, but it is hit only over the height of the
            // handles.
            const ui::Rect hit(mark.minX(), mark.minY(), mark.width(), playRangeBeginRect().height());
            if (hit.contains(p)) {
                _moving = kMovingTime;
                setNeedsDisplayInRect(hit);
            }
        }
        if (_moving == kMovingNone && playRangeBeginRect().contains(p)) {
            _moving = kMovingPlayRangeIn;
            // Recorded once at the press, before any setPlayRange of this drag, so that all the
            // steps of the drag share one undo entry and the old range is still in place.
            addPlayRangeToUndo("Undo Set Play Range In Point");
            setNeedsDisplayInRect(playRangeBeginRect());
        }
        if (_moving == kMovingNone && playRangeEndRect().contains(p)) {
            _moving = kMovingPlayRangeOut;
            addPlayRangeToUndo("Undo Set Play Range Out Point");
            setNeedsDisplayInRect(playRangeEndRect());
        }
        // While the mark is shown, a plain press inside the range is meant for the mark, so moving
        // the whole range takes Command. A bar without a mark needs no key.
        if (_moving == kMovingNone && (!showsPlayhead || command) && playRangeRect().contains(p)) {
            _moving = kMovingPlayRange;
            addPlayRangeToUndo("Undo Change Play Range");
            setNeedsDisplayInRect(playRangeRect());
        }
    }
    // A press anywhere else grabs the current-time mark there.
    if (showsPlayhead && _moving == kMovingNone)
        _moving = kMovingTime;
    if (_moving == kMovingNone)
        return;
    // Collected once per drag. The current time and the play range are targets themselves, and as
    // they change during the drag, the list has to keep the places they had at the press.
    findSnaps();
    _snapping = shift;
    if (shift && _snaps) {
        _viewRectCacheNeedsRedraw = true;
        setNeedsDisplay();
    }
    if (_moving == kMovingTime) {
        // Must be numeric before the first mouseAction: it is what makes getDraggingTime answer
        // and what switches on the partial redraw of the mark.
        _cachedCurrentTime = getCurrentTime();
        _wasPlaying = isPlaying();
        // Playback would move the time against the pointer; _wasPlaying has mouseUp start it
        // again.
        if (_wasPlaying)
            pause();
        _scrubbing = true;
        postFrameChanged(false);
        if (e.modifierFlags & ui::kOptionKeyMask) {
            _scrubbingAudio = true;
            postFrameChanged(false);
        }
        // Moves the mark to the pointer at the press itself, without waiting for a drag.
        mouseAction(p, shift, false);
        return;
    }
    // Each later step is worked out from this range and point, not from the step before, so
    // roundings to whole frames do not add up.
    _startingRange = pr;
    _startingLocation = p;
    updateRovingTip((_moving & kMovingPlayRangeIn) ? pr.start : lastFrame(pr));
    // Shows the frame at the edge being dragged. The time to return to is saved first, since
    // setCurrentTime replaces it, and the added flag tells mouseAction to follow the edge and
    // restore that time on release.
    if (movePlayHeadWithPlayRange() && !isPlaying()) {
        _cachedCurrentTime = getCurrentTime();
        setCurrentTime((_moving & kMovingPlayRangeIn) ? pr.start : lastFrame(pr));
        postFrameChanged(false);
        _moving |= kMovingFollows;
        setNeedsDisplay();
    }
}

void QVTimebarViewBase::mouseDragged(const ui::Event& e)
{
    if (_moving == kMovingNone)
        return;
    noteTimebarPointer(*this, e);
    // At most thirty steps a second, by the events' own time stamps (events
    // without stamps are all handled).
    if (e.timestamp > 0 && _lastMouseDragTime > 0 && e.timestamp - _lastMouseDragTime < kDragInterval)
        return;
    mouseAction(convertFromWindow(e.locationInWindow), (e.modifierFlags & ui::kShiftKeyMask) != 0, false);
    _lastMouseDragTime = e.timestamp;
}

void QVTimebarViewBase::mouseUp(const ui::Event& e)
{
    if (_moving == kMovingNone)
        return;
    if (_scrubbing) {
        _scrubbing = false;
        postFrameChanged(true);
    }
    if (_scrubbingAudio) {
        _scrubbingAudio = false;
        postFrameChanged(true);
    }
    // The closing step needs _moving, _snapping and the saved time, so they are reset only
    // afterwards. With _moving cleared first, mouseAction would return at once and a followed time
    // would not be put back.
    mouseAction(convertFromWindow(e.locationInWindow), (e.modifierFlags & ui::kShiftKeyMask) != 0, true);
    _moving = kMovingNone;
    QVRovingTip::endTip(this);
    if (_snapping) {
        _viewRectCacheNeedsRedraw = true;
        _snapping = false;
    }
    // Playback resumes only once the final time has been set.
    if (_wasPlaying) {
        setDidPreroll(true);
        _wasPlaying = false;
        play();
    }
    // From here the mark is placed by getCurrentTime again.
    _cachedCurrentTime = kCMTimeInvalid;
    setNeedsDisplay();
}

void QVTimebarViewBase::flagsChanged(const ui::Event& e)
{
    if (_scrubbing) {
        const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
        // Option may be pressed or released in the middle of a scrub; a notification goes out only
        // when its state really changes.
        if (option != _scrubbingAudio) {
            _scrubbingAudio = option;
            postFrameChanged(true);
        }
    }
    // Runs the step again at the last pointer place, so Shift takes effect on the mark without a
    // mouse move. A play range drag picks the key up with its next event.
    if (_moving == kMovingTime)
        mouseAction(_currentLocation, (e.modifierFlags & ui::kShiftKeyMask) != 0, false);
}

void QVTimebarViewBase::mouseAction(ui::Point p, bool snap, bool done)
{
    if (_moving == kMovingNone)
        return;
    _currentLocation = p;
    // Switching snapping shows or hides the target lines across the bar, which takes a full
    // redraw.
    if (snap != _snapping) {
        _snapping = snap;
        _viewRectCacheNeedsRedraw = true;
        setNeedsDisplay();
    }
    const CMTime spp = getSecondsPerPixel();
    const CMTime fd = frameDuration();
    const double inset = controlBounds().minX() - bounds().minX();
    if (_moving == kMovingTime) {
        const CMTime cur = getCurrentTime();
        const KWTimeRange ar = getActiveRange();
        // Nearest frame, rounded as in timeAtX.
        CMTime t = KW_CMTimeFloorToSampleDuration(
            KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(spp, p.x - inset), KW_CMTimeHalve(fd)), fd);
        if (_snapping && _snaps) {
            CMTime nearest = kCMTimePositiveInfinity;
            CMTime delta = kCMTimeZero;
            // A zero delta on t itself makes the answer the distance from t to the target. If no
            // target is close enough, delta stays zero and t is unchanged.
            checkSnapDelta(kCMTimeZero, t, 0, nearest, delta);
            t = KW_CMTimeSaferAdd(t, delta);
        }
        // Limited after snapping, so that a target outside the active range cannot carry the mark
        // out of it. The last place allowed is the last frame, not the end: for 0 to 3 s at 30
        // frames a second, 3 s becomes 89/30 s.
        const CMTime last = lastFrame(ar);
        if (CMTimeCompare(t, ar.start) < 0)
            t = ar.start;
        else if (CMTimeCompare(t, last) > 0)
            t = last;
        // An empty active range at zero has its last frame at minus one frame, and the limit above
        // would leave the mark there.
        if (CMTimeCompare(t, kCMTimeZero) < 0)
            t = kCMTimeZero;
        if (CMTIME_IS_NUMERIC(_cachedCurrentTime)) {
            // The old place is invalidated before the cached time changes and the new one after
            // it, because playHeadRect reads that time. Only these two strips need redrawing.
            setNeedsDisplayInRect(_currentTimeRect);
            _cachedCurrentTime = t;
            setNeedsDisplayInRect(playHeadRect());
            _useViewRectCache = true;
        }
        if (CMTimeCompare(t, cur) != 0) {
            setCurrentTime(t);
            postFrameChanged(done);
        } else if (done) {
            // The release often repeats the last step's time; listeners still get the notification
            // that the drag is finished.
            postFrameChanged(true);
        }
        return;
    }
    const KWTimeRange s = _startingRange;
    const CMTime sOut = lastFrame(s);
    // The pointer's travel since the press in whole frames, rounded to the nearest: 4 units at
    // 0.02 s are 0.08 s, or 0.0967 s with half a frame, which is 2 frames at 30 a second.
    CMTime delta = KW_CMTimeFloorToSampleDuration(
        KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(spp, p.x - _startingLocation.x), KW_CMTimeHalve(fd)), fd);
    if (_snapping && _snaps) {
        CMTime nearest = kCMTimePositiveInfinity;
        // Starts as the plain delta, which remains if nothing is near. Both calls share nearest,
        // so the second replaces the first only with a closer target.
        CMTime best = delta;
        checkSnapDelta(delta, s.start, 1, nearest, best);
        checkSnapDelta(delta, sOut, 2, nearest, best);
        delta = best;
    }
    const bool in = (_moving & kMovingPlayRangeIn) != 0;
    const bool out = (_moving & kMovingPlayRangeOut) != 0;
    const KWTimeRange ar = getActiveRange();
    if (CMTimeCompare(ar.duration, kCMTimeZero) > 0) {
        const CMTime arOut = lastFrame(ar);
        // Only outward moves are limited, so a range that already sticks out of the active range
        // can be dragged back step by step. With the last active frame at 89 and the out frame at
        // 80, a delta of 15 is cut to 9.
        if (in && CMTimeCompare(delta, kCMTimeZero) < 0 &&
            CMTimeCompare(KW_CMTimeSaferAdd(s.start, delta), ar.start) < 0)
            delta = KW_CMTimeSaferSubtract(ar.start, s.start);
        if (out && CMTimeCompare(delta, kCMTimeZero) > 0 && CMTimeCompare(KW_CMTimeSaferAdd(sOut, delta), arOut) > 0)
            delta = KW_CMTimeSaferSubtract(arOut, sOut);
    }
    // When both edges move the length cannot change, so this applies to a single edge. With start
    // 10 and last frame 19, a delta of 15 on the in edge is cut to 9, which leaves frame 19 alone.
    if (!(in && out)) {
        // The play range keeps at least one frame.
        if (in && CMTimeCompare(delta, kCMTimeZero) > 0 && CMTimeCompare(KW_CMTimeSaferAdd(s.start, delta), sOut) > 0)
            delta = KW_CMTimeSaferSubtract(sOut, s.start);
        if (out && CMTimeCompare(delta, kCMTimeZero) < 0 &&
            CMTimeCompare(KW_CMTimeSaferAdd(sOut, delta), s.start) < 0)
            delta = KW_CMTimeSaferSubtract(s.start, sOut);
    }
    KWTimeRange r = s;
    if (in) {
        r.start = KW_CMTimeSaferAdd(s.start, delta);
        // The out edge stays where it was: the duration is rebuilt from the old last frame, and
        // the added frame makes the end exclusive again.
        r.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(sOut, r.start), fd);
        updateRovingTip(r.start);
    }
    if (out) {
        // Starts from r, not s, so it also serves when both edges move. With start 10, last frame
        // 19 and a delta of 5, the step above gives start 15 and duration 5; here the last frame
        // becomes 24 and the duration 10 again.
        const CMTime o = KW_CMTimeSaferAdd(lastFrame(r), delta);
        r.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(o, r.start), fd);
        updateRovingTip(o);
    }
    if (_moving & kMovingFollows) {
        // The current time follows the dragged edge and goes back on release.
        const CMTime follow = done ? _cachedCurrentTime : (in ? r.start : lastFrame(r));
        postFrameChanged(done);
        // The saved time may be invalid, and then the current time is left as it is.
        if (CMTIME_IS_NUMERIC(follow))
            setCurrentTime(follow);
    }
    const KWTimeRange now = getPlayRange();
    // Steps within the same frame are dropped while dragging. The release goes through even
    // without a change, so that the closing notification is sent.
    if (!done && CMTimeCompare(r.start, now.start) == 0 && CMTimeCompare(r.duration, now.duration) == 0)
        return;
    setPlayRange(r);
    // These are the two flags notify looks for: 0x800 for a step, 0x1000 for the release.
    if (QVDocument* document = currentQVDocument())
        document->postNotification(done ? 0x1000u : 0x800u);
}

// Looks for the target closest to value + delta and returns, in nearestDelta, the whole shift from
// value to it, so the caller replaces its delta and does not add to it: value 10, delta 4 and a
// target at 15 give 5. Both outputs are left alone when nothing qualifies, so the caller must set
// them first, with nearest at infinity.
void QVTimebarViewBase::checkSnapDelta(const CMTime& delta, const CMTime& value, int whichSide, CMTime& nearest,
                                       CMTime& nearestDelta)
{
    if (!_snaps)
        return;
    const double pps = getPixelsPerSecond();
    const CMTime fd = frameDuration();
    const CMTime t = KW_CMTimeSaferAdd(value, delta);
    const double px = barNearest(CMTimeGetSeconds(t) * pps);
    for (const QVTimeSnap& snap : *_snaps) {
        CMTime s = snap.time;
        // A span's neighbour should adjoin it without sharing a frame. For a span of frames 10 to
        // 19 an in edge (side 1) snaps to 20 and an out edge (side 2) to 9; side 0, the current
        // time, takes the stored frames themselves.
        if (whichSide == 1 && snap.kind == QVTimeSnap::kSpanEnd)
            s = KW_CMTimeSaferAdd(s, fd);
        else if (whichSide == 2 && snap.kind == QVTimeSnap::kSpanStart)
            s = KW_CMTimeSaferSubtract(s, fd);
        const CMTime d = CMTimeAbsoluteValue(KW_CMTimeSaferSubtract(s, t));
        // Reach is measured in rounded pixels, so it feels the same at any scale, while closeness
        // is judged in time. Of two equally close targets the first in the list wins.
        if (CMTimeCompare(d, nearest) < 0 && std::fabs(barNearest(CMTimeGetSeconds(s) * pps) - px) <= kSnapDistance) {
            nearest = d;
            nearestDelta = KW_CMTimeSaferSubtract(s, value);
        }
    }
}

void QVTimebarViewBase::updateRovingTip(const CMTime& time)
{
    const CMTime fd = frameDuration();
    QVTimecodeFormatter formatter;
    // The formatter is given a frame count, not seconds: 0.5 s at 30 frames a second is 15. A
    // frame length that is not positive yields 0 instead of a division by zero.
    const double frames = CMTimeGetSeconds(fd) > 0 ? CMTimeGetSeconds(time) / CMTimeGetSeconds(fd) : 0.0;
    const std::string text = formatter.stringForObjectValue(frames).value_or(std::string());
    // A tip already up for this view only gets new text; one that belongs to another owner is
    // replaced.
    if (!QVRovingTip::isTipUp() || QVRovingTip::tipOwner() != this)
        QVRovingTip::startTip((_moving & kMovingPlayRangeIn) ? 0x123 : 0x113, this);
    QVRovingTip::updateTip(text);
}

void QVTimebarViewBase::updateRectInPlayhead()
{
    // Both the place drawn last and the new one are invalidated, as what lies between them has not
    // changed.
    setNeedsDisplayInRect(_currentTimeRect);
    setNeedsDisplayInRect(playHeadRect());
    _useViewRectCache = true;
}

void QVTimebarViewBase::notify(std::uint32_t flags)
{
    // A changed play range alters what lies under the mark, so redrawing two strips is not enough
    // and the cached mode is left.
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
    if (!_snapsDelegate)
        return;
    if (!_snaps)
        _snaps = std::make_shared<std::vector<QVTimeSnap>>();
    _snaps->clear();
    const ui::Color color = ContextSpecificAdditions::qvTimebarViewSnapColor();
    // The order of adding matters: at equal times the entry added first survives. The coloured
    // current time and play range come ahead of the colourless active range, so a current time at
    // the active start keeps its line.
    _snaps->emplace_back(color, QVTimeSnap::kPoint, getCurrentTime());
    const KWTimeRange pr = getPlayRange();
    if (CMTimeCompare(pr.duration, kCMTimeZero) != 0) {
        _snaps->emplace_back(color, QVTimeSnap::kPoint, pr.start);
        _snaps->emplace_back(color, QVTimeSnap::kPoint, lastFrame(pr));
    }
    const KWTimeRange ar = getActiveRange();
    if (CMTimeCompare(ar.duration, kCMTimeZero) != 0) {
        _snaps->emplace_back(std::nullopt, QVTimeSnap::kPoint, ar.start);
        _snaps->emplace_back(std::nullopt, QVTimeSnap::kPoint, lastFrame(ar));
    }
    if (_pCacheDisplayManager)
        if (const QVFrameSet* frames = _pCacheDisplayManager->getFrames())
            for (const KWTimeRange& range : frames->getRanges()) {
                // The kinds tell checkSnapDelta that these are edges of a span, where an in or out
                // edge may have to land one frame beside the stored time.
                _snaps->emplace_back(std::nullopt, QVTimeSnap::kSpanStart, range.start);
                _snaps->emplace_back(std::nullopt, QVTimeSnap::kSpanEnd, lastFrame(range));
            }
    // The delegate works on the list before it is sorted, so its entries need be in no order.
    _snapsDelegate->findSnaps(*_snaps, true);
    sortAndUniqueSnaps();
}

void QVTimebarViewBase::sortAndUniqueSnaps()
{
    if (!_snaps)
        return;
    // unique drops only neighbours, so the sort has to come first, and it is stable so that the
    // entry added earlier is the one kept. A coloured 5, a 0 and a colourless 5 end up as 0 and
    // the coloured 5.
    std::stable_sort(_snaps->begin(), _snaps->end(),
                     [](const QVTimeSnap& a, const QVTimeSnap& b) { return CMTimeCompare(a.time, b.time) < 0; });
    _snaps->erase(std::unique(_snaps->begin(), _snaps->end(),
                              [](const QVTimeSnap& a, const QVTimeSnap& b) { return CMTimeCompare(a.time, b.time) == 0; }),
                  _snaps->end());
}
