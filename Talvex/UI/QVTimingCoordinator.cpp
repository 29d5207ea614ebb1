/*
 * Holds one stretch of visible time for a group of timing views and keeps the zoom scroller, zoom
 * slider and frame field in step with it. A scroll or zoom request builds a candidate range,
 * usually fits it to the total range, stores it in _displayRange and calls updateState, which
 * derives the scale from the master view's width and tells the views and the delegate. Questions
 * about ranges, time and playback go to the delegate first and fall back to the document's scene
 * or canvas. Document changes enter through notify, which may also move the display to follow the
 * current time. The steps per mark and per page rest on the scale last computed, so the scale has
 * to be brought up to date before they are read.
 */
#include <Talvex/UI/QVTimingCoordinator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimingView.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <ui/View.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGZoomScroller.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// One tolerance serves seconds, frame counts and zoom proportions alike, so changing it shifts the
// comparisons of all three.
constexpr double kCoordinatorEpsilon = 0.0000001;

bool nearZero(double v) { return v > -kCoordinatorEpsilon && v < kCoordinatorEpsilon; }

/// a < b, with differences within the tolerance counting as equal.
bool lessThan(double a, double b) { return a - b < -kCoordinatorEpsilon; }

double coordSeconds(const CMTime& t) { return CMTimeGetSeconds(t); }

// Times built from seconds are rounded to the validation timescale, so a time that went through
// here can differ slightly from the exact one it came from. Keep this in mind before comparing the
// two with CMTimeCompare.
CMTime fromSeconds(double s) { return CMTimeMakeWithSeconds(s, QVTimingCoordinator::kValidationTimescale); }

/// The steps count whole frames: a product just above a whole number through
/// rounding of the scale still counts as that number.
std::int64_t ceilFrames(double v)
{
    // NaN fails the comparison and becomes 0. Positive infinity becomes a quarter of the largest
    // integer, which leaves room for the additions the step calculations make afterwards.
    if (!std::isfinite(v))
        return v > 0 ? INT64_MAX / 4 : 0;
    // Taking the tolerance off first makes 5.00000001 count as 5, while 5.1 still becomes 6.
    return static_cast<std::int64_t>(std::ceil(v - kCoordinatorEpsilon));
}

// A timing view need not be a ui::View. The result is null when it is not one, or when the
// argument is null, and the width functions then report 0.
ui::View* asView(QVTimingView* view) { return dynamic_cast<ui::View*>(view); }

} // namespace

QVTimingCoordinator::QVTimingCoordinator() : QVTimingCoordinator(theApp ? theApp->getCurrentDoc() : nullptr) {}

QVTimingCoordinator::QVTimingCoordinator(QVDocument* document) : _document(document)
{
    // No view is attached yet, so no scale is computed here. The display starts on the whole total
    // range if there is one; otherwise the member keeps its initial value.
    _views.reserve(3);
    registerCommands();
    if (std::optional<KWTimeRange> total = getTotalRange())
        _displayRange = *total;
}

QVTimingCoordinator::~QVTimingCoordinator()
{
    // The timer's callback, the slider's action and the frame field's action all capture this
    // object, so each is cut off before the object goes away.
    if (_horizontalAutoscrollTimer)
        _horizontalAutoscrollTimer->invalidate();
    _horizontalAutoscrollTimer.reset();
    // The scroller is shared and may have been given another target since, so its target is
    // cleared just when it still points here.
    if (_horizontalZoomScroller && _horizontalZoomScroller->target() == this)
        _horizontalZoomScroller->setTarget(nullptr);
    if (_horizontalZoomSlider)
        _horizontalZoomSlider->setAction({});
    if (_currentFrameField)
        _currentFrameField->setAction({});
    // The views are held as plain pointers and outlive this object, so each is told to drop its
    // pointer back.
    for (QVTimingView* view : _views)
        view->setTimingCoordinator(nullptr);
    _views.clear();
}

void QVTimingCoordinator::registerCommands()
{
    // The command name must match the action string given to the scroller in
    // setHorizontalZoomScroller. The sender arrives untyped and is cast without a check, so these
    // three commands may be sent by a WGZoomScroller and nothing else.
    addCommand("horizontalZoomScroll:", [this](void* sender) {
        horizontalZoomScroll(static_cast<WGZoomScroller*>(sender));
    });
    addCommand("startScrollerAction:", [this](void* sender) {
        auto* scroller = static_cast<WGZoomScroller*>(sender);
        startZoomScrollerAction(scroller, scroller ? scroller->hitPart() : 0);
    });
    // Ending the gesture does two things: it lets the display follow the current time again, and
    // it tells the views that the range change is finished.
    addCommand("endScrollerAction:", [this](void* sender) {
        auto* scroller = static_cast<WGZoomScroller*>(sender);
        endZoomScrollerAction(scroller, scroller ? scroller->hitPart() : 0);
        endScrollerAction(scroller);
    });
}

void QVTimingCoordinator::setFrameChangedDelta(std::uint32_t delta, std::uint32_t done)
{
    // These are masks that notify tests its flags against. The second is also what
    // currentFrameAction posts after it has set a new time.
    _frameChangedDelta = delta;
    _frameChangedDone = done;
}

// --- Views --------------------------------------------------------------------

void QVTimingCoordinator::addView(QVTimingView* view)
{
    // The list stores the pointer without owning it, so a view has to be removed before it is
    // destroyed.
    if (!view)
        return;
    _views.push_back(view);
    view->setTimingCoordinator(this);
    // A view that joins an empty list becomes the one whose masterViewNotify calls are acted on.
    if (_views.size() == 1)
        _observedView = view;
}

void QVTimingCoordinator::removeView(QVTimingView* view)
{
    auto it = std::find(_views.begin(), _views.end(), view);
    if (it == _views.end())
        return;
    // The view loses its pointer back before it leaves the list. A view that is not in the list is
    // left untouched, so one attached to another coordinator is not disturbed.
    view->setTimingCoordinator(nullptr);
    _views.erase(it);
    if (_observedView == view)
        _observedView = nullptr;
}

QVTimingView* QVTimingCoordinator::masterView() const { return _views.empty() ? nullptr : _views.front(); }

void QVTimingCoordinator::setMasterView(QVTimingView* view)
{
    // The master is whichever view stands at the front, so making one master means moving it
    // there; the others keep their order. An unlisted view, or one already in front, changes
    // nothing.
    auto it = std::find(_views.begin(), _views.end(), view);
    if (it == _views.end() || it == _views.begin())
        return;
    _views.erase(it);
    _views.insert(_views.begin(), view);
}

double QVTimingCoordinator::masterViewWidth() const
{
    // The frame width sets the scale and the zoom limits, whereas the two-argument setZoom
    // measures with the bounds width below. The two can differ when a view's bounds are scaled.
    ui::View* view = asView(masterView());
    return view ? view->frame().width() : 0.0;
}

double QVTimingCoordinator::masterViewBoundsWidth() const
{
    ui::View* view = asView(masterView());
    return view ? view->bounds().width() : 0.0;
}

void QVTimingCoordinator::setHorizontalZoomScroller(std::shared_ptr<WGZoomScroller> scroller)
{
    _horizontalZoomScroller = std::move(scroller);
    if (!_horizontalZoomScroller)
        return;
    // The scroller draws no play head of its own here.
    _horizontalZoomScroller->setPlayHead(-1);
    // These are neutral values for the case where no total range exists and the update at the end
    // returns early. They are set before the target, so that the scroller is in a known state when
    // it is connected.
    _horizontalZoomScroller->setDoubleValue(0);
    _horizontalZoomScroller->setKnobProportion(0);
    _horizontalZoomScroller->setTarget(this);
    _horizontalZoomScroller->setAction("horizontalZoomScroll:");
    updateHorizontalZoomScroller();
}

void QVTimingCoordinator::setHorizontalZoomSlider(std::shared_ptr<WGSlider> slider)
{
    _horizontalZoomSlider = std::move(slider);
    if (!_horizontalZoomSlider)
        return;
    // The zoom follows the slider continuously through this action, while the end of tracking is
    // reported separately below.
    _horizontalZoomSlider->setAction([this](WGSlider& sender) { horizontalZoomSlider(&sender); });
    // Letting go of the slider ends the zoom: the views that wait for the
    // end of a gesture (the waveform's chunks) are told.
    _horizontalZoomSlider->setTrackingActions({}, [this](WGSlider& sender) { endSliderAction(&sender); });
    // The upper limit is 1 because a zoom of 1 shows the whole total range. It has to be in place
    // before the update, which reads the maximum to place the slider.
    _horizontalZoomSlider->setRange(_horizontalZoomSlider->minValue(), 1.0);
    updateHorizontalZoomSlider();
}

void QVTimingCoordinator::setCurrentFrameField(std::shared_ptr<QVTimingFrameField> field)
{
    // The old field may live on elsewhere, and its action captures this object, so it is
    // disconnected before being replaced.
    if (_currentFrameField)
        _currentFrameField->setAction({});
    _currentFrameField = std::move(field);
    if (!_currentFrameField)
        return;
    _currentFrameField->setAction([this] { currentFrameAction(); });
    _currentFrameField->setAutoRepeat(true);
    updateCurrentFrameField();
}

// --- Ranges, time and playback ---------------------------------------------------

std::optional<KWTimeRange> QVTimingCoordinator::getActiveRange()
{
    // An empty answer means the delegate leaves the question to the scene. The other getters
    // follow the same convention, and the setters use a false return for it.
    if (_delegate)
        if (std::optional<KWTimeRange> range = _delegate->getActiveRange())
            return range;
    if (_document && _document->getScene())
        return _document->getScene()->getTimeRange();
    return std::nullopt;
}

std::optional<KWTimeRange> QVTimingCoordinator::getTotalRange()
{
    // With the gutter on, the total begins a fixed number of points before the active range, and
    // the delegate's own total range is not consulted. For an active range of 0 to 10 s and a
    // gutter worth 0.5 s, it runs from -0.5 to 10 s. The gutter is measured in points, so the
    // total changes with _secondsPerPixel and must be read again after each change of scale.
    if (_hasPlayRangeGutter) {
        const std::optional<KWTimeRange> active = getActiveRange();
        if (!active)
            return std::nullopt;
        const CMTime gutter = _secondsPerPixel * kPlayRangeGutter;
        const CMTime start = KW_CMTimeSaferSubtract(active->start, gutter);
        const CMTime end = active->getEnd();
        _extendedTotalRange = KWTimeRange(start, KW_CMTimeSaferSubtract(end, start));
        return _extendedTotalRange;
    }
    if (_delegate)
        if (std::optional<KWTimeRange> range = _delegate->getTotalRange())
            return range;
    return getActiveRange();
}

std::optional<KWTimeRange> QVTimingCoordinator::getPlayRange()
{
    if (_delegate)
        if (std::optional<KWTimeRange> range = _delegate->getPlayRange())
            return range;
    if (_document && _document->getScene())
        return _document->getScene()->getPlayRange();
    return std::nullopt;
}

void QVTimingCoordinator::setPlayRange(const KWTimeRange& range)
{
    // A true return means the delegate has dealt with the change; the scene is then left alone, so
    // the value is not applied twice.
    if (_delegate && _delegate->setPlayRange(range))
        return;
    if (_document && _document->getScene())
        _document->getScene()->setPlayRange(range);
}

void QVTimingCoordinator::addPlayRangeToUndo(const KWString& undoName)
{
    if (_delegate && _delegate->addPlayRangeToUndo(undoName))
        return;
    // Without an owner that records it, the scene's play range is recorded
    // here: a play-range drag on a ruler is one undo step like any other.
    if (_document && _document->getScene())
        _document->addToUndo(new QVSceneRangeUndo(*_document->getScene(), QVSceneRangeUndo::kPlayRangeOnly),
                             QVLocalizedString(undoName));
}

CMTime QVTimingCoordinator::getCurrentTime()
{
    // With neither a delegate's answer nor a scene, the time is zero, so callers can use the
    // result without a validity check of their own.
    if (_delegate)
        if (std::optional<CMTime> time = _delegate->getCurrentTime())
            return *time;
    if (_document && _document->getScene())
        return _document->getScene()->getCurrentTime();
    return kCMTimeZero;
}

void QVTimingCoordinator::setCurrentTime(const CMTime& time)
{
    if (_delegate && _delegate->setCurrentTime(time))
        return;
    if (_document && _document->getScene())
        _document->getScene()->setCurrentTime(time);
}

double QVTimingCoordinator::getMaximumPixelsPerSecond()
{
    // This limits how far the display can zoom in: unless the delegate sets its own limit, one
    // frame may be at most kMaximumPointsPerFrame wide. validateDisplayDuration and sliderMinimum
    // both derive their shortest duration from it.
    if (_delegate)
        if (std::optional<double> pps = _delegate->getMaximumPixelsPerSecond())
            return *pps;
    return frameRate() * kMaximumPointsPerFrame;
}

namespace {
QVCanvasModule* canvasModuleOf(QVDocument* document)
{
    if (!document || !document->getObjCDocument())
        return nullptr;
    // A document can have several windows; the first one that has a main canvas is used for
    // playback. The result is null when none has, and the callers then do nothing.
    for (QVProjectWindowController* controller :
         QVProjectWindowController::controllersOfDocument(document->getObjCDocument()))
        if (QVCanvasModule* canvas = controller->mainCanvasModule())
            return canvas;
    return nullptr;
}
} // namespace

bool QVTimingCoordinator::isPlaying()
{
    if (_delegate)
        if (std::optional<bool> playing = _delegate->isPlaying())
            return *playing;
    // A document without a canvas counts as not playing.
    QVCanvasModule* canvas = canvasModuleOf(_document);
    return canvas && canvas->isPlaying();
}

void QVTimingCoordinator::play()
{
    if (_delegate && _delegate->play())
        return;
    if (QVCanvasModule* canvas = canvasModuleOf(_document))
        canvas->play(this);
}

void QVTimingCoordinator::pause()
{
    if (_delegate && _delegate->pause())
        return;
    if (QVCanvasModule* canvas = canvasModuleOf(_document))
        canvas->pause(this);
}

void QVTimingCoordinator::setDisplayRange(const KWTimeRange& range)
{
    KWTimeRange r = range;
    // The duration is settled first because the offset check uses it to pull the start back from
    // the end. The start is kept here, so a range that is too short grows to the right.
    validateDisplayDuration(r, false);
    validateDisplayOffset(r);
    // An unchanged range stops here, which spares the views a redraw and keeps a view that sets
    // the range while being told of it from going round in circles.
    if (r == _displayRange)
        return;
    _displayRange = r;
    updateHorizontalZoomScroller();
    updateHorizontalZoomSlider();
    updateState();
}

void QVTimingCoordinator::horizontalOffset(const CMTime& offset)
{
    if (!getTotalRange())
        return;
    // The duration stays as it is and the start stops at the edges. With a total of 0 to 60 s and
    // a display of 45 to 55 s, an offset of 10 s gives 55 to 65 s, which is pulled back to 50 to
    // 60 s.
    KWTimeRange r = _displayRange;
    r.start = KW_CMTimeSaferAdd(r.start, offset);
    validateDisplayOffset(r);
    if (r == _displayRange)
        return;
    _displayRange = r;
    updateState();
    updateHorizontalZoomScroller();
    updateHorizontalZoomSlider();
}

void QVTimingCoordinator::horizontalScale(const CMTime& start, const CMTime& duration)
{
    if (!getTotalRange())
        return;
    // Unlike setDisplayRange, a duration widened to the zoom limit grows equally on both sides, so
    // the middle of the requested range stays in place.
    KWTimeRange r(start, duration);
    validateDisplayDuration(r, true);
    validateDisplayOffset(r);
    if (r == _displayRange)
        return;
    _displayRange = r;
    updateHorizontalZoomScroller();
    updateHorizontalZoomSlider();
    updateState();
}

void QVTimingCoordinator::resetDisplayRangeToggle()
{
    const QVScene* scene = _document ? _document->getScene() : nullptr;
    if (!scene) {
        resetDisplayRangeToPlayRange();
        return;
    }
    // The play range is compared as the display would show it: a short play
    // range is widened to the zoom limit and kept inside the project, and the
    // validated times are rounded to the validation timescale. Compared
    // exactly, a second press would fit the play range again instead of
    // returning to the whole project; in whole frames it toggles.
    KWTimeRange shown = scene->getPlayRange();
    // These are the same two steps, with the same arguments, that setDisplayRange applies. They
    // have to stay alike, or the comparison below would fail for a play range that was just shown.
    validateDisplayDuration(shown, false);
    validateDisplayOffset(shown);
    const double frame = coordSeconds(frameDuration());
    // At 30 frames per second, 1.0 s and 1.0001 s both give 30 and count as equal. A frame
    // duration that is not positive gives 0 for each time, so no division by zero can occur.
    const auto wholeFrames = [frame](const CMTime& t) {
        return frame > 0 ? std::llround(coordSeconds(t) / frame) : 0LL;
    };
    if (wholeFrames(shown.start) == wholeFrames(_displayRange.start)
        && wholeFrames(shown.duration) == wholeFrames(_displayRange.duration))
        resetDisplayRangeToProjectDuration();
    else
        resetDisplayRangeToPlayRange();
}

void QVTimingCoordinator::resetDisplayRangeToPlayRange()
{
    if (_document && _document->getScene())
        setDisplayRange(_document->getScene()->getPlayRange());
}

// This goes through the two-argument setZoom, so the active range is laid out between the margins
// of the master view rather than stretched from edge to edge.
void QVTimingCoordinator::resetDisplayRangeToProjectDuration() { setZoomFactor(1.0); }

// --- Scale and steps ---------------------------------------------------------------

CMTime QVTimingCoordinator::frameDuration() const
{
    // Without a scene a frame lasts one thirtieth of a second, so the scale and step calculations
    // have a positive frame to work with.
    if (_document && _document->getScene())
        return _document->getScene()->getSettings().getFrameDuration();
    return CMTimeMake(1, 30);
}

double QVTimingCoordinator::frameRate() const
{
    if (_document && _document->getScene()) {
        const double rate = _document->getScene()->getSettings().frameRate;
        if (std::isfinite(rate) && rate > 0)
            return rate;
    }
    // A rate that is no positive number (a damaged file) falls back to the
    // rate of the frame duration in force.
    const double frame = coordSeconds(frameDuration());
    return frame > 0 && std::isfinite(frame) ? 1.0 / frame : 30.0;
}

int QVTimingCoordinator::framesPerSecond() const
{
    // The nominal whole rate is what the step choices divide: 29.97 becomes 30 and 59.94 becomes
    // 60. The negated tests here and below also catch NaN, which would pass a plain "less than 1".
    double rounded = std::floor(frameRate() + 0.5 + kCoordinatorEpsilon);
    if (!(rounded >= 1)) {
        const double frame = coordSeconds(frameDuration());
        rounded = frame > 0 ? std::floor(1.0 / frame + 0.5 + kCoordinatorEpsilon) : 30.0;
    }
    if (!(rounded >= 1))
        rounded = 1;
    // The cap keeps the conversion to int defined and the later products with 3600 far inside 64
    // bits.
    return static_cast<int>(std::min(rounded, 1.0e6));
}

double QVTimingCoordinator::framesOf(const CMTime& time) const
{
    // An invalid or infinite time, or a frame duration of zero, gives 0 frames instead of a value
    // that would spread through the step calculations.
    const double frames = KW_CMTimeDivideToFloat64(time, frameDuration());
    return std::isfinite(frames) ? frames : 0.0;
}

void QVTimingCoordinator::computePixelsAndFrames(const KWTimeRange& range)
{
    // A missing master view, or one of no width, counts as one point wide, which keeps the
    // divisions below defined.
    double w = masterViewWidth();
    if (w <= 0)
        w = 1;
    const CMTime frame = frameDuration();
    // A duration that is not numeric or not positive is treated as one frame, so the seconds per
    // pixel stay above zero for the reciprocal taken below.
    CMTime d = range.duration;
    if (!CMTIME_IS_NUMERIC(d) || CMTimeCompare(d, kCMTimeZero) <= 0)
        d = frame;
    // A whole width allows integer division on the time itself, which avoids a detour through
    // floating point; a fractional width has to be divided as a double.
    const double wholeWidth = std::floor(w);
    _secondsPerPixel = wholeWidth == w && w < 2147483647.0
                           ? KW_CMTimeMultiply64Divide64(d, 1, static_cast<std::int64_t>(w))
                           : KW_CMTimeDivideByFloat64(d, w);
    _pixelsPerSecond = 1.0 / coordSeconds(_secondsPerPixel);

    const std::int64_t fps = framesPerSecond();
    // A minor step aims at about five points: f is the number of frames those five points cover,
    // rounded up, and s is the rounder number of frames chosen near it.
    const std::int64_t f = ceilFrames(framesOf(_secondsPerPixel) * 5);
    std::int64_t s = f;
    if (f <= 1) {
        s = 1;
    } else if (f < fps) {
        // Below one second the step is a divisor of the rate, so that marks meet each full second.
        // The search starts from the rate itself and takes the nearest candidate; on a tie the
        // earlier one stays. At 30 frames per second with f = 8, it tries 5, then 6, and 10 is no
        // nearer, so s is 6. The step can therefore be somewhat smaller than f.
        std::int64_t choice = fps;
        std::int64_t distance = fps - f;
        for (std::int64_t k : {5, 4, 3, 2}) {
            if (fps % k != 0)
                continue;
            // Each divisor is tried together with its counterpart: for 30 and k = 5, both 5 and 6.
            for (std::int64_t c : {k, fps / k}) {
                const std::int64_t dc = c > f ? c - f : f - c;
                if (dc < distance) {
                    choice = c;
                    distance = dc;
                }
            }
        }
        s = choice;
    } else if (f > fps) {
        // From one second upwards the step is cut down to whole seconds, or to whole minutes once
        // it exceeds a minute. At 30 frames per second, 75 frames become 60, which is 2 s, and
        // 4000 become 3600, which is 2 min.
        const std::int64_t unit = f > 60 * fps ? 60 * fps : fps;
        s = f - f % unit;
    }
    _secondsPerStep = KW_CMTimeMultiplyTruncating(frame, static_cast<double>(s));
}

CMTime QVTimingCoordinator::getSecondsPerTextStep()
{
    const CMTime frame = frameDuration();
    const std::int64_t fps = framesPerSecond();
    // The minor step is turned back into a frame count, because each labelled step has to be a
    // multiple of it for labels to fall on marks.
    std::int64_t s = std::max<std::int64_t>(1, std::llround(framesOf(_secondsPerStep)));
    // A label gets at least about 80 points to start from, rounded down to whole minor steps.
    std::int64_t t = ceilFrames(framesOf(_secondsPerPixel) * 80);
    t -= t % s;
    // At least one minor step, so that the divisions below stay defined.
    if (t < s)
        t = s;
    if (fps > t && fps % t != 0) {
        // Below one second the label step climbs by minor steps until it divides the rate. At 30
        // frames per second with a step of 1 frame, t = 10 already fits, while t = 16 climbs to
        // 30. A minor step that divides the rate ends the climb at one second at the latest.
        while (fps > t && fps % t != 0)
            t += s;
    }
    if (t > fps) {
        // Above one second the label step rises to a larger multiple of a second, a minute or an
        // hour, depending on its size. At 30 frames per second, 100 frames become 120, so labels
        // stand 4 s apart.
        const std::int64_t unit = t <= 60 * fps ? fps : (t <= 3600 * fps ? 60 * fps : 3600 * fps);
        t += unit - t % unit;
    }
    return KW_CMTimeMultiplyTruncating(frame, static_cast<double>(t));
}

CMTime QVTimingCoordinator::getSecondsPerBigStep()
{
    const double minorFrames = framesOf(_secondsPerStep);
    // Before the scale has been computed the minor step can have no length; it is then returned as
    // it is rather than used as a divisor.
    if (!(minorFrames > 0))
        return _secondsPerStep;
    // n is the number of minor steps between two labels. Big marks split that into 4, 3 or 2 equal
    // parts, trying the finest first: n = 12 gives a big mark every 3 minor steps, n = 10 every 5.
    // A count such as 7 cannot be split, so the big step equals the label step.
    const double n = framesOf(getSecondsPerTextStep()) / minorFrames;
    double m = n;
    if (n > 4 && std::fmod(n, 4) == 0)
        m = n / 4;
    else if (n > 3 && std::fmod(n, 3) == 0)
        m = n / 3;
    else if (n > 2 && std::fmod(n, 2) == 0)
        m = n / 2;
    return KW_CMTimeMultiplyTruncating(_secondsPerStep, m);
}

CMTime QVTimingCoordinator::getSecondsPerPage()
{
    const CMTime big = getSecondsPerBigStep();
    // A page is the visible duration cut down to whole frames and then to whole big steps: with
    // 10.7 s visible and a big step of 2 s, it is 10 s.
    CMTime p = KW_CMTimeFloorToSampleDuration(_displayRange.duration, frameDuration());
    const double bigSeconds = coordSeconds(big);
    if (bigSeconds > 0) {
        const double whole = std::floor(coordSeconds(p) / bigSeconds);
        p = KW_CMTimeMultiplyTruncating(big, whole);
    }
    // A display shorter than one big step would give a page of zero and paging would do nothing,
    // so a page is at least one big step.
    if (!CMTIME_IS_NUMERIC(p) || CMTimeCompare(p, kCMTimeZero) <= 0)
        p = big;
    return p;
}

// --- Validation ---------------------------------------------------------------------

void QVTimingCoordinator::validateDisplayDuration(KWTimeRange& range, bool centerOffset)
{
    // Without a view there is no width to derive a scale from, so neither limit is applied, not
    // even the one on the total duration.
    if (_views.empty())
        return;
    const double w = masterViewWidth();
    const double maximum = getMaximumPixelsPerSecond();
    const double duration = coordSeconds(range.duration);
    // For a width of 600 points and a maximum of 300 points per second, the shortest duration is 2
    // s. A centred request for 5 to 6 s then becomes 4.5 to 6.5 s. A duration of zero gives an
    // infinite quotient on a positive width and is widened too.
    if (maximum > 0 && w / duration > maximum) {
        const double widened = w / maximum;
        if (centerOffset)
            range.start = fromSeconds(coordSeconds(range.start) - (widened - duration) / 2);
        range.duration = fromSeconds(widened);
    }
    // The cap on the total comes last and so wins when the project is shorter than the zoom limit.
    // The start may now lie wrong, which is why validateDisplayOffset has to follow.
    if (std::optional<KWTimeRange> total = getTotalRange())
        if (CMTimeCompare(range.duration, total->duration) > 0)
            range.duration = total->duration;
}

void QVTimingCoordinator::validateDisplayOffset(KWTimeRange& range)
{
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!total)
        return;
    const CMTime totalEnd = total->getEnd();
    // The end is checked before the start, so the start wins when the range is longer than the
    // total. With a total of 0 to 10 s, a range of 2 to 14 s first moves to -2 s and then settles
    // at 0.
    if (CMTimeCompare(range.getEnd(), totalEnd) > 0)
        range.start = KW_CMTimeSaferSubtract(totalEnd, range.duration);
    if (CMTimeCompare(range.start, total->start) < 0)
        range.start = total->start;
}

void QVTimingCoordinator::validateDisplayOffsetNoEnd(KWTimeRange& range)
{
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!total)
        return;
    // The end is left unchecked so that the scrolling mode can keep the current time in the middle
    // right up to the end of the project.
    if (CMTimeCompare(range.start, total->start) < 0)
        range.start = total->start;
}

// --- Zoom --------------------------------------------------------------------------

double QVTimingCoordinator::getZoom()
{
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!total)
        return 0.0;
    // The zoom is the visible share of the total: 1 shows everything and smaller values are closer
    // in.
    return coordSeconds(_displayRange.duration) / coordSeconds(total->duration);
}

void QVTimingCoordinator::setZoom(double zoom)
{
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!total)
        return;
    const double D = coordSeconds(total->duration) * zoom;
    double old = coordSeconds(_displayRange.duration);
    // A display of no length counts as one frame, as the scale does.
    if (!(old > 0))
        old = coordSeconds(frameDuration());
    const double start = coordSeconds(_displayRange.start);
    const double now = coordSeconds(getCurrentTime());
    // The start is chosen so that the current time keeps its relative place in the view. Going
    // from 0 to 10 s down to a duration of 5 s with the time at 4 s gives 2 to 7 s: the time stood
    // at 40 percent and still does.
    KWTimeRange r(fromSeconds(start + (D - old) * ((start - now) / old)), fromSeconds(D));
    // The scale is computed for the new range before the offset is checked, because with the
    // gutter on the total range used by that check depends on _secondsPerPixel.
    computePixelsAndFrames(r);
    validateDisplayOffset(r);
    if (r == _displayRange)
        return;
    _displayRange = r;
    // The slider is not refreshed here: during a drag it already holds the new value, and zoomBy
    // updates it after this call.
    updateState();
    updateHorizontalZoomScroller();
}

double QVTimingCoordinator::sliderMinimum()
{
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!total || _views.empty())
        return 1.0;
    const double maximum = getMaximumPixelsPerSecond();
    // The smallest zoom is the shortest allowed duration as a share of the total. A width of 600
    // points at no more than 300 points per second needs 2 s, which is 0.05 of a 40 s total. A
    // total no longer than that cannot be zoomed, and the result is 1.
    const double m = maximum > 0 ? masterViewWidth() / maximum : 0.0;
    const double totalSeconds = coordSeconds(total->duration);
    return totalSeconds > m ? m / totalSeconds : 1.0;
}

// Zooming in lowers the visible share, hence the negative change: 0.5 becomes 0.4.
void QVTimingCoordinator::zoomIn() { zoomBy(-0.1); }

void QVTimingCoordinator::zoomOut() { zoomBy(0.1); }

void QVTimingCoordinator::zoomBy(double change)
{
    double z = getZoom() + change;
    // The slider's own limits apply when there is one, so the buttons and the slider stop at the
    // same places; otherwise the limits are worked out directly.
    const double minimum = _horizontalZoomSlider ? _horizontalZoomSlider->minValue() : sliderMinimum();
    const double maximum = _horizontalZoomSlider ? _horizontalZoomSlider->maxValue() : 1.0;
    if (z < minimum)
        z = minimum;
    if (z > maximum)
        z = maximum;
    // The one-argument overload is meant here, which holds the current time in place. The
    // two-argument one measures its zoom differently and positions by percentage.
    setZoom(z);
    updateHorizontalZoomSlider();
}

double QVTimingCoordinator::getZoomFactor() const
{
    // This reads the knob back, so it reflects the last update of the scroller and includes its
    // minimum size.
    return _horizontalZoomScroller ? _horizontalZoomScroller->knobProportion() : 1.0;
}

void QVTimingCoordinator::setZoomFactor(double factor) { setZoom(factor, 0.0); }

void QVTimingCoordinator::setZoom(double zoom, double offsetPercentage)
{
    const std::optional<KWTimeRange> active = getActiveRange();
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!active || !total)
        return;
    const double b = masterViewBoundsWidth();
    // The view less its two margins; a view narrower than them counts as one point.
    const double inner = std::max(1.0, b - 2 * kPlayRangeGutter);
    // Here the zoom is a share of the active range as laid out between two margins. If the margin
    // were 10 points, a view of 620 points showing an active range of 60 s at zoom 1 would have
    // 600 inner points: 0.1 s per point, a margin of 1 s and a display of 62 s starting at -1 s.
    const double spp = coordSeconds(active->duration) * zoom / inner;
    const double g = kPlayRangeGutter * spp;
    const double D = spp * b;
    // The percentage runs over the part of the total that does not fit: 0 puts the display at the
    // front, 1 moves it by that whole remainder.
    const double start = -g + (coordSeconds(total->duration) - D) * offsetPercentage;
    const KWTimeRange r(fromSeconds(start), fromSeconds(D));
    if (r == _displayRange)
        return;
    _displayRange = r;
    // The range has not been checked against the total. The views are told first, which also
    // renews the scale a gutter depends on; the scroller's update comes last and may store a
    // corrected range and tell the views again.
    updateState();
    updateHorizontalZoomSlider();
    updateHorizontalZoomScroller();
}

void QVTimingCoordinator::horizontalZoomScroll(WGZoomScroller* scroller)
{
    if (!scroller)
        return;
    // The page and line parts move by a fixed amount and keep the zoom. The knob and its two zoom
    // handles can change size and position together, so both are taken from the scroller.
    switch (scroller->hitPart()) {
    case WGZoomScroller::kDecrementPage:
        horizontalOffset(KW_CMTimeSaferSubtract(kCMTimeZero, getSecondsPerPage()));
        break;
    case WGZoomScroller::kIncrementPage:
        horizontalOffset(getSecondsPerPage());
        break;
    case WGZoomScroller::kDecrementLine:
        horizontalOffset(KW_CMTimeSaferSubtract(kCMTimeZero, _secondsPerStep));
        break;
    case WGZoomScroller::kIncrementLine:
        horizontalOffset(_secondsPerStep);
        break;
    case WGZoomScroller::kKnob:
    case WGZoomScroller::kKnobSlot:
    case WGZoomScroller::kZoomLeft:
    case WGZoomScroller::kZoomRight:
        // The floor of one percent keeps a knob squeezed to nothing from producing a display of no
        // length.
        setZoom(std::max(scroller->knobProportion(), 0.01), scroller->doubleValue());
        break;
    default:
        break;
    }
}

void QVTimingCoordinator::horizontalZoomSlider(WGSlider* slider)
{
    if (!slider)
        return;
    // The slider runs opposite to the zoom, so its right end is closest in. With limits of 0.05
    // and 1, a value of 0.05 gives zoom 1 and a value of 1 gives zoom 0.05.
    setZoom(slider->minValue() + (slider->maxValue() - slider->doubleValue()));
    QVMsgTracerLogUIUsage("Zoom Slider", "Timeline", "");
}

// While the scroller is being dragged, a moving current time must not pull the display away from
// the user's hand; checkCurrentTimeScroll reads this flag.
void QVTimingCoordinator::startZoomScrollerAction(WGZoomScroller*, int) { _preventCurrentTimeScrolling = true; }

void QVTimingCoordinator::endZoomScrollerAction(WGZoomScroller*, int) { _preventCurrentTimeScrolling = false; }

void QVTimingCoordinator::endScrollerAction(WGZoomScroller* scroller)
{
    // A scroller that has since been replaced is ignored, so the views are not told of the end of
    // a gesture that no longer concerns them.
    if (scroller && scroller == _horizontalZoomScroller.get())
        endStateChange();
}

void QVTimingCoordinator::endSliderAction(WGSlider* slider)
{
    if (slider && slider == _horizontalZoomSlider.get())
        endStateChange();
}

void QVTimingCoordinator::updateHorizontalZoomSlider()
{
    if (!_horizontalZoomSlider || !getTotalRange())
        return;
    WGSlider& slider = *_horizontalZoomSlider;
    // This is the mirror used in horizontalZoomSlider, run the other way: with limits of 0.05 and
    // 1, a zoom of 0.25 puts the slider at 0.8.
    slider.setDoubleValue(slider.minValue() + (slider.maxValue() - getZoom()));
    if (!_views.empty())
        slider.setRange(sliderMinimum(), slider.maxValue());
}

void QVTimingCoordinator::updateHorizontalZoomScroller()
{
    // Besides setting the scroller, this enforces the zoom limits on _displayRange and can store a
    // new range and tell the views. It does so even when no scroller is attached.
    const std::optional<KWTimeRange> total = getTotalRange();
    if (!total)
        return;
    const double totalStart = coordSeconds(total->start);
    const double totalDuration = coordSeconds(total->duration);
    const double displayStart = coordSeconds(_displayRange.start);
    const double displayDuration = coordSeconds(_displayRange.duration);
    WGZoomScroller* scroller = _horizontalZoomScroller.get();
    // A negative play head means the scroller shows none, and it is left that way.
    if (scroller && scroller->playHead() >= 0)
        scroller->setPlayHead((coordSeconds(getCurrentTime()) - totalStart) / totalDuration);

    // The position is the share of the hidden time that lies before the display. For a total of 0
    // to 100 s and a display of 30 to 50 s, it is 30 / 80 = 0.375, with a knob of 0.2. Equal
    // durations hide nothing and are caught first, as the divisor would be zero.
    const double pos = CMTimeCompare(total->duration, _displayRange.duration) == 0
                           ? 0.0
                           : (displayStart - totalStart) / (totalDuration - displayDuration);
    const double r = displayDuration / totalDuration;
    bool over = r > 1;
    const double value = over ? 0.0 : pos;
    double knob = std::min(1.0, r);
    // The limit is narrowed to float and, with a scroller, read back from it, so the knob is
    // compared with the value the scroller really holds and not with a slightly different double.
    const float minimumKnob = static_cast<float>(sliderMinimum());
    double minimumRead = minimumKnob;
    if (scroller) {
        scroller->setMinKnobProportion(minimumKnob);
        minimumRead = scroller->minKnobProportion();
    }
    // A display shorter than the limit cannot be shown by the knob, so the range itself is marked
    // for correction as well.
    if (minimumRead > knob) {
        knob = minimumRead;
        over = true;
    }
    if (std::fabs(knob - 1.0) < kCoordinatorEpsilon)
        knob = 1.0;
    if (scroller) {
        scroller->setDoubleValue(value);
        scroller->setKnobProportion(knob);
    }
    if (over) {
        // Too long a display becomes the whole total. Too short a one is widened to the limit:
        // with a total of 0 to 40 s and a limit of 0.05, a display of 10 to 11 s becomes 10 to 12
        // s.
        const KWTimeRange widened(fromSeconds(totalStart + value * (totalDuration - displayDuration)),
                                  fromSeconds(totalDuration * knob));
        // Storing and telling just on a real difference ends the chain when a view, on being told,
        // leads back here.
        if (!(widened == _displayRange)) {
            _displayRange = widened;
            updateHorizontalZoomSlider();
            updateState();
        }
    }
}

// --- Autoscroll -------------------------------------------------------------------------

void QVTimingCoordinator::horizontalAutoscroll(double amount)
{
    // Zero is the signal to stop. The amount is cleared along with the timer, so an update that
    // still arrives ends at its own check.
    if (nearZero(amount)) {
        if (_horizontalAutoscrollTimer)
            _horizontalAutoscrollTimer->invalidate();
        _horizontalAutoscrollTimer.reset();
        _horizontalAutoscrollAmount = kCMTimeZero;
        return;
    }
    // The pull is limited to one unit either way and then grows exponentially, from about
    // kAutoscrollPoints per tick for a slight pull to about 2.7 times that at the limit. Half the
    // limit gives about 1.65 times.
    const double x = std::clamp(amount / kAutoscrollPoints, -1.0, 1.0);
    const double points = kAutoscrollPoints * std::exp(std::fabs(x));
    _horizontalAutoscrollAmount = _secondsPerPixel * (x < 0 ? -points : points);
    // A running timer picks up the new amount at its next tick. Without one, the first step is
    // made at once and starts the timer.
    if (!_horizontalAutoscrollTimer)
        horizontalAutoscrollUpdate();
}

void QVTimingCoordinator::horizontalAutoscrollUpdate()
{
    _horizontalAutoscrollTimer.reset();
    if (CMTimeCompare(_horizontalAutoscrollAmount, kCMTimeZero) == 0)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        // The timer fires once and is replaced at each step. It is set up before the display
        // moves, so a view that stops the autoscroll while being told cancels the new timer, and
        // scrolling can resume from an edge if the direction changes. Without a main loop a single
        // step is made.
        _horizontalAutoscrollTimer =
            rt::RunLoopTimer::create(kAutoscrollInterval, false, [this](rt::RunLoopTimer&) {
                horizontalAutoscrollUpdate();
            });
        loop->addTimer(_horizontalAutoscrollTimer, rt::kCommonModes);
    }
    KWTimeRange r = _displayRange;
    r.start = KW_CMTimeSaferAdd(r.start, _horizontalAutoscrollAmount);
    validateDisplayOffset(r);
    if (r == _displayRange)
        return;
    _displayRange = r;
    updateHorizontalZoomScroller();
    updateState();
}

// --- Following the current time ------------------------------------------------------------

void QVTimingCoordinator::checkCurrentTimeScroll()
{
    if (_preventCurrentTimeScrolling) {
        // The time is recorded even though nothing scrolls. The following modes take their
        // direction from the difference to it, and a stale value would give a wrong one after
        // release.
        _lastScrollingTime = getCurrentTime();
        return;
    }
    switch (QVPreferenceManager::Instance()->getTimeViewUpdateMode()) {
    case QVPreferenceManager::kQVTimeViewUpdateScroll:
        checkCurrentTimeScrollMode();
        break;
    case QVPreferenceManager::kQVTimeViewUpdatePage:
        checkCurrentTimePage();
        break;
    case QVPreferenceManager::kQVTimeViewUpdateNone:
        // Recording here as well means that switching to another mode later starts from the
        // present time rather than from an old jump.
        _lastScrollingTime = getCurrentTime();
        break;
    default: {
        // The mode is a user default: a value no release wrote is reported
        // and the display simply stays where it is.
        char message[256];
        std::snprintf(message, sizeof message, "File %s, line %d should not have been reached:\n\t",
                      "Talvex/UI/QVTimingCoordinator", __LINE__);
        rt::Log::error(std::string(message) + "missing case");
        break;
    }
    }
}

void QVTimingCoordinator::checkCurrentTimePage()
{
    const CMTime now = getCurrentTime();
    const CMTime S = _displayRange.start;
    const CMTime U = _displayRange.duration;
    // The last frame shown begins one frame before the end of the range, so a time beyond that
    // start counts as outside.
    const CMTime lastShown = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(S, U), frameDuration());
    const CMTime m = CMTimeMultiply(_secondsPerPixel, 10); // ten points of time
    double d = coordSeconds(KW_CMTimeSaferSubtract(now, _lastScrollingTime));
    if (nearZero(d))
        d = 0;
    const bool outside = lessThan(coordSeconds(now), coordSeconds(S)) ||
                         lessThan(coordSeconds(lastShown), coordSeconds(now));
    // A page turn keeps twenty points of the old page, ten for each margin.
    const CMTime pageLessMargins = KW_CMTimeSaferSubtract(U, CMTimeMultiply(m, 2));
    std::optional<CMTime> newStart;
    if (outside)
        newStart = d > 0 ? KW_CMTimeSaferSubtract(now, m) : KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(now, U), m);
    else if (d > 0 && lessThan(coordSeconds(KW_CMTimeSaferSubtract(lastShown, now)), coordSeconds(m)))
        newStart = KW_CMTimeSaferAdd(S, pageLessMargins);
    else if (d < 0 && lessThan(coordSeconds(KW_CMTimeSaferSubtract(now, S)), coordSeconds(m)))
        newStart = KW_CMTimeSaferSubtract(S, pageLessMargins);
    showFollowedStart(newStart, false);
    _lastScrollingTime = now;
}

void QVTimingCoordinator::showFollowedStart(const std::optional<CMTime>& start, bool mayPassEnd)
{
    // An empty start means the display need not move. The duration is kept in any case, so
    // following the time does not change the zoom.
    if (!start)
        return;
    KWTimeRange r(*start, _displayRange.duration);
    if (mayPassEnd)
        validateDisplayOffsetNoEnd(r);
    else
        validateDisplayOffset(r);
    if (r == _displayRange)
        return;
    _displayRange = r;
    updateHorizontalZoomScroller();
    updateHorizontalZoomSlider();
    updateState();
}

void QVTimingCoordinator::checkCurrentTimeScrollMode()
{
    const CMTime now = getCurrentTime();
    const CMTime S = _displayRange.start;
    const CMTime U = _displayRange.duration;
    const CMTime lastShown = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(S, U), frameDuration());
    const CMTime d = KW_CMTimeSaferSubtract(now, _lastScrollingTime);
    // This is how far the current time stands from the middle of the display, negative when it
    // lies to the left.
    const CMTime o = KW_CMTimeSaferSubtract(now, KW_CMTimeSaferAdd(S, KW_CMTimeHalve(U)));
    double ds = coordSeconds(d);
    if (nearZero(ds))
        ds = 0;
    double os = coordSeconds(o);
    if (nearZero(os))
        os = 0;
    const bool outside = lessThan(coordSeconds(now), coordSeconds(S)) ||
                         lessThan(coordSeconds(lastShown), coordSeconds(now));
    // The display moves at twice the pace of the time until it has caught up. If the time is 2 s
    // right of the middle and advances 0.5 s per update, the first shift is 1 s; the distance then
    // goes to 0.5 s and to 0, after which the time stays centred.
    const CMTime twice = CMTimeMultiply(d, 2);
    std::optional<CMTime> newStart;
    if (outside)
        newStart = KW_CMTimeSaferSubtract(now, KW_CMTimeHalve(U));
    else if (ds < 0 && os < 0)
        newStart = KW_CMTimeSaferAdd(S, CMTimeMaximum(twice, o)); // the one nearer to zero
    else if (ds > 0 && os > 0)
        newStart = KW_CMTimeSaferAdd(S, CMTimeMinimum(twice, o));
    showFollowedStart(newStart, true);
    _lastScrollingTime = now;
}

// --- Current-frame field --------------------------------------------------------------------

void QVTimingCoordinator::currentFrameAction()
{
    // Playback stops first, or it would carry the time on from the frame just entered.
    pause();
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (!scene || !_currentFrameField)
        return;
    const CMTime t = scene->getTimeForFrame(_currentFrameField->doubleValue());
    if (QVTimecodeFormatter* formatter = _currentFrameField->timecodeFormatter())
        formatter->resetWasDelta();
    // An entry that leads to the present time sets nothing and posts nothing, so observers are not
    // woken for no change.
    if (CMTimeCompare(t, getCurrentTime()) != 0) {
        setCurrentTime(t);
        _document->postNotification(_frameChangedDone);
    }
}

void QVTimingCoordinator::updateCurrentFrameField()
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (!scene || !_currentFrameField)
        return;
    const CMTime now = getCurrentTime();
    // The comparison is made in time rather than in frame numbers, so the field is not rewritten
    // while its value already stands for the current time.
    if (CMTimeCompare(scene->getTimeForFrame(_currentFrameField->doubleValue()), now) != 0)
        _currentFrameField->setDoubleValue(framesOf(now));
}

void QVTimingCoordinator::updateCurrentFrameFieldMaximum()
{
    if (!_currentFrameField)
        return;
    if (std::optional<KWTimeRange> active = getActiveRange())
        _currentFrameField->setMaximumValue(framesOf(active->duration) - 1);
}

// --- Broadcast -------------------------------------------------------------------------------

void QVTimingCoordinator::notify(std::uint32_t flags)
{
    // The three tests are independent, so a combined set of flags can run several blocks. In this
    // one the following comes first because it may move the display that the scroller then shows.
    if (flags & (_frameChangedDelta | _frameChangedDone)) {
        checkCurrentTimeScroll();
        updateHorizontalZoomScroller();
        updateCurrentFrameField();
    }
    if (flags & (0x800u | 0x1000u)) {
        updateHorizontalZoomScroller();
        updateHorizontalZoomSlider();
        updateState();
        // The field's maximum depends on the active range, and this is the block that renews it.
        updateCurrentFrameFieldMaximum();
    }
    if (flags & 0x10u) {
        updateHorizontalZoomScroller();
        updateHorizontalZoomSlider();
        updateState();
    }
}

void QVTimingCoordinator::update()
{
    // This refreshes the controls from the present state. The views are not told unless the
    // scroller's update has to correct the range.
    updateHorizontalZoomScroller();
    updateHorizontalZoomSlider();
    updateCurrentFrameField();
    updateCurrentFrameFieldMaximum();
}

void QVTimingCoordinator::updateState()
{
    if (_views.empty())
        return;
    // The scale is brought up to date before anyone is told, because a view may ask for it or for
    // the steps while it responds. Without views there is no width to compute it from, and the
    // delegate is not told either.
    computePixelsAndFrames(_displayRange);
    // A view may leave the list while it is told; tell a copy.
    const std::vector<QVTimingView*> views = _views;
    for (QVTimingView* view : views)
        view->timeDisplayRangeModified();
    if (_delegate)
        _delegate->timeDisplayRangeModified();
}

void QVTimingCoordinator::endStateChange()
{
    if (_views.empty())
        return;
    // The range is unchanged here, but the master view's width may not be, so the scale is renewed
    // before the views finish their work. The delegate is not part of this message.
    computePixelsAndFrames(_displayRange);
    const std::vector<QVTimingView*> views = _views;
    for (QVTimingView* view : views)
        if (view->respondsToTimeDisplayRangeModificationEnd())
            view->timeDisplayRangeModificationEnd();
}

void QVTimingCoordinator::masterViewNotify(const QVTimingView* view)
{
    // The display range stays the same and the scale is worked out again, so that a new width of
    // the observed view reaches all the others. Calls from other views are ignored.
    if (view && view == _observedView && !_views.empty())
        updateState();
}
