/*
 * Turns the document's notification flags into work for one viewer. Once the scene has a render
 * manager and playback is set up, groups of bits decide whether renders are aborted, a new
 * evaluation and render are posted, the view is redrawn, audio is prefetched or video output is
 * drawn. That part runs with this view's GL context current, and the previous context is restored
 * when it ends. A finished channel change is only noted here, in _channelDoneChanging, and
 * adoptResult acts on it with the next picture.
 */
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <Talvex/Viewer/detail/QVCanvasModuleAccess.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <rasterine/Context.h>

// The viewer's reaction to its document's notifications.

namespace {

/// Makes a context current for a scope and the previous one current again.
class ContextRestorer {
public:
    // The previous context is read in the initializer, before the body makes the view's own
    // current; read afterwards, it would be the view's own.
    explicit ContextRestorer(ui::GLView& view) : _previous(Rasterine::currentContext()) { view.makeCurrent(); }
    ~ContextRestorer()
    {
        // If no context was current before, the view's context stays current.
        if (_previous)
            _previous->makeCurrent();
    }

private:
    Rasterine::Context* _previous;
};

void inhibitImageCache(bool on)
{
    if (QVCacheManager* cache = QVCacheManager::Instance())
        cache->inhibit(on);
}

} // namespace

void QVGLViewer::notify(std::uint32_t flags)
{
    // A viewer outside any view hierarchy ignores notifications altogether, while one without a
    // scene still passes them to its base class.
    if (!superview())
        return;
    QVGLViewerOSC::notify(flags);
    QVScene* scene = getScene();
    if (!scene)
        return;
    {
        ContextRestorer context(*this);
        // The manager belongs to the scene. The viewer that finds none creates it and installs its
        // own render client; a viewer that comes later only takes the pointer and leaves the
        // client alone.
        if (!scene->getRenderManager()) {
            scene->setRenderManager(new QVRenderManager(scene));
            _pRenderManager = scene->getRenderManager();
            _pRenderManager->setRenderClient(KWPtr<QVRenderClient>(_renderClient.get()));
        } else if (!_pRenderManager) {
            _pRenderManager = scene->getRenderManager();
        }
        setUpPlayback();

        if (flags & 0x980f) {
            setCameraTransformIntoRenderState(&_renderState);
            QVSceneNode* isolated = getIsolatedNode();
            _renderState.ownSpaceNode = dynamic_cast<QVTransformNode*>(isolated);
            bool stop = false;
            // While another view of the canvas plays, a notification with bit 0x1 neither aborts
            // nor posts renders from this stopped view.
            if ((flags & 0x1) && !isPlaying() && canvasModule() && canvasModule()->isPlaying())
                stop = true;
            if (!stop) {
                if ((flags & 0x3) && _pRenderManager && isActiveView())
                    _pRenderManager->abort(false);
                if (!isPlaying()) {
                    // Nothing is posted either while the active view plays with a moving camera.
                    QVGLViewer* active = canvasModule() ? canvasActiveView(canvasModule()) : nullptr;
                    if (!(active && active->isPlaying() && active->isCameraMoving())) {
                        // The cache is closed only when 0x4 comes without 0x8: flags 0x4 inhibit
                        // it, while 0xC, 0x8 and 0x1 open it.
                        inhibitImageCache((flags & 0xC) == 0x4);
                        postEvalInstruction();
                        postRenderInstruction();
                    }
                }
            }
        }
        if (flags & 0x200020)
            QVGLView::postRedisplay();
        if (flags & 0x10) {
            QVViewerState* state = getViewerState();
            // Camera types from 11 up are looked up as node IDs in the scene. If that node is
            // gone, the view falls back to camera 0.
            if (state && state->getCameraType() >= 11 && !scene->getNode(state->getCameraType()))
                selectCamera(0, false);
            if (!scene->has3DObjects(true))
                selectCamera(0, false);
            setCameraTransformIntoRenderState(&_renderState);
            inhibitImageCache(false);
            postEvalInstruction();
            postRenderInstruction();
        }
        if (flags & 0x801e) {
            if (!isPlaying() && playAudio())
                postAudioPrefetchInstruction(getCurrentTime());
            // With bit 0x10 the start of the play range is prefetched too, so a stopped viewer
            // posts two prefetches.
            if (playAudio() && (flags & 0x10))
                postAudioPrefetchInstruction(scene->getPlayRange().start);
        }
        if (flags & 0x400000) {
            _voPostDisplay = true;
            postRenderInstructionForVideoOutput();
            if (_useMainRenderForVideoOut)
                drawVideoOutput();
        }
        // Bit 0x2 alone counts as a finished change only while playback is stopped; 0x8, 0x10,
        // 0x1000 and 0x8000 count at any time.
        if ((flags & 0x9018) || ((flags & 0x2) && !isPlaying()))
            _channelDoneChanging = true;
    }
    if (flags & 0x8) {
        if (!scene->getInvalidFreezeNodeIDs().empty())
            scene->updateInvalidFreezeNodeIDs();
        // Bit 0x8 can mean a renamed node, so the name the state keeps for a camera node is read
        // again.
        if (QVViewerState* state = getViewerState(); state && state->getCameraType() >= 11)
            if (QVSceneNode* node = scene->getNode(state->getCameraType()))
                state->setCameraName(node->getName());
    }
}
