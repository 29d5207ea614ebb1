/*
 * Takes finished render results to the screen and measures how fast they arrive. addRender stores
 * a result in a one-place queue guarded by _displayQueueLock. From there it is taken either by
 * updateDisplayFromMainThread, which runs the display step in updateDisplayFromDisplayLink, or by
 * updateDisplay, the timer-driven pass that continues in displayTimerResult. Both paths settle
 * sound and scene time first, then make the result the current picture through adoptResult, draw
 * it synchronously and feed the frame-rate timings. The timer-driven path also asks for the next
 * render itself, through requestNewRender.
 */
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <Talvex/Viewer/QVViewerDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTextureImage.h>
#include <Talvex/UI/QVCanvasModule.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWImage.h>

#include <runtime/MainLoop.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <numeric>

namespace {

const char* const kDisplayStat = "QVGLViewer::display";
const char* const kDisplayTimerStat = "Display Timer";
const char* const kUpdateTimerStat = "Viewer update timer";
const char* const kFrameRateStat = "*Playback frame rate";

// One synchronous draw of the view, timed; the time between draws runs
// on from it.
void timedDisplay(QVGLViewer& viewer)
{
    QVProfiler::start(kDisplayStat);
    viewer.display();
    QVProfiler::stop(kDisplayStat);
    QVProfiler::restart(kDisplayTimerStat);
}

} // namespace

// The display queue, the display step, the frame-rate measurement and the
// swap interval.

void QVGLViewer::addRender(const std::shared_ptr<QVRenderResult>& result)
{
    // A mailbox of one: an unshown result is dropped for the newer one. The
    // dropped results are released outside the lock.
    std::deque<std::shared_ptr<QVRenderResult>> dropped;
    // Serial 0 stands for a result without an order: a null result, or one whose userData is null,
    // skips the age check below.
    const std::uint64_t serial = result ? requestSerialOf(*result) : 0;
    {
        std::lock_guard<KWMutex> lock(_displayQueueLock);
        if (serial != 0) {
            // A render that finishes after a newer one was accepted is refused. With
            // _acceptedSerial at 7, serial 6 is dropped, while 7 and 8 pass.
            if (serial < _acceptedSerial)
                return;
            _acceptedSerial = serial;
        }
        dropped.swap(_displayQueue);
        _displayQueue.push_back(result);
    }
    // Raised only once the result is in the queue; a refused result has returned before this and
    // leaves the flag as it was.
    _pRenderReady.exchange(true);
}

// The serial is carried in the bits of the userData pointer itself, so the pointer is converted
// and never dereferenced.
std::uint64_t QVGLViewer::requestSerialOf(const QVRenderResult& result)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(result.userData));
}

bool QVGLViewer::displayQueueEmpty() const
{
    std::lock_guard<KWMutex> lock(_displayQueueLock);
    return _displayQueue.empty();
}

void QVGLViewer::clearDisplayQueue()
{
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the lock is
    // released first and the results are freed after it.
    std::deque<std::shared_ptr<QVRenderResult>> dropped;
    std::lock_guard<KWMutex> lock(_displayQueueLock);
    dropped.swap(_displayQueue);
}

// Empties the queue and lets go of the texture and bitmap taken from the current picture.
// _acceptedSerial is kept, so a late result of an older request is still refused afterwards.
void QVGLViewer::invalidatePendingRenders()
{
    clearDisplayQueue();
    _pRenderTex.reset();
    _pRenderBitmap.reset();
}

// Video output has a queue and a lock of its own. It too holds one result at most, the newest.
void QVGLViewer::addVideoOutputRender(std::unique_ptr<QVRenderResult> result)
{
    std::lock_guard<KWMutex> lock(_pVODisplayQueueLock);
    _pVODisplayQueue.clear();
    _pVODisplayQueue.push_back(std::move(result));
}

// The result leaves the queue under the lock but is displayed after it is released, so addRender
// can store the next one during the draw. The local shared pointer keeps the result alive while
// the display step works on the raw pointer.
void QVGLViewer::updateDisplayFromMainThread()
{
    std::shared_ptr<QVRenderResult> result;
    {
        std::lock_guard<KWMutex> lock(_displayQueueLock);
        if (_displayQueue.empty())
            return;
        result = _displayQueue.front();
        _displayQueue.pop_front();
    }
    updateDisplayFromDisplayLink(result.get());
}

// Makes the result the current picture. Texture and bitmap are both derived again from the same
// image, and the one that does not match its type becomes null, so nothing of the previous picture
// is left behind.
void QVGLViewer::adoptResult(const QVRenderResult& result)
{
    _pRender = result.image;
    _roi = result.roi;
    _renderGate = result.renderGate;
    // The casts cut any fraction towards zero: 10.7 becomes 10.
    _renderBounds = KWRect<int>(static_cast<int>(result.renderBounds.x), static_cast<int>(result.renderBounds.y),
                                static_cast<int>(result.renderBounds.width),
                                static_cast<int>(result.renderBounds.height));
    _renderPixelTransform = result.pixelTransform;
    {
        // Only this second copy of the transform is written under _roiLock; _renderPixelTransform
        // above is set without it.
        std::lock_guard<KWMutex> lock(_roiLock);
        _displayedPixelTransform = result.pixelTransform;
    }
    auto* texture = dynamic_cast<QVTextureImage*>(_pRender.get());
    _pRenderTex = texture ? texture->getTexture() : nullptr;
    _pRenderBitmap = std::dynamic_pointer_cast<KWBitmap>(_pRender);
    // Fires once per change: notify raises _channelDoneChanging, and the first picture adopted
    // after that passes it on as _voPostDisplay.
    if (_channelDoneChanging) {
        _voPostDisplay = true;
        _channelDoneChanging = false;
    }
}

void QVGLViewer::updateDisplayFromDisplayLink(QVRenderResult* result)
{
    if (!result)
        return;
    // A playback frame that arrives after playback has stopped is discarded here, before it can
    // touch the loop count, the sound or the scene's time.
    if (result->isPlaybackFrame && !isPlaying())
        return;
    QVScene* scene = getScene();
    if (!scene)
        return;
    // The epoch carries the loop count and is set to 0 here, because CMTimeCompare orders by epoch
    // first. Left in, a frame of the second loop would compare later than every time of the first.
    const CMTime t{result->time.value, result->time.timescale, result->time.flags, 0};
    const std::int64_t previousLoopCount = _playbackLoopCount;
    _playbackLoopCount = result->time.epoch;
    if (_playbackLoopCount > 0)
        _useSceneTimeRangeEnd = false;
    if (result->isPlaybackFrame) {
        std::lock_guard<KWMutex> lock(_playbackMutex);
        _renderRateFPS = result->renderRate;
    }
    // The sound running ahead of the picture, and its restart after a loop.
    if (isPlaying() && _pAudioMixer) {
        const CMTime frame = scene->getFrameDuration();
        const KWTimeRange play = getEffectivePlayRange();
        // Sync mode 1 tolerates a lead of two frames: at 30 frames a second with the picture at
        // 1.000 s, the sound is stopped once it is past about 1.067 s. The first frame of the play
        // range is exempt.
        if (_pAudioMixer->isPlaying() && CMTimeCompare(_pAudioMixer->getFrameTime(), t) > 0 &&
            QVPreferenceManager::Instance()->getAudioSyncMode() == 1 && !_pAudioMixer->getStoppedQuietly() &&
            CMTimeCompare(t, play.start) != 0 &&
            CMTimeCompare(_pAudioMixer->getFrameTime(), KW_CMTimeSaferAdd(t, KW_CMTimeSaferAdd(frame, frame))) > 0)
            _pAudioMixer->stop(true, true);
        // Only sound that was stopped quietly is restarted, and only when this result belongs to
        // another loop than the one before it.
        if (_playbackLoopCount != previousLoopCount && playAudio() && _pAudioMixer->getStoppedQuietly() &&
            !_pAudioMixer->isPlaying()) {
            _audioLoopCount = _pAudioMixer->getLoopEpoch();
            // The end handed over is the start of the last frame, not the end of the range: a
            // start of 0 s, a duration of 10 s and frames of 0.04 s give 9.96 s.
            _pAudioMixer->restart(play.start,
                                  KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(play.start, play.duration), frame), true,
                                  getPlayMode() == 1 ? 9u : 1u, nullptr);
        }
    }
    // The delegate is told of the frame before the scene's time moves to it.
    if (isPlaying()) {
        if (QVViewerDelegate* delegate = viewerDelegate())
            delegate->willRenderFrame(result->time);
        if (CMTimeCompare(scene->getCurrentTime(), t) != 0)
            setCurrentTime(t);
    }
    // A playback frame whose render failed: the time moves on, the last
    // picture stays.
    if (result->isPlaybackFrame && !result->image) {
        if (isPlaying())
            updateViewerFPS();
        return;
    }
    if (isAnimatingCamera())
        animateCamera();
    adoptResult(*result);
    // Drawn now, inside the display step.
    timedDisplay(*this);
    if (isPlaying())
        updateViewerFPS();
    _pNeedsRender.store(false);
    ++_displayedFrames;
    if (_frameDisplayedHook)
        _frameDisplayedHook(t);
}

// Seconds per frame, or 0 without a scene, so a caller must check before dividing by it.
double QVGLViewer::frameDuration() const
{
    QVScene* scene = getScene();
    return scene ? CMTimeGetSeconds(scene->getSettings().getFrameDuration()) : 0.0;
}

// Asks for the next playback frame. It does nothing when playback is stopped or the delegate wants
// a pause; otherwise the image cache is opened again and the evaluation is posted ahead of the
// render.
void QVGLViewer::requestNewRender()
{
    if (!isPlaying())
        return;
    if (QVViewerDelegate* delegate = viewerDelegate(); delegate && delegate->viewerShouldPause())
        return;
    if (QVCacheManager* cache = QVCacheManager::Instance())
        cache->inhibit(false);
    postEvalInstruction();
    postRenderInstruction();
}

// ---- the timer-driven mode ----

void QVGLViewer::startDisplayTimer()
{
    // A second call keeps the existing timer and its interval, so changed preferences or a new
    // scene rate count only after stopDisplayTimer and another start.
    if (_pDisplayTimer)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    double interval = 0.0;
    QVScene* scene = getScene();
    const double rate = scene ? scene->getSettings().frameRate : 0.0;
    // The interval stays 0 unless the rate is limited or the picture has to keep pace with the
    // sound in mode 0; at 24 frames a second it is then about 0.0417 s. The catch-up pass in
    // updateDisplay needs an interval above 0.
    if ((prefs->getLimitFrameRate() || (prefs->getAudioSyncMode() == 0 && _playAudio)) && rate > 0.0)
        interval = 1.0 / rate;
    // The callback holds a bare this, so the timer has to be invalidated before the viewer goes
    // away.
    _pDisplayTimer = rt::RunLoopTimer::create(interval, true, [this](rt::RunLoopTimer&) { updateDisplayFromTimer(); });
    loop->addTimer(_pDisplayTimer, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
}

void QVGLViewer::stopDisplayTimer()
{
    if (_pDisplayTimer)
        _pDisplayTimer->invalidate();
    _pDisplayTimer.reset();
}

void QVGLViewer::updateDisplayFromTimer()
{
    // The statistic is stopped for the tick's own work and started after it, so it measures the
    // time between ticks. Clearing the count lets updateDisplay make one more catch-up pass before
    // the next tick.
    QVProfiler::stop(kUpdateTimerStat);
    _nonTimerUpdateDisplayCount = 0;
    updateDisplay();
    QVProfiler::start(kUpdateTimerStat);
}

namespace {

// The timer-driven mode's moments (the loop's clock, seconds), shared by
// every viewer and used on the main thread only: the last display the mode
// made and the last time it asked for itself again.
double gLastTimerDisplay = -1.0e300;
// Both moments begin far in the past, so the first display and the first repost do not wait.
double gLastTimerRepost = -1.0e300;

/// Without vertical sync a display at most every 16 ms; another pass of the
/// mode at most every 3 ms.
constexpr double kTimerDisplayInterval = 0.016;
constexpr double kTimerRepostInterval = 0.003;

/// Whether `interval` has passed since `last`; a moment ahead of now (a
/// loop whose clock began again) counts as long past.
bool elapsedSince(double last, double now, double interval)
{
    // With last at 5.000 and an interval of 0.016, 5.010 is too early and 5.020 is due; 0.200 is
    // due as well, being earlier than last.
    return now < last || now - last >= interval;
}

} // namespace

// The posted pass holds the render client rather than this, and does nothing if the client has no
// viewer by the time it runs.
void QVGLViewer::postUpdateDisplay()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    KWPtr<QVGLViewerRenderClient> client = _renderClient;
    loop->post([client] {
        if (QVGLViewer* viewer = client ? client->viewer() : nullptr)
            viewer->updateDisplay();
    });
}

void QVGLViewer::updateDisplay()
{
    if (!getScene())
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    const double now = loop ? loop->now() : 0.0;
    std::shared_ptr<QVRenderResult> result;
    {
        std::lock_guard<KWMutex> lock(_displayQueueLock);
        if (!_displayQueue.empty()) {
            result = _displayQueue.front();
            _displayQueue.pop_front();
        }
    }
    if (result)
        displayTimerResult(result, now);
    else
        _pNeedsRender.store(true);
    if (!isPlaying())
        return;
    // Behind the timer by more than one of its intervals: one catch-up pass
    // between two ticks.
    if (result && _pDisplayTimer && _pDisplayTimer->interval() > 0.0 &&
        _pDisplayTimer->fireDate() < now - _pDisplayTimer->interval() && _nonTimerUpdateDisplayCount < 1) {
        // With an interval of 0.04, a fire date of 10.00 and now at 10.05, the timer is late
        // because 10.00 is below 10.01. The count then blocks further catch-up passes until
        // updateDisplayFromTimer clears it.
        ++_nonTimerUpdateDisplayCount;
        postUpdateDisplay();
    }
    // Without vertical sync the mode keeps asking for frames between ticks.
    if (!_VSyncOn && (now < gLastTimerRepost || now - gLastTimerRepost > kTimerRepostInterval)) {
        gLastTimerRepost = now;
        // When a result was shown, displayTimerResult has already asked for the next render, so
        // only an empty pass asks here.
        if (!result)
            requestNewRender();
        postUpdateDisplay();
    }
}

void QVGLViewer::displayTimerResult(const std::shared_ptr<QVRenderResult>& result, double now)
{
    QVScene* scene = getScene();
    const CMTime t{result->time.value, result->time.timescale, result->time.flags, 0};
    // The sound running ahead of the picture: in sync mode 1 it is stopped
    // (as the display step stops it); in mode 0 the picture follows it to
    // the frame it has reached.
    if (isPlaying() && _pAudioMixer && _pAudioMixer->isPlaying() &&
        CMTimeCompare(_pAudioMixer->getFrameTime(), t) > 0) {
        const CMTime frame = scene->getFrameDuration();
        const int mode = QVPreferenceManager::Instance()->getAudioSyncMode();
        // Mode 0 moves the picture only while the mixer is still in the loop noted in
        // _audioLoopCount; after that its time belongs to another pass through the range.
        if (mode == 1) {
            if (!_pAudioMixer->getStoppedQuietly() && CMTimeCompare(t, getEffectivePlayRange().start) != 0 &&
                CMTimeCompare(_pAudioMixer->getFrameTime(), KW_CMTimeSaferAdd(t, KW_CMTimeSaferAdd(frame, frame))) > 0)
                _pAudioMixer->stop(true, true);
        } else if (mode == 0 && _pAudioMixer->getLoopEpoch() == _audioLoopCount && CMTimeGetSeconds(frame) > 0) {
            // The small addend guards against a quotient just below a whole number: 0.3 / 0.1
            // gives 2.9999999999999996, which floor alone would turn into frame 2 instead of 3.
            const double frames =
                std::floor(CMTimeGetSeconds(_pAudioMixer->getFrameTime()) / CMTimeGetSeconds(frame) + 1e-9);
            setCurrentTime(CMTimeMultiply(frame, static_cast<std::int32_t>(frames)));
        }
    }
    if (isPlaying())
        if (QVViewerDelegate* delegate = viewerDelegate())
            delegate->willRenderFrame(result->time);
    // Requested before the scene is set to this result's time, so in mode 0 the request is made
    // while the scene stands at the frame the sound has reached.
    requestNewRender();
    if (isPlaying() && CMTimeCompare(scene->getCurrentTime(), t) != 0)
        setCurrentTime(t);
    if (isAnimatingCamera())
        animateCamera();
    adoptResult(*result);
    // While playing without vertical sync, a result that comes less than 16 ms after the last draw
    // is adopted but not drawn, and neither the count nor the hook sees it. It still counts for
    // the frame rate.
    if (!isPlaying() || _VSyncOn || elapsedSince(gLastTimerDisplay, now, kTimerDisplayInterval)) {
        gLastTimerDisplay = now;
        timedDisplay(*this);
        ++_displayedFrames;
        if (_frameDisplayedHook)
            _frameDisplayedHook(result->time);
    }
    if (isPlaying())
        updateViewerFPS();
    _pNeedsRender.store(false);
}

// ---- frame rate ----

void QVGLViewer::updateViewerFPS()
{
    // Measures the time from one call to the next, so the first call after a reset only starts the
    // clock. The newest time goes into slot 0, and the shift runs from the back so that no value
    // is overwritten before it has been copied.
    if (_pViewerTimer->isRunning()) {
        _pViewerTimer->stop();
        QVProfiler::stop(kFrameRateStat);
        for (std::size_t i = _updateTimes.size() - 1; i > 0; --i)
            _updateTimes[i] = _updateTimes[i - 1];
        _updateTimes[0] = _pViewerTimer->elapsedSeconds();
        // The info bar shows the rate of the view that plays in front.
        if (isActiveView())
            if (QVCanvasModule* module = canvasModule())
                module->updateInfoBarFrameRate();
    }
    _pViewerTimer->reset();
    _pViewerTimer->start();
    QVProfiler::start(kFrameRateStat);
}

// Slots still at 0 are left out of the count: three times of 0.04 s give 3 / 0.12 + 0.1 = 25.1.
// Before the first measurement the rate is 0.
double QVGLViewer::getPlaybackFrameRate() const
{
    double sum = 0.0;
    int n = 0;
    for (double v : _updateTimes) {
        sum += v;
        if (v != 0.0)
            ++n;
    }
    return sum > 0.0 ? n / sum + 0.1 : 0.0;
}

// The old timings are cleared so that the rate shown next is not mixed with frames from before the
// switch.
void QVGLViewer::lockFrameRate(bool on)
{
    QVPreferenceManager::Instance()->setLimitFrameRate(on);
    _pViewerTimer->reset();
    _updateTimes.fill(0.0);
}

void QVGLViewer::setVSync()
{
    // Without a window only the flag changes; the swap interval is left as it is.
    const bool on = QVPreferenceManager::Instance()->getRenderingTechnology().getVSync();
    if (window())
        setSwapInterval(on ? 1 : 0);
    _VSyncOn = on;
}

void QVGLViewer::postRedisplay(bool alsoRender)
{
    setupRenderableArea();
    QVGLView::postRedisplay();
    if (alsoRender)
        postRenderInstruction();
}

// The render manager is the scene's and shared by its views, so a view that is not active must not
// stop the renders of the one that is.
void QVGLViewer::abortRenders()
{
    if (_pRenderManager && isActiveView())
        _pRenderManager->abort(false);
}

// An empty function switches the hook off, as both display paths test it before the call.
void QVGLViewer::setFrameDisplayedHook(std::function<void(const CMTime&)> hook)
{
    _frameDisplayedHook = std::move(hook);
}

void QVGLViewer::drawElementOutline(QVElement* element, const QVRenderState& state,
                                    const KWMatrix44Tmpl<double>& viewTransformation,
                                    const std::optional<QVOSCColor>& color)
{
    QVOSCObjectDelegate::drawElementOutline(getCamera(), element, state, viewTransformation, color);
}
