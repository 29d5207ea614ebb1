/*
 * Draws an ellipse mask by sending press, drag and release to the inherited mask handlers instead
 * of the circle tool's own. The drag names the ellipse as the shape kind, and addToScene() passes
 * the result on as a mask.
 */
#include <Talvex/Viewer/Tools/QVMaskCircleTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Contourkit/QVShape.h>
#include <widgetry/WGCursor.h>

QV_REGISTER_CANVAS_CLASS(QVMaskCircleTool);

QVMaskCircleTool::QVMaskCircleTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : QVCircleTool(host, view, object, channel)
{
    // Set after the base constructor has run, so these values win over any it assigned.
    _pUndoString = QVLocalizedString(KWString("Undo Add Circle Mask"));
    _isMask = true;
}

QVMaskCircleTool::~QVMaskCircleTool() = default;

KWUUID QVMaskCircleTool::getClassID() const { return KWUUID{0x863A6F64u, 0x4AAF11D8u, 0x86E5000Au, 0x95A6EEFAu}; }
std::string QVMaskCircleTool::getName() const { return QVLocalizedString(KWString("Mask Circle Tool Name")).toUTF8(); }
std::string QVMaskCircleTool::getTooltip() const
{
    return QVLocalizedString(KWString("Mask Circle Tool Tooltip")).toUTF8();
}

void QVMaskCircleTool::mouseDown(const ui::Event& e) { maskMouseDown(e); }
void QVMaskCircleTool::mouseDragged(const ui::Event& e) { maskMouseDragged(e, QVShape::kEllipse); }
void QVMaskCircleTool::mouseUp(const ui::Event& e) { maskMouseUp(e); }

// The event is not read: the answer depends only on _hitActivePart as it stands, and parts other
// than 8 give an empty string.
std::string QVMaskCircleTool::getCursorWithEvent(const ui::Event&)
{
    return _hitActivePart == 8 ? WGCursor::JXCursorWithName(JXCursorCrossHairsX) : std::string();
}

void QVMaskCircleTool::draw()
{
    // The outline is drawn second so that it lies over the ellipse.
    QVCircleTool::draw();
    drawCurrentElementOutline();
}
