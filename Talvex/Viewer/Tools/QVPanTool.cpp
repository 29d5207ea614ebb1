/*
 * Turns pointer drags into canvas panning: the viewer's current pan plus the scaled pointer delta
 * becomes the new pan, so no offset is kept here between steps. Without a viewer, a drag step
 * reports false and an icon double-click does nothing.
 */
#include <Talvex/Viewer/Tools/QVPanTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Event.h>

QV_REGISTER_CANVAS_CLASS(QVPanTool);

QVPanTool::~QVPanTool() = default;

KWUUID QVPanTool::getClassID() const { return QVToolClassID("QVPanTool"); }
std::string QVPanTool::getName() const { return QVLocalizedString(KWString("Pan Tool Name")).toUTF8(); }
std::string QVPanTool::getTooltip() const { return QVLocalizedString(KWString("Pan Tool Tooltip")).toUTF8(); }

void QVPanTool::iconDoubleClick()
{
    if (QVGLViewer* v = viewer())
        v->panToCenter();
}

bool QVPanTool::performMouseDragAction(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v)
        return false;
    const double b = v->backingScaleFactor();
    // With a backing scale of 2, a pointer delta of 5 moves the pan by 10.
    const double x = v->getPanX() + getDeltaX(e) * b;
    const double y = v->getPanY() + getDeltaY(e) * b;
    v->abortRenders();
    v->setPan(x, y);
    return true;
}

void QVPanTool::mouseUp(const ui::Event& e)
{
    if (hit() && (getDeltaX(e) != 0.0 || getDeltaY(e) != 0.0))
        mouseDragged(e);
    QVTool::mouseUp(e);
}
