/*
 * Draws a rectangle mask by sending press, drag and release to the inherited mask handlers instead
 * of the rectangle tool's own. The drag names the rectangle as the shape kind, and addToScene()
 * passes the result on as a mask.
 */
#include <Talvex/Viewer/Tools/QVMaskRectTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Contourkit/QVShape.h>
#include <widgetry/WGCursor.h>

QV_REGISTER_CANVAS_CLASS(QVMaskRectTool);

QVMaskRectTool::QVMaskRectTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : QVRectTool(host, view, object, channel)
{
    // Assigned after the base constructor, so the mask's undo name and flag replace whatever was
    // set there.
    _pUndoString = QVLocalizedString(KWString("Undo Add Rectangle Mask"));
    _isMask = true;
}

QVMaskRectTool::~QVMaskRectTool() = default;

KWUUID QVMaskRectTool::getClassID() const { return KWUUID{0x442A6DD1u, 0x4AAF11D8u, 0xBF10000Au, 0x95A6EEFAu}; }
std::string QVMaskRectTool::getName() const { return QVLocalizedString(KWString("Mask Rectangle Tool Name")).toUTF8(); }
std::string QVMaskRectTool::getTooltip() const
{
    return QVLocalizedString(KWString("Mask Rectangle Tool Tooltip")).toUTF8();
}

// Overrides the roundness with the mask preference; without a preference manager it is 0, which
// means square corners.
double QVMaskRectTool::getDefaultRoundness() const
{
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences ? static_cast<double>(preferences->getRotomaskRoundness()) : 0.0;
}

void QVMaskRectTool::mouseDown(const ui::Event& e) { maskMouseDown(e); }
void QVMaskRectTool::mouseDragged(const ui::Event& e) { maskMouseDragged(e, QVShape::kRectangle); }
void QVMaskRectTool::mouseUp(const ui::Event& e) { maskMouseUp(e); }

// Depends only on the current _hitActivePart, not on the event; parts other than 8 give an empty
// string.
std::string QVMaskRectTool::getCursorWithEvent(const ui::Event&)
{
    return _hitActivePart == 8 ? WGCursor::JXCursorWithName(JXCursorCrossHairsX) : std::string();
}
