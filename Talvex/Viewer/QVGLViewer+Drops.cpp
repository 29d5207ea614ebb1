// The canvas viewer's side of the pointer and of drops: the info bar that
// follows the mouse, recording while playing, the drop target under the
// pointer, and the rendered image of the current frame.

#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVDropZonesOverlay.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/Viewer/QVViewerSnaps.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWImage.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>

#include <chrono>

void QVGLViewer::mouseMoved(const ui::Event& e)
{
    _lastMouseLocationInWindow = e.locationInWindow;
    // The clock is the hook if one is set, else the main loop's, else the steady clock. Their zero
    // points may differ, so the times compared should come from the same one.
    const double now = _infoBarClock ? _infoBarClock()
                       : rt::MainLoop::main()
                           ? rt::MainLoop::main()->now()
                           : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (_lastInfoBarUpdate < 0.0 || now - _lastInfoBarUpdate >= 0.016666666666666666) {
        if (QVCanvasModule* module = canvasModule())
            module->updateInfoBarWithEvent(e, this);
        _lastInfoBarUpdate = now;
    }
    QVGLViewerOSC::mouseMoved(e);
}

void QVGLViewer::mouseDragged(const ui::Event& e)
{
    QVScene* scene = getScene();
    HKOnScreenControl* hit = hitControl();
    // A hit control records only when it says so.
    const bool recording = scene && scene->testFlag(1) && isPlaying() && (!hit || hit->handleRecordWhilePlayback());
    // Taken once before the drag is handled, so that preparing and finishing the recording use the
    // same moment even if playback moves on in between.
    const CMTime time = getCurrentTime();
    bool snapping = false;
    if (recording) {
        // Snapping is off while a recorded drag is handled, and the user's setting is put back
        // afterwards.
        snapping = _pSnaps->isSnapping();
        _pSnaps->setSnapping(false);
        // The keys about to be cleared belong to channels the pending renders
        // may still read: when any channel changed in this pass records, the
        // renders are stopped first.
        for (const QVChannelRef& reference : _pChannelChanged) {
            // A reference may resolve to null; both casts then give null, recordable is false and
            // the flag test is not reached.
            const QVChannelBase* channel = reference.getChannel(scene->getRootChannel());
            const bool recordable = dynamic_cast<const QVChannel*>(channel) || dynamic_cast<const QVChannelFolder*>(channel);
            if (recordable && !channel->testFlag(0x8000000)) {
                abort(true);
                break;
            }
        }
        // Has to run before the base class handles the drag, and finishRecordingChannelsAtTime
        // after it, so that the two enclose the changes the drag makes.
        setupChannelsForRecordingAtTime(time, isPlayingForward());
    }
    QVGLViewerOSC::mouseDragged(e);
    if (recording) {
        _pSnaps->setSnapping(snapping);
        finishRecordingChannelsAtTime(time, isPlayingForward());
    }
}

void QVGLViewer::mouseUp(const ui::Event& e)
{
    // The base class goes first, so that changes it makes on release are still in _pChannelChanged
    // when that is tested.
    QVGLViewerOSC::mouseUp(e);
    // The end of a drag that recorded: its keys are thinned now.
    if (!_pChannelChanged.empty()) {
        if (QVScene* scene = getScene())
            _endRecordTime = scene->getCurrentTime();
        // Needs both the end time set above and the list of changed channels, which is why the
        // list is cleared last. The start then moves up to the end, so the same stretch is not
        // thinned again by the next drag.
        thinKeyframes();
        _startRecordTime = _endRecordTime;
        _pChannelChanged.clear();
    }
}

// Finds what a drop at the pointer would land on. The base class fills the info first, and the
// target and parent found here replace its own. The expose overlay is asked first, then the drop
// zones, then the scene itself.
void QVGLViewer::createDropInfo(QVDropTargetInfo& info, const QVCanvasDragSender& sender)
{
    QVGLViewerOSC::createDropInfo(info, sender);
    // Works on a copy, so the camera transform set for this test does not reach the viewer's own
    // render state.
    QVRenderState state = _renderState;
    setCameraTransformIntoRenderState(&state);
    // The sender brings only a window location, so it is wrapped in a drag event that
    // viewCoords2DForEvent can convert.
    ui::Event at;
    at.type = ui::EventType::leftMouseDragged;
    at.locationInWindow = sender.locationInWindow;
    const KWVector2<float> view = viewCoords2DForEvent(&at);
    QVScene* scene = getScene();
    // An open expose overlay settles the drop alone: even when nothing is hit, the function
    // returns with a null target and does not try the zones or the scene. Its hit test takes view
    // coordinates, while the drop zones and the scene take film coordinates.
    if (auto* expose = dynamic_cast<QVExposeOverlay*>(getExposeOverlay())) {
        const KWVector2<float> film = viewToFilmCoords(view);
        info.position[0] = film.x;
        info.position[1] = film.y;
        QVObjectManipulator* object = expose->hitCheckNode(view);
        info.target = object;
        QVSceneNode* node = object ? object->getSceneNode() : nullptr;
        // A node is offered as parent only if it can have descendants; a drop on a leaf node has a
        // target but no parent.
        info.parent = node && node->canHaveDescendants() ? node : nullptr;
        return;
    }
    const KWVector2<float> film = viewToFilmCoords(view);
    QVObjectManipulator* zone = nullptr;
    if (auto* zones = dynamic_cast<QVDropZonesOverlay*>(getDropZonesOverlay()))
        zone = zones->hitCheckNode(film);
    if (zone) {
        info.target = zone;
        QVSceneNode* node = zone->getSceneNode();
        info.parent = node && node->canHaveDescendants() ? node : nullptr;
    } else if (scene) {
        // The qualified call picks the base class's camera even where a derived class has a
        // getCamera of its own.
        const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
        info.target = scene->hitCheck(film, state, camera.get(), true, true);
        // Outside the drop zones the parent is the active layer, whatever the hit test found.
        info.parent = scene->getActiveLayer();
    }
    if (scene)
        info.sceneHas3DObjects = scene->has3DObjects(false);
}

// Renders the current frame synchronously into an RGBA bitmap. The result is null without a scene
// or a GL renderer, when the render fails, or when the image is not a KWBitmap, so callers must
// test it.
std::shared_ptr<KWBitmap> QVGLViewer::createRenderedImage()
{
    QVScene* scene = getScene();
    if (!scene)
        return nullptr;
    if (!_pRenderManager)
        updateRenderManager();
    GLRenderer* renderer = _pRenderManager ? _pRenderManager->getGLRenderer() : nullptr;
    if (!renderer)
        return nullptr;
    QVViewerState* state = getViewerState();
    // Full view is switched off for this render and put back at the end. No path returns between
    // the two; an early return added there would leave the user's view changed.
    const bool fullView = state && state->getRenderFullView();
    if (fullView)
        state->setRenderFullView(false);
    publishRenderInputs();
    QVRenderParams params;
    getRenderParams(params, false, scene->getCurrentTime(), false, true, true);
    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    params.setFlipVertically(true);
    const QVSceneSettings& settings = scene->getSettings();
    params.setBackgroundColor(settings.backgroundColor);
    params.setBackgroundMode(settings.backgroundMode);
    params.getRenderState().setPixelAspectRatio(getPixelAspectRatio());
    params.setImagePixelFormat(KWPixelFormat::kRGBA8);
    params.clearHashes();
    // If the view gamut has no color space handle, the output color space from getRenderParams
    // stays in force.
    if (const KWColorSpaceHandle output = KWGetGamutColorSpace(scene->getSanitizedViewGamut()))
        params.setOutputColorSpace(output);
    params.setWorkingColorSpace(scene->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(scene->getBlendingGamma()));
    // A copy is changed here, so the cleared CPU flag reaches the parameters only through
    // setRenderingTechnology.
    VxRenderingTechnology technology = params.getRenderingTechnology();
    technology.setFlagAtIndex(VxRenderingTechnology::kFlagCPU, false);
    params.setRenderingTechnology(technology);
    // The 3D grid stays out of the picture, whatever happens to the render.
    scene->setRenderedImageRequested(true);
    const bool ok = renderer->render(scene, params) == GLRenderer::kSucceeded;
    scene->setRenderedImageRequested(false);
    std::shared_ptr<KWBitmap> bitmap;
    if (ok)
        if (const std::shared_ptr<KWImage>& image = params.getRenderedImage())
            bitmap = std::dynamic_pointer_cast<KWBitmap>(image);
    if (fullView)
        state->setRenderFullView(true);
    return bitmap;
}
