#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVRulersOverlay.h>

#include <ui/Event.h>

#include <cmath>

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

bool QVGLViewerOSC::hasRulers() const
{
    return QVRulersOverlay::of(dynamic_cast<const QVGLViewer*>(this)) != nullptr;
}

double QVGLViewerOSC::rulerSize() const { return QVRulersOverlay::rulerSize(); }

double QVGLViewerOSC::fitMargin() const
{
    // 21 at backing scale 1: the rulers and one border.
    return hasRulers() ? QVRulersOverlay::rulerSize() + _border : QVGLViewerBase::fitMargin();
}

KWVector2<double> QVGLViewerOSC::centeringShift() const
{
    // The canvas moves away from the rulers by half their thickness.
    if (!hasRulers())
        return QVGLViewerBase::centeringShift();
    const double r = std::floor(QVRulersOverlay::rulerSize() * 0.5 + 0.5 + 1e-7);
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const unsigned location = prefs ? prefs->getRulerLocation() : 33u;
    return KWVector2<double>((location & 0x1u) ? r : -r, (location & 0x10u) ? r : -r);
}
