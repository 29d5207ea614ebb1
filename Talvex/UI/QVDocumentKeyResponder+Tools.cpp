// The document key responder's tool commands: each makes a canvas tool
// current through the canvas module, or the edit tool in one of its
// onscreen-control modes; the text, shape and mask commands cycle between
// two tools when pressed again.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVRectTool.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <Talvex/Viewer/Tools/QVSuperEllipseTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWUUID.h>

#include <string>
#include <string_view>

namespace {

/// The class identifier of an onscreen control, by its class name (the
/// registry's component is named after it; null for none).
KWUUID dkrControlClassID(std::string_view name)
{
    return QVOSCComponentClassID(std::string(name) + "_UIComponent");
}

/// The mode plug-in controls answer to for adjusting an item.
constexpr KWUUID kAdjustItemMode{0x9182ae5du, 0x21954e7au, 0xb27ffa13u, 0x8ce479c3u};
/// The text framework's glyph control.
constexpr KWUUID kGlyphOSC{0x8361f597u, 0x8381471du, 0xb5808984u, 0x780c607eu};

} // namespace

KWUUID QVDocumentKeyResponder::currentToolID() const
{
    QVCanvasModule* module = canvas();
    QVTool* tool = module ? module->getCurrentTool() : nullptr;
    return tool ? tool->getClassID() : KWUUID();
}

bool QVDocumentKeyResponder::activateTool(const char* toolClass)
{
    QVCanvasModule* module = canvas();
    const KWUUID id = QVToolClassID(toolClass);
    return module && !id.isNull() && module->setCurrentToolID(id, nullptr, true);
}

bool QVDocumentKeyResponder::maskToolValid() const
{
    QVScene* s = scene();
    return s && s->canMaskCurrentSelection();
}

void QVDocumentKeyResponder::activateEditToolWithSubMode(const KWUUID& mode)
{
    QVCanvasModule* module = canvas();
    if (!module)
        return;
    if (currentToolID() != QVToolClassID("QVEditTool"))
        activateTool("QVEditTool");
    if (QVScene* s = scene())
        if (QVDocument* document = s->getDocument())
            document->postNotification(0x40);
    module->setCurrentOSCClass(mode);
    for (QVGLViewer* viewer : module->viewers())
        viewer->updateOnScreenControls();
    module->updateToolbarState();
}

void QVDocumentKeyResponder::addToolCommands()
{
    struct Plain {
        const char* action;
        const char* tool;
        bool needsMask;
    };
    static const Plain plain[] = {
        {"activateZoomTool:", "QVMagnifyTool", false},
        {"activatePanTool:", "QVPanTool", false},
        {"activateEditTool:", "QVEditTool", false},
        {"activateTextTool2D:", "TXTextTool", false},
        {"activateTextTool3D:", "TX3DTextTool", false},
        {"activatePaintStrokeTool:", "QVFreeHandSplineTool", false},
        {"activateBezierShapeTool:", "QVBezierTool", false},
        {"activateBSplineShapeTool:", "QVBSplineTool", false},
        {"activateWalkTool:", "QVWalkCameraTool", false},
        {"activateRectTool:", "QVRectTool", false},
        {"activateCircleTool:", "QVCircleTool", false},
        {"activateLineTool:", "QVLineTool", false},
        {"activateMaskRectTool:", "QVMaskRectTool", true},
        {"activateMaskCircleTool:", "QVMaskCircleTool", true},
        {"activateMaskFreeHandTool:", "QVFreeHandMaskTool", true},
        {"activateMaskBezierTool:", "QVBezierMaskTool", true},
        {"activateMaskBSplineTool:", "QVBSplineMaskTool", true},
    };
    for (const Plain& p : plain) {
        const char* tool = p.tool;
        const bool needsMask = p.needsMask;
        const std::string action = p.action;
        // The drawing tools (shapes, text, masks) wait for the canvas to take
        // a shape; the view tools and the edit tool are the canvas module's
        // to validate.
        const bool drawing = hasValidationRule(action);
        addCommand(
            action,
            [this, tool, needsMask](void*) {
                if (!needsMask || maskToolValid())
                    activateTool(tool);
            },
            [this, needsMask, drawing, action](ui::MenuItem* item) {
                QVCanvasModule* module = canvas();
                if (!module || !scene())
                    return false;
                if (!drawing)
                    return module->validateMenuItem(action, item);
                return module->canUseShapeTool() && (!needsMask || maskToolValid());
            });
    }
    struct Mode {
        const char* action;
        const char* control;
        KWUUID fixed;
    };
    // The shape modes are the ones the shape tools edit their shapes in.
    static const Mode modes[] = {
        {"activateEditControlPointsTool:", nullptr, QVShapeTool::kShapeOSCClassID},
        {"activateEditRectangleTool:", nullptr, QVRectTool::kRectangleOSCClassID},
        {"activateEditCircleTool:", nullptr, QVSuperEllipseTool::kSuperEllipseOSCClassID},
        {"activateEditTransformTextGlyphTool:", nullptr, kGlyphOSC},
        {"activateAdjustTool:", nullptr, kAdjustItemMode},
        {"activateAnchorTool:", "QVPivotOSC", KWUUID()},
        {"activateDropshadowTool:", "QVDropShadowOSC", KWUUID()},
        {"activateDistortTool:", "QVDistortOSC", KWUUID()},
        {"activateCropTool:", "QVCropOSC", KWUUID()},
        {"activateTransform3DTool:", "QVTransform3DOSC", KWUUID()},
    };
    for (const Mode& m : modes) {
        const KWUUID mode = m.control ? dkrControlClassID(m.control) : m.fixed;
        addCommand(
            m.action, [this, mode](void*) { activateEditToolWithSubMode(mode); },
            [this](ui::MenuItem*) { return canvas() && scene(); });
    }
    addCommand("activateAndResetEditTool:", [this](void*) {
        if (activateTool("QVEditTool"))
            if (QVCanvasModule* module = canvas())
                if (QVTool* tool = module->getCurrentTool())
                    tool->iconDoubleClick();
    });
    // Pressed again, each goes to the other tool of its pair.
    struct Cycle {
        const char* action;
        const char* first;
        const char* second;
        bool needsMask;
    };
    static const Cycle cycles[] = {
        {"activateTextTool:", "TXTextTool", "TX3DTextTool", false},
        {"activateShapeTool:", "QVBezierTool", "QVBSplineTool", false},
        {"activateMaskTool:", "QVBezierMaskTool", "QVBSplineMaskTool", true},
    };
    for (const Cycle& c : cycles) {
        const Cycle cycle = c;
        addCommand(
            cycle.action,
            [this, cycle](void*) {
                if (cycle.needsMask && !maskToolValid())
                    return;
                activateTool(currentToolID() == QVToolClassID(cycle.first) ? cycle.second : cycle.first);
            },
            [this, cycle](ui::MenuItem*) {
                QVCanvasModule* module = canvas();
                return module && scene() && module->canUseShapeTool() && (!cycle.needsMask || maskToolValid());
            });
    }
}
