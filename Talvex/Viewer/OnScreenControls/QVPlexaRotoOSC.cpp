/*
 * Draws, hit-tests and snaps the viewer's on-screen controls for rotoshapes, with separate
 * controls for ellipses, for rectangles and for the remaining curve types. Each control's draw and
 * hitCheck first ask shouldDisplayOSC, which reads the shape's curve type, so at most one of the
 * three shows for a given shape. All three share an observation helper that registers with the
 * viewer's document on construction; on a scene change they let go of a shape the scene no longer
 * holds. For vertex drags, setupSnapping gathers the snap lines, snapFilmPoint applies them and
 * cleanupSnapping undoes the setup.
 */
#include <Talvex/Viewer/OnScreenControls/QVPlexaRotoOSC.h>

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <limits>

QV_REGISTER_CANVAS_CLASS(QVPlexaRotoOSC);
QV_REGISTER_CANVAS_CLASS(QVPlexaSuperEllipseOSC);
QV_REGISTER_CANVAS_CLASS(QVPlexaRectangleOSC);

namespace {

// Gives null for a null host and for one that is not a QVGLViewer; callers treat both as having no
// scene.
QVScene* rotoSceneOf(HKHostDelegate* host)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(host);
    return viewer ? viewer->getScene() : nullptr;
}

/// The shape nodes of the scene, depth first (each node's masks before its children).
template <class F>
void forEachShapeNode(QVScene* scene, F&& f)
{
    // The scene is dereferenced without a check, so callers have to rule out null first.
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* shape = dynamic_cast<QVRotoshape*>(*it))
            f(shape);
}

/// The curve type of the shape, read at time zero.
std::int32_t rotoCurveTypeOf(QVRotoshape* shape)
{
    // The channel delivers a double, so it is rounded: a plain cast would turn 1.9999 into 1. The
    // shape's stored interpolation is used only when it has no channel.
    QVShape& s = shape->getShape();
    if (QVChannelEnum* channel = s.getInterpolationChannel())
        return static_cast<std::int32_t>(std::lround(channel->getValueAsDouble(kCMTimeZero)));
    return s.getInterpolation();
}

/// The vertex snap lines of shape (film space) through the camera.
void addVertexLines(QVRotoshape* shape, const VxCamera* camera, const QVRenderState& state, QVSnapSet& out)
{
    KWMatrix44Tmpl<double> transform;
    shape->getTransformMatrix(&transform, state);
    const QVScene* scene = shape->getScene();
    // The shape's own transform is applied first and the camera's world-to-film matrix after it. A
    // shape outside a scene keeps just its own transform.
    const KWMatrix44Tmpl<double> matrix =
        scene ? scene->calcWorldToFilmSpaceMatrixForCamera(camera) * transform : transform;
    shape->getShape().createSnapSet(matrix, out, QVRotoshape::shapeRenderState(state), true, true, true);
}

/// The distance in film units a dragged vertex snaps from (five view pixels).
constexpr double kRotoSnapPixels = 5.0;

} // namespace

// ---- Observation ------------------------------------------------------------------------------

QVShapeControlObservation::~QVShapeControlObservation() { stopObserving(); }

void QVShapeControlObservation::startObserving(HKHostDelegate* host)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(host);
    QVDocument* document = viewer ? viewer->getDocument() : nullptr;
    if (!document)
        return;
    // The cast selects the observer base that stopObserving also passes, so that adding and
    // removing use the same pointer. Nothing is registered if the host is not a viewer or has no
    // document.
    document->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
    _observed = document;
    _isObserving = true;
}

void QVShapeControlObservation::stopObserving()
{
    if (_isObserving && _observed)
        _observed->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
    // Clearing both members makes a second call do nothing, so the destructor can follow an
    // explicit stop.
    _isObserving = false;
    _observed = nullptr;
}

// With no shape or no scene the answer is true, so a shape is not dropped merely because it could
// not be looked up. The shape is only compared by address and not dereferenced, which matters when
// it may already have left the scene.
bool QVShapeControlObservation::sceneOwns(HKHostDelegate* host, QVRotoshape* shape)
{
    QVScene* scene = rotoSceneOf(host);
    if (!shape || !scene)
        return true;
    bool owned = false;
    forEachShapeNode(scene, [&](QVRotoshape* s) { owned = owned || s == shape; });
    return owned;
}

// Tests every shape node in the scene, including the one being edited. It needs both a scene and a
// render state, and the hit position is discarded.
bool QVShapeControlObservation::hitsAnyShape(HKHostDelegate* host, HKViewDelegate*, const ui::Event& e)
{
    QVScene* scene = rotoSceneOf(host);
    QVRenderState* state = host ? host->renderState() : nullptr;
    if (!scene || !state)
        return false;
    const KWVector2<float> point = host->filmCoords2DForEvent(&e);
    auto* viewer = dynamic_cast<QVGLViewer*>(host);
    const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
    bool hit = false;
    forEachShapeNode(scene, [&](QVRotoshape* shape) {
        KWVector3<double> at(0, 0, 0);
        if (shape->hitCheck(point, *state, camera, at, 0))
            hit = true;
    });
    return hit;
}

// ---- QVPlexaRotoOSC ---------------------------------------------------------------------------

QVPlexaRotoOSC::QVPlexaRotoOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : QVRotoshapeOnscreenControl(host, view, object, channel)
{
    // Paired with the observation's destructor, which stops observing, so this class needs no
    // cleanup of its own.
    startObserving(host);
}

QVPlexaRotoOSC::~QVPlexaRotoOSC() = default;

QVRotoshape* QVPlexaRotoOSC::validate(QVRotoshape* shape) { return sceneOwns(_delegate, shape) ? shape : nullptr; }

void QVPlexaRotoOSC::notify(std::uint32_t flags)
{
    // Letting go of the shape here keeps later drawing and hit tests from using one that the scene
    // has removed.
    if ((flags & kQVNotifySceneChange) && _shape && !sceneOwns(_delegate, _shape))
        setRotoshape(nullptr);
}

// Ellipses and rectangles are left to their own controls, and a selected shape behaviour on the
// shape hides this one too. With no shape set the control stays visible, unlike the other two.
bool QVPlexaRotoOSC::shouldDisplayOSC()
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return true;
    const std::int32_t kind = rotoCurveTypeOf(shape);
    if (kind == QVShape::kEllipse || kind == QVShape::kRectangle)
        return false;
    if (!rotoSceneOf(_delegate))
        return true;
    for (QVBehavior* behavior : shape->getBehaviors())
        if (auto* b = dynamic_cast<QVShapeBehavior*>(behavior); b && b->isSelected())
            return false;
    return true;
}

void QVPlexaRotoOSC::draw()
{
    if (shouldDisplayOSC())
        QVRotoshapeOnscreenControl::draw();
}

std::int32_t QVPlexaRotoOSC::hitCheck(const ui::Event& e)
{
    // Resetting _activePart along with returning 0 keeps a part from an earlier hit from staying
    // active while the control is hidden.
    if (!shouldDisplayOSC())
        return _activePart = 0;
    return QVRotoshapeOnscreenControl::hitCheck(e);
}

bool QVPlexaRotoOSC::hitAnotherShape(const ui::Event& e) { return hitsAnyShape(_delegate, _viewDelegate, e); }

void QVPlexaRotoOSC::setupSnapping(bool start)
{
    // Old lines are dropped before the conditions are checked, so a call that does not start a
    // drag also switches snapping off.
    _snapTargets.clear();
    _snapping = false;
    QVRotoshape* shape = getRotoshape();
    if (!shape || !_startDrag || !start || _translate || _selection.empty())
        return;
    // This has to happen before the lines are collected below. Otherwise the dragged vertex would
    // find its own line at its starting place and stick to it. Only the first selected vertex is
    // excluded.
    shape->getShape().excludeVertexFromSnaps(_selection.front().vertex);
    shape->getShape().willSnapVertex(true);
    QVScene* scene = shape->getScene();
    QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    auto* viewer = dynamic_cast<QVGLViewer*>(_delegate);
    const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
    if (scene)
        forEachShapeNode(scene, [&](QVRotoshape* other) {
            if (other != shape)
                other->getShape().willSnapVertex(true);
        });
    // The lines a dragged vertex snaps to: this shape's other vertices and
    // every vertex of the other shapes.
    if (scene && state)
        forEachShapeNode(scene, [&](QVRotoshape* s) { addVertexLines(s, camera, *state, _snapTargets); });
    // With no lines found, snapFilmPoint returns at once and leaves points unchanged.
    _snapping = !_snapTargets.empty();
}

void QVPlexaRotoOSC::cleanupSnapping()
{
    _snapTargets.clear();
    _snapping = false;
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return;
    // The empty vertex replaces the exclusion made in setupSnapping, and the flags set on this
    // shape and on the others are taken back. If the shape is gone, only the control's own snap
    // state is cleared.
    shape->getShape().excludeVertexFromSnaps(QVVertex2D{});
    shape->getShape().willSnapVertex(false);
    if (QVScene* scene = shape->getScene())
        forEachShapeNode(scene, [&](QVRotoshape* other) {
            if (other != shape)
                other->getShape().willSnapVertex(false);
        });
}

// Moves a film point to the nearest line on each axis separately, so x can snap while y stays
// free. The point is unchanged on an axis with no line within reach.
void QVPlexaRotoOSC::snapFilmPoint(KWVector2<double>& film)
{
    if (!_snapping)
        return;
    auto* viewer = dynamic_cast<QVGLViewer*>(_delegate);
    const double zoom = viewer && viewer->getZoom() > 0 ? viewer->getZoom() : 1.0;
    // Dividing by the zoom keeps the reach constant on screen. At zoom 2 it is 2.5 film units, so
    // x = 101 with lines at 100 and 103 snaps to 100. A missing viewer or a zoom that is not
    // positive counts as 1.
    const double reach = kRotoSnapPixels / zoom;
    double bestX = reach, bestY = reach;
    double x = film.x, y = film.y;
    for (const QVSnap& snap : _snapTargets) {
        if (snap.kind & 0x100) {
            const double d = std::abs(film.x - snap.position);
            // A line exactly at the reach still counts, and of two equally near lines the later
            // one wins. The distance is measured from the original point, as film is not changed
            // until the end.
            if (d <= bestX) {
                bestX = d;
                x = snap.position;
            }
        }
        if (snap.kind & 0x200) {
            const double d = std::abs(film.y - snap.position);
            if (d <= bestY) {
                bestY = d;
                y = snap.position;
            }
        }
    }
    film = KWVector2<double>(x, y);
}

// Records the shape's snap extent and its translation for the drag in progress; without a shape or
// a drag the stored values stay as they are.
void QVPlexaRotoOSC::calculateSnapBounds(const ui::Event&)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || !_startDrag)
        return;
    QVSnapSet snaps;
    QVRenderState fallback(kCMTimeZero);
    // A host without a render state is covered by a temporary state at time zero, which has to
    // outlive the calls below that take it by reference.
    QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
    // These are null checks on the members of the first selected vertex, not tests of coordinate
    // values. An empty selection makes both false.
    const bool first = !_selection.empty() && _selection.front().vertex.x != nullptr;
    const bool second = !_selection.empty() && _selection.front().vertex.y != nullptr;
    shape->createSnapSetForCamera(camera, snaps, *state, first, second);
    // Starting from swapped extremes lets the first line set both ends of its axis.
    constexpr double kBig = 3.4028234663852886e38;
    double minX = kBig, maxX = -kBig, minY = kBig, maxY = -kBig;
    for (const QVSnap& snap : snaps) {
        if (snap.kind & 0x100) {
            minX = std::min(minX, static_cast<double>(snap.position));
            maxX = std::max(maxX, static_cast<double>(snap.position));
        }
        if (snap.kind & 0x200) {
            minY = std::min(minY, static_cast<double>(snap.position));
            maxY = std::max(maxY, static_cast<double>(snap.position));
        }
    }
    double tx = 0, ty = 0;
    shape->getTranslation(&tx, &ty, _delegate ? _delegate->getTime() : kCMTimeZero);
    // Stored before the check for empty snaps, so the start position is recorded even if there are
    // no bounds.
    _startX = tx;
    _startY = ty;
    if (snaps.empty()) {
        // A maximum of -1 below a minimum of 0 marks the bounds as empty and keeps the starting
        // extremes from being stored.
        _startBoundsX1 = 0;
        _startBoundsX2 = -1;
        _startBoundsY1 = 0;
        _startBoundsY2 = -1;
        return;
    }
    _startBoundsX1 = minX;
    _startBoundsX2 = maxX;
    _startBoundsY1 = minY;
    _startBoundsY2 = maxY;
}

// ---- QVPlexaSuperEllipseOSC and QVPlexaRectangleOSC ----------------------------------------------

QVPlexaSuperEllipseOSC::QVPlexaSuperEllipseOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                               QVChannelBase* channel)
    : QVSuperEllipseOSC(host, view, object, channel)
{
    startObserving(host);
}

QVPlexaSuperEllipseOSC::~QVPlexaSuperEllipseOSC() = default;

QVRotoshape* QVPlexaSuperEllipseOSC::validate(QVRotoshape* shape)
{
    return sceneOwns(_delegate, shape) ? shape : nullptr;
}

void QVPlexaSuperEllipseOSC::notify(std::uint32_t flags)
{
    if ((flags & kQVNotifySceneChange) && _shape && !sceneOwns(_delegate, _shape))
        setRotoshape(nullptr);
}

// False without a shape, whereas QVPlexaRotoOSC answers true there. The same channel-based curve
// type is compared, so if that channel's value at time zero changes, the display passes from one
// control to another.
bool QVPlexaSuperEllipseOSC::shouldDisplayOSC()
{
    QVRotoshape* shape = getRotoshape();
    return shape && rotoCurveTypeOf(shape) == QVShape::kEllipse;
}

void QVPlexaSuperEllipseOSC::draw()
{
    if (shouldDisplayOSC())
        QVSuperEllipseOSC::draw();
}

std::int32_t QVPlexaSuperEllipseOSC::hitCheck(const ui::Event& e)
{
    // Hidden controls report no part, so the click is not claimed here for a shape of another
    // curve type.
    if (!shouldDisplayOSC())
        return _activePart = 0;
    return QVSuperEllipseOSC::hitCheck(e);
}

bool QVPlexaSuperEllipseOSC::hitAnotherShape(const ui::Event& e) { return hitsAnyShape(_delegate, _viewDelegate, e); }

QVPlexaRectangleOSC::QVPlexaRectangleOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                         QVChannelBase* channel)
    : QVRectangleOSC(host, view, object, channel)
{
    startObserving(host);
}

QVPlexaRectangleOSC::~QVPlexaRectangleOSC() = default;

QVRotoshape* QVPlexaRectangleOSC::validate(QVRotoshape* shape) { return sceneOwns(_delegate, shape) ? shape : nullptr; }

void QVPlexaRectangleOSC::notify(std::uint32_t flags)
{
    if ((flags & kQVNotifySceneChange) && _shape && !sceneOwns(_delegate, _shape))
        setRotoshape(nullptr);
}

// Applies the ellipse control's rule to rectangles. A further curve type with its own control
// would also have to be excluded in QVPlexaRotoOSC::shouldDisplayOSC, or two controls would show
// at once.
bool QVPlexaRectangleOSC::shouldDisplayOSC()
{
    QVRotoshape* shape = getRotoshape();
    return shape && rotoCurveTypeOf(shape) == QVShape::kRectangle;
}

void QVPlexaRectangleOSC::draw()
{
    if (shouldDisplayOSC())
        QVRectangleOSC::draw();
}

std::int32_t QVPlexaRectangleOSC::hitCheck(const ui::Event& e)
{
    if (!shouldDisplayOSC())
        return _activePart = 0;
    return QVRectangleOSC::hitCheck(e);
}

bool QVPlexaRectangleOSC::hitAnotherShape(const ui::Event& e) { return hitsAnyShape(_delegate, _viewDelegate, e); }
