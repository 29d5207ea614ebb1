/*
 * Draws the scene's lights in a 3D view and lets the user select and drag them. draw gives each
 * light a pick name made from its place in the list of getAllLightNodes, and mouseDown turns the
 * active part back into a light through a freshly built list, so both must see the same order. A
 * drag moves the selected transform nodes step by step inside one capture of modified channels,
 * which mouseUp or willBeRemoved closes.
 */
#include <Talvex/Viewer/QVLightOverlay.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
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

/// Whether a light belongs to the isolated node's world: the node itself,
/// or under it through transform nodes, none of which (nor the light)
/// partitions the world.
bool lightoverlayInIsolatedWorld(const QVLight* light, const QVSceneNode* isolated)
{
    if (light == isolated)
        return true;
    // Tested after the identity check, so a light that partitions the world shows when it is the
    // isolated node itself, but not when it merely lies under it.
    if (light->partitionsWorld())
        return false;
    for (const QVSceneNode* n = light->getParent(); n; n = n->getParent()) {
        // Compared before the partition test below, so an isolated node that partitions the world
        // still keeps the lights beneath it.
        if (n == isolated)
            return true;
        const auto* t = dynamic_cast<const QVTransformNode*>(n);
        if (!t || t->partitionsWorld())
            return false;
    }
    return false;
}

void lightoverlayLoadMatrix(const KWMatrix44Tmpl<double>& m)
{
    double gl[16];
    // OpenGL expects columns one after another, so the element in row 0, column 3 goes to gl[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            gl[4 * c + r] = m(r, c);
    Rasterine::GL().loadMatrixd(gl);
}

} // namespace

QVLightOverlay::QVLightOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    _drawInFilmSpace = false;
}

QVLightOverlay::~QVLightOverlay() = default;

QVGLViewer* QVLightOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

void QVLightOverlay::getAllLightNodes(QVScene* scene, std::vector<QVLight*>& out)
{
    // Emptied before the scene is checked, so callers without a scene get an empty list rather
    // than an old one.
    out.clear();
    if (!scene)
        return;
    QVGLViewer* v = viewer();
    const QVSceneNode* isolated = v ? v->getIsolatedNode() : nullptr;
    for (auto it = scene->begin_t<QVLight>(); it != scene->end_t<QVLight>(); ++it)
        if (QVLight* light = *it)
            if (!isolated || lightoverlayInIsolatedWorld(light, isolated))
                out.push_back(light);
}

void QVLightOverlay::draw()
{
    _lastDrawnCount = 0;
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!state || !(state->getOverlayOptions() & 0x8000) || !v->getDocument() || !_delegate)
        return;
    QVScene* scene = v->getScene();
    QVRenderState* rs = _delegate->renderState();
    if (!scene || !rs)
        return;
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    std::vector<QVLight*> lights;
    getAllLightNodes(scene, lights);
    const bool selecting = HKIsSelecting();
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // Loaded anew for each light, so nothing drawGeometry does to the matrix carries over to
        // the next one.
        lightoverlayLoadMatrix(W);
        SetGLColorFromNSColor(ContextSpecificAdditions::qvLightOverlayColor());
        // The third light gets 0x1002. The name goes back to 0 after each light, so that later
        // drawing is not picked as that light.
        loadName(static_cast<unsigned>(0x1000 + i));
        lights[i]->drawGeometry(selecting, *rs, W);
        loadName(0);
        ++_lastDrawnCount;
    }
    gl.popMatrix();
}

void QVLightOverlay::mouseDown(const ui::Event& e)
{
    if (!(_activePart & 0x1000))
        return;
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    std::vector<QVLight*> lights;
    getAllLightNodes(scene, lights);
    const auto index = static_cast<std::size_t>(_activePart - 0x1000);
    // Covers a list that has become shorter since the light was drawn. It also covers a missing
    // scene, whose list is empty, so scene can be used below without a test of its own.
    if (index >= lights.size())
        return;
    QVLight* light = lights[index];
    // A light already selected leaves the selection alone, so that a drag can move several
    // selected objects together.
    if (!light->isSelected()) {
        scene->selectObject(light, (e.modifierFlags & ui::kShiftKeyMask) != 0, false);
        if (_delegate)
            _delegate->notifyObjectChange(false);
    }
    const KWVector2<float> p = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0.0f, 0.0f);
    _currentFilmX = p.x;
    _currentFilmY = p.y;
}

void QVLightOverlay::mouseDragged(const ui::Event& e)
{
    if (!(_activePart & 0x1000)) {
        QVOverlay::mouseDragged(e);
        return;
    }
    QVGLViewer* v = viewer();
    QVScene* scene = v && v->getDocument() ? v->getScene() : nullptr;
    if (!scene || !_delegate)
        return;
    std::vector<QVTransformNode*> nodes;
    // The whole selection moves, not just the light that was pressed.
    for (auto it = scene->begin_t<QVTransformNode>(); it != scene->end_t<QVTransformNode>(); ++it)
        if (*it && (*it)->isSelected())
            nodes.push_back(*it);
    if (nodes.empty())
        return;
    // The capture opens on the first movement, so a click without a drag records no undo step.
    if (!_setUndo) {
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Transform 3D On Screen Control Undo Change")));
        _capturing = true;
    }
    const KWVector3<double> from(_currentFilmX, _currentFilmY, 0);
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    const KWVector3<double> to(p.x, p.y, 0);
    // Each event moves the nodes by the step since the previous one, because offsetTranslation
    // adds to what is there: film x going 10, 14, 15 gives steps of 4 and 1. Keeping the press
    // point instead would count the early movement again.
    _currentFilmX = p.x;
    _currentFilmY = p.y;
    const KWPtr<VxCamera> camera = v->QVGLViewerBase::getCamera();
    QVRenderState* rs = _delegate->renderState();
    if (rs)
        for (QVTransformNode* node : nodes) {
            // Worked out for each node separately, since the translation is relative to the camera
            // and to the node itself.
            const KWVector3<double> delta = node->calcTranslationRelativeToCamera(from, to, camera.get(), *rs);
            node->offsetTranslation(delta.x, delta.y, delta.z, _delegate->getTime(), true);
        }
    _delegate->notifyChangeDelta();
    _setUndo = true;
}

void QVLightOverlay::mouseUp(const ui::Event& e)
{
    if (!(_activePart & 0x1000)) {
        QVOverlay::mouseUp(e);
        return;
    }
    // The capture ends before the change is announced as done. After a plain click both flags are
    // false and neither call is made.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    _capturing = false;
    if (_setUndo && _delegate)
        _delegate->notifyChangeDone();
    _setUndo = false;
}

void QVLightOverlay::willBeRemoved()
{
    // Removal in the middle of a drag brings no mouseUp here, so the open capture is closed the
    // same way before the base class takes over.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    _capturing = false;
    if (_setUndo && _delegate)
        _delegate->notifyChangeDone();
    _setUndo = false;
    QVOverlay::willBeRemoved();
}

QV_REGISTER_CANVAS_CLASS(QVLightOverlay);
