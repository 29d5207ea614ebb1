#include <Talvex/Viewer/Tools/QVMagnifyTool.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Event.h>

QV_REGISTER_CANVAS_CLASS(QVMagnifyTool);

QVMagnifyTool::~QVMagnifyTool() = default;

KWUUID QVMagnifyTool::getClassID() const { return QVToolClassID("QVMagnifyTool"); }
std::string QVMagnifyTool::getName() const { return "Zoom"; }
std::string QVMagnifyTool::getTooltip() const { return "Click to zoom in, Option-click to zoom out"; }

void QVMagnifyTool::setSpacebarMode(bool spacebarMode, bool zoomOut)
{
    _spacebarMode = spacebarMode;
    _spacebarZoomOut = zoomOut;
    _zoomOut = zoomOut;
}

bool QVMagnifyTool::oscFlagsChanged(const ui::Event& e)
{
    const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    _zoomOut = _spacebarMode ? (_spacebarZoomOut != option) : option;
    return false;
}

void QVMagnifyTool::mouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    const bool out = _spacebarMode ? (_spacebarZoomOut != option) : option;
    const KWVector2<float> at = v->viewCoords2DForEvent(&e);
    if (out)
        v->zoomOutCenteredAtPoint(at);
    else
        v->zoomInCenteredAtPoint(at);
}
