/*
 * Turns pointer events into edits of one shape's vertices and tangents, and draws the handles that
 * those events aim at. Drawing and picking both start from localToWorld, which is extended to film
 * space for drawing and to view pixels for picking; edits go the other way, from the event's film
 * point into the shape's plane. A press runs hitCheck, copies its result into the selection and
 * opens the drag; drags then edit that selected item, and the release closes what the press
 * opened. Methods fetch the shape through getRotoshape each time, so a subclass's validate can
 * withdraw it between two events.
 */
#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>
#include <handlewick/HKMultiResTexture.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelCurve.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>

namespace {

// Compared with distances in view pixels, inclusively: a handle exactly 5 pixels away is still
// picked.
constexpr double kRotoPickRadius = 5.0;

/// The point (x, y) of the shape's plane through m, divided by w; NO for a
/// point at or behind the eye.
bool rotoMapPoint(const KWMatrix44Tmpl<double>& m, double x, double y, KWVector2<double>& out)
{
    // The shape lies in the plane z = 0, so the matrix's third column never contributes. With a w
    // of 2, for example, a numerator of 30 gives the coordinate 15.
    const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
    // Written as a negated comparison so that a NaN w is refused too. On refusal out is left as
    // the caller set it, which pointInView relies on.
    if (!(w > 1e-12))
        return false;
    out = KWVector2<double>((m(0, 0) * x + m(0, 1) * y + m(0, 3)) / w, (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / w);
    return true;
}

} // namespace

QVRotoshapeOnscreenControl::QVRotoshapeOnscreenControl(HKHostDelegate* host, HKViewDelegate* view,
                                                       HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    // The points handed to the drawing code are film coordinates, as drawnPoints makes them.
    _drawInFilmSpace = true;
    // A channel whose manipulator is not a QVRotoshape leaves _shape null; the control then draws
    // and picks nothing until setRotoshape supplies one.
    if (channel)
        if (auto* node = dynamic_cast<QVRotoshape*>(channel->getObjectManipulator()))
            _shape = node;
}

QVRotoshapeOnscreenControl::~QVRotoshapeOnscreenControl() = default;

// A null from validate does not clear _shape: the pointer is kept and asked about again at the
// next call. Callers must therefore test the result every time rather than use _shape directly.
QVRotoshape* QVRotoshapeOnscreenControl::getRotoshape() { return _shape ? validate(_shape) : nullptr; }

// The pointer is borrowed, and this class never deletes it. Both lists are emptied because their
// items hold vertices and indexes of the previous shape, which mean nothing in the new one.
void QVRotoshapeOnscreenControl::setRotoshape(QVRotoshape* shape)
{
    _shape = shape;
    _currentSelection.clear();
    _selection.clear();
}

void QVRotoshapeOnscreenControl::initDrag(double x, double y) { _start = KWVector2<double>(x, y); }

// Without a host the result is the origin, not a failure the caller can detect.
KWVector2<double> QVRotoshapeOnscreenControl::filmPoint(const ui::Event& e)
{
    if (!_delegate)
        return {0, 0};
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    return {film.x, film.y};
}

KWVector2<double> QVRotoshapeOnscreenControl::shapePointFromFilm(const KWVector2<double>& film)
{
    QVRotoshape* shape = getRotoshape();
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (shape && delegate) {
        // The delegate must be aimed at this shape before projecting, since the projection is done
        // in the space of whatever object it currently points to.
        delegate->setChannel(shape->getRootChannel());
        // The three values go in as the film point and come back as the point in the shape's
        // plane; z is dropped because vertices have only x and y.
        double px = film.x, py = film.y, pz = 0;
        if (delegate->projectPointToObject(&px, &py, &pz))
            return {px, py};
    }
    // With no shape, no suitable delegate or a failed projection, the film point is returned
    // unchanged, as if the shape's space were film space.
    return film;
}

KWVector2<double> QVRotoshapeOnscreenControl::shapePoint(const ui::Event& e) { return shapePointFromFilm(filmPoint(e)); }

bool QVRotoshapeOnscreenControl::localToWorld(QVRotoshape* shape, KWMatrix44Tmpl<double>& m)
{
    // Set before any test, so a caller that ignores a false result still holds a usable matrix.
    m.setIdentity();
    if (!shape)
        return false;
    // The object delegate aimed at the shape reads the shape's transform and
    // its parents' from the host's render state at the host's time, as the
    // canvas draws it (the same space projectPointToObject lands in).
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate)) {
        if (delegate->getSceneNode() != shape)
            delegate->setChannel(shape->getRootChannel());
        // Asked again after setChannel, because the delegate may not have found the shape; only a
        // delegate that really points at it may supply the matrix.
        if (delegate->getSceneNode() == shape) {
            delegate->getLocalToWorld(m);
            return true;
        }
    }
    // A shape the delegate cannot find (none in a scene yet): its own matrix.
    QVRenderState state(kCMTimeZero);
    // The host's render state is assigned to a local one, and the time is then set on that local
    // object. Without a host the matrix is taken at time zero.
    if (_delegate && _delegate->renderState())
        state = *_delegate->renderState();
    state.setTime(_delegate ? _delegate->getTime() : kCMTimeZero);
    shape->getTransformMatrix(&m, state);
    return true;
}

bool QVRotoshapeOnscreenControl::localToFilm(KWMatrix44Tmpl<double>& m)
{
    if (!localToWorld(getRotoshape(), m))
        return false;
    if (_viewDelegate) {
        KWMatrix44Tmpl<double> worldToFilm;
        _viewDelegate->getWorldToFilm(worldToFilm);
        // Matrices apply from right to left: the point goes to the world first, then to film.
        // Swapping the factors would apply the camera before the shape's own transform. Without a
        // view delegate m stays the local-to-world matrix and the call still succeeds.
        m = worldToFilm * m;
    }
    return true;
}

bool QVRotoshapeOnscreenControl::localToView(KWMatrix44Tmpl<double>& m)
{
    if (!localToFilm(m))
        return false;
    if (_viewDelegate) {
        KWMatrix44Tmpl<double> filmToView;
        _viewDelegate->getFilmToView(filmToView);
        m = filmToView * m;
    }
    return true;
}

KWVector2<double> QVRotoshapeOnscreenControl::pointInView(const KWVector2<double>& p)
{
    KWMatrix44Tmpl<double> m;
    // Starts as the input point, so that is what comes back when there is no shape or the point
    // cannot be mapped.
    KWVector2<double> v(p.x, p.y);
    if (localToView(m))
        rotoMapPoint(m, p.x, p.y, v);
    return v;
}

std::int32_t QVRotoshapeOnscreenControl::hitCheck(const ui::Event& e)
{
    // Cleared before the early returns, so a miss, a missing shape or outline-only mode never
    // leaves the previous pick behind.
    _currentSelection.clear();
    _activePart = 0;
    QVRotoshape* shape = getRotoshape();
    if (!shape || _outlineOnly)
        return 0;
    KWMatrix44Tmpl<double> toView;
    if (!localToView(toView))
        return 0;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    // The pointer and every handle in the view's pixels: the pick radius is
    // the same however the shape and its groups are scaled.
    KWVector2<double> p(0, 0);
    if (_delegate) {
        const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
        p = KWVector2<double>(v.x, v.y);
    }
    QVChannelShape& curve = shape->getOutlineChannel();
    const bool tangents = shape->useTangents();
    // Shrinks to the distance of each accepted candidate, so the nearest one wins. With candidates
    // at 4.5, 4.8 and 2 pixels, the first is taken, the second refused and the third replaces the
    // first.
    double best = kRotoPickRadius;
    for (std::size_t i = 0, n = curve.getNumberOfVertices(); i < n; ++i) {
        double x = 0, y = 0;
        curve.getVertexValue(i, t, x, y);
        auto consider = [&](double px, double py, std::int32_t kind) {
            KWVector2<double> v;
            if (!rotoMapPoint(toView, px, py, v))
                return;
            const double d = std::hypot(v.x - p.x, v.y - p.y);
            // Equal distances go to the later candidate: a tangent end lying at the same distance
            // as its vertex wins over it, and a later vertex wins over an earlier one.
            if (d <= best) {
                best = d;
                QVShapeOnScreenSelection item;
                item.vertex = curve.getVertex(i);
                item.index = static_cast<std::uint32_t>(i);
                item.kind = kind;
                // Replaces the whole list, which therefore holds one item at most.
                _currentSelection.assign(1, item);
            }
        };
        consider(x, y, QVShapeOnScreenSelection::kControlPoint);
        // In tool mode only vertices can be picked, so a press on a tangent end there counts as
        // empty canvas and adds a point.
        if (tangents && _drawTangents && !_isTool) {
            double ix = 0, iy = 0, ox = 0, oy = 0;
            curve.getInputTangent(i, t, ix, iy);
            curve.getOutputTangent(i, t, ox, oy);
            // Tangents are offsets from the vertex. A zero one would end on the vertex itself and,
            // by the tie rule above, take every pick away from it.
            if (ix != 0 || iy != 0)
                consider(x + ix, y + iy, QVShapeOnScreenSelection::kInputTangent);
            if (ox != 0 || oy != 0)
                consider(x + ox, y + oy, QVShapeOnScreenSelection::kOutputTangent);
        }
    }
    if (!_currentSelection.empty())
        _activePart = _currentSelection.front().kind == QVShapeOnScreenSelection::kControlPoint ? kPartVertex
                                                                                               : kPartTangent;
    return _activePart;
}

void QVRotoshapeOnscreenControl::mouseDown(const ui::Event& e)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return;
    _mouseWasDragged = false;
    _addedPoint = false;
    _translate = false;
    // Called for its effect on _currentSelection; the part code it returns is not needed here.
    hitCheck(e);
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    if (_currentSelection.empty()) {
        // Outside tool mode, a press on nothing deselects and leaves _startDrag false, which makes
        // the following drag and release do nothing to the shape.
        if (!_isTool) {
            _selection.clear();
            _startDrag = false;
            return;
        }
        // Tool mode: a new point at the end of the curve.
        const KWVector2<double> p = shapePoint(e);
        QVShapeOnScreenSelection item;
        item.vertex = shape->addVertex(t, p.x, p.y);
        // The new vertex is the last one, so its index is the count after the addition minus one:
        // the fourth point gets index 3.
        item.index = static_cast<std::uint32_t>(shape->getNumberOfVertices() - 1);
        item.kind = QVShapeOnScreenSelection::kControlPoint;
        _currentSelection.assign(1, item);
        _addedPoint = true;
    }
    // The press replaces the earlier selection, even one made by selectAll, with the single item
    // pressed or added.
    _selection = _currentSelection;
    _startDrag = true;
    // Opened only outside tool mode. mouseUp closes it under the same condition, so _isTool must
    // not change while a drag is under way or the two calls no longer pair.
    if (!_isTool && _delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Shape Change")));
    // Both hooks run after _selection is set, so an override can see which vertex is about to
    // move.
    setupSnapping(true);
    calculateSnapBounds(e);
}

void QVRotoshapeOnscreenControl::mouseDragged(const ui::Event& e)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || !_startDrag || _selection.empty())
        return;
    _mouseWasDragged = true;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    const KWVector2<double> p = shapePoint(e);
    const QVShapeOnScreenSelection& item = _selection.front();
    // The vertex may have been removed since the press; the drag then leaves the shape alone, but
    // stays open until mouseUp.
    if (!shape->isValidVertex(item.vertex))
        return;
    if (_addedPoint) {
        // Pull the new point's tangents out symmetrically (Bézier only).
        if (shape->useTangents()) {
            double x = 0, y = 0;
            shape->getOutlineChannel().getVertexValue(item.index, t, x, y);
            // Tangents are stored as offsets from the vertex. With the new point at (10, 20) and
            // the pointer at (13, 24), the output tangent is (3, 4) and the input tangent (-3,
            // -4).
            shape->getShape().setOutputTangents(item.vertex, t, p.x - x, p.y - y);
            shape->getShape().setInputTangents(item.vertex, t, x - p.x, y - p.y);
        }
    } else if (item.kind == QVShapeOnScreenSelection::kControlPoint) {
        // Snapping happens in film space, where the canvas point lives, and only the snapped
        // result is taken into the shape's plane. Snapping p instead would mix two spaces as soon
        // as the shape is moved, scaled or rotated.
        KWVector2<double> film = filmPoint(e);
        snapFilmPoint(film);
        const KWVector2<double> snapped = shapePointFromFilm(film);
        // The user's edit of the point: Add Keyframe then keys it.
        shape->setVertexValue(item.vertex, t, snapped.x, snapped.y, true);
    } else {
        // The handle's end follows the pointer (the shape makes the tangent
        // from it and the point), as the user's edit of the point.
        shape->setTangents(item, t, p.x, p.y, item.kind == QVShapeOnScreenSelection::kInputTangent, true);
    }
    shape->setDirty(true, true);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVRotoshapeOnscreenControl::mouseUp(const ui::Event&)
{
    // Only a press that opened a drag is closed here, including one released without moving. The
    // snapping is cleaned up first, then the capture ends, and the host is told last that the
    // change is done.
    if (_startDrag) {
        cleanupSnapping();
        if (_delegate) {
            if (!_isTool)
                _delegate->endCaptureModifiedChannels();
            _delegate->notifyChangeDone();
        }
    }
    _startDrag = false;
    _mouseWasDragged = false;
    _addedPoint = false;
}

bool QVRotoshapeOnscreenControl::keyDownOSC(const ui::Event&) { return false; }

int QVRotoshapeOnscreenControl::vertexHandleState(std::size_t) const { return 0; }

bool QVRotoshapeOnscreenControl::isVertexSelected(std::size_t index) const
{
    // Compares the index alone, not the kind, so a vertex also shows as selected when one of its
    // tangent handles is the selected item.
    for (const QVShapeOnScreenSelection& item : _selection)
        if (item.index == index)
            return true;
    return false;
}

bool QVRotoshapeOnscreenControl::selectAll()
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return false;
    // Any selected tangent handle is dropped too: the list is rebuilt with one entry per vertex,
    // in curve order.
    _selection.clear();
    QVChannelShape& curve = shape->getOutlineChannel();
    for (std::size_t i = 0, n = curve.getNumberOfVertices(); i < n; ++i) {
        QVShapeOnScreenSelection item;
        item.vertex = curve.getVertex(i);
        item.index = static_cast<std::uint32_t>(i);
        _selection.push_back(item);
    }
    return true;
}

bool QVRotoshapeOnscreenControl::selectNone()
{
    _selection.clear();
    _currentSelection.clear();
    return true;
}

bool QVRotoshapeOnscreenControl::deleteSelected()
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || _selection.empty())
        return false;
    shape->deleteSelected(_selection);
    // The remaining vertices may have new indexes after the deletion, so neither list can be kept.
    _selection.clear();
    _currentSelection.clear();
    return true;
}

std::vector<KWVector2<double>> QVRotoshapeOnscreenControl::drawnPoints(const KWMatrix44Tmpl<double>& transform)
{
    QVRotoshape* shape = getRotoshape();
    KWMatrix44Tmpl<double> toFilm;
    if (!shape || !localToFilm(toFilm))
        return {};
    const KWMatrix44Tmpl<double> m = transform * toFilm;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    QVChannelShape& curve = shape->getOutlineChannel();
    const std::size_t n = curve.getNumberOfVertices();
    // The points where the canvas shows them, and where hitCheck finds them.
    std::vector<KWVector2<double>> points(n);
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        curve.getVertexValue(i, t, x, y);
        const KWVector3<double> p = m.transform(KWVector3<double>(x, y, 0));
        points[i] = KWVector2<double>(p.x, p.y);
    }
    return points;
}

void QVRotoshapeOnscreenControl::drawControlPolygonWithTransform(const KWMatrix44Tmpl<double>& transform, int)
{
    QVRotoshape* shape = getRotoshape();
    const std::vector<KWVector2<double>> points = drawnPoints(transform);
    const std::size_t n = points.size();
    KWMatrix44Tmpl<double> toFilm;
    // The matrix is worked out again here because the tangent ends below need it and drawnPoints
    // returns only the vertices.
    if (!shape || n == 0 || !localToFilm(toFilm))
        return;
    const KWMatrix44Tmpl<double> m = transform * toFilm;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    QVChannelShape& curve = shape->getOutlineChannel();
    const QVOSCColor line{static_cast<float>(_rotoshapeOSCColor[0]), static_cast<float>(_rotoshapeOSCColor[1]),
                          static_cast<float>(_rotoshapeOSCColor[2]), static_cast<float>(_rotoshapeOSCColor[3])};
    // The control polygon (the outline itself for linear and Bézier
    // outlines is drawn by the shape).
    for (std::size_t i = 1; i < n; ++i)
        QVGLSmoothLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, line);
    // Three points give two lines from the loop and this third one back to the start. With two
    // points the closing line would only retrace the first.
    if (curve.isClosed() && n > 2)
        QVGLSmoothLine(points[n - 1].x, points[n - 1].y, points[0].x, points[0].y, line);
    if (shape->useTangents() && _drawTangents)
        for (std::size_t i = 0; i < n; ++i) {
            double x = 0, y = 0, ix = 0, iy = 0, ox = 0, oy = 0;
            curve.getVertexValue(i, t, x, y);
            curve.getInputTangent(i, t, ix, iy);
            curve.getOutputTangent(i, t, ox, oy);
            const QVOSCColor tangent{0.6f, 0.8f, 1.0f, 1.0f};
            // A handle's end is a point of the shape's plane, taken through
            // the same matrix as the vertex.
            const auto end = [&](double dx, double dy) {
                const KWVector3<double> e = m.transform(KWVector3<double>(x + dx, y + dy, 0));
                return KWVector2<double>(e.x, e.y);
            };
            if (ix != 0 || iy != 0) {
                const KWVector2<double> e = end(ix, iy);
                QVGLSmoothLine(points[i].x, points[i].y, e.x, e.y, tangent);
            }
            if (ox != 0 || oy != 0) {
                const KWVector2<double> e = end(ox, oy);
                QVGLSmoothLine(points[i].x, points[i].y, e.x, e.y, tangent);
            }
        }
}

void QVRotoshapeOnscreenControl::drawVerticesWithTransform(const KWMatrix44Tmpl<double>& transform, int mode)
{
    const std::vector<KWVector2<double>> points = drawnPoints(transform);
    auto* viewer = dynamic_cast<QVGLViewer*>(_delegate);
    const double zoom = viewer && viewer->getZoom() > 0 ? viewer->getZoom() : 1.0;
    // Points are in film units, so sizes are divided by the zoom to stay constant on screen: at
    // zoom 2 the half side is 1.5 units, which shows as 3 pixels. A host that is not a QVGLViewer,
    // or a zoom of zero or less, counts as zoom 1.
    const double h = 3.0 / zoom;
    Rasterine::GL gl;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool selected = isVertexSelected(i);
        loadName(static_cast<unsigned>(i + 1));
        const int state = vertexHandleState(i);
        // A subclass may return any state; one outside 0 to 4 falls back to slot 0 rather than
        // indexing past the arrays.
        const std::size_t slot = state >= 0 && state < 5 ? static_cast<std::size_t>(state) : 0;
        const std::shared_ptr<HKMultiResTexture>& image =
            selected ? _selectedVertexAssets[slot] : _normalVertexAssets[slot];
        if (image && mode != 2) {
            // The image at its own size in points, centred on the vertex.
            const double w = image->width() / zoom, v = image->height() / zoom;
            // The current colour persists between vertices, so white replaces the one a plain
            // square may have set before.
            gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
            image->drawInRect(points[i].x - w / 2, points[i].y - v / 2, w, v);
            continue;
        }
        if (selected)
            gl.color4f(1.0f, 0.8f, 0.0f, 1.0f);
        else
            gl.color4f(static_cast<float>(_rotoshapeVertexColor[0]), static_cast<float>(_rotoshapeVertexColor[1]),
                       static_cast<float>(_rotoshapeVertexColor[2]), static_cast<float>(_rotoshapeVertexColor[3]));
        gl.begin(Rasterine::GLenums::kQuads);
        gl.vertex2d(points[i].x - h, points[i].y - h);
        gl.vertex2d(points[i].x + h, points[i].y - h);
        gl.vertex2d(points[i].x + h, points[i].y + h);
        gl.vertex2d(points[i].x - h, points[i].y + h);
        gl.end();
        QVGLLineRect(points[i].x - h, points[i].y - h, points[i].x + h, points[i].y + h);
    }
}

void QVRotoshapeOnscreenControl::draw()
{
    // The control polygon goes first and the handles after it, so the handles are painted over the
    // ends of the lines.
    QVRotoshape* shape = getRotoshape();
    if (!shape || shape->getOutlineChannel().getNumberOfVertices() == 0)
        return;
    const KWMatrix44Tmpl<double> identity;
    drawControlPolygonWithTransform(identity, 1);
    if (!_outlineOnly)
        drawVerticesWithTransform(identity, 1);
}
