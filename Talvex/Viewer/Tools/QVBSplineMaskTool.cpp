/*
 * Sets up a mask tool for B-splines: the constructor picks the interpolation, and the overrides
 * answer its identity and localized texts.
 */
#include <Talvex/Viewer/Tools/QVBSplineMaskTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>

QV_REGISTER_CANVAS_CLASS(QVBSplineMaskTool);

QVBSplineMaskTool::QVBSplineMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVMaskTool(host, view, object, channel)
{
    // The member is inherited, so it can be set only here, after the base constructor has run.
    // QVBezierMaskTool stores 1.
    _interpolation = 2;
}

QVBSplineMaskTool::~QVBSplineMaskTool() = default;

KWUUID QVBSplineMaskTool::getClassID() const { return KWUUID{0x476A1162u, 0x00C8444Au, 0xBAE0DDABu, 0x2D09F33Cu}; }
std::string QVBSplineMaskTool::getName() const { return QVLocalizedString(KWString("BSpline Mask Tool Name")).toUTF8(); }
std::string QVBSplineMaskTool::getTooltip() const { return QVLocalizedString(KWString("BSpline Mask Tool Tooltip")).toUTF8(); }
