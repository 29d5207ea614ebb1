#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Event.h>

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

bool QVEditTool::nudgeUp(bool) { return false; }
bool QVEditTool::nudgeDown(bool) { return false; }
bool QVEditTool::nudgeLeft(bool) { return false; }
bool QVEditTool::nudgeRight(bool) { return false; }
