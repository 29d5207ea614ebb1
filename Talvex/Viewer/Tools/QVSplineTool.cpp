/*
 * Draws free shapes and masks point by point: the first press puts a hidden shape into the scene,
 * and an on-screen control built around it handles the mouse and key events that follow.
 * Double-clicking a point, clicking the first point again, Return or 'c' finishes the drawing, and
 * Escape drops it. _roto steers the event methods: null means that no drawing is in progress, and
 * beginShape sets it. A temporary undo spans the drawing; it is ended and cleared before the
 * finished shape goes to addToScene, so the steps taken while drawing stay out of the undo
 * history.
 */
#include <Talvex/Viewer/Tools/QVSplineTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/detail/QVToolOptionsNibs.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVPlexaRotoOSC.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/UserDefaults.h>
#include <widgetry/WGColorWell.h>
#include <widgetry/WGCursor.h>
#include <ui/Event.h>


QV_REGISTER_CANVAS_CLASS(QVSplineTool);

// Carries the curve type from one tool instance to the next: the constructor copies it and the
// destructor writes it back. If a tool is set to 2 and destroyed, the next one starts at 2 and
// shows the B-spline pen.
std::uint32_t QVSplineTool::lastInterpolation = 1;
bool QVSplineTool::gSplineToolInitialized = false;

namespace {

constexpr const char* kSplinePrimaryColorKey = "QVSplineTool::PrimaryColor";

// False without a scene or an active layer, so callers need no null checks of their own.
bool splineLayerPartitions(QVScene* s) { return s && s->getActiveLayer() && s->getActiveLayer()->partitionsWorld(); }

} // namespace

QVSplineTool::QVSplineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : QVShapeTool(host, view, object, channel), _interpolation(lastInterpolation)
{
    initialize();
}

// Registers the default primary colour once per process. The flag is set even when archiving the
// colour fails, so registration is not retried; getPrimaryColor then answers with its own
// fallback.
void QVSplineTool::initialize()
{
    if (gSplineToolInitialized)
        return;
    const ui::Color white = ContextSpecificAdditions::qvSplineToolDefaultColor();
    const KWColor colour(static_cast<float>(white.red), static_cast<float>(white.green),
                         static_cast<float>(white.blue), static_cast<float>(white.alpha),
                         KWColorSpaceCache::getColorSpaceByID(0));
    if (std::optional<rt::PropertyList::Data> archive = rt::UserDefaults::archiveColor(colour)) {
        rt::PropertyList::Dictionary defaults;
        defaults[kSplinePrimaryColorKey] = rt::PropertyList(*archive);
        rt::UserDefaults::standard().registerDefaults(defaults);
    }
    gSplineToolInitialized = true;
}

QVSplineTool::~QVSplineTool()
{
    lastInterpolation = _interpolation;
    // The control works on the shape's channels, so it goes here, before the base class's members
    // are torn down.
    _rotoOSC.reset();
}

KWUUID QVSplineTool::getClassID() const { return KWUUID{0x8A0ED7C4u, 0x3EEF11D7u, 0x874B0003u, 0x9389B702u}; }
std::string QVSplineTool::getName() const { return QVLocalizedString(KWString("Spline Tool Name")).toUTF8(); }
std::string QVSplineTool::getTooltip() const { return QVLocalizedString(KWString("Spline Tool Tooltip")).toUTF8(); }
std::string QVSplineTool::getDefaultCursor() { return _interpolation == 2 ? WGCursor::JXCursorWithName(JXCursorPenBspline) : WGCursor::JXCursorWithName(JXCursorPen); }

// Applies to the shape being drawn as well as to later ones; without the second step the shape
// would keep the type beginShape gave it.
void QVSplineTool::setInterpolation(std::uint32_t interpolation)
{
    _interpolation = interpolation;
    if (_roto)
        _roto->setInterpolation(static_cast<std::int32_t>(interpolation));
}

// Zero without a shape, so the "at least two points" tests for Return and for closing the document
// also hold when nothing is being drawn.
std::size_t QVSplineTool::vertexCount() const { return _roto ? _roto->getOutlineChannel().getNumberOfVertices() : 0; }

// Gives the crossed pen where the pointer cannot be projected onto the shape being drawn or onto
// an active layer that partitions the world. An empty string means that this tool has no special
// cursor for the point.
std::string QVSplineTool::getCursorWithEvent(const ui::Event& e)
{
    if (!_delegate)
        return {};
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    // A missing delegate or node counts as projecting, so it never causes the crossed pen. The
    // coordinates are copied afresh on each call because the projection receives them by pointer;
    // the second test must start from the canvas point, not from the first test's result. The
    // delegate stays aimed at the last node tested.
    auto projects = [&](QVSceneNode* node) {
        if (!delegate || !node)
            return true;
        delegate->setChannel(node->getRootChannel());
        double x = film.x, y = film.y, z = 0;
        return delegate->projectPointToObject(&x, &y, &z);
    };
    if (_roto && !projects(_roto))
        return WGCursor::JXCursorWithName(JXCursorPenX);
    QVScene* s = scene();
    if (splineLayerPartitions(s) && !projects(s->getActiveLayer()))
        return WGCursor::JXCursorWithName(JXCursorPenX);
    return {};
}

// With a control present, the part under the pointer decides the cursor. Before the first press,
// the question is instead whether a shape could start here, that is, whether the point projects
// onto the target.
void QVSplineTool::mouseMoved(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (_rotoOSC) {
        const std::int32_t part = _rotoOSC->hitCheck(e);
        // The cursor is touched on a change of part, not on every move.
        if (part != _hitActivePart) {
            _hitActivePart = part;
            if (v) {
                if (part != 0)
                    v->setCursorForOSC(_rotoOSC.get(), e);
                else
                    v->clearOSCCursor();
            }
        }
        return;
    }
    QVScene* s = scene();
    QVTransformNode* target = projectionTarget();
    if (!s || !target || !_delegate)
        return;
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    double x = film.x, y = film.y, z = 0;
    bool projects = true;
    if (delegate) {
        delegate->setChannel(target->getRootChannel());
        projects = delegate->projectPointToObject(&x, &y, &z);
    }
    // In this mode part 8 stands for "does not project". Moving off the target takes
    // _hitActivePart from 0 to 8 and sets the cursor once; further moves there do nothing, and
    // coming back takes it from 8 to 0 and clears the cursor.
    if (!projects && _hitActivePart != 8) {
        _hitActivePart = _activePart = 8;
        if (v)
            v->setCursorForOSC(this, e);
    } else if (projects && _hitActivePart == 8) {
        _hitActivePart = _activePart = 0;
        if (v)
            v->clearOSCCursor();
    }
}

// Creates the shape, adds it to the scene, styles it and builds its control. False means that no
// drawing has started. The checks come before suspendAnimateFlag, so their early returns have
// nothing to put back, while the failures after it must restore the flag.
bool QVSplineTool::beginShape(const ui::Event& e)
{
    QVScene* s = scene();
    QVGLViewer* v = viewer();
    if (!s || !v)
        return false;
    if (_isMask) {
        _localSpace = false;
    } else {
        _localSpace = splineLayerPartitions(s);
    }
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    // _localSpace must be set before this, since projectPoint accepts any point outside local
    // space. The projected x and y are not used further; the result just decides whether a drawing
    // may start here.
    if (_isMask ? !testPoint(e, x, y) : !projectPoint(e, x, y))
        return false;
    QVGroup* active = s->getActiveLayer();
    if (active && active->getRootChannel()->isLocked(true))
        return false;
    suspendAnimateFlag();
    QVRotoshape* shape = createSceneNode();
    if (!shape) {
        restoreAnimateFlag();
        return false;
    }
    _roto = shape;
    shape->setInterpolation(static_cast<std::int32_t>(_interpolation));
    shape->setPixelAspectRatio(_delegate ? _delegate->scenePixelAspectRatio() : 1.0);
    QVYtShape& part = shape->getShape();
    if (_isMask) {
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
            part.getMaskBlendModeChannel()->setValue(kCMTimeZero, static_cast<double>(preferences->getRotomaskBlendMode()),
                                                     false);
            // The preference becomes the channel's default and reset() brings the channel to it,
            // so resetting the parameter later returns to the preference.
            part.getSoftEdgeRadiusChannel()->setDefaultValue(preferences->getRotomaskFeather());
            part.getSoftEdgeRadiusChannel()->reset();
            if (auto* colour = dynamic_cast<QVChannel*>(part.getChannel(QVShape::kMaskColorID))) {
                colour->setDefaultValue(preferences->getRotoshapeMaskColorIndex());
                colour->reset();
            }
        }
        // A mask opens its temporary undo before it is added, so that the addition falls inside
        // it. An ordinary shape opens its own at the end, after the addition and the styling.
        _delegate->beginTemporaryUndo();
        _temporaryUndo = true;
    }
    s->addNode(shape, KWString(_isMask ? QVLocalizedString("Undo Add Shape Mask") : KWString()),
               _isMask ? QVScene::kAddNodeIntoActiveLayer
                       : QVScene::kAddNodeIntoActiveLayer | QVScene::kAddNodeKeepSelection |
                             QVScene::kAddNodeNotInto360Layer,
               false, nullptr);
    // A shape that the scene did not take still belongs to this tool, so it is deleted here. The
    // temporary undo can be open at this point for a mask, and has to be closed again with it.
    if (!shape->getScene()) {
        delete shape;
        _roto = nullptr;
        if (_temporaryUndo) {
            _delegate->endTemporaryUndo();
            _delegate->clearTemporaryUndoItems();
            _temporaryUndo = false;
        }
        restoreAnimateFlag();
        return false;
    }
    shape->getRootChannel()->setFlag(kHiddenWhileDrawing);
    part.setDrawnInLocalPlane(_localSpace);
    if (!_isMask) {
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
            if (preferences->getIsRotoshapeFillEnabled()) {
                KWColor colour;
                preferences->getRotoshapeFillColor(colour);
                part.getFillColorChannel()->setDefaultColor(colour);
                part.getFillColorChannel()->reset();
                part.getFillFolder()->enable(true, true);
            } else {
                part.getFillFolder()->enable(false, true);
            }
            if (preferences->getIsRotoshapeOutlineEnabled()) {
                KWColor colour;
                preferences->getRotoshapeOutlineColor(colour);
                part.getStrokeColorChannel()->setDefaultColor(colour);
                part.getStrokeColorChannel()->reset();
                part.getStrokeWidthChannel()->setDefaultValue(preferences->getRotoshapeOutlineWidth());
                part.getStrokeWidthChannel()->reset();
            }
        }
        // The outline is off while drawing whatever the preference says; the block above loads
        // just its colour and width.
        part.getStrokeFolder()->enable(false, true);
        placeInTime(*shape);
    }
    // The control gets a plain pointer to the object delegate first and then takes ownership
    // through retainObject, so the delegate lives as long as the control. Moving the unique_ptr
    // does not change the address already handed over.
    auto delegate = std::make_unique<QVOSCObjectDelegate>(shape->getRootChannel(), _delegate, v);
    _rotoOSC = std::make_unique<QVPlexaRotoOSC>(_delegate, _viewDelegate, delegate.get(), shape->getRootChannel());
    _rotoOSC->retainObject(std::move(delegate));
    _rotoOSC->setRotoshape(shape);
    _rotoOSC->setIsMask(_isMask);
    _rotoOSC->setIsTool(true);
    if (!_isMask) {
        _delegate->beginTemporaryUndo();
        _temporaryUndo = true;
    }
    return true;
}

// The press that creates the shape goes on to the control as well, so one click both starts the
// drawing and is handled as its first point.
void QVSplineTool::mouseDown(const ui::Event& e)
{
    if (!_roto && !beginShape(e))
        return;
    if (!_rotoOSC || !_roto)
        return;
    // completeDrawing switches tools, which releases this one from the viewer. Without this
    // reference, reading _isMask afterwards could touch a destroyed object.
    std::shared_ptr<QVTool> keep = keepAlive();
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    _rotoOSC->initDrag(x, y);
    // Refreshes the control's current selection, which the finishing tests below read.
    _rotoOSC->hitCheck(e);
    bool consumed = false;
    const auto& current = _rotoOSC->getCurrentSelection();
    if (!current.empty() && current.front().kind == QVShapeOnScreenSelection::kControlPoint && !drawingCompleted()) {
        QVChannelShape& curve = _roto->getOutlineChannel();
        const QVVertex2D first = curve.getNumberOfVertices() ? curve.getVertex(0) : QVVertex2D{};
        // Tested before the first-point case, so double-clicking the first point of an ordinary
        // open shape finishes it without closing it.
        if (e.clickCount == 2) {
            // A mask is never left open.
            if (_isMask && !curve.isClosed())
                _roto->closeCurve();
            _roto->finishCurve();
            // Clicking the first point closes the curve from four vertices on. With three, the
            // click is passed to the control like any other.
            consumed = true;
        } else if (!first.isNull() && curve.getNumberOfVertices() >= 4 && !curve.isClosed() &&
                   current.front().vertex == first) {
            _roto->closeCurve();
            _roto->finishCurve();
            _rotoOSC->setDrawInFilmSpace(true);
            consumed = true;
        }
        if (consumed) {
            _rotoOSC->getCurrentSelection().clear();
            _rotoOSC->getSelection().clear();
        }
    }
    if (consumed && drawingCompleted()) {
        completeDrawing(viewer() ? viewer()->getScene() : scene());
        // A mask placed on its element changes the scene's structure.
        if (_isMask)
            if (QVGLViewer* v = viewer())
                v->QVGLViewerOSC::postNotification(0x30, false);
        return;
    }
    if (!consumed)
        _rotoOSC->mouseDown(e);
}

// After a press that completed the shape, _roto is null, so the rest of that press does nothing
// here.
void QVSplineTool::mouseDragged(const ui::Event& e)
{
    if (_roto && _rotoOSC && !drawingCompleted())
        _rotoOSC->mouseDragged(e);
}

void QVSplineTool::mouseUp(const ui::Event& e)
{
    if (_roto && _rotoOSC && !drawingCompleted())
        _rotoOSC->mouseUp(e);
}

// Expects the curve to be finished already. The control is dropped before addToScene because a
// mask's shape is replaced there, and the animate flag returns only after the addition, so that
// nothing set by it becomes a keyframe. _roto is cleared before the tool switch, which therefore
// finds no drawing in progress.
void QVSplineTool::completeDrawing(QVScene* s)
{
    std::shared_ptr<QVTool> keep = keepAlive();
    if (_temporaryUndo && _delegate) {
        _delegate->endTemporaryUndo();
        _delegate->clearTemporaryUndoItems();
        _temporaryUndo = false;
    }
    _rotoOSC.reset();
    addToScene(s);
    // A mask tool puts a copy in place of the drawn shape.
    QVRotoshape* shape = _roto;
    restoreAnimateFlag();
    _roto = nullptr;
    if (shape)
        switchToEditTool(shape->getRootChannel(), kShapeOSCClassID);
}

// Deletes the unfinished shape from its scene. It does not call restoreAnimateFlag itself;
// keyDownOSC follows it with commonEnd for that.
void QVSplineTool::cancelDrawing()
{
    if (_temporaryUndo && _delegate) {
        _delegate->endTemporaryUndo();
        _delegate->clearTemporaryUndoItems();
        _temporaryUndo = false;
    }
    if (_delegate)
        _delegate->abort(true);
    if (_roto) {
        // Fetched before deleteThis, since the shape should not be asked for its scene afterwards.
        QVScene* s = _roto->getScene();
        _roto->deleteThis(_roto->getRootChannel());
        if (s)
            s->postNotification(0x30);
    }
    _roto = nullptr;
    didCancelDrawing();
    _rotoOSC.reset();
}

void QVSplineTool::commonEnd()
{
    restoreAnimateFlag();
    if (_delegate)
        _delegate->notifyChangeDone();
}

// Handles Escape (27), Return (13) and 'c', and hands other keys to the control. Without a shape,
// Escape leaves for the edit tool and other keys are reported as unhandled.
bool QVSplineTool::keyDownOSC(const ui::Event& e)
{
    std::shared_ptr<QVTool> keep = keepAlive();
    const char32_t c = firstCharacterOf(e);
    QVScene* s = viewer() ? viewer()->getScene() : scene();
    if (!_roto) {
        if (c == 27) {
            switchToEditTool(nullptr, kTransformOSCClassID);
            return true;
        }
        return false;
    }
    if (c == 27) {
        if (drawingCompleted()) {
            QVChannelBase* root = _roto->getRootChannel();
            switchToEditTool(root, kTransformOSCClassID);
        } else {
            cancelDrawing();
        }
        commonEnd();
        return true;
    }
    // Toggles between open and closed. During a drawing this also finishes it: three points of an
    // open curve become a closed, committed shape. A shape already completed is just toggled.
    if (c == 'c') {
        const bool closed = _roto->getOutlineChannel().isClosed();
        if (_rotoOSC)
            _rotoOSC->setDrawInFilmSpace(true);
        if (_delegate)
            _delegate->abort(true);
        if (closed)
            _roto->openCurve();
        else
            _roto->closeCurve();
        if (drawingCompleted())
            return true;
        _roto->finishCurve();
        completeDrawing(s);
        commonEnd();
        return true;
    }
    if (c == 13) {
        // Two points are enough to commit, and an ordinary shape stays open; with one point or
        // none the drawing is cancelled and the shape deleted.
        if (vertexCount() >= 2) {
            if (_isMask && !_roto->getOutlineChannel().isClosed())
                _roto->closeCurve();
            _roto->finishCurve();
            completeDrawing(s);
        } else {
            cancelDrawing();
        }
        commonEnd();
        return true;
    }
    return _rotoOSC ? _rotoOSC->keyDownOSC(e) : false;
}

// A key press that finished or cancelled the drawing has left _roto null, so its release is
// reported as unhandled.
bool QVSplineTool::keyUpOSC(const ui::Event& e)
{
    if (!_roto)
        return false;
    const char32_t c = firstCharacterOf(e);
    if (c == 27 || c == 13) {
        if (_delegate)
            _delegate->notifyChangeDone();
        return true;
    }
    return _rotoOSC ? _rotoOSC->keyUpOSC(e) : false;
}

// Commits a drawing of two or more points as the document goes away. It repeats the steps of
// completeDrawing but takes the scene from the document passed in, as _doc is already null, and
// sets the viewer's control class instead of switching to the edit tool.
void QVSplineTool::endWithDocument(QVDocument* document)
{
    std::shared_ptr<QVTool> keep = keepAlive();
    _doc = nullptr;
    if (_roto && !drawingCompleted() && vertexCount() >= 2) {
        if (_isMask)
            _roto->closeCurve();
        _roto->finishCurve();
        if (_temporaryUndo && _delegate) {
            _delegate->endTemporaryUndo();
            _delegate->clearTemporaryUndoItems();
            _temporaryUndo = false;
        }
        _rotoOSC.reset();
        QVScene* s = document ? document->getScene() : nullptr;
        addToScene(s);
        // Written straight to this document's scene; clearing _animateSaved then records that no
        // saved flag is waiting to be given back.
        if (s)
            s->getSettings().setAnimateFlag(_animateFlag);
        _animateSaved = false;
        _roto = nullptr;
        if (QVGLViewer* v = viewer()) {
            if (_isMask)
                v->QVGLViewerOSC::postNotification(0x30, false);
            v->setCurrentOSCClass(kShapeOSCClassID);
        }
    }
}

void QVSplineTool::draw()
{
    if (_rotoOSC)
        _rotoOSC->draw();
}

// The colour lives in the user defaults and not in the tool, so tool instances share it and
// getPrimaryColor reads it back from there.
void QVSplineTool::setPrimaryColor(const KWColor& colour)
{
    rt::UserDefaults::standard().setColor(kSplinePrimaryColorKey, colour);
}

void QVSplineTool::setPrimaryColor(const WGColorWell& well) { setPrimaryColor(QVToolOptionsKWColor(well.color())); }

// Does nothing until the options view's colour well exists.
void QVSplineTool::updateOptionsView()
{
    if (_pPrimaryColorWell)
        _pPrimaryColorWell->setColor(QVToolOptionsColor(getPrimaryColor()));
}

KWColor QVSplineTool::getPrimaryColor()
{
    // Makes sure the default is registered before the lookup, whatever ran earlier.
    initialize();
    // The registered white answers while nothing is stored; the fallback only
    // covers a registration domain replaced since.
    const ui::Color white = ContextSpecificAdditions::qvSplineToolDefaultColor();
    const KWColor fallback(static_cast<float>(white.red), static_cast<float>(white.green),
                           static_cast<float>(white.blue), static_cast<float>(white.alpha),
                           KWColorSpaceCache::getColorSpaceByID(0));
    return rt::UserDefaults::standard().colorForKey(kSplinePrimaryColorKey, fallback);
}
