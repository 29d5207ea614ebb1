/*
 * Turns the viewer's state into render jobs and takes their results back. The viewer, its camera
 * and the scene settings are first copied into a snapshot that is swapped in as a whole; the
 * request parameters are then filled from that snapshot, since scheduler threads ask for them
 * while the main thread goes on editing. A post publishes the snapshot, fills the parameters,
 * builds a job and enqueues it if posting is on. Finished frames go to the frame queue during
 * playback and otherwise to the canvas. The region history, the scrub state and the measured
 * render rate outlive a request, and each is guarded by a lock.
 */
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <Talvex/Viewer/detail/QVCanvasModuleAccess.h>
#include <Talvex/Viewer/detail/QVGLViewerRenderInputs.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimelineModule.h>

#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitDepth.h>
#include <kernwell/KWImageAttributes.h>

#include <pictora/RSNBRenderQueue.h>
#include <rasterine/RSInfo.h>
#include <rasterine/GLConstants.h>
#include <reelbase/RBApplication.h>
#include <runtime/DocumentController.h>
#include <runtime/MainLoop.h>

#include <nimbrel/core/NBRef.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <typeinfo>

namespace {

/// The primary GPU of a frame-build job.
constexpr int kPrimaryGPU = -2;

/// Film to output pixels for a camera's filmback (x, y, w, h) and pixel
/// aspect a, mapping the filmback onto (gx, gy, gw, gh), scaled by the
/// resolution.
KWMatrix44Tmpl<double> filmToPixels(const KWRect<double>& filmback, double a, double gx, double gy, double gw,
                                    double gh, double rx, double ry)
{
    // Only four entries are written, a scale and an offset for each axis. For a filmback of (-960,
    // -540, 1920, 1080), aspect 1 and a target of (0, 0, 1920, 1080), the x scale is 1 and the
    // offset 960, so film x -960 lands on 0 and 960 on 1920.
    KWMatrix44Tmpl<double> m;
    const double fw = filmback.width, fh = filmback.height, fx = filmback.x, fy = filmback.y;
    m(0, 0) = gw / (a * fw);
    m(0, 3) = gx - fx * a * gw / (a * fw);
    m(1, 1) = gh / fh;
    m(1, 3) = gy - fy * gh / fh;
    // The whole row is scaled, offset included, because the resolution applies after the
    // placement. At 0.5 the offset of 960 becomes 480.
    if (rx != 1.0)
        for (int c = 0; c < 4; ++c)
            m(0, c) *= rx;
    if (ry != 1.0)
        for (int c = 0; c < 4; ++c)
            m(1, c) *= ry;
    return m;
}

/// The integer cover of a rectangle: floor(x + 1e-7) to ceil(x + w).
KWRect<int> integerCover(double x, double y, double w, double h)
{
    // The small addition keeps a value just under a whole number through rounding from losing a
    // pixel: 9.99999999 gives 10, not 9. For x 10.2 and w 5.5 the cover runs from 10 to 16, a
    // width of 6.
    const int x0 = static_cast<int>(std::floor(x + 1e-7));
    const int y0 = static_cast<int>(std::floor(y + 1e-7));
    return KWRect<int>(x0, y0, static_cast<int>(std::ceil(x + w)) - x0, static_cast<int>(std::ceil(y + h)) - y0);
}

/// The camera the viewer looks through at `time`, from the snapshot: the
/// scene's active camera is looked up at that time in a camera of its own,
/// so no thread moves a camera another thread reads.
KWPtr<VxCamera> cameraAt(const QVGLViewer::RenderInputs& in, const CMTime& time)
{
    // Only camera type 0 with a scene camera is looked up anew, since the active camera can change
    // with time. Other cameras come from the snapshot as they are.
    if (in.cameraType == 0 && in.scene && dynamic_cast<QVSceneCamera*>(in.camera.get()))
        return KWPtr<VxCamera>(new QVSceneCamera(in.scene, in.scene->getActiveCamera(time)));
    return in.camera;
}

// A camera of the viewer's own (perspective or orthographic, or the one
// looking at an isolated object) that a request may keep: the renderer sets
// switches on the camera it renders through (depth of field), and the main
// thread orbits, frames or animates the viewer's camera meanwhile, so each
// snapshot and each request gets a copy of its own. Cameras that look
// elsewhere (a scene camera) are shared as they are.
KWPtr<VxCamera> ownCopy(const KWPtr<VxCamera>& camera)
{
    if (!camera)
        return camera;
    // The exact type is compared, not a base class, because copying a derived camera as its base
    // would cut off its own part. An unlisted type falls through and is shared. The reference is
    // there so that typeid sees the object and not the pointer.
    const VxCamera& shared = *camera;
    const std::type_info& type = typeid(shared);
    if (type == typeid(QVOrthoCamera))
        return KWPtr<VxCamera>(new QVOrthoCamera(static_cast<const QVOrthoCamera&>(*camera)));
    if (type == typeid(VxSimpleCamera))
        return KWPtr<VxCamera>(new VxSimpleCamera(static_cast<const VxSimpleCamera&>(*camera)));
    if (type == typeid(QVNodeCamera))
        return KWPtr<VxCamera>(new QVNodeCamera(static_cast<const QVNodeCamera&>(*camera)));
    // A switch between two cameras: the main thread moves it on every
    // display tick. The copy stands where the move was when the snapshot
    // was taken and still answers that it is animating, with its crop
    // fraction; nothing but the main thread's own update moves it on.
    if (type == typeid(VxAnimCamera))
        return KWPtr<VxCamera>(new VxAnimCamera(static_cast<const VxAnimCamera&>(*camera)));
    return camera;
}

// Counts seconds on a clock that does not jump when the system time is set. It times the region's
// margin when setROIChangedClock has given no other clock.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int bitsPerChannel(const VxRenderingTechnology& technology) { return technology.getBitsPerChannel(); }

} // namespace

// ---- the snapshot ----

void QVGLViewer::publishRenderInputs()
{
    // Reads live viewer, scene and window objects, so it belongs on the main thread. The snapshot
    // is filled privately and stored only at the end, so a reader never sees it half filled.
    auto in = std::make_shared<RenderInputs>();
    QVDocument* document = getDocument();
    QVScene* scene = getScene();
    // Needs the scene as well as the document. The parameter code tests this flag and
    // hasRenderManager before it uses anything else.
    in->hasDocument = document != nullptr && scene != nullptr;
    in->hasRenderManager = _pRenderManager != nullptr;
    // The window document of this viewer's document is the one the
    // document controller holds as current (the main window's).
    in->documentIsCurrent = in->hasDocument && document->getObjCDocument() &&
                            rt::DocumentController::shared().currentDocument() == document->getObjCDocument();
    in->scene = scene;
    if (QVViewerState* state = getViewerState()) {
        // Copied by value, so later edits to the viewer's state do not reach requests using this
        // snapshot. Without a state the field stays empty and fillRenderParams leaves its
        // parameters alone.
        in->state.emplace(*state);
        in->camera = ownCopy(state->getCurrentCamera());
        in->cameraType = state->getCameraType();
        if (auto* nodeCamera = dynamic_cast<QVNodeCamera*>(in->camera.get())) {
            in->looksThroughObject = true;
            in->isolatedElement = dynamic_cast<const QVElement*>(nodeCamera->getNode());
        }
        const QVViewerState::PanZoom& pz = state->getPanZoomSettings(in->cameraType);
        in->zoom = pz.zoom;
        in->panX = pz.panX;
        in->panY = pz.panY;
    }
    in->bounds = getBounds();
    in->width = _width;
    in->height = _height;
    in->virtualScreen = currentVirtualScreen();
    in->shareEquirectWithHMD = shareEquirectRenderWithHMD();
    // Found here because the answer walks through the window's modules; threads that fill
    // parameters read the stored value.
    in->someoneScrubbing = isSomeoneScrubbing();
    in->scrubbingInTimebar = _scrubbing.load();
    if (QVCanvasModule* module = canvasModule())
        in->scrubbingInTimebar = in->scrubbingInTimebar || module->isScrubbingInTimebar();
    if (scene) {
        const QVSceneSettings& settings = scene->getSettings();
        in->sceneWidth = settings.width;
        in->sceneHeight = settings.height;
        in->backgroundColor = settings.backgroundColor;
        in->backgroundMode = static_cast<std::uint32_t>(settings.backgroundMode);
        in->workingColorSpace = scene->getWorkingColorSpace();
        in->blendingGamma = scene->getBlendingGamma();
        in->fieldRenderingMode = static_cast<std::uint32_t>(settings.fieldRenderingMode);
        in->motionBlurSamples = settings.motionBlurSamples;
        in->motionBlurDuration = settings.motionBlurDuration;
        in->sharpScaling = settings.sharpScaling;
        in->depthOfFieldSupported = scene->isDepthOfFieldSupported();
    }
    // Stored as const. A request still holding the previous snapshot keeps it alive until it is
    // done.
    _renderInputs.store(std::shared_ptr<const RenderInputs>(std::move(in)));
}

// Null until the first publish. The caller shares ownership and should keep one pointer for a
// whole request, since a second call may return a newer snapshot.
std::shared_ptr<const QVGLViewer::RenderInputs> QVGLViewer::renderInputs() const { return _renderInputs.load(); }

// ---- posting ----

void QVGLViewer::postRenderInstruction()
{
    // The order matters: the renderable area is set up first, the snapshot then records the size
    // and bounds, and the posts below fill their parameters from that snapshot. Nothing is posted
    // once the application is terminating.
    if (RBApplication::isTerminating())
        return;
    setupRenderableArea();
    publishRenderInputs();
    postRenderInstructionForViewer();
    postRenderInstructionForVideoOutput();
    // A render shared with the headset goes to it as the second client.
    if (QVHMDRender::isRenderingToHMD() && !shareEquirectRenderWithHMD() && isActiveView())
        postRenderInstructionForHMD();
}

void QVGLViewer::postRenderInstructionForViewer()
{
    QVScene* scene = getScene();
    if (!scene || !_pRenderManager)
        return;
    QVRenderParams params;
    const CMTime time = getCurrentTime();
    getRenderRequestRenderParams(params, time);
    // Set only when the frame is shared with the headset and this is the active view. It stays
    // null otherwise, and the job then serves the canvas alone.
    KWPtr<QVRenderClient> second;
    if (params.getShareEquirectWithHMD() && isActiveView()) {
        if (QVHMDRender* headset = _hmdViewer ? _hmdViewer : QVHMDRender::sharedInstance()) {
            // The headset on another GPU than the canvas's: one job renders both.
            const std::optional<std::int32_t> canvas = headset->canvasVirtualScreen();
            const std::optional<std::int32_t> current = headset->currentVirtualScreen();
            if (canvas != current)
                params.setFlag4(true);
            second = KWPtr<QVRenderClient>(headset);
        }
    }
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, scene, time, kPrimaryGPU, _pRenderManager->getJobTag(),
                                                 KWPtr<QVRenderClient>(_renderClient.get()), second));
    // renderNodeFinished reads this mark: a frame requested during playback takes its place in the
    // frame queue instead of going straight to the canvas.
    job->isPlaybackFrame = isPlaying();
    // The result carries the request's serial number (see addRender).
    job->userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(++_requestSerial));
    // The count and the hook come before the queue test, so they see requests even while the
    // viewer's posting is off.
    ++_postCounts.renders;
    if (_postedJobHook)
        _postedJobHook(*job);
    if (_renderQueueEnabled)
        RSNBRenderQueue::EnqueueRenderJob(job.get());
}

void QVGLViewer::postRenderInstructionForHMD()
{
    // The headset is the job's only client here and its parameters are filled as a headset
    // request. No serial number is drawn, so this post does not make the canvas's latest request
    // look outdated in renderNodeCancelled.
    QVScene* scene = getScene();
    QVHMDRender* headset = QVHMDRender::sharedInstance();
    if (!scene || !_pRenderManager || !headset)
        return;
    QVRenderParams params;
    const CMTime time = getCurrentTime();
    getHMDRequestRenderParams(params, time);
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, scene, time, kPrimaryGPU, _pRenderManager->getJobTag(),
                                                 KWPtr<QVRenderClient>(headset)));
    if (_renderQueueEnabled)
        RSNBRenderQueue::EnqueueRenderJob(job.get());
}

void QVGLViewer::postRenderInstructionForVideoOutput() {}

void QVGLViewer::postEvalInstruction()
{
    QVScene* scene = getScene();
    if (!scene || !_pRenderManager || RBApplication::isTerminating())
        return;
    // The job covers everything under the scene's root channel at the current time. Its structure
    // is taken on the calling thread before the queue gets the job.
    NBRef<QVNBChannelEvaluationJob> job(new QVNBChannelEvaluationJob(_renderClient.get(), getCurrentTime()));
    job->channels.push_back(scene->getRootChannel());
    // The folders as they stand now: the main thread adds and removes
    // objects while the job runs.
    job->takeStructure();
    ++_postCounts.evaluations;
    if (_renderQueueEnabled)
        RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_evalQueueID);
}

void QVGLViewer::postAudioPrefetchInstruction(const CMTime& time)
{
    QVScene* scene = getScene();
    if (!scene || RBApplication::isTerminating())
        return;
    // The job is addressed in audio samples, so the frame time is converted with the scene's
    // sample rate first. Unlike the render and evaluation posts, this one needs no render manager.
    const CMTime sampleTime =
        QVAudioSampleTimeFromFrameTime(time, static_cast<float>(scene->getSettings().audioSampleRate));
    NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(sampleTime, scene, 0));
    ++_postCounts.audioPrefetches;
    if (_renderQueueEnabled)
        RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_audioQueueID);
}

void QVGLViewer::postPrefetchInstruction(const CMTime&) {}

// ---- parameters ----

void QVGLViewer::getRenderParams(QVRenderParams& params, bool forTexture, bool forHMD, const CMTime& time,
                                 bool forceFullView, bool mayReduceSpatialQuality, bool renderProjectResolution)
{
    // Publishes first, so the caller gets parameters for the viewer as it stands now. That ties
    // this path to the main thread; the request variants below use the last published snapshot and
    // may run on scheduler threads.
    publishRenderInputs();
    fillRenderParams(*renderInputs(), params, forTexture, forHMD, time, forceFullView, mayReduceSpatialQuality,
                     renderProjectResolution);
}

void QVGLViewer::getRenderParams(QVRenderParams& params, bool forTexture, const CMTime& time, bool forceFullView,
                                 bool mayReduceSpatialQuality, bool renderProjectResolution)
{
    getRenderParams(params, forTexture, false, time, forceFullView, mayReduceSpatialQuality,
                    renderProjectResolution);
}

void QVGLViewer::getRenderParams(QVRenderParams& params, bool forTexture, const CMTime& time)
{
    getRenderParams(params, forTexture, false, time, false, false, false);
}

bool QVGLViewer::getRenderRequestRenderParams(QVRenderParams& params, const CMTime& time)
{
    return fillRequestParams(params, time, false);
}

bool QVGLViewer::getHMDRequestRenderParams(QVRenderParams& params, const CMTime& time)
{
    return fillRequestParams(params, time, true);
}

bool QVGLViewer::getTextureRenderRequestRenderParams(QVRenderParams& params, const CMTime& time)
{
    // Asks for a texture rendered on the GPU side even when the canvas preference is the CPU.
    return fillRequestParams(params, time, false, true);
}

bool QVGLViewer::fillRequestParams(QVRenderParams& params, const CMTime& time, bool forHMD, bool onGL)
{
    // One snapshot is loaded and used for the whole request, so size, camera and scene settings
    // belong together. When it is missing or lacks a document or render manager, the answer is
    // false and the parameters are untouched.
    const std::shared_ptr<const RenderInputs> in = renderInputs();
    if (!in || !in->hasDocument || !in->hasRenderManager)
        return false;
    const VxRenderingTechnology technology = QVPreferenceManager::Instance()->getCanvasRenderingTechnology();
    // The output is a texture unless the preference is the CPU and the caller did not ask for GL;
    // then it is a bitmap. Media may be reduced, but the full view is not forced.
    fillRenderParams(*in, params, onGL || !technology.getIsCPU(), forHMD, time, false, true, false);
    if (onGL && technology.getIsCPU()) {
        // Changes only the CPU switch on a copy of the preference. It has to follow
        // fillRenderParams, which sets the unchanged preference itself.
        VxRenderingTechnology gl = technology;
        gl.setIsCPU(false);
        params.setRenderingTechnology(gl);
    }
    const int largest = RSInfo::getMaxTextureSize(in->virtualScreen, bitsPerChannel(technology));
    const KWRect<int> roi = params.getROI();
    // Limits the output size to the largest texture of this screen and leaves the region itself as
    // it is. With a limit of 16384, a region 20000 wide gives a width of 16384.
    params.setWidth(std::min(roi.width, largest));
    params.setHeight(std::min(roi.height, largest));
    if (in->looksThroughObject) {
        // The state is read back, changed in one field and set again, so what fillRenderParams put
        // there is kept.
        QVRenderState state = params.getRenderState();
        state.ownSpaceNode = in->isolatedElement;
        params.setState(state);
    }
    // While the camera moves between two views, quality above 2 is lowered to 2. A setting of 2 or
    // less is left alone with all its switches, so this never raises it. The static and dynamic
    // values get the same change, whichever of them is used.
    if (isAnimatingCamera() && params.getRenderQuality() > 2) {
        params.setRenderQuality(2);
        params.setTextRenderQuality(2);
        params.setDoHighQualityResampling(false);
        params.setDoShapeAntialiasing(true);
        params.setDo3DIntersectionAntialiasing(false);
        params.setRenderQualityDynamic(2);
        params.setTextRenderQualityDynamic(2);
        params.setDoHighQualityResamplingDynamic(false);
        params.setDoShapeAntialiasingDynamic(true);
        params.setDo3DIntersectionAntialiasingDynamic(false);
    }
    params.setVirtualScreen(in->virtualScreen);
    // The canvas keeps its frames bottom row first, as GL textures hold
    // them; a frame delivered as a bitmap is rendered so too.
    if (params.getImageType() == KWImageAttributes::kImageTypeBitmap)
        params.setFlipVertically(true);
    return true;
}

void QVGLViewer::fillRenderParams(const RenderInputs& in, QVRenderParams& params, bool forTexture, bool forHMD,
                                  const CMTime& time, bool forceFullView, bool mayReduceSpatialQuality,
                                  bool renderProjectResolution)
{
    // May run on a scheduler thread, so viewer and scene settings come from the snapshot. Members
    // that change while it runs are taken under their locks, and the last render size is written
    // on the main thread only.
    if (!in.hasDocument || !in.hasRenderManager || !in.state)
        return;
    const QVViewerState& state = *in.state;
    const double W = in.sceneWidth, H = in.sceneHeight;
    if (in.documentIsCurrent)
        params.setIsCurrentDocument(true);

    // The camera, first: everything below reads its pixel aspect.
    const bool headsetRequest = in.shareEquirectWithHMD || forHMD;
    if (in.shareEquirectWithHMD)
        params.setShareEquirectWithHMD(true);
    // Such a frame is seen through the scene's active camera at this time, whatever camera the
    // viewer itself uses, and is marked as a full view render below.
    const bool equirect = headsetRequest || in.cameraType == 9 || state.getMirrorHMD();
    KWPtr<VxCamera> camera;
    if (equirect && in.scene)
        camera = KWPtr<VxCamera>(new QVSceneCamera(in.scene, in.scene->getActiveCamera(time)));
    else
        camera = cameraAt(in, time);
    // Without a camera the pixels count as square.
    const double a = camera ? camera->getPixelAspectRatio() : 1.0;
    QVRenderState renderState = params.getRenderState();
    renderState.pixelAspectRatio = a;

    double rx = 1.0, ry = 1.0;
    state.getResolution(rx, ry);
    // Starts as the whole frame in output pixels, with fractions cut off: a scene of 1920 by 1080
    // at resolution 0.5 gives 960 by 540.
    KWRect<int> roi(0, 0, static_cast<int>(rx * W), static_cast<int>(ry * H));
    const VxRenderingTechnology technology = QVPreferenceManager::Instance()->getCanvasRenderingTechnology();
    // A project resolution render is measured against the texture limit for the bit depth, others
    // against the viewer's own limit. A frame over the limit is cut down to what the view needs
    // below.
    const int largest = renderProjectResolution ? Rasterine::getMaxTextureSizeForBitDepth(bitsPerChannel(technology))
                                                : kViewerTextureLimit;
    const bool fits = roi.width <= largest && roi.height <= largest;
    renderState.fullViewRender = equirect;

    // Without a camera the film is the scene's size centred on the origin, so film point (0, 0)
    // falls in the middle of the output.
    const KWRect<double> filmback = camera ? camera->getFilmbackRect() : KWRect<double>(-W * 0.5, -H * 0.5, W, H);
    KWMatrix44Tmpl<double> pixelTransform = filmToPixels(filmback, a, 0.0, 0.0, W, H, rx, ry);

    const bool fullView = (camera && !camera->getCrop()) || state.getRenderFullView();
    // A headset request keeps the whole frame, since the view's zoom and pan mean nothing to it.
    // Others are narrowed to the view when the full view is wanted, the camera does not crop or
    // the frame is over the limit.
    if (!headsetRequest && ((forceFullView || fullView) || !fits)) {
        if (camera && camera->getCrop() && in.zoom > 1.0) {
            // Only what the view shows of the frame, in output pixels.
            const double p = state.getCompensateAspectRatio() ? a : 1.0;
            // Follows the view's bounds back to film and on to output pixels. The pixel transform
            // stays that of the whole frame; only the region shrinks.
            KWMatrix44Tmpl<double> viewToFilm;
            viewToFilm.invert(filmToViewMatrix(W, H, in.zoom, in.panX, in.panY, p), 0.0);
            KWMatrix44Tmpl<double> viewToImage = viewToFilm;
            // pixelTransform divides x by the pixel aspect, so x is multiplied by it here first.
            // For square pixels the step would change nothing and is skipped.
            if (a != 1.0) {
                KWMatrix44Tmpl<double> s;
                s(0, 0) = a;
                viewToImage = s * viewToFilm;
            }
            const KWMatrix44Tmpl<double> m = pixelTransform * viewToImage;
            KWRect<double> r(0, 0, -1, -1);
            const KWRect<double> b(in.bounds.x, in.bounds.y, in.bounds.width, in.bounds.height);
            m.transformRect(b, r);
            roi = integerCover(r.x, r.y, r.width, r.height);
        } else {
            // The output image is the view itself.
            const double bx = in.bounds.x, by = in.bounds.y, bw = in.bounds.width, bh = in.bounds.height;
            // Rounds outwards as integerCover does: bounds from 0 with a width of 801 at
            // resolution 0.5 become 0 to 401.
            const int x0 = static_cast<int>(std::floor(bx * rx + 1e-7));
            const int y0 = static_cast<int>(std::floor(by * ry + 1e-7));
            roi = KWRect<int>(x0, y0, static_cast<int>(std::ceil(bx * rx + bw * rx)) - x0,
                              static_cast<int>(std::ceil(by * ry + bh * ry)) - y0);
            // The view gate at the time.
            double w = W, offset = 0.0;
            // The compensated frame is widened by the aspect and shifted to keep its centre. With
            // W 1440 and an aspect of 4/3, w is 1920 and the offset -240, so the frame spans -240
            // to 1680 around the same middle, 720.
            if (state.getCompensateAspectRatio()) {
                w = W * a;
                offset = (W - w) * 0.5;
            }
            const double gx = offset * in.zoom + in.panX, gy = in.panY, gw = w * in.zoom, gh = H * in.zoom;
            // Replaces the whole-frame transform, because the image now has the view's origin,
            // zoom and pan.
            pixelTransform = filmToPixels(filmback, a, gx, gy, gw, gh, rx, ry);
            // The gate above is already widened by the aspect, so the state reports square pixels
            // for the image.
            if (state.getCompensateAspectRatio())
                renderState.pixelAspectRatio = 1.0;
        }
        // Both narrowed cases get a margin here. The region and the transform must belong
        // together, as the two are remembered for the next comparison.
        roi = anticipateROI(roi, pixelTransform);
    }

    // These members are plain values, so scheduler threads filling parameters must leave them
    // alone.
    if (rt::MainLoop::isMainThread()) {
        _lastRenderWidth = static_cast<int>(_width);
        _lastRenderHeight = static_cast<int>(_height);
    }
    renderState.time = time;
    renderState._renderFormat = KWBitDepth::bitDepthToPixelFormat(technology.getBitDepth());
    renderState.resolution = KWVector2<double>(rx, ry);
    // renderState is a copy taken near the top. It is written back only now, when the aspect, time
    // and resolution are final.
    params.setState(renderState);
    params.setPixelTransform(pixelTransform);
    params.setROI(roi);
    KWImageAttributes attributes;
    attributes.width = roi.width;
    attributes.height = roi.height;
    attributes.channelOrder = KWBitDepth::bitDepthToPixelFormat(technology.getBitDepth());
    attributes.bitsPerChannel = technology.getBitsPerChannel();
    attributes.channels = 4;
    // The image type set here also decides whether fillRequestParams asks for a vertical flip,
    // which it does for bitmaps.
    if (forTexture) {
        attributes.imageType = KWImageAttributes::kImageTypeTexture;
        attributes.textureTarget = Rasterine::GLenums::kTextureRectangle;
        attributes.storageHint = Rasterine::GLenums::kStoragePrivate;
    } else {
        attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    }

    // Qualities, static then dynamic.
    const bool reduced = state.getDynamicResolution() && (isPlaying() || isScheduling()) && mayReduceSpatialQuality;
    // The static values come straight from the viewer's state. The dynamic ones start out equal
    // and differ only if the scrub logic below changes them.
    params.setResolution(KWVector2<double>(rx, ry));
    params.setRenderQuality(static_cast<QVQuality>(state.getRenderQuality()));
    params.setTextRenderQuality(static_cast<QVTextQuality>(state.getTextRenderQuality()));
    params.setDoHighQualityResampling(state.getHighQualityResampling());
    params.setDoShapeAntialiasing(state.getShapeAntialiasing());
    params.setDo3DIntersectionAntialiasing(state.get3DIntersectionAntialiasing());
    // Needs three things together: dynamic resolution switched on, playback running or scheduled,
    // and a caller that permits it.
    params.setReducedResolutionMedia(reduced);
    double drx = rx, dry = ry;
    QVQuality quality = static_cast<QVQuality>(state.getRenderQuality());
    QVTextQuality textQuality = static_cast<QVTextQuality>(state.getTextRenderQuality());
    bool hq = state.getHighQualityResampling(), shapeAA = state.getShapeAntialiasing();
    bool intersectionAA = state.get3DIntersectionAntialiasing();
    if (state.getDynamicResolution()) {
        // The scrub lock is the outer one, and the playback mutex is held inside it just long
        // enough to copy the rate. Code that needs both must take them in this order.
        std::lock_guard<KWMutex> lock(_proxyScrubLock);
        double rate = 0.0;
        {
            std::lock_guard<KWMutex> playback(_playbackMutex);
            rate = _renderRateFPS;
        }
        // The last measured render rate has to go in before the getters below are asked. Scrubbing
        // is read from the snapshot, so no window module is touched from this thread.
        _proxyScrub.ingest(rate, KWVector2<float>(static_cast<float>(rx), static_cast<float>(ry)),
                           [&in] { return in.someoneScrubbing; });
        drx = _proxyScrub.getScaleX(static_cast<float>(rx));
        dry = _proxyScrub.getScaleY(static_cast<float>(ry));
        quality = _proxyScrub.getScrubQuality(quality);
        textQuality = _proxyScrub.getScrubTextQuality(textQuality);
        hq = _proxyScrub.getScrubHighQualityResampling(hq);
        shapeAA = _proxyScrub.getScrubShapeAntialiasing(shapeAA);
        intersectionAA = _proxyScrub.get3DIntersectionAntialiasing(intersectionAA);
    }
    params.setResolutionDynamic(KWVector2<double>(drx, dry));
    params.setRenderQualityDynamic(quality);
    params.setTextRenderQualityDynamic(textQuality);
    params.setDoHighQualityResamplingDynamic(hq);
    params.setDoShapeAntialiasingDynamic(shapeAA);
    params.setDo3DIntersectionAntialiasingDynamic(intersectionAA);

    params.setCanvasWithoutNimbrel(!QVPreferenceManager::Instance()->getUseNimbrelInCanvas());
    params.setTime(time);
    params.setIsPlaying(isPlaying());
    params.setRenderingTechnology(technology);
    params.setImageAttr(attributes);
    params.setBackgroundColor(in.backgroundColor);
    params.setBackgroundMode(static_cast<int>(in.backgroundMode));
    params.setWorkingColorSpace(in.workingColorSpace);
    params.setBlendingGamma(static_cast<float>(in.blendingGamma));

    params.setShowFrameBlending(state.getShowFrameBlending());
    params.setShowLighting(state.getShowLighting());
    params.setShowShadows(state.getShowShadows());
    params.setShowReflection(state.getShowReflection());
    params.setRenderFields(state.getRenderFields());
    // With field rendering off the mode is 0, whatever the scene says.
    params.setFieldRenderingMode(state.getRenderFields() ? in.fieldRenderingMode : 0);
    params.setMotionBlur(state.getShowMotionBlur());
    params.setMotionBlurSamples(static_cast<int>(in.motionBlurSamples));
    params.setMotionBlurDuration(in.motionBlurDuration);
    params.setSharpScaling(in.sharpScaling);
    params.setVirtualScreen(in.virtualScreen);

    // The renderer camera of a scene camera node; depth of field with it.
    KWPtr<VxCamera> renderCamera = ownCopy(camera);
    // A scene camera names its node by ID, and the renderer gets the camera that node yields at
    // this time. If the node is not found or is no camera, the copy made above stays and depth of
    // field is not set here.
    if (auto* sceneCamera = dynamic_cast<QVSceneCamera*>(camera.get()); sceneCamera && in.scene) {
        if (auto* node = dynamic_cast<QVCamera*>(in.scene->getNode(sceneCamera->getNodeID()))) {
            renderCamera = KWPtr<VxCamera>(node->cameraAtTime(time));
            params.setShowDepthOfField(in.depthOfFieldSupported && state.getShowDepthOfField());
        }
    }
    params.setCamera(renderCamera);
    params.setDisplay3DGrid(state.isDisplay3DGrid());
    params.setDisplaySlivers(state.isDisplaySlivers());
    // Comes after the setters above, so hashes made from earlier values are not kept.
    params.clearHashes();
}

// ---- the region of interest ----

KWRect<int> QVGLViewer::anticipateROI(const KWRect<int>& roi, const KWMatrix44Tmpl<double>& transform)
{
    // Comparing with the last region and replacing it must be one step, since several threads may
    // fill parameters at once.
    std::lock_guard<KWMutex> lock(_roiLock);
    return anticipateROILocked(roi, transform);
}

KWRect<int> QVGLViewer::anticipateROILocked(const KWRect<int>& R, const KWMatrix44Tmpl<double>& T)
{
    // Indices are row times 4 plus column, so 7 is row 1, column 3, the y offset. The third row
    // and column are left out, and a change in z alone does not count as a new region.
    static constexpr int kEntries[9] = {0, 1, 3, 4, 5, 7, 12, 13, 15};
    // The first region after a reset becomes the base for later comparisons. It gets no margin,
    // and the stopwatch is cleared.
    if (_resetAnticipateROI) {
        _lastROI = R;
        _lastPixelTransform = T;
        _roiChangedTimer.running = false;
        _resetAnticipateROI = false;
        return R;
    }
    // Until a layout has taken place the reset stays armed, so the first region after it becomes
    // the base.
    if (!_hasLayoutOccurred.load()) {
        _resetAnticipateROI = true;
        return R;
    }
    // Whole pixels must match exactly; the matrix entries may differ by rounding up to 1e-7. An
    // unchanged region is returned without a margin.
    bool same = R == _lastROI;
    for (int i = 0; same && i < 9; ++i) {
        const int e = kEntries[i];
        same = std::abs(T(e / 4, e % 4) - _lastPixelTransform(e / 4, e % 4)) <= 1e-7;
    }
    if (same)
        return R;
    // The stopwatch keeps its start while it runs: the minimum margin covers
    // the first three seconds of a run of changes.
    const double now = _roiChangedTimer.clock ? _roiChangedTimer.clock() : steadySeconds();
    if (!_roiChangedTimer.running) {
        _roiChangedTimer.running = true;
        _roiChangedTimer.start = now;
    }
    const double seconds = now - _roiChangedTimer.start;
    // With the first change at 10 s, one at 12 s still gets at least 200 pixels on each side,
    // while from 13 s on the minimum is 0 until a reset.
    const int m = seconds < 3.0 ? 200 : 0;
    _lastROI = R;
    _lastPixelTransform = T;

    KWMatrix44Tmpl<double> inverse;
    // A transform that cannot be inverted is replaced by the identity, so the margins can still be
    // worked out.
    if (!inverse.planarInverseZ(T, 0.0))
        inverse.setIdentity();
    // Takes the region through the displayed frame's transform and back through the new one; its
    // shift shows how far the picture has moved. If the displayed transform lies 30 pixels further
    // right at scale 1, the result is offset by 30, asking for 30 on the right and nothing on the
    // left before the minimum applies.
    const KWMatrix44Tmpl<double> M = inverse * _displayedPixelTransform;
    KWRect<double> r(0, 0, -1, -1);
    const KWRect<double> in(R.x, R.y, R.width, R.height);
    if (!M.transformRect(in, r))
        r = KWRect<double>(0, 0, -1, -1);
    auto clampMargin = [m](double v) {
        // Caps the margin at 400 and then raises it to the minimum: 650 becomes 400, and 120
        // becomes 200 during the first three seconds and stays 120 later. A negative value means
        // no need on that side and ends at the minimum.
        double c = std::min(v, 400.0);
        return static_cast<int>(std::max(c, static_cast<double>(m)));
    };
    const int left = clampMargin(R.x - std::floor(r.x + 1e-7));
    const int bottom = clampMargin(R.y - std::floor(r.y + 1e-7));
    const int right = clampMargin(std::ceil(r.x + r.width) - (R.x + R.width));
    const int top = clampMargin(std::ceil(r.y + r.height) - (R.y + R.height));
    // The origin moves by the left and bottom margins and the size grows by both sides. A region
    // of (0, 0, 800, 600) with 200 all round becomes (-200, -200, 1200, 1000), so the origin may
    // be negative.
    return KWRect<int>(R.x - left, R.y - bottom, R.width + left + right, R.height + bottom + top);
}

void QVGLViewer::resetAnticipateROI()
{
    // Only arms the reset; the next region asked for becomes the new base and comes back without a
    // margin.
    std::lock_guard<KWMutex> lock(_roiLock);
    _resetAnticipateROI = true;
}

void QVGLViewer::setROIChangedClock(Clock clock)
{
    // The clock must count in seconds and is called while this lock is held. An empty one brings
    // back the steady clock.
    std::lock_guard<KWMutex> lock(_roiLock);
    _roiChangedTimer.clock = std::move(clock);
}

// ---- scrubbing ----

bool QVGLViewer::isSomeoneScrubbing() const
{
    // The viewer's own flag answers first and needs no window. After that the window's main
    // canvas, a camera move in its active view, the timeline and the curve editor are asked, so
    // scrubbing elsewhere in the window counts too. These are interface objects, so other threads
    // should read the published someoneScrubbing instead.
    if (_scrubbing.load())
        return true;
    QVCanvasModule* canvas = canvasModule();
    auto* controller = canvas ? dynamic_cast<QVProjectWindowController*>(canvas->windowController()) : nullptr;
    if (!controller)
        return false;
    if (QVCanvasModule* main = controller->mainCanvasModule()) {
        if (main->scrubbing())
            return true;
        if (QVGLViewer* active = main->activeView(); active && active->isCameraMoving())
            return true;
    }
    if (QVTimelineModule* timeline = controller->mainTimelineModule(); timeline && timeline->scrubbing())
        return true;
    QVCurveEditorModule* curves = controller->mainCurveEditorModule();
    return curves && curves->scrubbing();
}

bool QVGLViewer::proxyScrub() const
{
    // Read from the published inputs: the scheduler threads ask too.
    const std::shared_ptr<const RenderInputs> in = renderInputs();
    // Narrower than isSomeoneScrubbing: only this viewer's own scrub or the time bar of its canvas
    // module counts, as of the last publish. Without a snapshot the answer is false.
    return in && in->scrubbingInTimebar &&
           !QVPreferenceManager::Instance()->getRenderingTechnology().getDisableProxyScrub();
}

// This and the four below give the lowest setting while proxyScrub() holds and hand back their
// argument otherwise, so a quality of 3 becomes 0 during a time bar scrub. fillRenderParams asks
// the methods of the same names on _proxyScrub, not these.
QVQuality QVGLViewer::getScrubQuality(QVQuality quality) const { return proxyScrub() ? 0 : quality; }
QVTextQuality QVGLViewer::getScrubTextQuality(QVTextQuality quality) const { return proxyScrub() ? 0 : quality; }
bool QVGLViewer::getScrubHighQualityResampling(bool on) const { return proxyScrub() ? false : on; }
bool QVGLViewer::getScrubShapeAntialiasing(bool on) const { return proxyScrub() ? false : on; }
bool QVGLViewer::get3DIntersectionAntialiasing(bool on) const { return proxyScrub() ? false : on; }

// ---- results ----

void QVGLViewer::renderNodeFinished(const std::shared_ptr<QVRenderResult>& result)
{
    if (!result)
        return;
    // Both conditions count. A playback frame that arrives after the pause, or an ordinary request
    // finishing during playback, goes to addRender and not into the queue.
    if (isPlaying() && result->isPlaybackFrame) {
        // A frame asked while playing (a camera switch, an edit) takes its
        // time's place in the frame queue: the display timer shows it in its
        // turn, and its time no longer needs the footage held for it.
        if (QVPlaybackSession* session = _playbackSession.get()) {
            if (QVFootageScheduler* footage = session->getFootageScheduler())
                footage->unschedule(result->time);
            if (QVFrameQueue* queue = session->getFrameQueue())
                queue->insertFrame(result, result->time);
        }
    } else {
        addRender(result);
    }
    // The rate is kept for either kind of frame; fillRenderParams reads it under the same mutex to
    // steer the dynamic resolution.
    std::lock_guard<KWMutex> lock(_playbackMutex);
    _renderRateFPS = result->renderRate;
}

void QVGLViewer::renderNodeCancelled(const CMTime*, void* userData)
{
    // The canvas shows the newest request's frame. When that request is the
    // one cancelled (an edit's abort after the canvas had posted it), no
    // later request would draw the scene as it now stands, and the canvas
    // would keep an old picture: it is asked again from the main loop,
    // unless a newer request was posted meanwhile. Runs on a render worker.
    const auto serial = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(userData));
    // Numbers are raised before use and so start at 1, which leaves 0 for a job that carries none.
    // A number other than the latest means a newer request is already under way.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (serial == 0 || serial != _requestSerial.load() || !loop)
        return;
    // The posted task holds the client, not the viewer, and asks it for the viewer only when it
    // runs on the main loop.
    KWPtr<QVGLViewerRenderClient> client = _renderClient;
    loop->post([client, serial] {
        QVGLViewer* viewer = client ? client->viewer() : nullptr;
        // Tested again because things may have changed before the task ran: a newer request, a
        // start of playback, or a viewer taken out of its parent view. The new post draws a new
        // number, so one cancelled request is repeated once at most.
        if (viewer && viewer->superview() && !viewer->isPlaying() && viewer->_requestSerial.load() == serial)
            viewer->postRenderInstruction();
    });
}

void QVGLViewer::renderJobFinished(const std::shared_ptr<QVRenderResult>&)
{
    // Playback results do not arise outside playback.
}
