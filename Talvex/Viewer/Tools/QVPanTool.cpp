#include <Talvex/Viewer/Tools/QVPanTool.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Event.h>

QV_REGISTER_CANVAS_CLASS(QVPanTool);

QVPanTool::~QVPanTool() = default;

KWUUID QVPanTool::getClassID() const { return QVToolClassID("QVPanTool"); }
std::string QVPanTool::getName() const { return "Pan"; }
std::string QVPanTool::getTooltip() const { return "Drag to move the canvas"; }

void QVPanTool::mouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    _last = v->viewCoords2DForEvent(&e);
    _dragging = true;
}

void QVPanTool::mouseDragged(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v || !_dragging)
        return;
    const KWVector2<float> now = v->viewCoords2DForEvent(&e);
    const double dx = static_cast<double>(now.x) - _last.x;
    const double dy = static_cast<double>(now.y) - _last.y;
    _last = now;
    if (dx != 0.0 || dy != 0.0)
        v->setPan(v->getPanX() + dx, v->getPanY() + dy);
}

void QVPanTool::mouseUp(const ui::Event& e)
{
    mouseDragged(e);
    _dragging = false;
}
