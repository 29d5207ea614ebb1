// The project navigator: the thumbnail strip, markers, play-range band and
// playhead kept in step with the document, and scrubbing and play-range
// editing by pointer.

#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorViewController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorDimmedOutsidePlayRangeView.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrame.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrameViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorPlayRangeView.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorView.h>
#include <Talvex/UI/FunctionBar/QVKBSTimerWithWeakTargetProxy.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <widgetry/WGButton.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace {

QVScene* kbsNavScene(QVDocument* document) { return document ? document->getScene() : nullptr; }
CMTime kbsNavPlus(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime kbsNavMinus(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }
double kbsNavSeconds(const CMTime& t) { return CMTimeGetSeconds(t); }

/// The project's last frame: S + D − F.
CMTime kbsNavLastFrame(QVScene& scene)
{
    // For a project starting at 0 and lasting 10 s at 25 frames a second this is 10 − 0.04 = 9.96
    // s. A time range's end is exclusive, so the end itself shows no frame.
    const KWTimeRange& r = scene.getTimeRange();
    return kbsNavMinus(kbsNavPlus(r.start, r.duration), scene.getFrameDuration());
}

/// A marker of the strip: a small flag rising 2.5 points above it.
class KBSNavigatorMarkerView : public ui::View {
public:
    explicit KBSNavigatorMarkerView(ui::Color color) : ui::View(ui::Rect(0, 0, 7, 7)), _color(color) {}
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        painter.setFillColor(_color);
        // The flag's tip is at x = 3.5, the middle of its 7 points; addMarkers shifts the view
        // left by as much so that the tip marks the time.
        painter.fill(ui::Path().moveTo({0, 0}).lineTo({7, 0}).lineTo({3.5, 7}).close());
    }

private:
    ui::Color _color;
};

/// The strip's container: grey with rounded corners.
class KBSNavigatorFramesContainerView : public ui::View {
public:
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        painter.setFillColor(ui::Color::rgb(118 / 255.0, 118 / 255.0, 118 / 255.0));
        painter.fill(ui::Path::roundedRect(bounds(), 2, 2));
    }
};

} // namespace

// Maps a time to a fraction of the project in which the first frame is 0 and the last frame, not
// the range's end, is 1. With a start of 0, 101 frames and 0.04 s a frame, the divisor is 4.04 −
// 0.04 = 4 s, and a time of 1 s gives 0.25. The result is not clamped: times outside the project
// fall below 0 or above 1.
double percentOfActiveRangeForDocument(QVDocument* document, const CMTime& time)
{
    QVScene* scene = kbsNavScene(document);
    if (!scene)
        return 0;
    const KWTimeRange& r = scene->getTimeRange();
    if (CMTimeCompare(r.duration, kCMTimeZero) <= 0)
        return 0;
    const double length = kbsNavSeconds(kbsNavMinus(r.duration, scene->getFrameDuration()));
    // A project of a single frame has no distance between first and last frame; 0 avoids the
    // division.
    if (length == 0)
        return 0;
    return kbsNavSeconds(kbsNavMinus(time, r.start)) / length;
}

// The inverse of percentOfActiveRangeForDocument, but clamped: any fraction gives a time between
// the project's first and last frame. Without a scene, or with an empty range, the answer is time
// zero.
CMTime timeForDocumentPercent(QVDocument* document, double percent, bool snapToFrames)
{
    QVScene* scene = kbsNavScene(document);
    if (!scene)
        return kCMTimeZero;
    const KWTimeRange& r = scene->getTimeRange();
    if (CMTimeCompare(r.duration, kCMTimeZero) <= 0)
        return kCMTimeZero;
    const CMTime frame = scene->getFrameDuration();
    CMTime t = kbsNavPlus(r.start, CMTimeMultiplyByFloat64(kbsNavMinus(r.duration, frame), percent));
    if (snapToFrames && kbsNavSeconds(frame) > 0) {
        const double s = kbsNavSeconds(t);
        const double f = kbsNavSeconds(frame);
        // fmod takes the sign of its first argument, so a negative remainder is moved into 0 … f.
        // For s = −0.01 and f = 0.04 the remainder becomes 0.03, and the snapped time is 0.
        const double rem = std::fmod(s, f) < 0 ? std::fmod(s, f) + f : std::fmod(s, f);
        // Goes to the nearer multiple of the frame duration, counted from time zero, and to the
        // earlier one on a tie. With f = 0.04, 1.03 s has a remainder of 0.03, is closer to the
        // next frame and becomes 1.04 s.
        const double snapped = rem <= f - rem ? s - rem : s + (f - rem);
        // Keeps the computed time's own timescale where it has one, and falls back to the frame
        // duration's.
        t = CMTimeMakeWithSeconds(snapped, t.timescale > 0 ? t.timescale : frame.timescale);
    }
    // Clamped last, because both a fraction outside 0 … 1 and the snapping can leave the range.
    const CMTime last = kbsNavMinus(kbsNavPlus(r.start, r.duration), frame);
    if (CMTimeCompare(t, r.start) < 0)
        t = r.start;
    if (CMTimeCompare(t, last) > 0)
        t = last;
    return t;
}

double positionForDocumentTimeInView(QVDocument* document, const CMTime& time, double viewWidth)
{
    return viewWidth > 0 ? percentOfActiveRangeForDocument(document, time) * viewWidth : 0;
}

CMTime timeForDocumentPositionInView(QVDocument* document, double x, double viewWidth, bool snapToFrames)
{
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones.
    if (!document || !(viewWidth > 0))
        return kCMTimeZero;
    return timeForDocumentPercent(document, x / viewWidth, snapToFrames);
}

QVKBSProjectNavigatorViewController::QVKBSProjectNavigatorViewController(QVDocument* document)
    : QVKBSAbstractBaseViewController(document), _view(std::make_shared<QVKBSProjectNavigatorView>()),
      _framesContainer(std::make_shared<KBSNavigatorFramesContainerView>()),
      _dimmed(std::make_shared<QVKBSProjectNavigatorDimmedOutsidePlayRangeView>()),
      _playRange(std::make_shared<QVKBSProjectNavigatorPlayRangeView>()), _snapButton(std::make_shared<WGButton>()),
      _alive(std::make_shared<int>(0))
{
    // The band is added after the strip, and the dimmed view goes inside the strip, so that it
    // shares the thumbnails' coordinates.
    _view->addSubview(_framesContainer);
    _framesContainer->addSubview(_dimmed);
    _view->addSubview(_playRange);
    _view->addSubview(_snapButton);
    _snapButton->setButtonType(WGButton::Type::toggle);
    _snapButton->setTitle(QVLocalizedString("KBS - (Navigator) Snap", QVKBS_StringTable).toUTF8());
    // These callbacks hold a plain `this`. The view is shared and can outlive the controller,
    // which is why the destructor empties them.
    _view->onMouseDown = [this](const ui::Event& e) { mouseDown(e); };
    _view->onMouseDragged = [this](const ui::Event& e) { mouseDragged(e); };
    _view->onMouseUp = [this](const ui::Event& e) { mouseUp(e); };
    setNeedsUpdateAll();
}

QVKBSProjectNavigatorViewController::~QVKBSProjectNavigatorViewController()
{
    // Timers go first, so that no tick arrives while the rest is being taken down.
    stopUpdating();
    // Frames are shared too, and one may be held briefly by a result being delivered; without a
    // delegate it drops that result.
    for (auto& vc : _frameViewControllers)
        if (vc->frame())
            vc->frame()->renderDelegate = nullptr;
    _view->onMouseDown = _view->onMouseDragged = _view->onMouseUp = nullptr;
}

std::shared_ptr<ui::View> QVKBSProjectNavigatorViewController::sharedView() const { return _view; }

// Splits the width into the band and, behind a 4-point gap, the snap button. A 1000-point view
// gets a 924-point band, a strip of 924 − 33 = 891 points starting at 16.5, and the button at 928.
// The strip is inset by the band's margin so that fraction 0 and fraction 1 fall on its two ends.
void QVKBSProjectNavigatorViewController::setViewFrame(const ui::Rect& frame)
{
    const double snapWidth = 72;
    _view->setFrame(frame);
    const double bandWidth = std::max(0.0, frame.size.width - snapWidth - 4);
    _playRange->setFrame(ui::Rect(0, 0, bandWidth, frame.size.height));
    const double m = QVKBSProjectNavigatorPlayRangeView::kMargin;
    const ui::Rect container(m, 0, QVKBSProjectNavigatorPlayRangeView::usableWidth(bandWidth), frame.size.height);
    // Compared before setFrame overwrites the old value; an unchanged strip keeps its thumbnails
    // and costs no new renders.
    const bool changed = container != _framesContainer->frame();
    _framesContainer->setFrame(container);
    _dimmed->setFrame(ui::Rect(0, 0, container.size.width, container.size.height));
    _snapButton->setFrame(ui::Rect(frame.size.width - snapWidth, 0, snapWidth, frame.size.height));
    // Left to the end because it may run a full update at once, which reads the frames set above.
    if (changed)
        onFramesContainerViewFrameDidChange();
}

// ---- Updating ----------------------------------------------------------------------------

void QVKBSProjectNavigatorViewController::viewDidAppear()
{
    setNeedsUpdateAll();
    startUpdating();
}

void QVKBSProjectNavigatorViewController::viewDidDisappear() { stopUpdating(); }

void QVKBSProjectNavigatorViewController::startUpdating()
{
    // A second start would otherwise replace the timer pointers while the earlier timers still
    // ran.
    stopUpdating();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // The timers reach the controller through proxies that hold it weakly:
    // one that fires after it went stops itself.
    auto views = std::make_shared<QVKBSTimerWithWeakTargetProxy>();
    views->setTarget(_alive, [this] { updateViewsIfNeeded(); });
    auto images = std::make_shared<QVKBSTimerWithWeakTargetProxy>();
    images->setTarget(_alive, [this] { updateAllFrameImagesAtOnce(); });
    // Repeats for as long as the view is shown; each tick is cheap when no flag is set. The
    // one-shot timer below shares the same proxy and does the same work once.
    _updateViewsTimer = QVKBSTimerWithWeakTargetProxy::scheduledTimer(views, QVKBS_MinTimeBetweenUpdates, true);
    // The first pass comes at once, not a 60th of a second later.
    _updateViewsSoonTimer = QVKBSTimerWithWeakTargetProxy::scheduledTimer(views, kFirstUpdateDelay, false);
    _updateAllFrameImagesTimer = QVKBSTimerWithWeakTargetProxy::scheduledTimer(images, kImageSwapInterval, true);
}

void QVKBSProjectNavigatorViewController::stopUpdating()
{
    // Each timer may be missing, when updating was not started or there was no main loop.
    // Resetting them afterwards lets this be called again with no effect.
    if (_updateViewsTimer)
        _updateViewsTimer->invalidate();
    if (_updateViewsSoonTimer)
        _updateViewsSoonTimer->invalidate();
    if (_updateAllFrameImagesTimer)
        _updateAllFrameImagesTimer->invalidate();
    _updateViewsTimer.reset();
    _updateViewsSoonTimer.reset();
    _updateAllFrameImagesTimer.reset();
}

void QVKBSProjectNavigatorViewController::setNeedsUpdateAll()
{
    _needsRecreateFrames = _needsRenderFrames = _needsUpdateImages = _needsUpdateSceneBGColor = true;
    _needsUpdateMarkers = _needsUpdateHandle = _needsUpdateInOutHandles = true;
}

bool QVKBSProjectNavigatorViewController::areAnyUpdatesNeeded() const
{
    // _needsUpdateImages is left out on purpose: updateAllFrameImagesAtOnce handles it on its own
    // timer, and a pending image swap gives updateViewsIfNeeded nothing to do.
    return _needsRecreateFrames || _needsRenderFrames || _needsUpdateSceneBGColor || _needsUpdateMarkers ||
           _needsUpdateHandle || _needsUpdateInOutHandles;
}

void QVKBSProjectNavigatorViewController::logUpdatesNeeded() const
{
    const std::pair<bool, const char*> flags[] = {{_needsRecreateFrames, "_needsRecreateFrames"},
                                                  {_needsRenderFrames, "_needsRenderFrames"},
                                                  {_needsUpdateImages, "_needsUpdateImages"},
                                                  {_needsUpdateSceneBGColor, "_needsUpdateSceneBGColor"},
                                                  {_needsUpdateMarkers, "_needsUpdateMarkers"},
                                                  {_needsUpdateHandle, "_needsUpdateHandle"},
                                                  {_needsUpdateInOutHandles, "_needsUpdateInOutHandles"}};
    for (const auto& [on, name] : flags)
        if (on)
            rt::Log::debug(name);
}

void QVKBSProjectNavigatorViewController::updateViewsIfNeeded()
{
    assert(rt::MainLoop::isMainThread() && "Update views must be run on the main thread!!!");
    // While the view is not in a hierarchy the flags simply stay set, and the work is done in the
    // first pass after it is shown.
    if (!_view->superview() || !areAnyUpdatesNeeded())
        return;
    // Must come first: a rebuild marks everything stale, and the steps below then render, colour
    // and place things for the new strip in the same pass. It also puts the dimmed view on top,
    // after which addMarkers lays the markers above it again.
    addFrames();
    renderFrames();
    addMarkers();
    updateInOutHandlePositions();
    updateHandlePosition();
    updateFramesSceneBGColor();
}

// Swaps in a complete set of new thumbnails or none, so that the strip does not show a mix of old
// and new pictures. The flag stays set while any picture is missing, and the next tick tries
// again.
void QVKBSProjectNavigatorViewController::updateAllFrameImagesAtOnce()
{
    if (!_needsUpdateImages)
        return;
    if (_frameViewControllers.empty()) {
        _needsUpdateImages = false;
        return;
    }
    for (const auto& vc : _frameViewControllers) {
        const auto& f = vc->frame();
        // renderFrames stamps the controller and its frame with the same time. Differing stamps
        // mean that the frame does not belong to the latest render pass, and a null image means
        // its render has not arrived or was cancelled.
        if (!f || f->image.isNull() || f->renderRequestedAtAbsTime != vc->renderRequestedAtAbsTime)
            return;
    }
    for (const auto& vc : _frameViewControllers)
        vc->setDisplayedImage(vc->frame()->image);
    _needsUpdateImages = false;
}

void QVKBSProjectNavigatorViewController::onFramesContainerViewFrameDidChange()
{
    _needsRecreateFrames = true;
    _needsUpdateSceneBGColor = true;
    // Runs at once when the view is shown, so a resize does not wait for the next tick.
    updateViewsIfNeeded();
}

// Turns change flags into needs. Markers and handles are cheap and are refreshed at once when the
// view is shown; rebuilding and rendering thumbnails is only noted and left to the timer. Bit
// 0x1000 is in all the masks, so it refreshes everything, though it rebuilds the strip only if
// size or duration changed. Bits 0x1 and 0x2 move just the playhead, and 0x800 the playhead and
// both handles.
void QVKBSProjectNavigatorViewController::updateWithNotificationFlags(std::uint32_t flags)
{
    QVScene* scene = kbsNavScene(document());
    const bool shown = _view->superview() != nullptr;
    if ((flags & 0x1010) && scene) {
        const QVSceneSettings& s = scene->getSettings();
        // Only these three values decide the thumbnails' number, shape and times. Other settings
        // changes keep the existing frames.
        if (s.width != _keptWidth || s.height != _keptHeight || s.duration != _keptDuration) {
            _keptWidth = s.width;
            _keptHeight = s.height;
            _keptDuration = s.duration;
            _needsRecreateFrames = true;
        }
    }
    if (flags & 0x6911C)
        _needsRenderFrames = true;
    if (flags & 0x1600) {
        _needsUpdateMarkers = true;
        if (shown)
            addMarkers();
    }
    if (flags & 0x1803) {
        _needsUpdateHandle = true;
        if (shown)
            updateHandlePosition();
    }
    if (flags & 0x1800) {
        _needsUpdateInOutHandles = true;
        if (shown)
            updateInOutHandlePositions();
    }
    if (flags & 0x1000)
        _needsUpdateSceneBGColor = true;
}

// ---- Work steps ----------------------------------------------------------------------------

void QVKBSProjectNavigatorViewController::addFrames()
{
    if (!_needsRecreateFrames)
        return;
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    const QVSceneSettings& s = scene->getSettings();
    // Remembered so that updateWithNotificationFlags compares against what the strip was last
    // built for.
    _keptWidth = s.width;
    _keptHeight = s.height;
    _keptDuration = s.duration;
    // Guards the division below. The rebuild flag stays set, so a later pass tries again.
    if (s.height == 0)
        return;
    const ui::Rect c = _framesContainer->bounds();
    const double cw = c.size.width;
    const double ch = c.size.height;
    const double aspect = scene->getPixelAspectRatio();
    // The thumbnail width that keeps the scene's proportions at the strip's height, in whole
    // points. A 1920 × 1080 scene with square pixels in a 30-point strip gives 53.3, floored to
    // 53.
    const double t = std::floor(aspect * s.width / s.height * ch);
    const int ti = static_cast<int>(t);
    if (ti <= 0)
        return;
    const double scale = _view->backingScale() > 0 ? _view->backingScale() : 1.0;
    // Sizes in device pixels for the render: 53 × 30 points at a backing scale of 2 become 106 ×
    // 60.
    const ui::Size pixels{std::round(t * scale), std::round(ch * scale)};
    // Rounded up so that the strip has no gap at its right end: 891 / 53 is 16.8, so 17 thumbnails
    // are made and the last one reaches 10 points past the strip.
    const int n = cw > 0 ? static_cast<int>(std::ceil(cw / ti)) : 0;
    std::vector<std::shared_ptr<QVKBSProjectNavigatorFrame>> frames;
    for (int i = 0; i < n; ++i) {
        const double x = double(i) * ti;
        const CMTime start = cw > 0 ? timeForDocumentPercent(document(), x / cw, false) : kCMTimeZero;
        // For the last thumbnail this fraction can exceed 1; timeForDocumentPercent clamps it to
        // the last frame, so that slice is shorter than the others.
        const CMTime end = cw > 0 ? timeForDocumentPercent(document(), (x + ti) / cw, false) : kCMTimeZero;
        auto frame = std::make_shared<QVKBSProjectNavigatorFrame>(document());
        frame->timeRange = KWTimeRange(start, kbsNavMinus(end, start));
        frame->size = frame->renderSizePoints = ui::Size{double(ti), ch};
        frame->renderSizePixels = pixels;
        frames.push_back(std::move(frame));
    }
    // Detaches the old frames before they are let go: a render still on its way finds no frame, or
    // one without a delegate, and is dropped.
    for (auto& vc : _frameViewControllers) {
        if (vc->frame())
            vc->frame()->renderDelegate = nullptr;
        vc->setFrame(nullptr);
    }
    // Controllers are reused where possible, and only the surplus is removed or the shortfall
    // added. Reused views go on showing their old picture until the next image swap.
    while (_frameViewControllers.size() > frames.size()) {
        _frameViewControllers.back()->view().removeFromSuperview();
        _frameViewControllers.pop_back();
    }
    while (_frameViewControllers.size() < frames.size()) {
        auto vc = std::make_unique<QVKBSProjectNavigatorFrameViewController>();
        _framesContainer->addSubview(vc->sharedView());
        _frameViewControllers.push_back(std::move(vc));
    }
    double x = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        _frameViewControllers[i]->view().setFrame(ui::Rect(x, 0, frames[i]->size.width, frames[i]->size.height));
        x += frames[i]->size.width;
        _frameViewControllers[i]->setFrame(frames[i]);
    }
    // The dimmed view stays above the thumbnails.
    _dimmed->removeFromSuperview();
    // Adding it again places it above thumbnails that were just appended.
    _framesContainer->addSubview(_dimmed);
    // Sets the rebuild flag as well, so that flag must be cleared after this call; in the reverse
    // order each pass would build the strip anew.
    setNeedsUpdateAll();
    _needsRecreateFrames = false;
}

double& QVKBSProjectNavigatorViewController::lastRenderPassTime()
{
    // Shared by all navigators, so a pass in one holds back the others as well. Minus infinity
    // lets the very first pass through.
    static double last = -std::numeric_limits<double>::infinity();
    return last;
}

// Starts a new render for each thumbnail, at most once per kRenderInterval. The results arrive
// later on the main loop and reach the screen through updateAllFrameImagesAtOnce.
void QVKBSProjectNavigatorViewController::renderFrames()
{
    if (!_needsRenderFrames)
        return;
    const double now = QVKBSAbsoluteTime();
    // Too soon: the flag stays set, so a burst of changes ends in one later pass with the newest
    // state.
    if (now - lastRenderPassTime() < kRenderInterval)
        return;
    lastRenderPassTime() = now;
    for (auto& vc : _frameViewControllers) {
        vc->renderRequestedAtAbsTime = now;
        const auto old = vc->frame();
        if (!old)
            continue;
        old->renderDelegate = nullptr;
        // Renders into a fresh copy instead of the old frame. The copy starts without an image,
        // which is how updateAllFrameImagesAtOnce can tell that its render is still due.
        auto copy = old->copy();
        copy->renderDelegate = vc.get();
        copy->renderRequestedAtAbsTime = now;
        // The controller must own the copy before the render starts, since the render's client
        // holds the frame only weakly and would otherwise find it gone.
        vc->setFrame(copy);
        copy->render();
    }
    _needsUpdateImages = true;
    _needsRenderFrames = false;
}

void QVKBSProjectNavigatorViewController::addMarkers()
{
    if (!_needsUpdateMarkers)
        return;
    // Old flags are removed even when there is no scene, so none is left from an earlier state; in
    // that case the need stays set.
    for (auto& v : _markerViews)
        v->removeFromSuperview();
    _markerViews.clear();
    _markers.clear();
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    const QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    const double cw = _framesContainer->bounds().size.width;
    if (markers)
        for (const QVTimeMarker& m : *markers) {
            // Only types 0 and 8 get a flag on the strip, green and yellow in that order.
            // findSnaps does not filter by type, so the others still attract the pointer.
            if (m.type != 0 && m.type != 8)
                continue;
            const double x = percentOfActiveRangeForDocument(document(), m.range.start) * cw;
            _markers.emplace_back(x, m.type);
            auto view = std::make_shared<KBSNavigatorMarkerView>(m.type == 0 ? ui::Color::rgb(0.2, 0.8, 0.3)
                                                                 : ui::Color::rgb(0.95, 0.8, 0.1));
            // Centres the 7-point flag on x and lifts it 2.5 points above the strip.
            view->setFrame(ui::Rect(x - 3.5, -2.5, 7, 7));
            _framesContainer->addSubview(view);
            _markerViews.push_back(view);
        }
    _needsUpdateMarkers = false;
}

void QVKBSProjectNavigatorViewController::updateFramesSceneBGColor()
{
    if (!_needsUpdateSceneBGColor)
        return;
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    float r = 0, g = 0, b = 0, a = 1;
    // Converted to sRGB, the colour space the thumbnail renders are also delivered in.
    scene->getSettings().backgroundColor.getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
    for (auto& vc : _frameViewControllers)
        vc->setBackgroundColor(r, g, b, a);
    _needsUpdateSceneBGColor = false;
}

void QVKBSProjectNavigatorViewController::updateHandlePosition()
{
    if (!_needsUpdateHandle || !kbsNavScene(document()))
        return;
    _playRange->updateCurrentTimeWithPercent(percentOfActiveRangeForDocument(document(), getCurrentTime()));
    _needsUpdateHandle = false;
}

void QVKBSProjectNavigatorViewController::updateInOutHandlePositions()
{
    QVScene* scene = kbsNavScene(document());
    if (!_needsUpdateInOutHandles || !scene)
        return;
    const KWTimeRange play = getPlayRange();
    // Fractions are measured to the last frame, so the out handle stands on the play range's last
    // frame, not its end. A play range covering the whole project puts the handle at exactly 1.
    const CMTime last = kbsNavMinus(kbsNavPlus(play.start, play.duration), scene->getFrameDuration());
    const double in = percentOfActiveRangeForDocument(document(), play.start);
    const double out = percentOfActiveRangeForDocument(document(), last);
    _playRange->updateInPointWithPercent(in);
    _playRange->updateOutPointWithPercent(out);
    // The dimmed view gets the same fractions as the band, so the shading follows the handles.
    _dimmed->updateInPointWithPercent(in);
    _dimmed->updateOutPointWithPercent(out);
    _needsUpdateInOutHandles = false;
}

KWTimeRange QVKBSProjectNavigatorViewController::getDisplayRange() const
{
    QVScene* scene = kbsNavScene(document());
    return scene ? scene->getTimeRange() : KWTimeRange();
}

CMTime QVKBSProjectNavigatorViewController::getCurrentTime() const
{
    QVScene* scene = kbsNavScene(document());
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

KWTimeRange QVKBSProjectNavigatorViewController::getPlayRange() const
{
    QVScene* scene = kbsNavScene(document());
    return scene ? scene->getPlayRange() : KWTimeRange();
}

// ---- Snapping --------------------------------------------------------------------------------

bool QVKBSProjectNavigatorViewController::isSnapOn() const
{
    // Shift adds to the button and does not invert it: with the button on, holding Shift changes
    // nothing.
    return _snapButton->state() == WGButton::kOnState || _shiftDown;
}

// Collects the times that a drag can stick to: the playhead, the first and last frames of play
// range and project, and the markers. It is called when a gesture starts, so the list holds the
// playhead's place before the drag and stays the same throughout it.
void QVKBSProjectNavigatorViewController::findSnaps()
{
    _snaps.clear();
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    const CMTime frame = scene->getFrameDuration();
    _snaps.push_back({scene->getCurrentTime(), 0});
    const KWTimeRange play = scene->getPlayRange();
    // With a zero duration the last frame would come out one frame before the start.
    if (CMTimeCompare(play.duration, kCMTimeZero) != 0) {
        _snaps.push_back({play.start, 0});
        _snaps.push_back({kbsNavMinus(kbsNavPlus(play.start, play.duration), frame), 0});
    }
    const KWTimeRange& range = scene->getTimeRange();
    if (CMTimeCompare(range.duration, kCMTimeZero) != 0) {
        _snaps.push_back({range.start, 0});
        _snaps.push_back({kbsNavLastFrame(*scene), 0});
    }
    if (const QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers())
        for (const QVTimeMarker& m : *markers) {
            _snaps.push_back({m.range.start, 0});
            // Only markers of type 0 with a length also offer their last frame.
            if (m.type == 0 && CMTimeCompare(m.range.duration, kCMTimeZero) > 0)
                _snaps.push_back({kbsNavMinus(kbsNavPlus(m.range.start, m.range.duration), frame), 0});
        }
    // unique drops equal neighbours only, so the times have to be sorted first.
    std::stable_sort(_snaps.begin(), _snaps.end(),
                     [](const Snap& a, const Snap& b) { return CMTimeCompare(a.time, b.time) < 0; });
    _snaps.erase(std::unique(_snaps.begin(), _snaps.end(),
                             [](const Snap& a, const Snap& b) { return CMTimeCompare(a.time, b.time) == 0; }),
                 _snaps.end());
}

// Looks for the snap point closest to `value` and returns the offset to it, not its time.
// `nearest` and `nearestDelta` are read as well as written: callers start them at zero and
// infinity, so if nothing is close enough, adding the offset changes nothing.
void QVKBSProjectNavigatorViewController::checkSnapDelta(const CMTime& value, int whichSide, CMTime& nearest,
                                                         double& nearestDelta, double pixelsPerSecond) const
{
    QVScene* scene = kbsNavScene(document());
    const CMTime frame = scene ? scene->getFrameDuration() : kCMTimeZero;
    // Rounds to whole pixels. The small extra amount lifts values that floating-point error left
    // just under a half, so that both sides of the comparison round alike.
    auto pixel = [pixelsPerSecond](const CMTime& t) { return std::floor(kbsNavSeconds(t) * pixelsPerSecond + 0.5 + 1e-7); };
    const double candidate = pixel(value);
    for (const Snap& s : _snaps) {
        CMTime t = s.time;
        if (s.kind == 2 && whichSide == 1)
            t = kbsNavPlus(t, frame);
        else if (s.kind == 1 && whichSide == 2)
            t = kbsNavMinus(t, frame);
        const CMTime offset = kbsNavMinus(t, value);
        const double distance = std::abs(kbsNavSeconds(offset));
        // The closest point is chosen by time, but whether it is close enough is decided in
        // pixels, so the pull feels the same at any project length. At 100 pixels per second, 1.00
        // s and 1.02 s are 2 pixels apart. On equal distances the earlier point stays.
        if (distance < nearestDelta && std::abs(pixel(t) - candidate) <= kSnapPixels) {
            nearestDelta = distance;
            nearest = offset;
        }
    }
}

// ---- Scrubbing and play-range editing ------------------------------------------------------

void QVKBSProjectNavigatorViewController::pauseForInteraction()
{
    QVCanvasModule* canvas = QVKBSDocumentFunctionBarManager::canvasModuleForDocumentOwner(&documentOwnerController());
    // Remembered so that resumeAfterInteraction restarts playback only if this call stopped it.
    _wasPlayingWhenInteractionBegan = canvas && canvas->isPlaying();
    if (_wasPlayingWhenInteractionBegan)
        canvas->pause(nullptr);
}

void QVKBSProjectNavigatorViewController::resumeAfterInteraction()
{
    QVCanvasModule* canvas = QVKBSDocumentFunctionBarManager::canvasModuleForDocumentOwner(&documentOwnerController());
    if (_wasPlayingWhenInteractionBegan && canvas)
        canvas->play(nullptr);
    // Cleared so that a second resume without a new pause does not start playback.
    _wasPlayingWhenInteractionBegan = false;
}

// Moves the playhead to a strip position: x becomes a frame-aligned time, is pulled to a snap
// point if asked, clamped to the project, and then given to the canvas and the scene. `done` tells
// listeners a finished move, posted as 2, from one still under way, posted as 1.
void QVKBSProjectNavigatorViewController::updateTimelineToPosition(double x, bool snap, bool done)
{
    QVScene* scene = kbsNavScene(document());
    QVDocument* doc = document();
    if (!scene || !doc)
        return;
    const double width = _framesContainer->bounds().size.width;
    CMTime t = timeForDocumentPositionInView(doc, x, width, true);
    if (snap && !_snaps.empty()) {
        const double d = kbsNavSeconds(scene->getTimeRange().duration);
        CMTime nearest = kCMTimeZero;
        double delta = std::numeric_limits<double>::infinity();
        // The scale is strip width over project duration, so 891 points for a 10 s project are
        // 89.1 pixels per second.
        checkSnapDelta(t, 0, nearest, delta, d > 0 ? width / d : 0);
        t = kbsNavPlus(t, nearest);
    }
    // Clamped after snapping, because a marker used as snap point may lie outside the project.
    if (CMTimeCompare(t, scene->getTimeRange().start) < 0)
        t = scene->getTimeRange().start;
    if (CMTimeCompare(t, kbsNavLastFrame(*scene)) > 0)
        t = kbsNavLastFrame(*scene);
    if (CMTimeCompare(t, kCMTimeZero) < 0)
        t = kCMTimeZero;
    if (CMTimeCompare(t, scene->getCurrentTime()) == 0)
        return;
    if (QVCanvasModule* canvas = QVKBSDocumentFunctionBarManager::canvasModuleForDocumentOwner(&documentOwnerController()))
        canvas->setCurrentTime(t);
    scene->setCurrentTime(t);
    // Moves the drawn playhead directly, so it follows the pointer without waiting for an update
    // pass.
    _playRange->updateCurrentTimeWithPercent(percentOfActiveRangeForDocument(doc, t));
    doc->postNotification(done ? 2u : 1u);
}

// Moves one end of the play range and keeps the other. Both ends are handled as frames that belong
// to the range, and a duration is formed only when the new range is put together.
void QVKBSProjectNavigatorViewController::updateTimeRangeInOutPosition(double x, bool isInPoint, bool snap, bool done)
{
    QVScene* scene = kbsNavScene(document());
    QVDocument* doc = document();
    if (!scene || !doc)
        return;
    const double width = _framesContainer->bounds().size.width;
    const CMTime frame = scene->getFrameDuration();
    CMTime t = timeForDocumentPositionInView(doc, x, width, true);
    if (snap) {
        const double d = kbsNavSeconds(scene->getTimeRange().duration);
        CMTime nearest = kCMTimeZero;
        double delta = std::numeric_limits<double>::infinity();
        checkSnapDelta(t, 1, nearest, delta, d > 0 ? width / d : 0);
        t = kbsNavPlus(t, nearest);
    }
    if (CMTimeCompare(t, scene->getTimeRange().start) < 0)
        t = scene->getTimeRange().start;
    if (CMTimeCompare(t, kbsNavLastFrame(*scene)) > 0)
        t = kbsNavLastFrame(*scene);
    const KWTimeRange old = scene->getPlayRange();
    const CMTime oldLast = kbsNavMinus(kbsNavPlus(old.start, old.duration), frame);
    KWTimeRange next = old;
    if (isInPoint) {
        // The in point may reach the last frame but not pass it, so the range keeps at least one
        // frame; the out point has the matching limit below.
        if (CMTimeCompare(t, oldLast) > 0)
            t = oldLast;
        // One frame is added back because the last frame is included: from 1.00 s to a last frame
        // at 2.00 s with 0.04 s frames the duration is 1.04 s.
        next = KWTimeRange(t, kbsNavPlus(kbsNavMinus(oldLast, t), frame));
    } else {
        if (CMTimeCompare(t, old.start) < 0)
            t = old.start;
        next = KWTimeRange(old.start, kbsNavPlus(kbsNavMinus(t, old.start), frame));
    }
    const bool changed = CMTimeCompare(next.start, old.start) != 0 || CMTimeCompare(next.duration, old.duration) != 0;
    // A drag that stays within the same frame neither writes the range nor posts a notification.
    if (!done && !changed)
        return;
    scene->setPlayRange(next);
    _needsUpdateInOutHandles = true;
    // Run directly, so handles and dimming keep up with the pointer.
    updateInOutHandlePositions();
    doc->postNotification(done ? 0x1000u : 0x800u);
}

// A click is a whole scrub in one call. Playback is paused first, so that findSnaps reads the
// current time with playback stopped.
void QVKBSProjectNavigatorViewController::onPlayheadPositionTapGesture(double x)
{
    pauseForInteraction();
    findSnaps();
    updateTimelineToPosition(x, isSnapOn(), true);
    resumeAfterInteraction();
}

void QVKBSProjectNavigatorViewController::onPlayheadPositionGesture(GestureState state, double x)
{
    switch (state) {
    case GestureState::began:
        pauseForInteraction();
        // Has to come before the first move, which changes the current time; afterwards the
        // playhead's old place could no longer be a snap point.
        findSnaps();
        updateTimelineToPosition(x, isSnapOn(), false);
        break;
    case GestureState::changed:
        updateTimelineToPosition(x, isSnapOn(), false);
        break;
    case GestureState::ended:
        updateTimelineToPosition(x, isSnapOn(), true);
        resumeAfterInteraction();
        break;
    case GestureState::cancelled:
        break;
    }
}

void QVKBSProjectNavigatorViewController::onPlayRangeInTapGesture()
{
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    pauseForInteraction();
    const double width = _framesContainer->bounds().size.width;
    // Turns the in point into a strip position so that the ordinary playhead path can be used.
    // Snapping is off, since a nearby marker could pull the playhead away from the in point.
    updateTimelineToPosition(percentOfActiveRangeForDocument(document(), scene->getPlayRange().start) * width, false,
                             true);
    resumeAfterInteraction();
}

void QVKBSProjectNavigatorViewController::onPlayRangeOutTapGesture()
{
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    pauseForInteraction();
    const KWTimeRange play = scene->getPlayRange();
    // The last frame that plays, not the range's end, which would lie one frame further on.
    const CMTime last = kbsNavMinus(kbsNavPlus(play.start, play.duration), scene->getFrameDuration());
    const double width = _framesContainer->bounds().size.width;
    updateTimelineToPosition(percentOfActiveRangeForDocument(document(), last) * width, false, true);
    resumeAfterInteraction();
}

// Runs one drag of a handle. Began and changed both move the handle; ended and cancelled ignore x
// and only post the final notification, so the range keeps the value of the last move.
void QVKBSProjectNavigatorViewController::onPlayRangeGesture(bool isInPoint, GestureState state, double x)
{
    QVDocument* doc = document();
    if (!doc)
        return;
    if (state == GestureState::ended || state == GestureState::cancelled) {
        doc->postNotification(0x1000);
        return;
    }
    const bool snap = isSnapOn();
    if (state == GestureState::began) {
        findSnaps();
        // Recorded once, before the first change, so that a single undo brings back the range from
        // before the whole drag.
        addPlayRangeToUndo(isInPoint ? "Undo Set Play Range In Point" : "Undo Set Play Range Out Point");
    }
    updateTimeRangeInOutPosition(x, isInPoint, snap, false);
}

void QVKBSProjectNavigatorViewController::addPlayRangeToUndo(const char* undoKey)
{
    QVScene* scene = kbsNavScene(document());
    if (!scene)
        return;
    document()->addToUndo(new QVSceneRangeUndo(*scene, QVSceneRangeUndo::kPlayRangeOnly), QVLocalizedString(undoKey));
}

double QVKBSProjectNavigatorViewController::stripX(const ui::Event& e) const
{
    // The position is relative to the strip, not the band, which starts 16.5 points further left.
    // Position and time conversions use the strip's width.
    return _framesContainer->convertFromWindow(e.locationInWindow).x;
}

// Decides what the press holds: in handle, out handle, strip or nothing. A press on the strip
// moves the playhead at once, while one on a handle waits to see whether it becomes a drag or a
// click.
void QVKBSProjectNavigatorViewController::mouseDown(const ui::Event& e)
{
    _shiftDown = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    _dragged = false;
    const ui::Point p = _playRange->convertFromWindow(e.locationInWindow);
    auto inside = [](const ui::Rect& r, ui::Point q) {
        // The right and bottom edges do not count, so a point on the border of two adjoining
        // rectangles belongs to one only.
        return q.x >= r.origin.x && q.x < r.origin.x + r.size.width && q.y >= r.origin.y &&
               q.y < r.origin.y + r.size.height;
    };
    // Handle areas are 72 points wide, so they overlap when the handles are closer than that, and
    // the in handle wins. Both go before the strip, which lies beneath them.
    if (inside(_playRange->inHandleHitRect(), p))
        _press = Press::inHandle;
    else if (inside(_playRange->outHandleHitRect(), p))
        _press = Press::outHandle;
    else if (inside(_framesContainer->bounds(), _framesContainer->convertFromWindow(e.locationInWindow))) {
        // A press of no duration starts scrubbing at once.
        _press = Press::scrub;
        onPlayheadPositionGesture(GestureState::began, stripX(e));
    } else
        _press = Press::none;
}

void QVKBSProjectNavigatorViewController::mouseDragged(const ui::Event& e)
{
    // Read afresh with each event, so that Shift can switch snapping on or off in the middle of a
    // drag.
    _shiftDown = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    const bool first = !_dragged;
    _dragged = true;
    switch (_press) {
    case Press::scrub:
        onPlayheadPositionGesture(GestureState::changed, stripX(e));
        break;
    case Press::inHandle:
    case Press::outHandle:
        // A handle's gesture begins with the first movement, not with the press, so a plain click
        // leaves no undo entry.
        onPlayRangeGesture(_press == Press::inHandle, first ? GestureState::began : GestureState::changed, stripX(e));
        break;
    case Press::none:
        break;
    }
}

void QVKBSProjectNavigatorViewController::mouseUp(const ui::Event& e)
{
    _shiftDown = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    switch (_press) {
    case Press::scrub:
        onPlayheadPositionGesture(GestureState::ended, stripX(e));
        break;
    case Press::inHandle:
    case Press::outHandle:
        // Released without movement, the press was a click and sends the playhead to that end of
        // the play range.
        if (!_dragged) {
            if (_press == Press::inHandle)
                onPlayRangeInTapGesture();
            else
                onPlayRangeOutTapGesture();
        } else
            onPlayRangeGesture(_press == Press::inHandle, GestureState::ended, stripX(e));
        break;
    case Press::none:
        break;
    }
    // Forgotten at the end, so that a drag event without a new press does nothing.
    _press = Press::none;
    _dragged = false;
}
