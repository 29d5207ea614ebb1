/*
 * Renders a small second view of a 3D scene in the background and paints the latest result in a
 * corner of the canvas. A change reaches notify, and renderFrame picks a camera, fills in the
 * render parameters and enqueues one job. The client stores the result through the overlay on a
 * render thread, then posts renderReported to the main loop, which redraws and starts another
 * render if a change came meanwhile. Only _image is shared under _imageLock; _inFlight and _stale
 * carry the one-at-a-time rule. draw works out the size afresh from _isSceneCamera, which the last
 * renderFrame left behind.
 */
#include <Talvex/Viewer/QVInsetViewOverlay.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/RenderEngine/QVDetachableRenderClient.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVTextureImage.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>

#include <Vantrix/VxSimpleCamera.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelRef.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <handlewick/HKMultiResMultiPartTexture.h>
#include <handlewick/HKTextTexture.h>
#include <kernwell/KWException.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>
#include <rasterine/RSTexture.h>
#include <runtime/MainLoop.h>
#include <ui/TextStyle.h>

#include <algorithm>
#include <cmath>

/// Hands render results to the overlay while it lives (results arrive on
/// render threads; the overlay lets go of it when it goes).
class QVInsetViewRenderClient : public QVDetachableRenderClient<QVInsetViewOverlay> {
public:
    using QVDetachableRenderClient::QVDetachableRenderClient;
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override
    {
        withOwner([&](QVInsetViewOverlay* overlay) {
            if (overlay)
                overlay->renderNodeFinished(node, result);
        });
        // Posted even when the result was empty, because renderReported is what clears _inFlight;
        // without it later changes would only be marked stale.
        reportOnMainThread();
    }
    void renderNodeCancelled(const CMTime* time, void* userData) override
    {
        withOwner([&](QVInsetViewOverlay* overlay) {
            if (overlay)
                overlay->renderNodeCancelled(time, userData);
        });
        reportOnMainThread();
    }
    /// Runs the overlay's main-thread step if it still lives then.
    void reported()
    {
        // The owner is asked for again here, since the overlay may have detached between the post
        // and this call.
        if (QVInsetViewOverlay* overlay = owner())
            overlay->renderReported();
    }

private:
    void reportOnMainThread()
    {
        // The closure holds its own KWPtr to the client, so the posted call does not depend on the
        // overlay's _client still being there.
        KWPtr<QVInsetViewRenderClient> self(this);
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post([self] { self->reported(); });
    }
};

// Both members name the same client: the raw pointer is for detach, the KWPtr is what jobs
// receive. _client is built from _clientImpl, so _clientImpl must stay declared before it in the
// class.
QVInsetViewOverlay::QVInsetViewOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : QVOverlay(host, view, object, channel), _clientImpl(new QVInsetViewRenderClient(this)),
      _client(KWPtr<QVRenderClient>(_clientImpl))
{
    _drawInFilmSpace = false;
    // The frame's images are read once and shared by every preview.
    static const auto* border = new std::shared_ptr<HKMultiResMultiPartTexture>(
        HKMakeMultiPartTextureFromAssetName("M_Canvas_InsetViewBorder", 9, QVTalvexAssetBundle::shared()));
    // The static holder is made with new and not deleted, so the shared textures are not released
    // by static destructors at exit.
    _border = *border;
}

QVInsetViewOverlay::~QVInsetViewOverlay()
{
    // Detaching comes before the members go, so that a result arriving later finds no owner to
    // write to. It may be the second detach, after the one in willBeRemoved.
    _clientImpl->detach();
    std::lock_guard<std::mutex> lock(_imageLock);
    _image.reset();
}

void QVInsetViewOverlay::willBeRemoved()
{
    _clientImpl->detach();
    QVOverlay::willBeRemoved();
}

QVGLViewer* QVInsetViewOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

bool QVInsetViewOverlay::hasImage() const
{
    std::lock_guard<std::mutex> lock(_imageLock);
    return _image != nullptr;
}

// For a 1000 × 600 view, s = 1 and an inset of 0.3, the box is 300 × 180. A 1920 × 1080 scene then
// gives k = min(0.15625, 0.1667) = 0.15625 and 300 × 168.75, truncated to 300 × 168. The reported
// scale is k itself, before truncation.
QVInsetViewOverlay::Size QVInsetViewOverlay::previewSize(Size view, double s, double insetSize, bool fitToScene,
                                                         double sceneWidth, double sceneHeight, float* scale)
{
    if (scale)
        *scale = 1;
    const double f = std::clamp(insetSize, 0.05, 1.0);
    // The minimum applies to the box, not to the fitted picture: a 90 × 64 box around a 1920 ×
    // 1080 scene still ends up 90 × 50.
    double w = std::max(view.width * f, 64 * s);
    double h = std::max(view.height * f, 64 * s);
    // A frame without width or height (a preset being edited) cannot be
    // fitted: the unfitted size at scale 1.
    if (fitToScene && sceneWidth > 0 && sceneHeight > 0) {
        const double k = std::min(w / sceneWidth, h / sceneHeight);
        w = sceneWidth * k;
        h = sceneHeight * k;
        if (scale)
            *scale = static_cast<float>(k);
    }
    return {std::trunc(w), std::trunc(h)};
}

// Depends on _isSceneCamera, so renderFrame must set that flag before calling this. Without a
// viewer or a preference manager it falls back to a backing scale of 1 and an inset of 0.3.
QVInsetViewOverlay::Size QVInsetViewOverlay::getPreviewSizeForViewSize(Size view, QVScene* scene, float* scale)
{
    QVGLViewer* v = viewer();
    const double s = v && v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0;
    const double inset = QVPreferenceManager::Instance() ? QVPreferenceManager::Instance()->getInsetViewSize() : 0.3;
    double sw = 0, sh = 0;
    if (scene) {
        const QVSceneSettings& settings = scene->getSettings();
        sw = settings.width;
        sh = settings.height;
        const QVViewerState* state = v ? v->getViewerState() : nullptr;
        // When the view compensates for the pixel shape, the scene counts as wider or narrower:
        // 720 units at a ratio of 0.9 are fitted as 648.
        if (state && state->getCompensateAspectRatio())
            sw *= settings.pixelAspectRatio;
    }
    return previewSize(view, s, inset, _isSceneCamera, sw, sh, scale);
}

std::uint32_t QVInsetViewOverlay::lookingCamera(std::uint32_t cameraType, std::uint32_t active)
{
    if (cameraType == 0)
        return active;
    return cameraType >= 10000 ? cameraType : 0;
}

QVInsetViewOverlay::Target QVInsetViewOverlay::chooseTarget(std::uint32_t T, std::uint32_t A, std::uint32_t V)
{
    // An edited camera that the view already looks through needs no preview of its own, so the
    // last image stays.
    if (T != 0 && T == V)
        return {Choice::keepLastImage, T};
    // With nothing edited, the active camera stands in unless the view already looks through it. T
    // = 0, A = 10001, V = 0 gives the scene camera 10001; T = 0, A = V = 10001 leaves T at 0 and
    // falls through to the overview. Only when all three are 0 is the plain scene frame chosen.
    if (T == 0)
        T = V != A ? A : 0;
    if (T != 0)
        return {Choice::sceneCamera, T};
    if (V != 0 || A != 0)
        return {Choice::overview, 0};
    return {Choice::sceneFrame, 0};
}

void QVInsetViewOverlay::notify(std::uint32_t flags)
{
    if (!_delegate || !_delegate->has3DObjects())
        return;
    QVGLViewer* v = viewer();
    // A change without one of the low four bits starts nothing, and neither does one that arrives
    // during playback.
    if ((flags & 0xF) && v && !v->isPlaying())
        renderFrame();
}

void QVInsetViewOverlay::renderFrame()
{
    QVGLViewer* v = viewer();
    QVDocument* document = v ? v->getDocument() : nullptr;
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!document || !scene || !_delegate || !_delegate->renderState())
        return;
    // One preview at a time: the change is rendered when this one reports.
    if (_inFlight) {
        // Three changes during one render cost one further render, not three, because the flag
        // keeps no count.
        _stale = true;
        return;
    }
    QVRenderState state = *_delegate->renderState();
    const KWRect<double> bounds = v->availableBounds();

    // The camera edited in this notification pass.
    std::uint32_t T = 0;
    std::string label = QVLocalizedString(KWString("Active Camera Name")).toUTF8();
    std::vector<QVChannelRef> modified;
    if (QVNotificationManager* manager = document->getNotificationManager())
        modified = manager->getModifiedChannels();
    else
        modified = document->getLastModifiedChannels();
    // The first modified channel that belongs to a camera decides; references that no longer
    // resolve to a channel are passed over.
    for (const QVChannelRef& reference : modified) {
        const QVChannelBase* channel = reference.getChannel(scene->getRootChannel());
        if (auto* camera = channel ? dynamic_cast<QVCamera*>(channel->getObjectManipulator()) : nullptr) {
            T = camera->getInstanceID();
            label = camera->getName().toUTF8();
            break;
        }
    }
    const std::uint32_t A = scene->getActiveCamera(state.getTime());
    const QVViewerState* viewerState = v->getViewerState();
    const std::uint32_t V = lookingCamera(viewerState ? viewerState->getCameraType() : 0, A);
    const Target target = chooseTarget(T, A, V);
    _lastTarget = target;
    // Nothing has been touched but _lastTarget, so the old image, its label and _isSceneCamera
    // still match one another.
    if (target.choice == Choice::keepLastImage)
        return;
    // A camera whose instance ID is 0 counts as none edited, so its name from the loop must not
    // become the label.
    if (T == 0)
        label = QVLocalizedString(KWString("Active Camera Name")).toUTF8();

    QVRenderParams params;
    // The preview is drawn from a texture: it renders with GL whichever
    // renderer the canvas's frames take.
    const bool fromViewer = v->getTextureRenderRequestRenderParams(params, state.getTime());
    (void)fromViewer;
    {
        // The preview's own state: the host's time, 8-bit, marked as an
        // inset preview; none of the view's aids (3D grid, slivers) in it.
        QVRenderState own = params.state;
        // The host's time is set explicitly, whatever the viewer put into the parameters.
        own.setTime(state.getTime());
        own._renderFormat = KWPixelFormat::kARGB8;
        own._isPreview = true;
        own._isInsetView = true;
        params.setState(own);
        params.setDisplay3DGrid(false);
        params.setDisplaySlivers(false);
    }
    params.clearHashes();
    float k = 1;
    KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
    Size size;
    const Size viewSize{bounds.width, bounds.height};
    switch (target.choice) {
    case Choice::sceneCamera: {
        // Set before the size is asked for, because getPreviewSizeForViewSize fits to the scene's
        // frame only when this is true.
        _isSceneCamera = true;
        QVSceneCamera sceneCamera(scene, target.camera);
        camera->set(&sceneCamera);
        size = getPreviewSizeForViewSize(viewSize, scene, nullptr);
        // Without compensation the size above leaves out the pixel aspect ratio, so the render
        // state is given the scene's ratio instead.
        if (viewerState && !viewerState->getCompensateAspectRatio()) {
            QVRenderState s = params.state;
            s.setPixelAspectRatio(scene->getSettings().pixelAspectRatio);
            params.setState(s);
            params.clearHashes();
        }
        break;
    }
    case Choice::overview: {
        // False makes the size the plain share of the view, without fitting. The view's camera
        // only supplies the starting values: planes, angle and filmback are then replaced, and
        // fitToView works on this separate camera object, not on the one the user looks through.
        _isSceneCamera = false;
        if (KWPtr<VxCamera> looking = v->QVGLViewerBase::getCamera())
            camera->set(looking.get());
        size = getPreviewSizeForViewSize(viewSize, scene, nullptr);
        camera->setNearPlane(10);
        camera->setFarPlane(40000);
        camera->setAngleOfView(30);
        camera->setFilmback(KWVector2<double>(size.width, size.height));
        scene->fitToView(camera.get(), state, 8, 1.25, static_cast<std::uint32_t>(size.width),
                         static_cast<std::uint32_t>(size.height));
        break;
    }
    // Only sceneFrame gets here, as keepLastImage has returned already. The filmback is in preview
    // pixels, so the scale 1 / k brings it back to scene units: with k = 0.15625 the scale is 6.4,
    // and 300 pixels span 1920 units. The test on k prevents a division by zero.
    default:
        _isSceneCamera = true;
        size = getPreviewSizeForViewSize(viewSize, scene, &k);
        camera->setFilmback(KWVector2<double>(size.width, size.height));
        camera->setScale(k > 0 ? 1.0 / k : 1.0);
        break;
    }
    params.setCamera(camera);
    params.setWidth(static_cast<int>(size.width));
    params.setHeight(static_cast<int>(size.height));
    params.setRenderQuality(static_cast<QVQuality>(2));
    params.setTextRenderQuality(static_cast<QVTextQuality>(2));
    params.setDoHighQualityResampling(false);
    params.setDoShapeAntialiasing(true);
    // Whatever the view's own switch: intersections stay rough in the
    // preview (in both the full and the interactive set).
    params.setDo3DIntersectionAntialiasing(false);
    if (viewerState) {
        params.setShowLighting(viewerState->getShowLighting());
        params.setShowShadows(viewerState->getShowShadows());
        params.setShowReflection(viewerState->getShowReflection());
        // Depth of field needs the view's switch, a camera active or looked through, a preview
        // that is not the overview, and a scene that supports it.
        params.setShowDepthOfField(viewerState->getShowDepthOfField() && (V || A) && _isSceneCamera &&
                                   scene->isDepthOfFieldSupported());
    }
    // Cleared once more because the camera, size and quality settings have changed since the last
    // time.
    params.clearHashes();
    // The job carries the scene's render manager's tag, so that the scene
    // going away cancels and waits for it; a scene without one gets no job.
    QVRenderManager* manager = scene->getRenderManager();
    // _inFlight is still false here, so the next change can try again.
    if (!manager)
        return;
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, scene, state.getTime(), NBRenderJob::kPrimaryGPU,
                                                 manager->getJobTag(), _client));
    job->SetPriority(5);
    ++_requested;
    // Set before the job is handed over: if the enqueue function reported back during the call,
    // setting it afterwards would undo the report and block later renders.
    _inFlight = true;
    _stale = false;
    const int refused = _enqueue ? _enqueue(*job) : RSNBRenderQueue::EnqueueRenderJob(job.get());
    // A refused job will not report, so the flag is taken back here; otherwise each later change
    // would wait for a result that never comes.
    if (refused != 0)
        _inFlight = false;
    if (!_isSceneCamera)
        label = QVLocalizedString(KWString("Perspective Camera Name")).toUTF8();
    _cameraName = label;
}

void QVInsetViewOverlay::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    // An empty result keeps the previous picture on screen.
    if (!result || !*result)
        return;
    std::lock_guard<std::mutex> lock(_imageLock);
    _image = (*result)->image;
}

// Nothing to store: the last image stays, and the client posts renderReported after a cancellation
// as well.
void QVInsetViewOverlay::renderNodeCancelled(const CMTime*, void*) {}

void QVInsetViewOverlay::renderReported()
{
    // Must come before the renderFrame call below, which would otherwise see a render in flight
    // and merely set _stale again.
    _inFlight = false;
    if (QVGLViewer* v = viewer())
        v->postRedisplay();
    if (_stale) {
        _stale = false;
        renderFrame();
    }
}

void QVInsetViewOverlay::draw()
{
    // Cleared first, so that lastRect is empty whenever one of the early returns leaves the
    // preview undrawn.
    _lastRect = {};
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!state || !(state->getOverlayOptions() & 0x8000) || !_delegate || !_delegate->has3DObjects())
        return;
    std::shared_ptr<KWImage> image;
    {
        // Only the pointer is copied under the lock. The copy keeps the image alive through the GL
        // work even if a render thread replaces _image meanwhile, and that thread need not wait
        // for the drawing.
        std::lock_guard<std::mutex> lock(_imageLock);
        image = _image;
    }
    auto* textureImage = dynamic_cast<QVTextureImage*>(image.get());
    const std::shared_ptr<RSTexture> texture = textureImage ? textureImage->getTexture() : nullptr;
    // Nothing is drawn in a selection pass, so the preview adds no hits of its own.
    if (!texture || HKIsSelecting())
        return;
    const KWRect<double> bounds = v->availableBounds();
    const double B = v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0;
    const Size p = getPreviewSizeForViewSize({bounds.width, bounds.height}, v->getScene(), nullptr);
    // Leaves 11 points free on the right and 9 at the bottom, y growing upwards. A 300 × 168
    // preview in 1000 × 600 bounds at scale 1 starts at (689, 9). The size comes from the present
    // view, so an older image is stretched to it until a new one arrives.
    const double x1 = bounds.x + bounds.width - p.width - 11 * B, y1 = bounds.y + 9 * B;
    _lastRect = {x1, y1, p.width, p.height};
    Rasterine::GL gl;
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
    // The background, the picture, then the frame over its edges.
    const ui::Color background = ContextSpecificAdditions::qvInsetViewBackgroundColor();
    gl.color4f(static_cast<float>(background.red), static_cast<float>(background.green),
               static_cast<float>(background.blue), static_cast<float>(background.alpha));
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x1 + p.width, y1);
    gl.vertex2d(x1 + p.width, y1 + p.height);
    gl.vertex2d(x1, y1 + p.height);
    gl.end();
    gl.enable(Rasterine::GLenums::kBlend);
    // A source factor of 1 (GL_ONE) treats the colours as already multiplied by their alpha.
    gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
    // Back to white, so that the background colour does not tint the texture.
    gl.color4f(1, 1, 1, 1);
    float tc[4];
    // tc holds an origin and an extent, not two corners, hence the sums below.
    texture->getTexCoords(tc);
    gl.enable(texture->getTarget());
    gl.bindTexture(texture->getTarget(), texture->getID());
    gl.begin(Rasterine::GLenums::kQuads);
    gl.texCoord2f(tc[0], tc[1]);
    gl.vertex2d(x1, y1);
    gl.texCoord2f(tc[0] + tc[2], tc[1]);
    gl.vertex2d(x1 + p.width, y1);
    gl.texCoord2f(tc[0] + tc[2], tc[1] + tc[3]);
    gl.vertex2d(x1 + p.width, y1 + p.height);
    gl.texCoord2f(tc[0], tc[1] + tc[3]);
    gl.vertex2d(x1, y1 + p.height);
    gl.end();
    gl.bindTexture(texture->getTarget(), 0);
    gl.disable(texture->getTarget());
    const double S = HKGetBackingScaleFactor();
    if (!_border || !_border->isComplete())
        throw KWNullPointerException();
    // The frame reaches beyond the picture by 2 S at the left, right and top and by 5 S at the
    // bottom (7 S in height less the 5 S shift).
    _border->draw(x1 - 2 * S, y1 - 5 * S, p.width + 4 * S, p.height + 7 * S);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
    // The camera's name in the preview's top-left corner: the label over
    // its shadow two pixels down and left.
    if (!_cameraName.empty()) {
        // The text is drawn again only when the label or the backing scale differs from the last
        // drawing; the texture object itself is made once and reused.
        if (!_cameraNameTexture || _cameraName != _labelDrawn || B != _labelScale) {
            if (!_cameraNameTexture)
                _cameraNameTexture = std::make_unique<RSDrawableTexture>(320, 30);
            ui::TextAttributes attrs;
            attrs.font.size = 11; // the small system font
            attrs.color = ContextSpecificAdditions::qvInsetViewCameraColor();
            attrs.shadowColor = ContextSpecificAdditions::qvInsetViewCameraShadowColor();
            attrs.shadowOffset = ui::Size{-2, -2};
            HKDrawStringIntoTexture(*_cameraNameTexture, _cameraName, attrs, B);
            _labelDrawn = _cameraName;
            _labelScale = B;
        }
        // Truncated to whole pixels. With the preview at (689, 9), 168 high and S = 1, the label
        // goes to (694, 156).
        _cameraNameTexture->drawAtOrigin(std::trunc(x1 + 5 * S),
                                         std::trunc(y1 + p.height - 21 * S));
    }
    gl.disable(Rasterine::GLenums::kBlend);
    gl.popAttrib();
}

QV_REGISTER_CANVAS_CLASS(QVInsetViewOverlay);
