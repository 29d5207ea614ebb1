/*
 * Draws circles on top of the super-ellipse tool, which brings the drawing itself; this class
 * supplies a class ID, localised names and the undo text.
 */
#include <Talvex/Viewer/Tools/QVCircleTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>

QV_REGISTER_CANVAS_CLASS(QVCircleTool);

QVCircleTool::QVCircleTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : QVSuperEllipseTool(host, view, object, channel)
{
    // Runs after the base constructor, so this text replaces one set there.
    _pUndoString = QVLocalizedString(KWString("Undo Add Circle"));
}

QVCircleTool::~QVCircleTool() = default;

KWUUID QVCircleTool::getClassID() const { return KWUUID{0x09E27B6Bu, 0x2F8111D8u, 0x8F89000Au, 0x95A6EEFAu}; }
std::string QVCircleTool::getName() const { return QVLocalizedString(KWString("Circle Tool Name")).toUTF8(); }
std::string QVCircleTool::getTooltip() const { return QVLocalizedString(KWString("Circle Tool Tooltip")).toUTF8(); }
