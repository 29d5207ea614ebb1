/*
 * Sets up a mask tool for Bézier curves: the constructor picks the interpolation, and the
 * overrides answer its identity and localized texts.
 */
#include <Talvex/Viewer/Tools/QVBezierMaskTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>

QV_REGISTER_CANVAS_CLASS(QVBezierMaskTool);

QVBezierMaskTool::QVBezierMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVMaskTool(host, view, object, channel)
{
    // The member is inherited, so it can be set only here, after the base constructor has run.
    // QVBSplineMaskTool stores 2.
    _interpolation = 1;
}

QVBezierMaskTool::~QVBezierMaskTool() = default;

KWUUID QVBezierMaskTool::getClassID() const { return KWUUID{0x1151A569u, 0x59874475u, 0xAF2AB949u, 0xED709444u}; }
std::string QVBezierMaskTool::getName() const { return QVLocalizedString(KWString("Bezier Mask Tool Name")).toUTF8(); }
std::string QVBezierMaskTool::getTooltip() const { return QVLocalizedString(KWString("Bezier Mask Tool Tooltip")).toUTF8(); }
