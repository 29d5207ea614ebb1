/*
 * Sets up a spline tool for B-splines: the constructor picks the interpolation, and the overrides
 * answer its identity and localized texts.
 */
#include <Talvex/Viewer/Tools/QVBSplineTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>

QV_REGISTER_CANVAS_CLASS(QVBSplineTool);

QVBSplineTool::QVBSplineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVSplineTool(host, view, object, channel)
{
    // Assigned after the base constructor, so it replaces any value set there. QVBezierTool stores
    // 1.
    _interpolation = 2;
}

QVBSplineTool::~QVBSplineTool() = default;

KWUUID QVBSplineTool::getClassID() const { return KWUUID{0x79AF129Cu, 0x949E4C9Cu, 0x9EB9D688u, 0x93AC742Eu}; }
std::string QVBSplineTool::getName() const { return QVLocalizedString(KWString("BSpline Tool Name")).toUTF8(); }
std::string QVBSplineTool::getTooltip() const { return QVLocalizedString(KWString("BSpline Tool Tooltip")).toUTF8(); }
