#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <ui/Event.h>

QVGLViewerOSC::QVGLViewerOSC(const ui::Rect& frame) : QVGLViewerBase(frame) {}

QVGLViewerOSC::~QVGLViewerOSC() = default;

void QVGLViewerOSC::mouseDown(const ui::Event& e)
{
    // No tools or controls yet: the canvas view finds its dividers.
    _isMouseDown = true;
    if (ui::View* canvas = superview())
        canvas->mouseDown(e);
}

void QVGLViewerOSC::mouseDragged(const ui::Event& e)
{
    if (ui::View* canvas = superview())
        canvas->mouseDragged(e);
}

void QVGLViewerOSC::mouseUp(const ui::Event& e)
{
    _isMouseDown = false;
    if (ui::View* canvas = superview())
        canvas->mouseUp(e);
}

void QVGLViewerOSC::scrollWheel(const ui::Event& e)
{
    // The canvas moves with the wheel, in view pixels scaled by the zoom.
    if (!getViewerState())
        return;
    const double zoom = getZoom();
    setPan(getPanX() + e.deltaX * zoom, getPanY() - e.deltaY * zoom);
}

void QVGLViewerOSC::drawDragAndDrop() {}
void QVGLViewerOSC::drawTool() {}
void QVGLViewerOSC::drawOnScreenControls() {}
void QVGLViewerOSC::drawCameraOptionsOSC() {}

double QVGLViewerOSC::fitMargin() const
{
    return hasRulers() ? _rulerSize + _border : QVGLViewerBase::fitMargin();
}

KWVector2<double> QVGLViewerOSC::centeringShift() const
{
    // The rulers overlay (not built yet) moves the canvas away from itself.
    return QVGLViewerBase::centeringShift();
}
