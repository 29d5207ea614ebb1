/*
 * Draws a closed mask by hand and puts it on the selected element. The press builds a shape that
 * the tool itself owns in _drawn, while _roto points at the same shape so that the inherited
 * recording code can work on it. The release closes and fits the recording, then addToScene passes
 * ownership to the element. If that succeeds, the edit tool takes over with the new mask;
 * otherwise the shape is deleted.
 */
#include <Talvex/Viewer/Tools/QVFreeHandMaskTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelCurve.h>
#include <ui/Event.h>

#include <cmath>
#include <widgetry/WGCursor.h>

QV_REGISTER_CANVAS_CLASS(QVFreeHandMaskTool);

QVFreeHandMaskTool::QVFreeHandMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : QVFreeHandSplineTool(host, view, object, channel)
{
    _interpolation = 1;
    _isMask = true;
    _pUndoString = QVLocalizedString(KWString("Undo Add Circle Mask"));
}

QVFreeHandMaskTool::~QVFreeHandMaskTool() = default;

KWUUID QVFreeHandMaskTool::getClassID() const { return KWUUID{0x524A7A7Fu, 0x7E784229u, 0x999F55B6u, 0x1BF874FFu}; }
std::string QVFreeHandMaskTool::getName() const { return QVLocalizedString(KWString("Free Hand Mask Tool Name")).toUTF8(); }
std::string QVFreeHandMaskTool::getTooltip() const
{
    return QVLocalizedString(KWString("Free Hand Mask Tool Tooltip")).toUTF8();
}

std::string QVFreeHandMaskTool::getCursorWithEvent(const ui::Event& e)
{
    if (_hitActivePart == 8)
        return WGCursor::JXCursorWithName(JXCursorCrossHairsX);
    // The point count keeps the close cursor away at the start of a stroke, when the pointer is
    // still near the press point. With 21 points recorded, a pointer 3 across and 3 down from the
    // origin is about 4.2 units away and shows it.
    if (_delegate && _vertices.size() > 20) {
        const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
        if (std::hypot(v.x - _mouseOrigin.x, v.y - _mouseOrigin.y) < 5)
            return WGCursor::JXCursorWithName(JXCursorPenCloseShape);
    }
    return {};
}

bool QVFreeHandMaskTool::beginStroke(const ui::Event& e)
{
    QVScene* s = scene();
    QVElement* element = getSelectedElement(s);
    if (!s || !element || (s->getActiveLayer() && s->getActiveLayer()->getRootChannel()->isLocked(true)))
        return false;
    // Kept in view units, not film units, so that the closing distance feels the same at any zoom.
    if (_delegate) {
        const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
        _mouseOrigin = KWVector2<double>(v.x, v.y);
    }
    // Must be matched by restoreAnimateFlag: on the failure path below, or in mouseUp once the
    // mask is finished.
    suspendAnimateFlag();
    QVRotoshape* shape = createSceneNode();
    if (!shape) {
        restoreAnimateFlag();
        return false;
    }
    // Two pointers to one shape: _drawn owns it, _roto is only borrowed by the base class. Unlike
    // the base version, this one adds nothing to the scene and leaves _sharesRecording alone.
    _drawn.reset(shape);
    _roto = shape;
    shape->setInterpolation(static_cast<std::int32_t>(_interpolation));
    shape->setPixelAspectRatio(element->getPixelAspectRatio());
    QVYtShape& part = shape->getShape();
    part.setDrawnInLocalPlane(false);
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        part.getMaskBlendModeChannel()->setValue(kCMTimeZero, static_cast<double>(preferences->getRotomaskBlendMode()),
                                                 false);
        // The preference becomes the channel's default first, and the reset then makes that
        // default its value.
        part.getSoftEdgeRadiusChannel()->setDefaultValue(preferences->getRotomaskFeather());
        part.getSoftEdgeRadiusChannel()->reset();
        if (auto* colour = dynamic_cast<QVChannel*>(part.getChannel(QVShape::kMaskColorID))) {
            colour->setDefaultValue(preferences->getRotoshapeMaskColorIndex());
            colour->reset();
        }
    }
    return true;
}

void QVFreeHandMaskTool::mouseDown(const ui::Event& e)
{
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    if (!testPoint(e, x, y))
        return;
    QVFreeHandSplineTool::mouseDown(e);
}

void QVFreeHandMaskTool::mouseDragged(const ui::Event& e)
{
    QVFreeHandSplineTool::mouseDragged(e);
    if (_roto && !drawingCompleted())
        if (QVGLViewer* v = viewer())
            v->setCursor(getCursorWithEvent(e));
}

void QVFreeHandMaskTool::draw()
{
    QVFreeHandSplineTool::draw();
    drawCurrentElementOutline();
}

void QVFreeHandMaskTool::mouseUp(const ui::Event&)
{
    if (!_roto || drawingCompleted() || !_wasValidMouseDown)
        return;
    // Holds the tool until the end of this method, because the switch to the edit tool may drop
    // the last other reference to it.
    std::shared_ptr<QVTool> keep = keepAlive();
    enableMouseCoalescing();
    // Has to come before the closing below: the last point recorded is overwritten there, and a
    // sample still waiting would otherwise be appended behind it.
    flushWaitingSample();
    {
        std::lock_guard<KWMutex> lock(_interactiveValuesLock);
        // The last point is moved onto the first, so the recorded path itself returns to its start
        // before it is smoothed. A single point has nothing to close and is left alone.
        if (_vertices.size() > 1)
            _vertices.back() = _vertices.front();
    }
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    // Called directly instead of through addVertices, so the mask is smoothed whatever the
    // smoothing preference says, and no pressure, tilt or speed keys are made.
    simplify(t, true);
    QVChannelShape& curve = _roto->getOutlineChannel();
    if (curve.getNumberOfVertices() > 0) {
        double ix = 0, iy = 0;
        const std::size_t last = curve.getNumberOfVertices() - 1;
        curve.getInputTangent(last, t, ix, iy);
        _roto->getShape().setInputTangents(curve.getFirstVertex(), t, ix, iy);
        _roto->getShape().deleteVertex(curve.getLastVertex());
    }
    _roto->finishCurve();
    if (_temporaryUndo && _delegate) {
        _delegate->endTemporaryUndo();
        _delegate->clearTemporaryUndoItems();
        _temporaryUndo = false;
    }
    addToScene(viewer() ? viewer()->getScene() : scene());
    if (QVGLViewer* v = viewer())
        v->QVGLViewerOSC::postNotification(0x30, true);
    restoreAnimateFlag();
    // addToScene empties _drawn when an element took the mask, so a _drawn that is still full
    // means nobody did and there is nothing to edit.
    QVRotoshape* mask = _drawn ? nullptr : _roto;
    _roto = nullptr;
    _drawn.reset(); // a mask that found no element is dropped
    _wasValidMouseDown = false;
    if (mask)
        switchToEditTool(mask->getRootChannel(), kShapeOSCClassID);
}

void QVFreeHandMaskTool::addToScene(QVScene* s)
{
    // Returning here leaves _drawn full, which is how mouseUp learns that the mask was not placed.
    QVElement* element = getSelectedElement(s);
    if (!element || !_drawn)
        return;
    s->abortRenders(true);
    // The tool gives up ownership at this point; from here on the mask belongs to the element.
    QVRotoshape* mask = _drawn.release();
    element->addMaskAfter(mask, nullptr);
    const KWTimeRange extent = element->getTimeExtent();
    // The mask lasts exactly as long as its element.
    mask->setTimeExtent(extent, false);
    mask->getShape().initPPaintTime(extent.start, extent);
    s->selectObject(mask, false, false);
    mask->addToUndo(_pUndoString, 1);
}
