/*
 * Draws a straight line by dragging. A press records only state; the first drag builds a shape
 * held by _owned, with _roto pointing at it, and later drags recompute _begin and _end, which
 * draw() previews without touching the shape's points. The points are written in commitLine(),
 * reached from the mouse release or from endWithDocument(), and afterwards _roto is cleared so
 * that the next drag starts a new shape. Other methods take a line to be in progress only while
 * both _roto and _owned are set.
 */
#include <Talvex/Viewer/Tools/QVLineTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVSplineTool.h>
#include <Contourkit/QVShape.h>
#include <Vantrix/VxCamera.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelUint32.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>
#include <widgetry/WGCursor.h>

QV_REGISTER_CANVAS_CLASS(QVLineTool);

QVLineTool::QVLineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVShapeTool(host, view, object, channel)
{
    _moving = false;
    _pUndoString = QVLocalizedString(KWString("Undo Add Line"));
}

// A line is a linear path: the next plain spline tool starts linear too.
QVLineTool::~QVLineTool() { QVSplineTool::lastInterpolation = 0; }

KWUUID QVLineTool::getClassID() const { return KWUUID{0x499A346Au, 0xCF0A4858u, 0xAE10A1CBu, 0x5171970Au}; }
std::string QVLineTool::getName() const { return QVLocalizedString(KWString("Line Tool Name")).toUTF8(); }
std::string QVLineTool::getTooltip() const { return QVLocalizedString(KWString("Line Tool Tooltip")).toUTF8(); }

// Returns the crossed cursor when the active layer partitions the world and the pointer cannot be
// projected onto it; otherwise the string is empty.
std::string QVLineTool::getCursorWithEvent(const ui::Event& e)
{
    QVScene* s = scene();
    QVGroup* layer = s ? s->getActiveLayer() : nullptr;
    if (layer && layer->partitionsWorld() && _delegate) {
        auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        double x = film.x, y = film.y, z = 0;
        if (delegate) {
            // The projection call takes only coordinates, so the layer's channel has to be set on
            // the delegate first.
            delegate->setChannel(layer->getRootChannel());
            if (!delegate->projectPointToObject(&x, &y, &z))
                return WGCursor::JXCursorWithName(JXCursorCrossHairsX);
        }
    }
    return {};
}

// The absolute values fold all four quadrants into 0 to 90 degrees, and the signs are put back
// afterwards. With aspect 1, a drag of (10, 8) is at about 38.7 degrees with length 12.8 and gives
// (9.06, 9.06); (10, 2) is at about 11.3 degrees and gives (10, 0). A zero drag gives (0, 0). The
// aspect is a divisor, so it must not be zero.
KWVector2<double> QVLineTool::constrainOffset(const KWVector2<double>& d, double aspect)
{
    const double angle = std::atan2(std::abs(d.y), std::abs(d.x)) * 180.0 / M_PI;
    // A drag at 30 or 60 degrees computes a hair off the bound; it counts
    // as on the bound (not diagonal).
    if (angle > 30 + 1e-9 && angle < 60 - 1e-9) {
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        const double sx = d.x < 0 ? -1.0 : 1.0;
        const double sy = d.y < 0 ? -1.0 : 1.0;
        return {sx * length * 0.7071067811865476 / aspect, sy * length * 0.7071067811865475};
    }
    if (std::abs(d.x) > std::abs(d.y))
        return {d.x, 0};
    return {0, d.y};
}

void QVLineTool::mouseDown(const ui::Event& e)
{
    notePress(e);
    _moving = true;
    QVScene* s = scene();
    // Decided anew at each press, so a change of active layer between two lines is picked up.
    _localSpace = s && s->getActiveLayer() && s->getActiveLayer()->partitionsWorld();
}

// The shape is created here rather than on the press, so a click without a drag leaves nothing
// behind. If creation fails, _roto stays null and the next drag event tries again.
void QVLineTool::mouseDragged(const ui::Event& e)
{
    QVScene* s = scene();
    if (!_roto) {
        if (!s || (s->getActiveLayer() && s->getActiveLayer()->getRootChannel()->isLocked(true)))
            return;
        // Suspended before the shape exists and its channels are set. Each way out has to restore
        // the flag: the failure branch below does so at once, a successful line in commitLine().
        suspendAnimateFlag();
        QVRotoshape* shape = createSceneNode();
        if (!shape) {
            restoreAnimateFlag();
            return;
        }
        _owned.reset(shape);
        _roto = shape;
        shape->setInterpolation(QVShape::kLinear);
        const VxCamera* camera = viewer() ? viewer()->getCamera() : nullptr;
        // The viewer's camera comes first, then the host's scene value, then square pixels.
        shape->setPixelAspectRatio(camera ? camera->getPixelAspectRatio()
                                          : (_delegate ? _delegate->scenePixelAspectRatio() : 1.0));
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
            QVShape& part = shape->getShape();
            KWColor colour;
            preferences->getRotoshapeOutlineColor(colour);
            part.getStrokeColorChannel()->setDefaultColor(colour);
            part.getStrokeColorChannel()->reset();
            part.getStrokeWidthChannel()->setDefaultValue(preferences->getRotoshapeOutlineWidth());
            part.getStrokeWidthChannel()->reset();
        }
        placeInTime(*shape);
        const KWVector2<double> start = startPoint(e);
        _startPos = start;
        double ax = start.x, ay = start.y;
        projectPoint(e, ax, ay);
        _originalMousePos = KWVector2<double>(ax, ay);
        // The end starts one unit from the anchor on both axes, so the line has a length even if
        // the projection further down yields no point.
        _currentMousePos = KWVector2<double>(ax + 1, ay + 1);
        _begin = _originalMousePos;
        _end = _currentMousePos;
    }
    if (QVGLViewer* v = viewer())
        v->setCursorForOSC(this, e);
    if (!_roto || drawingCompleted())
        return;
    // Starting from the last point keeps the line's end where it was when there is no delegate or
    // the pointer cannot be projected.
    KWVector2<double> p = _currentMousePos;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        double x = film.x, y = film.y;
        if (projectPoint(e, x, y))
            p = KWVector2<double>(x, y);
    }
    // Neither axis may coincide with the anchor, or a drag back to the start would leave two
    // identical points. With the anchor at (100, 50), a pointer at (140, 50) becomes (140, 51).
    if (p.x == _originalMousePos.x)
        p.x += 1;
    if (p.y == _originalMousePos.y)
        p.y += 1;
    // The unconstrained point is stored, so letting go of Shift brings the line back to the
    // pointer on the next drag event.
    _currentMousePos = p;
    const KWVector2<double> d(p.x - _originalMousePos.x, p.y - _originalMousePos.y);
    KWVector2<double> offset = d;
    if (e.modifierFlags & ui::kShiftKeyMask) {
        // The shape's own aspect is the fallback; the viewer's camera replaces it when there is
        // one.
        double aspect = shapePixelAspect();
        if (QVGLViewer* v = viewer())
            if (const VxCamera* camera = v->getCamera())
                aspect = camera->getPixelAspectRatio();
        offset = constrainOffset(d, aspect);
    }
    _begin = _originalMousePos;
    _end = KWVector2<double>(_originalMousePos.x + offset.x, _originalMousePos.y + offset.y);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVLineTool::line(const CMTime& t)
{
    if (!_roto)
        return;
    _roto->addVertex(t, _begin.x, _begin.y);
    _roto->addVertex(t, _end.x, _end.y);
}

// Expects _roto to be set, which both callers check. The points go in first, then the curve is
// finished, and only then is the shape offered to the scene. Returns false when the shape was not
// taken over.
bool QVLineTool::commitLine(QVScene* s, const CMTime& t)
{
    line(t);
    _roto->finishCurve();
    addToScene(s);
    // A cleared _roto or a still filled _owned means the scene did not take the shape, so the
    // drawing is dropped instead of being left half placed.
    if (!_roto || _owned) {
        discardDrawing();
        return false;
    }
    QVRotoshape* added = _roto;
    if (QVGLViewer* v = viewer()) {
        v->ignoreNextDisplay();
        v->invalidatePendingRenders();
    }
    if (_delegate)
        _delegate->notifyChangeDone();
    restoreAnimateFlag();
    // Cleared before the tool is made current again, so it starts without a line in progress; the
    // local copy still names the shape just added.
    _roto = nullptr;
    makeCurrentAgainFor(added);
    return true;
}

void QVLineTool::mouseUp(const ui::Event&)
{
    // Holds the tool until the end of the function: committing makes a tool current again, and the
    // members written below must still exist if that drops the last other reference.
    std::shared_ptr<QVTool> keep = keepAlive();
    QVScene* s = viewer() ? viewer()->getScene() : scene();
    if (_roto && _owned && !drawingCompleted() && s)
        commitLine(s, _delegate ? _delegate->getTime() : kCMTimeZero);
    _moving = false;
    _pressed = false;
}

// With no line in progress, Escape switches to the transform tool and other keys are declined.
// During a drag, Return is swallowed without effect, since the release is what ends the line.
bool QVLineTool::keyDownOSC(const ui::Event& e)
{
    const char32_t c = firstCharacterOf(e);
    if (!_roto || !_owned) {
        if (c == 27) {
            switchToEditTool(nullptr, kTransformOSCClassID);
            return true;
        }
        return false;
    }
    if (c == 13)
        return true;
    if (c == 27) {
        // Escape during the drag throws the line away.
        std::shared_ptr<QVTool> keep = keepAlive();
        discardDrawing();
        _moving = false;
        if (_delegate)
            _delegate->notifySceneChange();
        return true;
    }
    return QVTool::keyDownOSC(e);
}

// A line still being dragged is committed rather than lost. This comes before the base class ends
// its work, and takes scene and time from the document, not from the host.
void QVLineTool::endWithDocument(QVDocument* document)
{
    std::shared_ptr<QVTool> keep = keepAlive();
    QVScene* s = document ? document->getScene() : nullptr;
    if (_roto && _owned && !drawingCompleted() && s)
        commitLine(s, s->getCurrentTime());
    QVTool::endWithDocument(document);
}

void QVLineTool::draw()
{
    if (!_roto || !_owned)
        return;
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    setViewMatrix(worldToViewMatrix(), _delegate ? _delegate->renderState() : nullptr);
    const ui::Color c = ContextSpecificAdditions::qvLineToolOutlineColor();
    QVGLSmoothLine(_begin.x, _begin.y, _end.x, _end.y,
                   QVOSCColor{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                              static_cast<float>(c.alpha)});
    // Popping acts on the stack of the current matrix mode, so the mode is set again in case
    // drawing the line changed it.
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
}
