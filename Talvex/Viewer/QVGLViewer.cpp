/*
 * Sets up a GL view that shows a rendered scene, draws its frames and takes it down again.
 * Construction fixes defaults, the render client and menu commands; entering a window binds the
 * view to its scene's render manager, camera and headset. A draw lets the painter render under a
 * GPU lock, copies its texture to the view, then lays controls, tool and pane border on top. Pan
 * and zoom live in the viewer state, kept by camera type, and drawing, the view gate and resizing
 * read them there. Scene, state and document may be absent, so methods that need them test first.
 */
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/RenderEngine/QVPlaybackSession.h>

#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <Talvex/Viewer/QVViewerDelegate.h>
#include <Talvex/Viewer/detail/QVCanvasModuleAccess.h>
#include <Talvex/Viewer/detail/QVGLViewerRenderInputs.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVDisplayCallback.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKPoof.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMetric.h>

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/gl/NBRenderLock.h>

#include <Talvex/UI/QVCanvasInfoBarView.h>
#include <Talvex/UI/QVCanvasModule.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>

#include <widgetry/WGFont.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

// Life cycle, drawing and viewport. Render requests are in
// QVGLViewer+Render.cpp, the display queue in QVGLViewer+Display.cpp,
// notifications in QVGLViewer+Notifications.cpp, the services to controls
// and tools in QVGLViewer+Services.cpp, camera commands in
// QVGLViewer+Cameras.cpp.

namespace {

namespace GLe = Rasterine::GLenums;

// The seconds-per-frame metric of drawing, registered once.
const char* const kSecondsPerFrameMetric = "spf";
// The profiler's time statistic of one draw.
const char* const kDrawRectStat = "QVGLViewer::drawRect";

// Runs from the constructor of each viewer, hence the once flag: the metric belongs to the
// process, and drawGL adds its samples to it by the same name.
void registerMetricsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { KWMetric::addMetric(kSecondsPerFrameMetric, 0.0, 0.033, 0.0f, 1.0f, 0.0f, 1.0f); });
}

} // namespace

// The render client is handed a plain pointer back to this viewer, so the destructor has to retire
// it. The play mode is copied from the preferences here.
QVGLViewer::QVGLViewer(const ui::Rect& frame) : QVGLViewerOSC(frame)
{
    registerMetricsOnce();
    _renderState.resolution = KWVector2<double>(1.0, 1.0);
    _renderState.pixelAspectRatio = 1.0;
    _VSyncOn = false;
    _pViewerTimer = std::make_unique<KWTimer>();
    _pPlayMode.store(QVPreferenceManager::Instance()->getPlayMode());
    _renderClient = KWPtr<QVGLViewerRenderClient>(new QVGLViewerRenderClient(this));
    // An empty set of inputs is stored at once, so that a load made before the first render
    // request yields an object and not null.
    _renderInputs.store(std::make_shared<const RenderInputs>());
    addEditCommands();
    // The system font of size 12, shared by every viewer and never freed.
    static const ui::Font* const systemFont = new ui::Font(WGFont::systemFontOfSize(12));
    _tmpFont = systemFont;

    // The process-wide vertical-sync switch: the rendering technology loses
    // its vertical sync for every viewer; the user defaults keep theirs.
    if (vsyncDisabledByEnvironment()) {
        static std::once_flag logged;
        std::call_once(logged, [] { std::fprintf(stderr, "Disabling Plexa VSync\n"); });
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        VxRenderingTechnology technology = prefs->getRenderingTechnology();
        // Written back only when vertical sync is still on, so that a technology already without
        // it causes no further change to the preferences.
        if (technology.getVSync()) {
            technology.setVSync(false);
            prefs->setRenderingTechnology(technology);
        }
    }
}

void QVGLViewer::addEditCommands()
{
    // While the canvas is the first responder the Edit menu and its keys
    // reach it: its controls and tool are offered each command before the
    // responders behind the canvas, and the canvas's rules enable the items.
    using Action = void (QVGLViewerOSC::*)(void*);
    // Pairs a menu command with the member that carries it out. The table is static because it
    // holds no viewer; the closures made from it below add this.
    static const std::pair<const char*, Action> commands[] = {
        {"undo:", &QVGLViewerOSC::undo},
        {"redo:", &QVGLViewerOSC::redo},
        {"cut:", &QVGLViewerOSC::cut},
        {"copy:", &QVGLViewerOSC::copy},
        {"paste:", &QVGLViewerOSC::paste},
        {"pasteAsPlainText:", &QVGLViewerOSC::pasteAsPlainText},
        {"duplicate:", &QVGLViewerOSC::duplicate},
        {"delete:", &QVGLViewerOSC::deleteSelection},
        {"selectAll:", &QVGLViewerOSC::selectAll},
        {"selectNone:", &QVGLViewerOSC::selectNone},
    };
    for (const auto& entry : commands) {
        // Name and member pointer are copied into locals and captured by value, because the
        // closures are kept after the loop has ended.
        const std::string command(entry.first);
        const Action action = entry.second;
        addCommand(
            command, [this, action](void* sender) { (this->*action)(sender); },
            [this, command](ui::MenuItem* item) { return validateMenuItem(command, item); });
    }
    // The 3D transform's handle toggles: the controls and the tool are
    // offered each first; when none takes it the 3D transform control comes
    // up and is offered it again.
    for (const char* name : {"toggleToolTranslate:", "toggleToolRotate:", "toggleToolScale:"}) {
        // The same name serves twice: it tells toggleTool which handle is meant and
        // validateMenuItem which item to judge.
        const std::string command(name);
        addCommand(
            command, [this, command](void*) { toggleTool(command); },
            [this, command](ui::MenuItem* item) { return validateMenuItem(command, item); });
    }
    // The headset's commands: mirroring from the camera menu; the View
    // menu's reset of the headset's forward view, offered while mirroring.
    addCommand(
        "mirrorHMD:", [this](void*) { mirrorHMD(); },
        [this](ui::MenuItem* item) { return validateMenuItem("mirrorHMD:", item); });
    addCommand(
        "resetHMDRotationAction:", [this](void* sender) { resetHMDRotationAction(sender); },
        [this](ui::MenuItem*) { return hmdIsMirroring(); });
}

// Order matters here. Observers and timers go first, since their callbacks hold this and must not
// run on a half-destroyed viewer; then the render client and playback are cut off, and the painter
// goes last with the context made current.
QVGLViewer::~QVGLViewer()
{
    stopObservingHMDNotifications();
    if (_windowResizeObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_windowResizeObserver);
    if (_hmdMirrorTimer)
        _hmdMirrorTimer->invalidate();
    stopDisplayTimer();
    if (_pPoofTimer)
        _pPoofTimer->invalidate();
    HKForgetPoofsOf(this);
    // Others may hold references to the client, such as the render manager it was given to, so it
    // can outlive the viewer; retiring it comes before the members it could reach are torn down.
    if (_renderClient)
        QVGLViewerRenderClient::retire(_renderClient);
    if (_playbackSession) {
        // Stopped before its display target is taken away, so that the session is no longer
        // playing when the target becomes null.
        _playbackSession->stop();
        _playbackSession->setDisplayTarget(nullptr);
        _playbackSession = nullptr;
    }
    // The mixer goes with its viewer: its stop timer on the main loop would
    // otherwise fire after the document it plays is gone.
    _playbackClock.reset();
    // The member is null before the mixer's destructor starts, so code reached from that
    // destructor finds no mixer instead of one half destroyed.
    delete std::exchange(_pAudioMixer, nullptr);
    _pRenderManager = nullptr;
    // The painter's GL objects go with the view's context.
    if (_painter) {
        // Makes this view's context current for the scope; GL deletes names in whichever context
        // is current, so without it the painter's objects could be deleted from the wrong one.
        ui::GLView::CurrentSentry current(*this);
        _painter.reset();
    }
}

// atoi decides, so "1" or "-1" disables vertical sync, while an unset variable, "0" or a word such
// as "yes", which parses as 0, leaves it alone.
bool QVGLViewer::vsyncDisabledByEnvironment()
{
    const char* value = std::getenv("PLEXA_DISABLE_VSYNC");
    return value && std::atoi(value) != 0;
}

// ---- attaching and detaching ----

void QVGLViewer::viewDidMoveToWindow()
{
    QVGLViewerOSC::viewDidMoveToWindow();
    // Also reached when the view has left its window; everything below needs one.
    if (!window())
        return;
    // viewWillMoveToWindow compares against this pointer to tell a real change of window from a
    // move within the same one.
    setCachedWindowPtr(window());
    observeHMDNotifications();
    updateRenderManager();
    if (QVScene* scene = getScene())
        setCurrentTime(scene->getCurrentTime());
    if (QVViewerState* state = getViewerState()) {
        if (QVScene* scene = getScene())
            state->cameraLoaded(scene);
        // A state not yet shown takes over the settings of the canvas's active viewer, so a new
        // pane starts out like its neighbour. The subview is read after the clone, and the camera
        // chosen from it replaces the one in use.
        if (!state->isShownInViewer()) {
            if (QVCanvasModule* module = canvasModule())
                if (QVViewerState* active = canvasActiveViewerState(module); active && active != state)
                    state->cloneSettings(*active);
            // Without 3D objects the camera type stays 0. With them the subview is mapped, and not
            // in order: 1 gives type 3, 2 gives 4 and 3 gives 2. Subview 1 thus ends in
            // selectCamera(3, false). Another subview gives -1, which leaves the camera as it is.
            int type = 0;
            if (QVScene* scene = getScene(); scene && scene->has3DObjects(true)) {
                switch (state->getSubview()) {
                case 0: type = 0; break;
                case 1: type = 3; break;
                case 2: type = 4; break;
                case 3: type = 2; break;
                default: type = -1; break;
                }
            }
            if (type >= 0)
                selectCamera(type, false);
        }
        // A state read from a file names its camera type only: the camera
        // object is made now.
        if (!state->getCurrentCamera())
            selectCamera(static_cast<int>(state->getCameraType()), false);
    }
    attachHeadset();
    // Zero means not registered. The test keeps a second call for the same window from adding a
    // second observer; viewWillMoveToWindow sets the handle back to zero when the window changes.
    if (!_windowResizeObserver) {
        _windowResizeObserver = rt::NotificationCenter::defaultCenter().addObserver(
            ui::Window::kDidResize, window(), [this](const rt::Notification&) { windowDidResize(); });
    }
    postEvalInstruction();
    postRenderInstruction();
    // The baseline for reshape, which rescales pan and zoom by the ratio between the new backing
    // scale and this one.
    _backingScale = static_cast<float>(ui::View::backingScale());
}

void QVGLViewer::attachHeadset()
{
    QVScene* scene = getScene();
    if (!scene || !QVSceneSettings(scene->getSettings()).is360Project())
        return;
    // The headset renderer is shared by every viewer: one that another
    // viewer started is taken over, none is made here.
    if (!_hmdViewer)
        _hmdViewer = QVHMDRender::sharedInstance();
    // Being initialised is recorded on the shared renderer, so later viewers skip this block. If
    // output to the headset is wanted but cannot be enabled, the preference is cleared too, so
    // that the next attempt does not fail the same way.
    if (!_hmdViewer || !_hmdViewer->initializedForHMDSession()) {
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        if (prefs && prefs->getOutputToHMD() && !enableRenderingToHMD()) {
            disableRenderingToHMD();
            prefs->setOutputToHMD(false);
        }
        if (_hmdViewer)
            _hmdViewer->setInitializedForHMDSession(true);
    }
    if (_hmdViewer) {
        // Done at every attach, also when another viewer initialised the renderer, because scene
        // and virtual screen are those of the viewer attaching now.
        _hmdViewer->setScene(scene);
        _hmdViewer->setCanvasVirtualScreen(currentVirtualScreen());
    }
    if (hmdIsMirroring())
        enableMirrorHMD();
}

void QVGLViewer::viewWillMoveToWindow(ui::Window* newWindow)
{
    // Holds for a move to another window and for removal, where newWindow is null. Moving to the
    // same window keeps the observer. Removing it here is what lets viewDidMoveToWindow register
    // for the new window.
    if (newWindow != _cachedWindowPtr && _cachedWindowPtr) {
        if (_windowResizeObserver)
            rt::NotificationCenter::defaultCenter().removeObserver(std::exchange(_windowResizeObserver, 0));
        setCachedWindowPtr(nullptr);
    }
    QVGLViewerOSC::viewWillMoveToWindow(newWindow);
}

// ---- GL ----

void QVGLViewer::prepareGL()
{
    // The painter lives as long as the GL context: made here, dropped in clearGLContext, and made
    // by drawGL if a draw finds none.
    _painter = std::make_unique<QVNimbrelViewPainter>(this);
    setVSync();
}

// Runs while the context is going away; whatever holds GL names must let go of them now, overlays
// included.
void QVGLViewer::clearGLContext()
{
    _painter.reset();
    for (QVOverlay* overlay : overlays())
        overlay->clearGLContext();
}

void QVGLViewer::initOpenGL()
{
    Rasterine::GL gl;
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit);
    // Ordinary source-over blending by alpha. Only the function is set here; drawGL turns blending
    // itself off before the painter runs.
    gl.blendFunc(GLe::kSrcAlpha, GLe::kOneMinusSrcAlpha);
}

// Called from drawGL, where a context is sure to be current; the flag limits the setup to the
// first draw that has a document.
void QVGLViewer::initializeOpenGL()
{
    if (_openGLInitialized)
        return;
    initOpenGL();
    _openGLInitialized = true;
}

// A request to ignore stays in force over any number of draws until a rendered texture or bitmap
// exists. That draw clears the flag and goes ahead, so the view does not show an empty frame while
// waiting.
bool QVGLViewer::isIgnoreNextDisplay()
{
    if (!_ignoreNextDisplay)
        return false;
    if (_pRenderTex || _pRenderBitmap) {
        _ignoreNextDisplay = false;
        return false;
    }
    return true;
}

void QVGLViewer::reshape(int pixelWidth, int pixelHeight)
{
    QVGLViewerOSC::reshape(pixelWidth, pixelHeight);
    if (!getDocument() || !window())
        return;
    setupRenderableArea();
    const float scale = static_cast<float>(ui::View::backingScale());
    // On a move between displays of different density the picture keeps its apparent size. From
    // scale 1 to 2 the ratio is 2: a zoom of 0.5 becomes 1.0 and a pan of 10 becomes 20. The
    // greater-than-zero test skips this before a first scale is known.
    if (scale != _backingScale && _backingScale > 0.0f) {
        const float ratio = scale / _backingScale;
        _backingScale = scale;
        if (QVCanvasModule* module = canvasModule())
            module->updateZoomPopupTags(scale);
        if (QVViewerState* state = getViewerState()) {
            const QVViewerState::PanZoom& pz = state->getPanZoomSettings(state->getCameraType());
            // Worked out before setZoom, because pz refers to the state's own settings and setZoom
            // may alter them.
            const double panX = pz.panX * ratio, panY = pz.panY * ratio;
            state->setZoom(pz.zoom * ratio);
            state->setPan(panX, panY);
        }
        updateZoomPopup();
    }
    // Follows the rescaling, so that a fitted or centred view is placed for the new size and
    // overrides the scaled values.
    updatePanZoom();
    // During playback no redraw is requested here, nor while the canvas module has no parent
    // module yet.
    if (!isPlaying() && canvasModule() && canvasModule()->supermodule())
        postRedisplay(true);
}

// Takes the sizes from the pixel bounds, not from points. The viewport works in whole pixels, so
// 800.5 counts as 800, and it is set again only if a whole-pixel size changed.
void QVGLViewer::setupRenderableArea()
{
    const KWRect<double> pixels = QVGLView::getPixelBounds();
    _width = static_cast<float>(pixels.width);
    _height = static_cast<float>(pixels.height);
    const int w = static_cast<int>(_width);
    const int h = static_cast<int>(_height);
    setMaximumWindowSize();
    if (w != _backgroundWidth || h != _backgroundHeight) {
        _backgroundWidth = w;
        _backgroundHeight = h;
        updateViewport();
    }
}

void QVGLViewer::updateViewport()
{
    // Resize notifications can arrive outside a draw, with no context current. Skipping is
    // harmless, since drawGL calls this again before it draws.
    if (!Rasterine::currentContext())
        return;
    Rasterine::GL gl;
    gl.viewport(0, 0, _backgroundWidth, _backgroundHeight);
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    // One unit is one pixel with the origin at the lower left. Pan offsets, the texture quad and
    // the pane border all count on this.
    gl.ortho(0.0, _backgroundWidth, 0.0, _backgroundHeight, -1000.0, 1000.0);
    gl.matrixMode(GLe::kModelview);
    gl.loadIdentity();
}

// Zoom mode 2 is fitted again only while keepCentered is set. In other modes a centred view is
// just repositioned. Without keepCentered pan and zoom are left alone, and mode 2 merely refreshes
// the popup.
void QVGLViewer::updatePanZoom()
{
    QVViewerState* state = getViewerState();
    if (!state)
        return;
    const QVViewerState::PanZoom& pz = state->getPanZoomSettings(state->getCameraType());
    if (pz.keepCentered) {
        if (pz.zoomMode == 2) {
            fitInWindow();
            updateZoomPopup();
        } else {
            positionAtCenter();
        }
    } else if (pz.zoomMode == 2) {
        updateZoomPopup();
    }
}

void QVGLViewer::windowDidResize()
{
    // Our GL views reshape at their next draw, after the window's resize:
    // the sizes are brought up to date here first.
    setupRenderableArea();
    // Growth in either direction is enough: after a render of 800 by 600, a size of 900 by 500
    // asks for a new one. Shrinking asks for none here.
    if (_width > _lastRenderWidth || _height > _lastRenderHeight)
        postRedisplay(true);
}

void QVGLViewer::adjustProjectView(bool flag)
{
    QVViewerState* state = getViewerState();
    if (!state)
        return;
    QVViewerState::PanZoom& pz = state->getPanZoomSettings(state->getCameraType());
    // Shifts the pan by half the difference between background and view: 1920 against 1280 gives
    // 320. The whole-number offset is stored in the state, so the call with false can subtract
    // exactly what was added. Calls therefore belong in pairs.
    if (flag) {
        const int dx = static_cast<int>((_backgroundWidth - _width) * 0.5);
        const int dy = static_cast<int>((_backgroundHeight - _height) * 0.5);
        state->setFullscreenViewOffset(KWVector2<int>(dx, dy));
        pz.panX += dx;
        pz.panY += dy;
    } else if (!pz.keepCentered) {
        // Skipped for a centred view, whose pan is worked out afresh by updatePanZoom and not
        // restored from the offset.
        const KWVector2<int> offset = state->getFullscreenViewOffset();
        pz.panX -= offset.x;
        pz.panY -= offset.y;
        state->setFullscreenViewOffset(KWVector2<int>(0, 0));
    }
}

void QVGLViewer::setMaximumWindowSize() { setUnrestrictedWindowSize(); }

void QVGLViewer::setUnrestrictedWindowSize()
{
    // Our windows have no maximum content size to lift.
}

void QVGLViewer::markNeedingDisplay() { setNeedsDisplay(); }

void QVGLViewer::drawVideoOutput() {}

QVRenderState* QVGLViewer::getRenderState()
{
    // The time is refreshed at each call. The caller gets a pointer to the viewer's own member, so
    // a later call changes the time seen through an earlier pointer.
    _renderState.time = getCurrentTime();
    return &_renderState;
}

void QVGLViewer::setIgnoreTransformationsForElement(QVTransformNode* element)
{
    _renderState.ownSpaceNode = element;
}

std::uint32_t QVGLViewer::getResolutionMode() const
{
    return getViewerState() ? getViewerState()->getResolutionMode() : 0;
}

void QVGLViewer::setResolutionMode(std::uint32_t mode)
{
    if (QVViewerState* state = getViewerState())
        state->setResolutionMode(mode);
}

bool QVGLViewer::isDynamicResolutionEnabled() const
{
    return getViewerState() && getViewerState()->getDynamicResolution();
}

void QVGLViewer::setDynamicResolutionMode(bool on)
{
    if (QVViewerState* state = getViewerState())
        state->setDynamicResolution(on);
}

bool QVGLViewer::isActiveView() const
{
    QVCanvasModule* module = canvasModule();
    // A viewer outside a canvas module (a lone view) counts as active.
    QVGLViewer* active = module ? canvasActiveView(module) : nullptr;
    // A module that names no active view also makes this viewer count as active.
    return !active || active == this;
}


// ---- the frame ----

void QVGLViewer::drawGL()
{
    _hasLayoutOccurred = true;
    // With vertical sync off, a draw goes ahead only when a render is ready; with it on, every
    // draw does.
    if (!isVSyncOn() && !_pRenderReady.load())
        return;
    KWTimer stopwatch;
    stopwatch.start();
    Rasterine::GL gl;
    // The draw's time statistic, stopped on every way out.
    QVProfiler::start(kDrawRectStat);
    // Makes the stop happen once: either by the explicit call before the flush, which keeps the
    // flush out of the statistic, or by the destructor on an early return.
    struct StatStop {
        bool pending = true;
        void operator()()
        {
            if (std::exchange(pending, false))
                QVProfiler::stop(kDrawRectStat);
        }
        ~StatStop() { (*this)(); }
    } stopStat;
    QVDocument* document = getDocument();
    if (!document)
        return;
    initializeOpenGL();
    if (isIgnoreNextDisplay())
        return;
    HKSetContextAttributes();
    // The painter draws into the bound framebuffer over the pixel bounds,
    // replacing what is there.
    updateViewport();
    gl.disable(GLe::kBlend);
    if (!_painter)
        _painter = std::make_unique<QVNimbrelViewPainter>(this);
    {
        // GL renders of one device take turns: the painter renders while no
        // render worker does.
        const std::uint64_t token = NBRenderLock::Lock(currentVirtualScreen());
        _painter->draw();
        // Waits for the GPU to complete the painter's commands while the lock is held. Unlocking
        // after mere submission would let a worker's render overlap with them.
        gl.finish();
        NBRenderLock::Unlock(currentVirtualScreen(), token);
    }
    // The painter's renderer may leave another framebuffer bound.
    gl.bindFramebuffer(GLe::kFramebuffer, framebuffer());
    // With no output there is nothing to copy, and the rest of the draw still runs.
    if (const NBRef<NBGLTexture>& out = _painter->lastOutput())
        presentTexture(*out);
    // Cleared only after painting. The early returns above leave the flag set, so a ready render
    // is still drawn next time.
    if (!isVSyncOn())
        _pRenderReady.store(false);

    // Leftover texture matrices would transform the texture coordinates of fixed-function drawing
    // below, so the first eight units go back to identity and unit 0 ends up active.
    gl.matrixMode(GLe::kTexture);
    for (unsigned unit = 0; unit < 8; ++unit) {
        gl.activeTexture(GLe::kTexture0 + unit);
        gl.loadIdentity();
    }
    gl.activeTexture(GLe::kTexture0);

    // Restores viewport and projection after the painter, and switches from the texture matrix
    // back to modelview, the stack that the push below has to act on.
    updateViewport();
    gl.pushMatrix();
    if (QVViewerState* state = getViewerState()) {
        const QVViewerState::PanZoom& pz = state->getPanZoomSettings(state->getCameraType());
        // Translation before scaling means that the pan is in view pixels and is not zoomed: with
        // pan (100, 50) and zoom 2, image point (10, 10) lands on (120, 70).
        gl.translated(static_cast<float>(pz.panX), static_cast<float>(pz.panY), 0.0);
        gl.scaled(static_cast<float>(pz.zoom), static_cast<float>(pz.zoom), 1.0);
        // In these two cases the camera options are drawn in place of tool, controls and info bar.
        // Each branch pops the matrix itself, so the push stays balanced.
        if (state->getMirrorHMD() || state->getCameraType() == 9) {
            gl.popMatrix();
            drawCameraOptionsOSC();
        } else {
            drawDragAndDrop();
            // Drag and drop is drawn in image space; what follows works in view pixels and needs
            // the pan and zoom gone.
            gl.popMatrix();
            if (_useMainRenderForVideoOut)
                drawVideoOutput();
            if (isActiveView())
                drawTool();
            drawOnScreenControls();
            drawPoofs();
            // The canvas module's info bar along the active view's foot.
            if (QVCanvasModule* module = canvasModule(); module && module->activeView() == this)
                if (QVCanvasInfoBarView* strip = module->infoBarView())
                    strip->drawInGL(bounds().width(), backingScaleFactor());
        }
    } else {
        gl.popMatrix();
    }
    drawPaneBorder();
    stopStat();
    gl.flush();

    if (QVScene* scene = getScene(); scene && !scene->getInvalidFreezeNodeIDs().empty())
        document->postNotification(8);
    setVSync();
    stopwatch.stop();
    // This time includes the flush, unlike the profiler's statistic. Draws that returned early add
    // no sample.
    KWMetric::addSample(kSecondsPerFrameMetric, stopwatch.elapsedSeconds());
}

void QVGLViewer::drawPoofs()
{
    const double scale = backingScaleFactor() > 0 ? backingScaleFactor() : 1.0;
    const bool playing = HKDrawPoofs(this, scale, _backgroundHeight);
    // One timer serves all puffs in this viewer; a new one is made only when there is none or the
    // last has been invalidated.
    if (playing && !(_pPoofTimer && _pPoofTimer->isValid())) {
        rt::MainLoop* loop = rt::MainLoop::main();
        if (!loop)
            return;
        // About 60 redraws a second while a puff plays, one more once the
        // last has faded, to leave the picture without it.
        _pPoofTimer = rt::RunLoopTimer::create(1.0 / 60, true, [this](rt::RunLoopTimer& timer) {
            if (HKPoofsPlayingIn(this).empty())
                timer.invalidate();
            postRedisplay(false);
        });
        // The extra modes keep puffs moving while the mouse is being tracked or a modal panel is
        // up; in the default mode alone they would freeze.
        loop->addTimer(_pPoofTimer, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
    }
}

void QVGLViewer::presentTexture(const NBGLTexture& texture)
{
    // The painter's output covers the pixel bounds: one texel per pixel.
    Rasterine::GL gl;
    const KWRect<double> bounds = QVGLView::getPixelBounds();
    const double x0 = bounds.x, y0 = bounds.y, x1 = bounds.x + bounds.width, y1 = bounds.y + bounds.height;
    // Rectangle textures are addressed in texels, other targets from 0 to 1. For those the
    // coordinates are divided by the texture's size: 800 pixels of a texture 1024 wide end at
    // 0.78125. If the texture's rectangle is empty, the view's size is the divisor.
    const bool rectangle = texture.target == GLe::kTextureRectangle;
    const float s0 = static_cast<float>(x0 + texture.offsetX), t0 = static_cast<float>(y0 + texture.offsetY);
    float s1 = static_cast<float>(x1 + texture.offsetX), t1 = static_cast<float>(y1 + texture.offsetY);
    float sa = s0, ta = t0;
    if (!rectangle) {
        const double w = texture.rect.Width() > 0 ? texture.rect.Width() : bounds.width;
        const double h = texture.rect.Height() > 0 ? texture.rect.Height() : bounds.height;
        sa = static_cast<float>(s0 / w);
        ta = static_cast<float>(t0 / h);
        s1 = static_cast<float>(s1 / w);
        t1 = static_cast<float>(t1 / h);
    }
    // The quad goes through the fixed-function pipeline, so a shader program left bound would take
    // over its drawing.
    gl.useProgram(0);
    gl.disable(GLe::kBlend);
    gl.activeTexture(GLe::kTexture0);
    gl.enable(texture.target);
    gl.bindTexture(texture.target, texture.name);
    // Texels and pixels match one to one, so nearest sampling copies them exactly where a linear
    // filter could blur.
    gl.texParameteri(texture.target, GLe::kTextureMinFilter, GLe::kNearest);
    gl.texParameteri(texture.target, GLe::kTextureMagFilter, GLe::kNearest);
    gl.color4f(1, 1, 1, 1);
    gl.begin(GLe::kQuads);
    gl.texCoord2f(sa, ta);
    gl.vertex2d(x0, y0);
    gl.texCoord2f(s1, ta);
    gl.vertex2d(x1, y0);
    gl.texCoord2f(s1, t1);
    gl.vertex2d(x1, y1);
    gl.texCoord2f(sa, t1);
    gl.vertex2d(x0, y1);
    gl.end();
    gl.bindTexture(texture.target, 0);
    // Left enabled, the target would also affect the untextured lines and shapes drawn afterwards.
    gl.disable(texture.target);
}

void QVGLViewer::drawPaneBorder()
{
    ui::View* parent = superview();
    // The count includes this viewer, so a border appears only when at least one sibling shares
    // the parent.
    if (!parent || parent->subviews().size() < 2)
        return;
    const KWRect<double> pixels = QVGLView::getPixelBounds();
    const double w = pixels.width, h = pixels.height;
    const bool active = isActiveView();
    const ui::Color c = active ? ContextSpecificAdditions::qvGLViewerActiveViewBorderColor()
                               : ContextSpecificAdditions::qvGLViewerViewBorderColor();
    // The active border sits on whole coordinates and the other on half ones. For a width of 100
    // the active line runs from 1 to 98, the other from 0.5 to 98.5.
    const double lo = active ? 1.0 : 0.5;
    const double hiX = active ? w - 2.0 : w - 1.5;
    const double hiY = active ? h - 2.0 : h - 1.5;
    Rasterine::GL gl;
    gl.useProgram(0);
    gl.color4d(c.red, c.green, c.blue, c.alpha);
    gl.begin(GLe::kLineLoop);
    gl.vertex2d(lo, lo);
    gl.vertex2d(hiX, lo);
    gl.vertex2d(hiX, hiY);
    gl.vertex2d(lo, hiY);
    gl.end();
}

// ---- the painter's view ----

bool QVGLViewer::fullView() const { return fullViewAtTime(getCurrentTime()); }

bool QVGLViewer::fullViewAtTime(const CMTime& time) const
{
    // A camera without crop forces the full view whatever the state says; with a cropping camera,
    // or none, the state's setting decides.
    const KWPtr<VxCamera> camera = getCameraAtTime(time);
    if (camera && !camera->getCrop())
        return true;
    return getViewerState() && getViewerState()->getRenderFullView();
}

KWRect<double> QVGLViewer::getViewGate() const { return getViewGateAtTime(getCurrentTime()); }

// The scene's frame in view pixels, or an empty rectangle without state or scene. Aspect
// compensation narrows or widens the frame about its centre: a width of 1920 at aspect 0.5 becomes
// 960 with an offset of 480, and zoom 0.5 with a pan of 10 puts the left edge at 250 and the width
// at 480.
KWRect<double> QVGLViewer::getViewGateAtTime(const CMTime& time) const
{
    QVViewerState* state = getViewerState();
    QVScene* scene = getScene();
    if (!state || !scene)
        return KWRect<double>(0, 0, 0, 0);
    const double W = scene->getSettings().width;
    const double H = scene->getSettings().height;
    const QVViewerState::PanZoom& pz = state->getPanZoomSettings(state->getCameraType());
    double w = W, offset = 0.0;
    if (state->getCompensateAspectRatio()) {
        w = W * getPixelAspectRatioAtTime(time);
        offset = (W - w) * 0.5;
    }
    return KWRect<double>(offset * pz.zoom + pz.panX, pz.panY, w * pz.zoom, H * pz.zoom);
}

KWColorSpaceHandle QVGLViewer::windowColorSpace() const { return KWColorSpaceCache::sRGB(); }

// With no headset all four components are zero. No real rotation has that value, so callers can
// tell the two apart.
KWQuat<double> QVGLViewer::getHMDDefaultRotation() const
{
    return _hmdViewer ? _hmdViewer->getDefaultRotation() : KWQuat<double>(0, 0, 0, 0);
}
KWQuat<double> QVGLViewer::getCurrentHMDRotation() const
{
    return _hmdViewer ? _hmdViewer->getCurrentRotation() : KWQuat<double>(0, 0, 0, 0);
}

const VxCamera* QVGLViewer::getCamera() const
{
    // The state holds the camera; the painter only reads it while it draws.
    return getViewerState() ? getViewerState()->getCurrentCamera().get() : nullptr;
}

void QVGLViewer::getImageToViewTransform(KWMatrix44Tmpl<double>& out) const
{
    QVGLViewerBase::getImageToViewTransform(out);
}

// Null unless the current camera is a node camera. While a camera transition runs the current
// camera is the animated one, so this gives null as well.
QVSceneNode* QVGLViewer::getIsolatedNode() const
{
    const QVViewerState* state = getViewerState();
    auto* camera = state ? dynamic_cast<QVNodeCamera*>(state->getCurrentCamera().get()) : nullptr;
    return camera ? camera->getNode() : nullptr;
}

QVSceneNode* QVGLViewer::getIsolatedIncludeAnimating() const
{
    const QVViewerState* state = getViewerState();
    if (!state)
        return nullptr;
    // During a transition the destination counts, so the node being moved to is reported before
    // the animation ends. With no transition the answer is that of getIsolatedNode.
    auto* transition = dynamic_cast<VxAnimCamera*>(state->getCurrentCamera().get());
    if (!transition)
        return getIsolatedNode();
    auto* destination = dynamic_cast<QVNodeCamera*>(transition->toCamera().get());
    return destination ? destination->getNode() : nullptr;
}

void QVGLViewer::isolateObject(QVSceneNode* node, bool animate)
{
    QVViewerState* state = getViewerState();
    if (!node || !state)
        return;
    // A node's instance ID doubles as its camera type. Isolating the node that is already shown
    // therefore acts as a toggle and returns to the state's previous camera type.
    const std::uint32_t id = node->getInstanceID();
    if (state->getCameraType() == id)
        selectCamera(static_cast<int>(state->getPreviousCameraType()), animate);
    else
        selectCamera(static_cast<int>(id), animate);
}

void QVGLViewer::isolateCurrentObject()
{
    // With nothing selected the null object is passed on, and isolateObject ignores it.
    if (QVScene* scene = getScene())
        isolateObject(scene->getCurrentObject());
}

// ---- time and the render manager (outside playback) ----

CMTime QVGLViewer::getCurrentTime() const
{
    // Zero stands for no scene, so a caller cannot tell that apart from a scene at its start.
    QVScene* scene = getScene();
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

CMTime QVGLViewer::getTime() const { return getCurrentTime(); }

void QVGLViewer::updateRenderManager()
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    // The manager belongs to the scene, so one that exists is reused and viewers of one scene
    // share it. The client is set before playback is prepared. Runs each time the view enters a
    // window.
    if (!scene->getRenderManager())
        scene->setRenderManager(new QVRenderManager(scene));
    _pRenderManager = scene->getRenderManager();
    _pRenderManager->setRenderClient(KWPtr<QVRenderClient>(_renderClient.get()));
    setUpPlayback();
}

