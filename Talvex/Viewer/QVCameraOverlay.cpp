/*
 * Draws a scene's cameras into a 3D view and turns a click on one into a selection. Both paths go
 * through getAllCameraNodes, and a camera's index in that list is its identity: draw tags the
 * geometry with 0x1000 plus the index, and mouseDown subtracts 0x1000 from the active part to look
 * the camera up in a freshly built list. The filter and the order in getAllCameraNodes must
 * therefore stay the same for both. Reasons not to draw a camera belong in draw, which skips an
 * entry without renumbering the rest.
 */
#include <Talvex/Viewer/QVCameraOverlay.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVColorConversion.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

namespace {

// Walks up the parent chain, so the node itself counts as well as any ancestor. A null isolated
// node matches nothing and gives false, which is why the caller tests for isolation first.
bool cameraoverlayIsAtOrUnder(const QVSceneNode* node, const QVSceneNode* isolated)
{
    for (const QVSceneNode* n = node; n; n = n->getParent())
        if (n == isolated)
            return true;
    return false;
}

// Replaces the current GL matrix rather than multiplying it. GL expects column-major order, so
// element (r, c) goes to slot 4 * c + r; the translation entry (0, 3), for example, lands in
// gl[12].
void cameraoverlayLoadMatrix(const KWMatrix44Tmpl<double>& m)
{
    double gl[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            gl[4 * c + r] = m(r, c);
    Rasterine::GL().loadMatrixd(gl);
}

} // namespace

QVCameraOverlay::QVCameraOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    _drawInFilmSpace = false;
}

QVCameraOverlay::~QVCameraOverlay() = default;

QVGLViewer* QVCameraOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

void QVCameraOverlay::getAllCameraNodes(std::vector<QVCamera*>& out, QVScene* scene)
{
    // Cleared before the null check, so a missing scene yields an empty list and never leftovers
    // of the caller.
    out.clear();
    if (!scene)
        return;
    QVGLViewer* v = viewer();
    const QVSceneNode* isolated = v ? v->getIsolatedNode() : nullptr;
    for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>(); ++it) {
        QVCamera* camera = *it;
        if (!camera || !camera->isInRootWorld())
            continue;
        if (isolated && !cameraoverlayIsAtOrUnder(camera, isolated))
            continue;
        out.push_back(camera);
    }
}

void QVCameraOverlay::draw()
{
    // Reset ahead of the early returns, so a draw that is skipped reports no cameras instead of
    // those of the draw before.
    _lastDrawn.clear();
    _lastDrawnActive = -1;
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!state || !(state->getOverlayOptions() & 0x8000) || !v->getDocument() || !_delegate)
        return;
    QVScene* scene = v->getScene();
    QVRenderState* rs = _delegate->renderState();
    if (!scene || !rs)
        return;
    std::vector<QVCamera*> cameras;
    getAllCameraNodes(cameras, scene);
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    const KWPtr<VxCamera> looking = v->QVGLViewerBase::getCamera();
    const auto* lookingScene = dynamic_cast<const QVSceneCamera*>(looking.get());
    const std::uint32_t active = scene->getActiveCamera(rs->getTime());
    const bool selecting = HKIsSelecting();
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    // Each camera loads its own full modelview matrix, so the caller's is saved here and restored
    // by the pop after the loop. Skips inside the loop use continue, which keeps push and pop
    // paired.
    gl.pushMatrix();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        QVCamera* camera = cameras[i];
        // Matched by identifier: looking through a scene camera leaves its own body out of the
        // picture, even when it is selected.
        if (lookingScene && lookingScene->getNodeID() == camera->getInstanceID())
            continue;
        const bool selected = camera->isSelected();
        if (!camera->isActiveAtTime(rs->getTime(), true, true, true) && !selected)
            continue;
        KWMatrix44Tmpl<double> M;
        camera->getTransformMatrix(&M, *rs);
        M.orthoNormalize();
        if (!selected && looking && camera->contains(looking.get(), *rs))
            continue;
        cameraoverlayLoadMatrix(W * M);
        const bool isActive = camera->getInstanceID() == active;
        if (isActive)
            _lastDrawnActive = static_cast<long>(i);
        SetGLColorFromNSColor(isActive ? ContextSpecificAdditions::qvCameraOverlayActiveColor()
                                       : ContextSpecificAdditions::qvCameraOverlayColor());
        // The name uses the list index, not the count of cameras drawn so far: if camera 0 is
        // skipped, camera 1 still gets 0x1001. Name 0 afterwards keeps later geometry from
        // carrying this camera's part code.
        loadName(static_cast<unsigned>(0x1000 + i));
        camera->drawGeometry(selecting, *rs, W);
        loadName(0);
        _lastDrawn.push_back(i);
    }
    gl.popMatrix();
}

void QVCameraOverlay::mouseDown(const ui::Event& e)
{
    if (!(_activePart & 0x1000))
        return;
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    std::vector<QVCamera*> cameras;
    getAllCameraNodes(cameras, scene);
    const auto index = static_cast<std::size_t>(_activePart - 0x1000);
    // Also covers a missing scene: the list is then empty, so this returns before scene is
    // dereferenced below. The scene may have lost cameras since the part was hit, too.
    if (index >= cameras.size())
        return;
    QVCamera* camera = cameras[index];
    if (camera->isSelected())
        return;
    scene->selectObject(camera, (e.modifierFlags & ui::kShiftKeyMask) != 0, false);
    if (_delegate)
        _delegate->notifyObjectChange(false);
}

QV_REGISTER_CANVAS_CLASS(QVCameraOverlay);
