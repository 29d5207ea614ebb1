/*
 * Runs the drag that creates a box-shaped rotoshape or mask, from press to undoable scene node.
 * The press only records a point; the first accepted drag creates the shape, later drags resize
 * the box, and the release has createShape fill in the geometry before the shape is added. Until
 * then _owned holds the shape and _roto points at it, so an empty _owned with _roto set means that
 * the scene has it. The scene's animate flag is off while the drawing is pending and must be
 * restored on each way out. Corners are in film coordinates, or in the target node's space when
 * _localSpace is set.
 */
#include <Talvex/Viewer/Tools/QVShapeTool.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>
#include <Vantrix/VxCamera.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>
#include <rasterine/GL.h>
#include <ui/Event.h>

#include <cmath>
#include <mutex>
#include <widgetry/WGCursor.h>

const KWUUID QVShapeTool::kShapeOSCClassID{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
const KWUUID QVShapeTool::kEditToolID{0xEAF19A4Eu, 0xF81E11D6u, 0x8CDC0003u, 0x93670732u};
const KWUUID QVShapeTool::kTransformOSCClassID{0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u};
const KWUUID QVShapeTool::kShapeFactoryID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};
const KWUUID QVShapeTool::kLayerFactoryID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

namespace {

/// The node's root channel locked (its ancestors counted).
bool shapeToolNodeLocked(QVSceneNode* node)
{
    return node && node->getRootChannel() && node->getRootChannel()->isLocked(true);
}

bool shapeToolPartitions(QVGroup* layer) { return layer && layer->partitionsWorld(); }


} // namespace

QVShapeTool::QVShapeTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVTool(host, view, object, channel), _pUndoString(QVLocalizedString(KWString("Undo Add Shape")))
{
}

QVShapeTool::~QVShapeTool()
{
    // A drawing the tool still holds was never committed: the scene's
    // animate flag comes back with it.
    if (_owned)
        restoreAnimateFlag();
}

KWUUID QVShapeTool::getClassID() const { return KWUUID{}; }

std::string QVShapeTool::getDefaultCursor() { return WGCursor::JXCursorWithName(JXCursorCrossHairs); }

std::string QVShapeTool::getCursorWithEvent(const ui::Event&)
{
    QVScene* s = scene();
    if (_hitActivePart == 8 && s && shapeToolPartitions(s->getActiveLayer()))
        return WGCursor::JXCursorWithName(JXCursorCrossHairsX);
    return {};
}

QVScene* QVShapeTool::scene() const
{
    // The tool's own document takes precedence over the viewer. Callers must handle null, which is
    // returned when neither is present.
    if (_doc)
        return _doc->getScene();
    if (QVGLViewer* v = viewer())
        return v->getScene();
    return nullptr;
}

bool QVShapeTool::isDrawing() const { return _roto && !drawingCompleted(); }

bool QVShapeTool::drawingCompleted() const
{
    return _roto && _roto->getShape().getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero) != 0;
}

double QVShapeTool::shapePixelAspect() const
{
    if (!_roto)
        return 1.0;
    // A zero, negative or NaN ratio fails the comparison and becomes 1, so constrainBox does not
    // collapse or flip the box.
    const double r = _roto->getPixelAspectRatio();
    return r > 0 ? r : 1.0;
}

QVTransformNode* QVShapeTool::projectionTarget() const
{
    QVScene* s = scene();
    if (!s)
        return nullptr;
    // The space of local drawing depends on the kind of shape: a mask belongs to an element, while
    // an ordinary shape belongs to the active layer. Either can be null.
    if (_isMask)
        return getSelectedElement(s);
    return s->getActiveLayer();
}

QVElement* QVShapeTool::getSelectedElement(QVScene* scene)
{
    if (!scene)
        return nullptr;
    // The first match in selection order wins. Masks and elements locked directly or through an
    // ancestor are passed over, so a selection made only of those gives null.
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it) {
        auto* element = dynamic_cast<QVElement*>(*it);
        if (element && !element->isMask() && !shapeToolNodeLocked(element))
            return element;
    }
    return nullptr;
}

bool QVShapeTool::projectPoint(const ui::Event&, double& x, double& y)
{
    // Outside local space the point is already in the right coordinates, so success is reported
    // with x and y unchanged. On failure they are unchanged too, because the projection works on
    // copies. Note that a projection points the shared object delegate at the target's channel.
    if (!_localSpace || !viewer())
        return true;
    QVTransformNode* target = projectionTarget();
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (!target || !delegate)
        return false;
    delegate->setChannel(target->getRootChannel());
    double px = x, py = y, pz = 0;
    if (!delegate->projectPointToObject(&px, &py, &pz))
        return false;
    x = px;
    y = py;
    return true;
}

bool QVShapeTool::testPoint(const ui::Event&, double x, double y)
{
    // Unlike projectPoint, this ignores _localSpace and discards the projected position: only
    // whether the pointer can be projected onto the selected element matters.
    QVElement* element = getSelectedElement(scene());
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (!element || !delegate)
        return false;
    delegate->setChannel(element->getRootChannel());
    double px = x, py = y, pz = 0;
    return delegate->projectPointToObject(&px, &py, &pz);
}

void QVShapeTool::projectShape(const ui::Event& e)
{
    // projectPoint does nothing unless this is set, so it must come before the loop. It also stays
    // set afterwards, which makes addToScene skip its camera step for corners that are now in
    // layer space. A corner that cannot be projected keeps its old value.
    _localSpace = true;
    for (KWVector2<double>* corner : {&_topLeft, &_topRight, &_bottomRight, &_bottomLeft}) {
        double x = corner->x, y = corner->y;
        if (projectPoint(e, x, y))
            *corner = KWVector2<double>(x, y);
    }
}

void QVShapeTool::loadViewMatrix(const KWMatrix44Tmpl<double>& worldToView,
                                 const KWMatrix44Tmpl<double>& objectToWorld)
{
    // The object's transform applies first, then the view. Translation sits in m(0..2, 3) and
    // lands in gl[12] to gl[14].
    const KWMatrix44Tmpl<double> m = worldToView * objectToWorld;
    // Row-major with column vectors: its transpose is GL's column-major order.
    double gl[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            gl[c * 4 + r] = m(r, c);
    Rasterine::GL().loadMatrixd(gl);
}

KWMatrix44Tmpl<double> QVShapeTool::worldToViewMatrix() const
{
    KWMatrix44Tmpl<double> w;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(w);
    return w;
}

void QVShapeTool::setViewMatrix(const KWMatrix44Tmpl<double>& worldToView, QVRenderState* state)
{
    // Film-space drawing leaves the current GL matrix alone. In local space, a missing target or
    // render state leaves the object matrix as its constructor made it.
    if (!_localSpace)
        return;
    KWMatrix44Tmpl<double> m;
    if (QVTransformNode* target = projectionTarget(); target && state)
        target->getTransformMatrix(&m, *state);
    loadViewMatrix(worldToView, m);
}

void QVShapeTool::suspendAnimateFlag()
{
    QVScene* s = scene();
    if (!s)
        return;
    // Call this once per drawing. A second call before restoreAnimateFlag would save the false
    // written here and lose the user's setting.
    _animateFlag = s->getSettings().getAnimateFlag();
    _animateSaved = true;
    s->getSettings().setAnimateFlag(false);
}

void QVShapeTool::restoreAnimateFlag()
{
    // The saved marker makes repeated calls harmless, so the destructor and the failure paths can
    // call this without checking whether an earlier path already did.
    if (!_animateSaved)
        return;
    _animateSaved = false;
    if (QVScene* s = scene())
        s->getSettings().setAnimateFlag(_animateFlag);
}

QVRotoshape* QVShapeTool::createSceneNode()
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kShapeFactoryID, KWString(getName()), QVChannelBase::nextID());
    // A node of another type is deleted here, and deleting null has no effect. A non-null result
    // belongs to the caller, which puts it in _owned straight away.
    auto* shape = dynamic_cast<QVRotoshape*>(node);
    if (!shape)
        delete node;
    return shape;
}

void QVShapeTool::createShape(const CMTime&) {}

QVGroup* QVShapeTool::createLayer()
{
    if (!theApp)
        return nullptr;
    QVSceneNode* made = theApp->createSceneNode(kLayerFactoryID, QVLocalizedString("Layer Name"), QVChannelBase::nextID());
    auto* layer = dynamic_cast<QVGroup*>(made);
    if (!layer)
        delete made;
    return layer;
}

void QVShapeTool::placeInTime(QVRotoshape& shape)
{
    QVScene* s = scene();
    if (!s)
        return;
    const QVSceneSettings& settings = s->getSettings();
    const CMTime frame = settings.getFrameDuration();
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // The still-duration preference replaces the project length unless project duration is asked
    // for. The shape starts at the playhead only if preferences exist, getDropAtTime is 0 and the
    // viewer is not playing; otherwise it starts at zero. The intersection then trims it: in a
    // scene from 0 to 300, a duration of 100 starting at 250 leaves 250 to 300.
    CMTime duration = s->getTimeRange().duration;
    if (preferences && !preferences->getUseProjectDurationForStills())
        duration = preferences->getDefaultStillDuration(frame);
    QVGLViewer* v = viewer();
    const bool playing = v && v->isPlaying();
    const CMTime start = (preferences && preferences->getDropAtTime() == 0 && !playing) ? s->getCurrentTime()
                                                                                        : kCMTimeZero;
    const KWTimeRange range = KWTimeRange(start, duration).getIntersectionWith(s->getTimeRange(), frame);
    shape.setTimeExtent(range, false);
    shape.setTimeOffset(range.start, false);
    shape.getShape().initPPaintTime(range.start, range);
}

namespace {

void applyFillPreference(QVShape& shape, QVPreferenceManager& preferences)
{
    KWColor color;
    preferences.getRotoshapeFillColor(color);
    // The default has to be set before the reset, because the reset takes the channel to its
    // default. In the other order the channel would return to the previous default colour.
    shape.getFillColorChannel()->setDefaultColor(color);
    shape.getFillColorChannel()->reset();
    shape.getFillFolder()->enable(true, true);
}

void applyOutlinePreference(QVShape& shape, QVPreferenceManager& preferences)
{
    KWColor color;
    preferences.getRotoshapeOutlineColor(color);
    shape.getStrokeColorChannel()->setDefaultColor(color);
    shape.getStrokeColorChannel()->reset();
    shape.getStrokeWidthChannel()->setDefaultValue(preferences.getRotoshapeOutlineWidth());
    shape.getStrokeWidthChannel()->reset();
    shape.getStrokeFolder()->enable(true, true);
}

} // namespace

void QVShapeTool::styleNewShape(QVRotoshape& node)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (_isMask || !preferences)
        return;
    QVShape& shape = node.getShape();
    const bool fill = preferences->getIsRotoshapeFillEnabled();
    const bool outline = preferences->getIsRotoshapeOutlineEnabled();
    // A new shape must stay visible, so with both preferences off it is filled anyway. With only
    // the outline on, the fill folder is disabled. Masks keep the look they were created with.
    if (fill || !outline)
        applyFillPreference(shape, *preferences);
    else
        shape.getFillFolder()->enable(false, true);
    if (outline)
        applyOutlinePreference(shape, *preferences);
    else
        shape.getStrokeFolder()->enable(false, true);
}

void QVShapeTool::setCorners(const KWVector2<double>& topLeft, const KWVector2<double>& bottomRight)
{
    // The names record drag roles, not sorted positions: topLeft is the fixed corner and
    // bottomRight the moving one. After a drag up and to the left, topLeft.x is the larger x, so
    // users of the corners must take minima and maxima.
    _topLeft = topLeft;
    _bottomRight = bottomRight;
    _topRight = KWVector2<double>(bottomRight.x, topLeft.y);
    _bottomLeft = KWVector2<double>(topLeft.x, bottomRight.y);
}

void QVShapeTool::constrainBox(const KWVector2<double>& reference, KWVector2<double> corner, double aspect, bool shift,
                               bool fromCentre, KWVector2<double>& topLeft, KWVector2<double>& bottomRight)
{
    // Shift derives the height from the width and keeps the pointer's vertical side. From (100,
    // 100) to (140, 90) with aspect 1, the corner becomes (140, 60). Drawing from the centre
    // mirrors that offset, giving (60, 140) and (140, 60), a box twice as large each way.
    if (shift) {
        const double s = corner.y < reference.y ? -1.0 : 1.0;
        corner.y = reference.y + s * std::abs(corner.x - reference.x) * aspect;
    }
    // A box with no extent on one axis is widened by one unit, so neither side is zero when the
    // corners are returned. This follows the Shift step, which gives zero height when the pointer
    // is straight above or below the reference.
    if (corner.x == reference.x)
        corner.x += 1;
    if (corner.y == reference.y)
        corner.y += 1;
    const KWVector2<double> d(corner.x - reference.x, corner.y - reference.y);
    if (fromCentre) {
        topLeft = KWVector2<double>(reference.x - d.x, reference.y - d.y);
        bottomRight = KWVector2<double>(reference.x + d.x, reference.y + d.y);
    } else {
        topLeft = reference;
        bottomRight = KWVector2<double>(reference.x + d.x, reference.y + d.y);
    }
}

KWVector2<double> QVShapeTool::filmPoint(const ui::Event& e) const
{
    if (!_delegate)
        return {0, 0};
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    return {film.x, film.y};
}

void QVShapeTool::notePress(const ui::Event& e)
{
    _pressPos = filmPoint(e);
    _pressed = true;
}

// The shape is created on the first drag event, when the pointer has already moved. Using the
// recorded press keeps the box anchored where the button went down; the event's own position
// serves only if no press was noted.
KWVector2<double> QVShapeTool::startPoint(const ui::Event& e) const { return _pressed ? _pressPos : filmPoint(e); }

void QVShapeTool::mouseDown(const ui::Event& e)
{
    notePress(e);
    _moving = true;
    _localSpace = false;
    if (!_isMask)
        _localSpace = (e.modifierFlags & ui::kCommandKeyMask) != 0;
}

void QVShapeTool::mouseDragged(const ui::Event& e)
{
    // Command is read again on each drag event, so the drawing space follows the key during the
    // gesture. Masks are excluded because maskMouseDown fixes their space.
    if (!_isMask)
        _localSpace = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    QVScene* s = scene();
    const ui::ModifierFlags flags = e.modifierFlags;
    // Creation happens here and not on the press, so a plain click makes no shape. A locked active
    // layer refuses the drawing, but a missing one is accepted, because mouseUp can create a
    // layer.
    if (!_roto) {
        if (!s || shapeToolNodeLocked(s->getActiveLayer()))
            return;
        suspendAnimateFlag();
        QVRotoshape* shape = createSceneNode();
        if (!shape) {
            // Nothing to draw: the animate flag must not stay off.
            restoreAnimateFlag();
            return;
        }
        // Ownership is taken before any further setup, so the shape is freed if the tool goes away
        // in mid-drag. _roto is only an alias.
        _owned.reset(shape);
        _roto = shape;
        const VxCamera* camera = nullptr;
        if (QVGLViewer* v = viewer())
            camera = v->getCamera();
        // The viewer's camera supplies the pixel aspect if there is one, then the delegate, then
        // square pixels. constrainBox later uses it through shapePixelAspect.
        shape->setPixelAspectRatio(camera ? camera->getPixelAspectRatio()
                                          : (_delegate ? _delegate->scenePixelAspectRatio() : 1.0));
        styleNewShape(*shape);
        placeInTime(*shape);
        const KWVector2<double> start = startPoint(e);
        _startPos = start;
        double ax = start.x, ay = start.y;
        projectPoint(e, ax, ay);
        _originalMousePos = KWVector2<double>(ax, ay);
        _currentMousePos = KWVector2<double>(ax + 1, ay + 1);
        setCorners(_originalMousePos, _currentMousePos);
    }
    if (QVGLViewer* v = viewer())
        v->setCursorForOSC(this, e);
    // Once the shape is complete, drags no longer resize the box and go to the base tool.
    if (drawingCompleted()) {
        QVTool::mouseDragged(e);
        return;
    }
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    projectPoint(e, x, y);
    _currentMousePos = KWVector2<double>(x, y);
    _drawFromCenter = (flags & ui::kOptionKeyMask) != 0;
    // The anchor must be in the same space as the current point: the projected start for local
    // drawing, the film start otherwise.
    const KWVector2<double> reference = _localSpace ? _originalMousePos : _startPos;
    KWVector2<double> tl, br;
    constrainBox(reference, _currentMousePos, shapePixelAspect(), (flags & ui::kShiftKeyMask) != 0, _drawFromCenter,
                 tl, br);
    setCorners(tl, br);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVShapeTool::discardDrawing()
{
    if (_owned) {
        // The alias is cleared before the shape is destroyed, so _roto cannot dangle. A shape that
        // the scene already holds is not touched, because _owned is then empty.
        if (_roto == _owned.get())
            _roto = nullptr;
        _owned.reset();
    }
    restoreAnimateFlag();
}

void QVShapeTool::mouseUp(const ui::Event& e)
{
    // makeCurrentAgainFor sets the viewer's current tool again. This reference keeps the present
    // tool alive through that, so the member writes at the end still have an object to write to.
    std::shared_ptr<QVTool> keep = keepAlive();
    QVScene* s = scene();
    if (_roto && !drawingCompleted() && s) {
        QVGroup* layer = s->getActiveLayer();
        if (!layer) {
            layer = createLayer();
            if (!layer) {
                // No layer for the shape: the drawing ends without it, and
                // the scene records changes again.
                discardDrawing();
                _drawFromCenter = false;
                _moving = false;
                return;
            }
            s->addRootNodeAfter(layer, nullptr);
            s->setActiveLayer(layer);
            s->setCurrentObject(layer);
            s->postNotification(0x20);
            layer->setToDefaultDimensionType(false);
        }
        // When the layer partitions the world, corners still in film space are projected into the
        // layer first. This must precede createShape, which reads the corners.
        if (!_localSpace && shapeToolPartitions(layer))
            projectShape(e);
        const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
        createShape(t);
        _roto->finishCurve();
        addToScene(s);
        // An empty _owned is the sign of success: addToScene releases it when the scene takes the
        // shape and fills it again when the scene refuses.
        if (_roto && !_owned) {
            QVRotoshape* added = _roto;
            if (QVGLViewer* v = viewer()) {
                v->ignoreNextDisplay();
                v->invalidatePendingRenders();
            }
            if (_delegate)
                _delegate->notifyChangeDone();
            restoreAnimateFlag();
            makeCurrentAgainFor(added);
        } else {
            // The commit failed: the shape goes, the flag comes back.
            discardDrawing();
        }
    } else if (_roto && !_owned) {
        QVTool::mouseUp(e);
    }
    _drawFromCenter = false;
    _moving = false;
    _pressed = false;
}

void QVShapeTool::addToScene(QVScene* s)
{
    if (!_roto || !s)
        return;
    _roto->getRootChannel()->resetFlag(kHiddenWhileDrawing);
    s->abortRenders(true);
    // A path kept in the drawn shape's own space is fixed through the camera
    // from the canvas points where it was drawn: read where the canvas shows
    // it while the shape still lies in its layer.
    KWMatrix44Tmpl<double> drawnToFilm;
    const bool fromShapeSpace = !_localSpace && !_owned && drawsInShapeSpace() && shapeToFilm(*_roto, drawnToFilm);
    // Without a copy the drawn shape itself is added.
    replaceByCopyUnderGroup();
    // Fetched only after the possible replacement, because _roto may now point at the copy and the
    // former shape has been deleted.
    QVShape& shape = _roto->getShape();
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        preferences && !_isMask && !keepsDrawnLook()) {
        const bool fill = preferences->getIsRotoshapeFillEnabled();
        const bool outline = preferences->getIsRotoshapeOutlineEnabled();
        // An open path is treated differently from a closed one. With both preferences off, an
        // open path gets an outline and no fill, while a closed one is filled. With the fill
        // preference on, an open path gets both.
        const bool open = shape.getClosedChannel()->getValueAsInt(kCMTimeZero) == 0;
        if (fill || (!outline && !open))
            applyFillPreference(shape, *preferences);
        else
            shape.getFillFolder()->enable(false, true);
        if (outline || open)
            applyOutlinePreference(shape, *preferences);
    }
    QVRotoshape* node = _roto;
    if (_owned) {
        _owned.release();
        // Recorded as the one undo step of the drawing (an added node).
        s->addNode(node, _pUndoString,
                   QVScene::kAddNodeRecordUndo | QVScene::kAddNodeIntoActiveLayer | QVScene::kAddNodeNotInto360Layer,
                   false, nullptr);
        // Membership in a scene is the test for success. On refusal the node goes back into
        // _owned, so the caller's discardDrawing can delete it and clear _roto.
        if (!node->getScene()) {
            // The scene did not take it: the drawing is dropped.
            _owned.reset(node);
            return;
        }
    } else {
        // Drawn in the scene already (inside the canvas's temporary undo):
        // its addition is the drawing's one real undo step.
        node->addToUndo(_pUndoString, 1);
    }
    // Shapes in local space already have the coordinates of their layer and need no camera step.
    // For the others, a path in its own space is first rewritten to film points, since applyMask
    // is to work from those.
    if (!_localSpace) {
        const VxCamera* camera = nullptr;
        if (QVGLViewer* v = viewer())
            camera = v->getCamera();
        if (fromShapeSpace)
            pathToFilm(*node, drawnToFilm, node->getCurrentEditTime());
        node->applyMask(camera, true);
    }
    s->setCurrentObject(node);
    // The qualified name calls the QVGLViewerOSC version directly, bypassing any override in the
    // viewer's class.
    if (QVGLViewer* v = viewer())
        v->QVGLViewerOSC::postNotification(0x38, false);
}

bool QVShapeTool::replaceByCopyUnderGroup()
{
    // True also covers having nothing to replace: no shape, one still owned by the tool, or one
    // whose parent is not a group. False means that copying failed, and the drawn shape remains in
    // place.
    if (!_roto || _owned || !dynamic_cast<QVGroup*>(_roto->getParent()))
        return true;
    QVFactory* factory = _roto->getFactory();
    QVFactoryBase* made = factory ? factory->createCopy(_roto, 0) : nullptr;
    auto* copy = dynamic_cast<QVRotoshape*>(made);
    if (!copy) {
        delete made;
        return false;
    }
    // The original is removed only once the copy exists. Putting the copy in _owned makes
    // addToScene treat it like a freshly drawn shape and add it through addNode.
    _roto->deleteThis(_roto->getRootChannel());
    _roto = copy;
    _owned.reset(copy);
    return true;
}

bool QVShapeTool::shapeToFilm(QVRotoshape& shape, KWMatrix44Tmpl<double>& m)
{
    m.setIdentity();
    if (!shape.getScene())
        return false;
    QVOSCObjectDelegate delegate(shape.getRootChannel(), _delegate, _viewDelegate);
    // The matrix is used only if the delegate resolves the channel to this very shape. On failure
    // the caller gets false and must not use m, which is then the identity.
    if (delegate.getSceneNode() != &shape)
        return false;
    delegate.getLocalToWorld(m);
    if (_viewDelegate) {
        KWMatrix44Tmpl<double> worldToFilm;
        _viewDelegate->getWorldToFilm(worldToFilm);
        // Column vectors are multiplied from the right, so a point goes from shape to world and
        // then to film.
        m = worldToFilm * m;
    }
    return true;
}

void QVShapeTool::pathToFilm(QVRotoshape& shape, const KWMatrix44Tmpl<double>& toFilm, const CMTime& t)
{
    // A point of the shape's plane (z = 0) through toFilm, divided by w; a
    // point at or behind the eye stays as it was.
    const auto film = [&](double x, double y) {
        // The z column is left out because z is 0. If the x row gives 200 and w is 2, the film x
        // is 100. The negated comparison also rejects a NaN w.
        const double w = toFilm(3, 0) * x + toFilm(3, 1) * y + toFilm(3, 3);
        if (!(w > 1e-12))
            return KWVector2<double>(x, y);
        return KWVector2<double>((toFilm(0, 0) * x + toFilm(0, 1) * y + toFilm(0, 3)) / w,
                                 (toFilm(1, 0) * x + toFilm(1, 1) * y + toFilm(1, 3)) / w);
    };
    QVShape& part = shape.getShape();
    const KWVector2<double> origin = part.getRecentringTranslation();
    std::lock_guard<KWRecursiveMutex> lock(part.getLock());
    QVChannelShape& curve = shape.getOutlineChannel();
    for (std::size_t i = 0, n = curve.getNumberOfVertices(); i < n; ++i) {
        double x = 0, y = 0, inX = 0, inY = 0, outX = 0, outY = 0;
        curve.getVertexValue(i, t, x, y);
        curve.getInputTangent(i, t, inX, inY);
        curve.getOutputTangent(i, t, outX, outY);
        const KWVector2<double> p = film(x, y);
        // Tangents are stored as offsets from their vertex, and a perspective divide cannot be
        // applied to an offset. So each handle's end point is projected, and the projected vertex
        // is subtracted again. The recentring origin is taken off the vertex only, as it cancels
        // out in the differences.
        const KWVector2<double> in = film(x + inX, y + inY);
        const KWVector2<double> out = film(x + outX, y + outY);
        curve.setVertexValue(i, t, p.x - origin.x, p.y - origin.y);
        curve.setInputTangent(i, t, in.x - p.x, in.y - p.y);
        curve.setOutputTangent(i, t, out.x - p.x, out.y - p.y);
    }
}

std::shared_ptr<QVTool> QVShapeTool::keepAlive() const
{
    QVGLViewer* v = viewer();
    return v ? v->currentToolShared() : nullptr;
}

void QVShapeTool::makeCurrentAgainFor(QVRotoshape* shape)
{
    QVGLViewer* v = viewer();
    if (!v || !shape)
        return;
    std::shared_ptr<QVTool> keep = v->currentToolShared();
    // Selects this same tool class again, now bound to the finished shape's root channel. The
    // shared reference above holds the present tool until the call has returned.
    v->setCurrentToolID(getClassID(), shape->getRootChannel());
}

void QVShapeTool::switchToEditTool(QVChannelBase* channel, const KWUUID& oscClass)
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    std::shared_ptr<QVTool> keep = v->currentToolShared();
    v->setCurrentToolID(kEditToolID, channel);
    v->setCurrentOSCClass(oscClass);
}

bool QVShapeTool::keyDownOSC(const ui::Event& e)
{
    const char32_t c = firstCharacterOf(e);
    // During a drawing, Return (13) is swallowed and other keys go to the base tool. Otherwise
    // Escape (27) leaves for the edit tool with the transform controls and no channel, and the
    // remaining keys are reported as unhandled.
    if (isDrawing()) {
        if (c == 13)
            return true;
        return QVTool::keyDownOSC(e);
    }
    if (c == 27) {
        switchToEditTool(nullptr, kTransformOSCClassID);
        return true;
    }
    return false;
}

bool QVShapeTool::oscFlagsChanged(const ui::Event& e)
{
    if (!_moving)
        return false;
    // Pressing or releasing a modifier replays the drag, so Shift, Option and Command reshape the
    // box without waiting for the pointer to move. _moving limits this to the time between press
    // and release.
    mouseDragged(e);
    return true;
}

void QVShapeTool::endWithDocument(QVDocument* document)
{
    std::shared_ptr<QVTool> keep = keepAlive();
    QVScene* s = document ? document->getScene() : nullptr;
    // An unfinished drawing is committed when the document ends, at the scene's current time.
    // Without a scene it stays in _owned for the destructor. The base class is called in either
    // case, after the commit.
    if (_roto && _owned && !drawingCompleted() && s) {
        createShape(s->getCurrentTime());
        _roto->finishCurve();
        addToScene(s);
        if (_roto && !_owned) {
            if (QVGLViewer* v = viewer()) {
                v->ignoreNextDisplay();
                v->invalidatePendingRenders();
            }
            if (_delegate)
                _delegate->notifyChangeDone();
            restoreAnimateFlag();
            makeCurrentAgainFor(_roto);
        } else {
            discardDrawing();
        }
    }
    QVTool::endWithDocument(document);
}

// ---- Box-drawing masks ----------------------------------------------------------------------

void QVShapeTool::maskMouseDown(const ui::Event& e)
{
    QVShapeTool::mouseDown(e);
    // Set after the base call, which clears it. Mask corners are in the selected element's space.
    _localSpace = true;
}

void QVShapeTool::maskMouseDragged(const ui::Event& e, std::int32_t curveType)
{
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    // Drags that cannot be projected onto the selected element are ignored, and the box keeps its
    // last size. Passing this test also means that a selected element exists, which the creation
    // code below relies on when it uses the element without a null check.
    if (!testPoint(e, x, y))
        return;
    if (!_roto) {
        QVScene* s = scene();
        if (!s || shapeToolNodeLocked(s->getActiveLayer()))
            return;
        QVElement* element = getSelectedElement(s);
        suspendAnimateFlag();
        QVRotoshape* shape = createSceneNode();
        if (!shape) {
            restoreAnimateFlag();
            return;
        }
        _owned.reset(shape);
        _roto = shape;
        shape->setInterpolation(curveType);
        // A mask takes its pixel aspect from the element it will belong to, not from the camera.
        // Its time range is left to addMaskToScene, which copies the element's.
        shape->setPixelAspectRatio(element->getPixelAspectRatio());
        QVShape& part = shape->getShape();
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
            part.getMaskBlendModeChannel()->setValue(kCMTimeZero, static_cast<double>(preferences->getRotomaskBlendMode()),
                                                     false);
            part.getSoftEdgeRadiusChannel()->setDefaultValue(preferences->getRotomaskFeather());
            part.getSoftEdgeRadiusChannel()->reset();
            if (auto* colour = dynamic_cast<QVChannel*>(part.getChannel(QVShape::kMaskColorID))) {
                colour->setDefaultValue(preferences->getRotoshapeMaskColorIndex());
                colour->reset();
            }
        }
        const KWVector2<double> start = startPoint(e);
        double ax = start.x, ay = start.y;
        projectPoint(e, ax, ay);
        _startPos = start;
        _originalMousePos = KWVector2<double>(ax, ay);
        _currentMousePos = KWVector2<double>(ax + 1, ay + 1);
        setCorners(_originalMousePos, _currentMousePos);
    }
    // The shape exists by now, so the shared code skips its own creation and only updates the box
    // and cursor.
    QVShapeTool::mouseDragged(e);
}

void QVShapeTool::maskMouseUp(const ui::Event&)
{
    std::shared_ptr<QVTool> keep = keepAlive();
    if (_roto && _owned && !drawingCompleted()) {
        createShape(_delegate ? _delegate->getTime() : kCMTimeZero);
        _roto->finishCurve();
        addMaskToScene(viewer() ? viewer()->getScene() : scene());
        if (QVGLViewer* v = viewer())
            v->QVGLViewerOSC::postNotification(0x30, true);
        // A mask without an element is dropped (addMaskToScene left it here).
        _owned.reset();
        // Cleared on success as well: the mask then belongs to the element, and the next mask drag
        // must start a new shape.
        _roto = nullptr;
        restoreAnimateFlag();
    }
    _drawFromCenter = false;
    _moving = false;
    _pressed = false;
}

void QVShapeTool::addMaskToScene(QVScene* s)
{
    QVElement* element = getSelectedElement(s);
    if (!element || !_owned)
        return;
    s->abortRenders(true);
    // Released before the element receives the mask; otherwise the reset in maskMouseUp would
    // delete a mask that is in use.
    QVRotoshape* mask = _owned.release();
    element->addMaskAfter(mask, nullptr);
    const KWTimeRange extent = element->getTimeExtent();
    mask->setTimeExtent(extent, false);
    mask->getShape().initPPaintTime(extent.start, extent);
    // This changes the viewer's current tool while members such as _pUndoString are still needed
    // below. The reference held by maskMouseUp keeps the tool alive meanwhile.
    switchToEditTool(mask->getRootChannel(), getOSCClassID());
    s->selectObject(mask, false, false);
    mask->addToUndo(_pUndoString, 1);
}

void QVShapeTool::drawCurrentElementOutline()
{
    QVScene* s = scene();
    auto* element = s ? dynamic_cast<QVElement*>(s->getCurrentObject()) : nullptr;
    if (!element)
        return;
    // A temporary delegate is used so that the tool's own object delegate keeps its channel. The
    // outline follows the scene's current object, which need not be the element getSelectedElement
    // finds.
    QVOSCObjectDelegate outline(element->getRootChannel(), _delegate, _viewDelegate);
    outline.drawElementOutline(1.0f, 1.0f, 1.0f);
}
