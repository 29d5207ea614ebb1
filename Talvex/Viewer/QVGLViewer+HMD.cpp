// Headset output of a 360 project: switching it, mirroring the headset's
// view in the canvas and sharing the canvas render with the headset.

#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWHMDRender.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <functional>
#include <utility>

// The headset object is stored before the attempt and kept when it fails, so that
// disableRenderingToHMD, which toggleRenderingToHMD calls after a failure, can still reach it.
bool QVGLViewer::enableRenderingToHMD()
{
    _hmdViewer = QVHMDRender::instance();
    if (!QVHMDRender::enableHMDWithScene(getScene()))
        return false;
    if (_hmdViewer) {
        _hmdViewer->setViewerState(getViewerState());
        // During playback the scheduler serves the headset as a second client beside the canvas.
        // Without a session there is nothing to attach to at this point.
        if (_playbackSession)
            _playbackSession->getScheduler()->setSecondRenderClient(_hmdViewer);
    }
    QVMsgTracerLogFeatureUsage("360", "HMD Output");
    return true;
}

// Rendering is switched off and the scheduler lets go of the headset before the shutdown is waited
// for, so the scheduler does not keep a client that is going away.
void QVGLViewer::disableRenderingToHMD()
{
    if (_hmdViewer)
        _hmdViewer->setRenderingToHMD(false);
    if (_playbackSession)
        _playbackSession->getScheduler()->setSecondRenderClient(nullptr);
    KWHMDRender::waitForHMDShutdown();
}

// Neither this nor disableRenderingToHMD writes the output preference; only toggleRenderingToHMD
// does.
void QVGLViewer::disableRenderingToHMDIgnoringPreference() { disableRenderingToHMD(); }

void QVGLViewer::toggleRenderingToHMD(bool on)
{
    // The toggle notification is observed without a sender filter and so reaches every observing
    // viewer; this test lets only the active one act on it.
    if (!isActiveView())
        return;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    // Written before the headset is tried, and taken back at the end if it does not start.
    if (prefs)
        prefs->setOutputToHMD(on);
    if (!on) {
        disableRenderingToHMD();
        return;
    }
    if (enableRenderingToHMD()) {
        postRenderInstruction();
        return;
    }
    // No headset could be started (none is installed here): output stays
    // off and so does the preference.
    disableRenderingToHMD();
    if (prefs)
        prefs->setOutputToHMD(false);
}

void QVGLViewer::resetHMDRotation()
{
    if (_hmdViewer)
        _hmdViewer->resetHMDRotation();
}

void QVGLViewer::resetHMDRotationAction(void*) { resetHMDRotation(); }

namespace {

// One hook shared by all viewers, created on first use. While it is empty,
// hmdUpdateResetViewMenuItem does nothing.
std::function<void(bool)>& hmdResetViewMenuItemHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

void hmdUpdateResetViewMenuItem(bool mirroring)
{
    if (const std::function<void(bool)>& hook = hmdResetViewMenuItemHook())
        hook(mirroring);
}

} // namespace

// Replaces the hook for every viewer, not just this one; an empty function removes it.
void QVGLViewer::setResetViewMenuItemHook(std::function<void(bool)> hook)
{
    hmdResetViewMenuItemHook() = std::move(hook);
}

void QVGLViewer::enableMirrorHMD()
{
    // The state has to say mirroring before the timer is asked for, because enableMirrorHMDTimer
    // returns at once while hmdIsMirroring is false.
    if (QVViewerState* state = getViewerState())
        state->setMirroringHMD(true);
    hmdUpdateResetViewMenuItem(true);
    enableMirrorHMDTimer();
}

void QVGLViewer::disableMirrorHMD()
{
    // The reverse order of enableMirrorHMD: the timer is stopped while the state still says
    // mirroring. With the state cleared first, disableMirrorHMDTimer would return early and leave
    // the timer running.
    disableMirrorHMDTimer();
    if (QVViewerState* state = getViewerState())
        state->setMirroringHMD(false);
    hmdUpdateResetViewMenuItem(false);
    if (QVDocument* document = getDocument())
        document->postNotification(8);
}

void QVGLViewer::mirrorHMD()
{
    QVScene* scene = getScene();
    // Mirroring starts only in a 360 project; in another project, or without a scene, the call
    // changes nothing.
    if (!scene || !QVSceneSettings(scene->getSettings()).is360Project())
        return;
    enableMirrorHMD();
    markNeedingDisplay();
    if (QVDocument* document = getDocument())
        document->postNotification(8);
}

bool QVGLViewer::hmdMirrorTimerRuns() const { return _hmdMirrorTimer && _hmdMirrorTimer->isValid(); }

// Starts the refresh at 0.01 s, up to about 100 ticks a second. A timer that is still valid is
// kept, so repeated calls do not stack timers.
void QVGLViewer::enableMirrorHMDTimer()
{
    if (!hmdIsMirroring() || hmdMirrorTimerRuns())
        return;
    // The callback holds a bare this, so the timer must be stopped before the viewer is destroyed.
    // It is added in the default mode only, unlike the display timer.
    _hmdMirrorTimer =
        rt::RunLoopTimer::create(0.01, true, [this](rt::RunLoopTimer&) { refreshDisplayForMirrorHMD(); });
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addTimer(_hmdMirrorTimer, rt::kDefaultMode);
}

void QVGLViewer::disableMirrorHMDTimer()
{
    if (!hmdIsMirroring() || !hmdMirrorTimerRuns())
        return;
    _hmdMirrorTimer->invalidate();
    _hmdMirrorTimer.reset();
}

// While no headset is being rendered to, a tick asks for no redraw, but the timer goes on and
// picks up again once output is active.
void QVGLViewer::refreshDisplayForMirrorHMD()
{
    if (hmdIsActive())
        markNeedingDisplay();
}

bool QVGLViewer::hmdIsMirroring() const
{
    const QVViewerState* state = getViewerState();
    return state && state->getMirrorHMD();
}

bool QVGLViewer::hmdIsActive() const { return _hmdViewer && QVHMDRender::isRenderingToHMD(); }

void QVGLViewer::setActiveViewInHMD()
{
    if (_hmdViewer)
        _hmdViewer->setViewer(this);
}

// Two things are needed together: headset output is on, and the canvas has camera type 9 or
// mirrors the headset. A canvas that mirrors with output off shares nothing.
bool QVGLViewer::shareEquirectRenderWithHMD() const
{
    const QVViewerState* state = getViewerState();
    if (!state)
        return false;
    return (state->getCameraType() == 9 || state->getMirrorHMD()) && QVHMDRender::isRenderingToHMD();
}

void QVGLViewer::observeHMDNotifications()
{
    // Guards against registering twice, which would run each handler twice for one notification.
    if (!_hmdObservers.empty())
        return;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _hmdObservers.push_back(center.addObserver("QVHMDRender::HMDRenderingToggle", nullptr,
                                               [this](const rt::Notification& n) {
                                                   // The notification's object is read as a pointer to
                                                   // bool, so a sender has to pass the address of one.
                                                   // A null object counts as off.
                                                   const auto* on = static_cast<const bool*>(n.object);
                                                   toggleRenderingToHMD(on && *on);
                                               }));
    _hmdObservers.push_back(center.addObserver("QVGLViewer::ProjectionModeToNormal", nullptr,
                                               [this](const rt::Notification&) {
                                                   disableRenderingToHMDIgnoringPreference();
                                               }));
}

// Both handlers hold a bare this, so this has to run before the viewer goes away. Clearing the
// tokens lets observeHMDNotifications register again later.
void QVGLViewer::stopObservingHMDNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    for (std::uint64_t token : _hmdObservers)
        center.removeObserver(token);
    _hmdObservers.clear();
}
