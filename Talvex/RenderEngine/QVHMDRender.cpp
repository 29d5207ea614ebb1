/*
 * Drives the headset output, from the requirement checks and thread start to the pair of eye
 * images made for each headset frame. setRenderingToHMD checks, initializes and starts the
 * threads, and a process-wide flag tells other code whether frames are wanted. Finished viewer
 * renders arrive in renderNodeFinished, which stores their texture under a lock. getFrame takes
 * that texture, projects it once per eye with the renderer chosen by findHMDVirtualScreen, and
 * returns the two bitmaps.
 */
#include <Talvex/RenderEngine/QVHMDRender.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/addNimbrelViewMode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBEquirectProject.h>

#include <pictora/RSNimbrel.h>
#include <rasterine/RSTexture.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <atomic>

namespace {

// Kept outside the instance, so it can be read without the instance lock and before an instance
// exists.
std::atomic<bool> gRenderingToHMD{false};

std::mutex& instanceMutex()
{
    static std::mutex m;
    return m;
}

// Callers hold instanceMutex while they touch this pointer. The lock covers the pointer only, not
// the object behind it.
KWPtr<QVHMDRender>& shared()
{
    static KWPtr<QVHMDRender> instance;
    return instance;
}


} // namespace

QVHMDRender* QVHMDRender::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!shared())
        shared() = KWPtr<QVHMDRender>(new QVHMDRender());
    return shared().get();
}

QVHMDRender* QVHMDRender::sharedInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return shared().get();
}

void QVHMDRender::releaseInstance()
{
    // The pointer is taken out under the lock, but the threads are stopped after it is released,
    // so a thread that asks for the instance meanwhile is not blocked. This local reference keeps
    // the object alive until the stop has returned.
    KWPtr<QVHMDRender> ending;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        ending = shared();
        shared() = KWPtr<QVHMDRender>();
    }
    if (ending) {
        gRenderingToHMD.store(false);
        ending->stopHMDThreads();
    }
}

bool QVHMDRender::isRenderingToHMD() { return gRenderingToHMD.load(); }

bool QVHMDRender::enableHMDWithScene(QVScene* scene)
{
    QVHMDRender* render = sharedInstance();
    if (!render)
        return false;
    if (render->_hmdInitialized) {
        render->setScene(scene);
        return true;
    }
    // The scene is stored whether or not the start succeeds. Frames drawn before that use the
    // gamut and colour space already held in the fields.
    const bool on = render->setRenderingToHMD(true);
    render->setScene(scene);
    return on;
}

void QVHMDRender::resetSceneOfInstance()
{
    if (QVHMDRender* render = sharedInstance())
        render->resetScene();
}

void QVHMDRender::displayFailedCheckAlert(int failure)
{
    const char* message = nullptr;
    const char* informative = nullptr;
    switch (failure) {
    case 1: message = "HMD OS Check", informative = "HMD OS Check Info"; break;
    case 2: message = "HMD Connected Check", informative = "HMD Connected Check Info"; break;
    case 3: message = "HMD SteamVR Check", informative = "HMD SteamVR Check Info"; break;
    case 4: message = "HMD Graphics Check", informative = "HMD Graphics Check Info"; break;
    // Both failures share one pair of texts. A number outside 1 to 6 leaves the pointers null and
    // shows "Error" in both places.
    case 5:
    case 6:
        message = "HMD SteamVR Init", informative = "HMD SteamVR Init Info";
        rt::Log::info("Please check these localizable strings");
        break;
    default: break;
    }
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = message ? QVLocalizedString(message).toUTF8() : "Error";
    alert.informativeText = informative ? QVLocalizedString(informative).toUTF8() : "Error";
    alert.buttons.push_back(QVLocalizedString("HMD Check Failed OK").toUTF8());
    rt::Interaction::runAlertOnMainThread(alert);
}

QVHMDRender::QVHMDRender() = default;

QVHMDRender::~QVHMDRender() = default;

void QVHMDRender::initialize()
{
    _initialized = true;
    _resetHMDRotation.store(false);
    _renderOffset = 0;
}

void QVHMDRender::shutdownHMD()
{
    // Clearing this makes the next setRenderingToHMD(true) run initialize again, which drops a
    // pending rotation reset and starts the image pairs from 0.
    _initialized = false;
    _hmdInitialized = false;
    _initializedForHMDSession = false;
    KWHMDRender::shutdownHMD();
}

KWQuat<double> QVHMDRender::getDefaultRotation() const
{
    std::lock_guard<std::mutex> lock(_rotationLock);
    return _defaultRotation;
}

void QVHMDRender::findHMDVirtualScreen()
{
    // Starts from the user's rendering technology and changes only the virtual screen. On a match
    // the loop stops with that screen still set, and getFrame acquires its renderers with this
    // same value.
    _renderingTech = QVPreferenceManager::Instance()->getRenderingTechnology();
    // The screens are the ones the headset machinery reports, each with
    // the GPU device behind it; the headset's screen is the first whose
    // renderer sits on the headset's device.
    const int screens = getGPUCount();
    for (int i = 0; i < screens; ++i) {
        _renderingTech.setVirtualScreen(i);
        if (!RSNimbrel::Instance().acquireRenderer(_renderingTech))
            continue;
        if (gpuDeviceOfVirtualScreen(i) == _hmdGPUDevice) {
            rt::Log::writef(rt::LogLevel::Info, "HMD found on virtual screen %d", i);
            _hmdVirtualScreen = i;
            break;
        }
    }
}

bool QVHMDRender::setRenderingToHMD(bool on)
{
    if (!on) {
        // The flag goes down first, so new frames are no longer asked for while the threads are
        // stopping.
        gRenderingToHMD.store(false);
        stopHMDThreads();
        return true;
    }
    if (!_initialized)
        initialize();
    const int f = KWHMDCheckRequirements::checkNonSteamVRHMDRequirements();
    if (f != 0)
        displayFailedCheckAlert(f);
    gRenderingToHMD.store(true);
    if (!_hmdInitialized && f == 0) {
        // An initialization already under way is not started again, only waited for.
        if (!_openVRInitializing)
            reinitializeHMD();
        waitForHMDInitialization();
    }
    // A failed start leaves the flag clear: a set flag would have playback
    // render every frame for a headset that never came up.
    if (f != 0) {
        gRenderingToHMD.store(false);
        waitForHMDShutdown();
        return false;
    }
    // The second check takes the headset's GPU device, so it runs after the wait for
    // initialization. A failure here raises its own alert and undoes the start just as the first
    // check does.
    const int g = KWHMDCheckRequirements::checkHMDRequirements(_hmdGPUDevice);
    if (g == 0) {
        startHMDThreads();
        return true;
    }
    displayFailedCheckAlert(g);
    gRenderingToHMD.store(false);
    waitForHMDShutdown();
    return false;
}

void QVHMDRender::customizeRenderParams(QVRenderParams& params) const
{
    const int w = hmdWidth();
    const int h = hmdHeight();
    KWMatrix44Tmpl<double> m;
    // A zero size would divide zero by zero and put NaN in the matrix, so it is then left as
    // constructed. Otherwise the scale comes to 1 and the offset to half the size: 2000 by 1000
    // gives offsets of 1000 and 500.
    if (w != 0 && h != 0) {
        m(0, 0) = static_cast<double>(w) / w;
        m(1, 1) = static_cast<double>(h) / h;
        m(0, 3) = w * (w / 2.0) / w;
        m(1, 3) = h * (h / 2.0) / h;
    }
    params.setPixelTransform(m);
    params.setROI(KWRect<int>(0, 0, w, h));
    // Without a viewer the parameters keep the output colour space they came with.
    if (_viewer)
        params.setOutputColorSpace(_viewer->windowColorSpace());
}

void QVHMDRender::setEquirectTexture(std::shared_ptr<RSTexture> texture)
{
    std::lock_guard<std::mutex> lock(_equirectLock);
    _equirectForHMD = std::move(texture);
}

std::shared_ptr<RSTexture> QVHMDRender::equirectTexture() const
{
    std::lock_guard<std::mutex> lock(_equirectLock);
    // The caller gets its own reference, so the texture stays alive even if a newer frame replaces
    // it during drawing.
    return _equirectForHMD;
}

void QVHMDRender::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    std::shared_ptr<RSTexture> texture;
    // A missing result, or an image that is not an RSTexture, stores null. getFrame then skips
    // both eyes until a later render delivers a texture.
    if (result && *result)
        texture = std::dynamic_pointer_cast<RSTexture>((*result)->image);
    setEquirectTexture(std::move(texture));
}

// A cancelled render changes nothing, so the last delivered texture stays in use.
void QVHMDRender::renderNodeCancelled(const CMTime*, void*) {}

const void* QVHMDRender::getFrame(const KWHMDFrameMatrices& matrices, void*)
{
    // The exchange reads and clears the request in one step, so a request made during this frame
    // is kept for the next one.
    if (_resetHMDRotation.exchange(false)) {
        // Only the turn about the vertical axis: looking up or tilting the
        // head stays as it is.
        const double* q = matrices.eyes[0].orientation;
        std::lock_guard<std::mutex> lock(_rotationLock);
        // Keeping the first component and negating the third gives the opposite turn: a 90 degree
        // turn of (0.707, 0, 0.707, 0) is stored as (0.707, 0, -0.707, 0), which cancels it.
        _defaultRotation = KWQuat<double>(q[0], -0.0, -q[2], -0.0);
    }
    // Rotation and texture are read once before the loop, so both eyes show the same frame from
    // the same forward direction even if another thread replaces either one.
    const KWQuat<double> forward = getDefaultRotation();
    const std::shared_ptr<RSTexture> equirect = equirectTexture();
    const int width = hmdWidth();
    const int height = hmdHeight();
    for (int e = 0; e < 2; ++e) {
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(_renderingTech);
        // An eye that cannot be drawn leaves its slot in _renderedTexes untouched.
        if (!renderer || !dynamic_cast<NBGLRenderer*>(renderer.get()) || !equirect)
            continue;
        const KWHMDEyePose& eye = matrices.eyes[e];
        NBRef<NBNode> node =
            RSNimbrel::createTextureNode(equirect->getHandle(), renderer.get(), KWVector2<int>{0, 0}, true);
        NBRef<NBColorConform> conform = NBMakeRef<NBColorConform>();
        conform->SetOutputPixelFormat(kNBFormatRGBAHalf, 0);
        conform->SetInput(0, node);
        node = conform;

        NBEquirectProjectParams p;
        const KWQuat<double> orientation(eye.orientation[0], eye.orientation[1], eye.orientation[2],
                                         eye.orientation[3]);
        const std::array<float, 9> rotation = QVNimbrelViewPainter::headsetRotation(forward, orientation);
        for (int i = 0; i < 9; ++i)
            p.rotation[i] = rotation[static_cast<std::size_t>(i)];
        p.angles[0] = p.angles[1] = 45.0f;
        p.flipY = true;
        const float* x = eye.extents;
        // The extents are scaled by 0.1, the same value as the fifth entry, and the last two
        // change places: extents of -1, 1, -1.2 and 1.1 become -0.1, 0.1, 0.11 and -0.12.
        const float frustum[6] = {0.1f * x[0], 0.1f * x[1], 0.1f * x[3], 0.1f * x[2], 0.1f, 2.0f};
        for (int i = 0; i < 6; ++i)
            p.frustum[i] = frustum[i];
        p.texWidth = equirect->getWidth();
        p.texHeight = equirect->getHeight();
        p.width = width;
        p.height = height;
        p.wrap = false;
        const float groups[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
        for (int g = 0; g < 4; ++g)
            for (int i = 0; i < 4; ++i)
                p.groups[g][i] = groups[g][i];
        NBRef<NBNode> project(new NBEquirectProject(p));
        project->SetInput(0, node);
        node = project;

        // The pointer is loaded once, so a reset between the two calls cannot turn it null
        // halfway.
        if (QVScene* scene = _scene.load()) {
            _viewGamut = scene->getSanitizedViewGamut();
            _workingSpace = scene->getWorkingColorSpace();
        }
        const int viewMode = _viewState ? static_cast<int>(_viewState->getViewMode()) : 0;
        node = addNimbrelViewMode(node, viewMode, _viewGamut, _workingSpace);

        // This conversion takes the image to be in the working space, so it has to follow the view
        // mode step, which is given that same space.
        if (_hmdVirtualScreen == _canvasVirtualScreen) {
            NBRef<NBColorConform> toHeadset = NBMakeRef<NBColorConform>();
            toHeadset->SetConversion(_workingSpace, KWHMDRender::getHMDColorSpaceGamma());
            toHeadset->SetInput(0, node);
            node = toHeadset;
        }

        renderer->SetOption(kNBOption39, 0);
        NBRendererOutput out;
        out.node = node;
        out.rect = NBRectMake4i(0, 0, width, height);
        out.format = kNBFormatARGB8;
        out.location = kNBBufferMainMemory;
        // Each eye gets a new bitmap every frame, so drawing does not write into an image handed
        // out earlier.
        out.bitmap = NBMakeRef<NBBitmap>(out.rect, out.format);
        {
            std::lock_guard<std::recursive_mutex> lock(renderer->GetMutex());
            renderer->RenderNode(out);
        }
        _renderedTexes[static_cast<std::size_t>(_renderOffset + e)] = out.bitmap;
    }
    const int written = _renderOffset;
    // The offset runs 0, 2, 4 and back to 0, moving on even when no eye was drawn. The pair just
    // written is therefore read through the saved value.
    _renderOffset = _renderOffset > 3 ? 0 : _renderOffset + 2;
    const NBRef<NBBitmap>& left = _renderedTexes[static_cast<std::size_t>(written)];
    const NBRef<NBBitmap>& right = _renderedTexes[static_cast<std::size_t>(written + 1)];
    // A slot is null only until its first image is stored, so this ends once the pair at this
    // offset has been drawn.
    if (!left || !right)
        return nullptr;
    _renderedIOSurfaces = {left, right};
    // The result points at a member that the next call overwrites, so the caller has to take both
    // images before asking for another frame.
    return &_renderedIOSurfaces;
}
