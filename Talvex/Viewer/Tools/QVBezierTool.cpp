/*
 * Sets up a spline tool for Bézier curves: the constructor picks the interpolation, and the
 * overrides answer its identity and localized texts.
 */
#include <Talvex/Viewer/Tools/QVBezierTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>

QV_REGISTER_CANVAS_CLASS(QVBezierTool);

QVBezierTool::QVBezierTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVSplineTool(host, view, object, channel)
{
    // Assigned after the base constructor, so it replaces any value set there. QVBSplineTool
    // stores 2.
    _interpolation = 1;
}

QVBezierTool::~QVBezierTool() = default;

KWUUID QVBezierTool::getClassID() const { return KWUUID{0xED5375F8u, 0x54874399u, 0x9F2BC9C7u, 0xC181B16Au}; }
std::string QVBezierTool::getName() const { return QVLocalizedString(KWString("Bezier Tool Name")).toUTF8(); }
std::string QVBezierTool::getTooltip() const { return QVLocalizedString(KWString("Bezier Tool Tooltip")).toUTF8(); }
