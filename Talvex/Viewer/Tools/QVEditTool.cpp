#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVSnap.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

QV_REGISTER_CANVAS_CLASS(QVEditTool);

QVEditTool::~QVEditTool() = default;

KWUUID QVEditTool::getClassID() const { return QVToolClassID("QVEditTool"); }
std::string QVEditTool::getName() const { return "Select/Transform"; }
std::string QVEditTool::getTooltip() const { return "Select and transform objects"; }

void QVEditTool::mouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    QVRenderState* state = v ? v->renderState() : nullptr;
    if (!scene || !state)
        return;
    const KWVector2<float> film = v->filmCoords2DForEvent(&e);
    const VxCamera* camera = v->getCamera();
    // Selected drop zones, selected nodes, unselected drop zones, unselected nodes.
    QVSceneNode* node = scene->hitCheck(film, *state, camera, true, true);
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (!node) {
        if (shift)
            return;
        scene->clearSelection();
    } else if (shift) {
        if (node->isSelected())
            scene->deselectObject(node);
        else
            scene->selectObject(node, true, false);
    } else if (!node->isSelected() || scene->areMultipleObjectsSelected()) {
        scene->selectObject(node, false, false);
    } else {
        return; // already the selection
    }
    if (QVCanvasModule* module = v->canvasModule())
        module->postNotification(0x20, true);
    else if (QVDocument* document = v->getDocument())
        document->postNotification(0x20);
    v->postRedisplay(false);
}

namespace {

/// The scene's elements in depth-first order.
std::vector<QVElement*> elementsOf(QVScene* scene)
{
    std::vector<QVElement*> list;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* e = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
            list.push_back(e);
    return list;
}

} // namespace

void QVEditTool::updateStartMap(QVScene* scene, const QVRenderState& state)
{
    _starts.clear();
    std::vector<double> xs, ys;
    QVGLViewer* v = viewer();
    const VxCamera* camera = v ? v->getCamera() : nullptr;
    for (QVElement* e : elementsOf(scene)) {
        if (!e->isSelected())
            continue;
        QVSnapSet snaps;
        e->createSnapSetForCamera(camera, snaps, state, false, true);
        for (const QVSnap& snap : snaps) {
            if (snap.kind & 0x100)
                xs.push_back(snap.position);
            if (snap.kind & 0x200)
                ys.push_back(snap.position);
        }
        double tx = 0, ty = 0;
        e->getTranslation(&tx, &ty, state.getTime());
        _starts[e] = KWVector2<double>(tx, ty);
    }
    _startBoundsX1 = _startBoundsY1 = 0.0;
    _startBoundsX2 = _startBoundsY2 = -1.0;
    if (!xs.empty()) {
        _startBoundsX1 = *std::min_element(xs.begin(), xs.end());
        _startBoundsX2 = *std::max_element(xs.begin(), xs.end());
    }
    if (!ys.empty()) {
        _startBoundsY1 = *std::min_element(ys.begin(), ys.end());
        _startBoundsY2 = *std::max_element(ys.begin(), ys.end());
    }
}

void QVEditTool::snapTimerFired()
{
    _keySnapTimer.reset();
    if (QVGLViewer* v = viewer()) {
        v->endSnapping();
        v->postRedisplay(true);
    }
}

bool QVEditTool::nudge(double dx, double dy)
{
    if (std::abs(dx) < 1e-7 && std::abs(dy) < 1e-7)
        return false;
    QVGLViewer* v = viewer();
    QVDocument* document = v ? v->getDocument() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    QVRenderState* hostState = v ? v->renderState() : nullptr;
    if (!scene || !hostState)
        return false;
    const QVRenderState state = *hostState;
    updateStartMap(scene, state);
    // One snapping session spans a series of nudges.
    if (!_keySnapTimer || !_keySnapTimer->isValid())
        v->startSnappingWithSelectedOnly(true);
    if (_keySnapTimer)
        _keySnapTimer->invalidate();
    const double zoom = v->getZoom() > 0.0 ? v->getZoom() : 1.0;
    double ox = dx / zoom, oy = dy / zoom;
    v->checkSnapsFor(_startBoundsX1, _startBoundsY1, _startBoundsX2 - _startBoundsX1, _startBoundsY2 - _startBoundsY1,
                     ox, oy, true);
    _keySnapTimer.reset();
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        _keySnapTimer = rt::RunLoopTimer::create(kNudgeSnapSeconds, false, [this](rt::RunLoopTimer&) { snapTimerFired(); });
        loop->addTimer(_keySnapTimer, rt::kCommonModes);
    }
    document->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Edit Tool Move")));
    QVSceneNode* isolated = v->getIsolatedNode();
    for (QVElement* e : elementsOf(scene)) {
        if (!e->isSelected() || e->isAnyParentSelected() || e == isolated)
            continue;
        double ex = ox, ey = oy;
        if (auto* parent = dynamic_cast<QVElement*>(e->getParent())) {
            // The offset in the parent's space.
            KWMatrix44Tmpl<double> inverse;
            parent->getInvTransformMatrix(&inverse, state);
            const KWVector3<double> a = inverse.transform(KWVector3<double>(0, 0, 0));
            const KWVector3<double> b = inverse.transform(KWVector3<double>(ox, oy, 0));
            ex = b.x - a.x;
            ey = b.y - a.y;
        }
        if (!e->isDescendantOf360Group())
            e->offsetTranslation(ex, ey, 0.0, state.getTime(), true);
    }
    document->endCaptureModifiedChannels();
    v->notifyChangeDone();
    v->postRedisplay(true);
    return true;
}

bool QVEditTool::nudgeUp(bool big) { return nudge(0, big ? 10 : 1); }
bool QVEditTool::nudgeDown(bool big) { return nudge(0, big ? -10 : -1); }
bool QVEditTool::nudgeLeft(bool big) { return nudge(big ? -10 : -1, 0); }
bool QVEditTool::nudgeRight(bool big) { return nudge(big ? 10 : 1, 0); }

bool QVEditTool::keyDownOSC(const ui::Event& e)
{
    const char32_t c = firstCharacterOf(e);
    if (e.modifierFlags != 0 || (c != ui::kUpArrowKey && c != ui::kDownArrowKey))
        return false;
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!scene)
        return true;
    const std::vector<QVElement*> walk = elementsOf(scene);
    if (walk.empty())
        return true;
    const bool down = c == ui::kDownArrowKey;
    const auto n = static_cast<std::ptrdiff_t>(walk.size());
    std::ptrdiff_t selected = -1;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (walk[static_cast<std::size_t>(i)]->isSelected() && (down || selected < 0))
            selected = i;
    std::ptrdiff_t target;
    if (selected < 0) {
        target = down ? n - 1 : 0;
    } else {
        if ((down && selected == n - 1) || (!down && selected == 0))
            return true;
        QVElement* s = walk[static_cast<std::size_t>(selected)];
        const bool marked = s->getRootChannel() && (s->getRootChannel()->getFoldFlags() & 0x2000u);
        target = marked ? selected : selected + (down ? 1 : -1);
        while (walk[static_cast<std::size_t>(target)]->isMask() && (down ? target < n - 1 : target > 0))
            target += down ? 1 : -1;
    }
    QVElement* t = walk[static_cast<std::size_t>(target)];
    if (t->isMask())
        scene->clearSelection();
    else
        scene->selectObject(t, false, false);
    if (QVCanvasModule* module = v->canvasModule())
        module->postNotification(0x20, true);
    else if (QVDocument* document = v->getDocument())
        document->postNotification(0x20);
    v->postRedisplay(false);
    return true;
}
