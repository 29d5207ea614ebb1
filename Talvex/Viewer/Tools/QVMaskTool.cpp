/*
 * Draws a mask point by point with the spline tool's machinery, letting a press through only where
 * it meets the selected element. Hover and keys also go through the spline tool first or fall back
 * to it, with mask rules around them. On completion addToScene() replaces the drawn shape by a
 * copy that belongs to the element. The curve type passes from one tool to the next through a
 * static value, read on construction and written on destruction.
 */
#include <Talvex/Viewer/Tools/QVMaskTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <paramlink/QVChannelBase.h>
#include <ui/Event.h>
#include <widgetry/WGCursor.h>

QV_REGISTER_CANVAS_CLASS(QVMaskTool);

std::uint32_t QVMaskTool::lastMaskInterpolation = 1;

QVMaskTool::QVMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVSplineTool(host, view, object, channel)
{
    _interpolation = lastMaskInterpolation;
    _isMask = true;
    _pUndoString = QVLocalizedString(KWString("Undo Add Shape Mask"));
}

QVMaskTool::~QVMaskTool() { lastMaskInterpolation = _interpolation; }

KWUUID QVMaskTool::getClassID() const { return KWUUID{0xB2E86710u, 0x2F6011D8u, 0x86A0000Au, 0x95A6EEFAu}; }
std::string QVMaskTool::getName() const { return QVLocalizedString(KWString("Mask Tool Name")).toUTF8(); }
std::string QVMaskTool::getTooltip() const { return QVLocalizedString(KWString("Mask Tool Tooltip")).toUTF8(); }
std::string QVMaskTool::getDefaultCursor() { return _interpolation == 2 ? WGCursor::JXCursorWithName(JXCursorPenMaskBspline) : WGCursor::JXCursorWithName(JXCursorPenMask); }

void QVMaskTool::mouseDown(const ui::Event& e)
{
    // Masks are drawn in canvas coordinates, and every press (while drawing
    // too) must meet the selected element: without one nothing starts.
    _localSpace = false;
    // The press is tested in film coordinates; a miss returns before the spline tool sees it, so
    // no point is added.
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    if (!testPoint(e, x, y))
        return;
    QVSplineTool::mouseDown(e);
}

void QVMaskTool::draw()
{
    QVSplineTool::draw();
    drawCurrentElementOutline();
}

bool QVMaskTool::keyDownOSC(const ui::Event& e)
{
    if (!_roto)
        return false;
    // Finishing the mask can hand over to the edit tool, so the tool is kept alive while its
    // members are still read below.
    std::shared_ptr<QVTool> keep = keepAlive();
    const char32_t c = firstCharacterOf(e);
    // Return with fewer than two points has nothing to finish, so it cancels just as Escape does.
    if (c == 27 || (c == 13 && vertexCount() < 2)) {
        if (drawingCompleted())
            return true;
        cancelDrawing();
        restoreAnimateFlag();
        if (_delegate)
            _delegate->notifySceneChange();
        return true;
    }
    const bool handled = QVSplineTool::keyDownOSC(e);
    // Placed (the edit tool took over) rather than toggled on a finished mask.
    if ((c == 13 || c == 'c') && !_roto && _delegate)
        _delegate->notifySceneChange();
    return handled;
}

bool QVMaskTool::keyUpOSC(const ui::Event& e)
{
    if (!_roto)
        return false;
    const char32_t c = firstCharacterOf(e);
    if (c == 13 || c == 27 || c == 'c') {
        if (_delegate)
            _delegate->notifyChangeDone();
        return true;
    }
    return QVSplineTool::keyUpOSC(e);
}

void QVMaskTool::mouseMoved(const ui::Event& e)
{
    QVSplineTool::mouseMoved(e);
    QVElement* element = getSelectedElement(scene());
    // Only parts 0 and 8 are decided again here; any other part found by the spline tool's hover
    // is kept, as is its result when no element is selected.
    if ((_hitActivePart == 0 || _hitActivePart == 8) && element && _delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        _hitActivePart = _activePart = testPoint(e, film.x, film.y) ? 0 : 8;
    }
    QVGLViewer* v = viewer();
    if (!v)
        return;
    // For parts other than 0 and 8 the cursor is left as it is.
    if (_hitActivePart == 0)
        v->clearOSCCursor();
    else if (_hitActivePart == 8)
        v->setCursor(WGCursor::JXCursorWithName(JXCursorPenMaskX));
}

// Does nothing without a drawing or a scene. Otherwise the order matters: the matrix is read and
// the copy made while the drawn shape still exists, and the copy is attached to the element before
// it is fitted and selected.
void QVMaskTool::addToScene(QVScene* s)
{
    if (!_roto || !s)
        return;
    QVElement* element = getSelectedElement(s);
    if (!element) {
        // The element went away while the mask was drawn: the drawing is
        // kept as an ordinary shape rather than lost.
        _roto->getRootChannel()->resetFlag(kHiddenWhileDrawing);
        _roto->addToUndo(QVLocalizedString(KWString("Undo Add Shape")), 1);
        return;
    }
    // The control kept the points in the drawn shape's own space, under the
    // active layer: they are fixed onto the element from the canvas points
    // where the canvas showed them, read before the drawn shape goes.
    KWMatrix44Tmpl<double> drawnToFilm;
    const bool fromShapeSpace = shapeToFilm(*_roto, drawnToFilm);
    auto* copy = new QVRotoshape(*_roto, 0);
    copy->getRootChannel()->resetFlag(kHiddenWhileDrawing);
    // Renders are stopped before the drawn shape is deleted, as they could still be using it.
    s->abortRenders(true);
    _roto->deleteThis(_roto->getRootChannel());
    // Pointed at the copy at once, so _roto does not keep naming the deleted shape.
    _roto = copy;
    element->addMaskAfter(copy, nullptr);
    const VxCamera* camera = nullptr;
    QVGLViewer* v = viewer();
    QVGroup* layer = s->getActiveLayer();
    // Declared outside the branch because camera is a bare pointer into it and has to stay valid
    // until applyMask() has run. A layer that partitions the world supplies its own projection
    // camera; otherwise the viewer's is used, and camera stays null if there is neither.
    KWPtr<VxCamera> projection;
    if (layer && layer->partitionsWorld() && _delegate && _delegate->renderState()) {
        projection = layer->getProjectionCamera(*_delegate->renderState(), false);
        camera = projection.get();
    } else if (v) {
        camera = v->getCamera();
    }
    // The points are brought to film space before applyMask() fits them through the camera. If no
    // matrix was obtained, they are used as they are.
    if (fromShapeSpace)
        pathToFilm(*copy, drawnToFilm, copy->getCurrentEditTime());
    copy->applyMask(camera, false);
    // The mask takes over the element's time range, and its paint time starts where the element
    // starts.
    const KWTimeRange extent = element->getTimeExtent();
    copy->setTimeExtent(extent, false);
    copy->getShape().initPPaintTime(extent.start, extent);
    s->selectObject(copy, false, false);
    copy->addToUndo(_pUndoString, 1);
}
