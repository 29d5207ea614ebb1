/*
 * Edits a parametric shape through eight box handles, a centre handle and one extra shape handle.
 * QVShapeOSC holds the drawing and the drag; QVSuperEllipseOSC and QVRectangleOSC supply the half
 * size, the outline and the meaning of the extra handle. A press stores size, position and
 * matrices, and each drag step works from those stored values rather than from the step before.
 * Sizing sets the new half size first and then moves the shape's origin so that the side not
 * dragged stays in place. One undo capture spans press to release.
 */
#include <Talvex/Viewer/OnScreenControls/QVShapeOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVBoxHandles.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Contourkit/QVShape.h>
#include <handlewick/HKMultiResTexture.h>
#include <kernwell/KWAlgorithm.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <widgetry/WGCursor.h>

namespace {

using ShapeM44 = KWMatrix44Tmpl<double>;
namespace ShapeGL = Rasterine::GLenums;

double shapeBackingOf(HKViewDelegate* view)
{
    // A view without a drawing space counts as scale 1, so handle sizes are then plain pixels.
    HKDrawingSpace* space = HKDrawingSpaceOf(view);
    return space ? space->drawingBackingScale() : 1.0;
}

/// The shared corner-radius handle image (loaded once).
const std::shared_ptr<HKMultiResTexture>& shapeCornerRadiusTexture()
{
    static const std::shared_ptr<HKMultiResTexture> texture =
        HKMakeTextureFromAssetName("Shared_OSC_ShapeMaskCornerRadius_8x_Normal", handlewickBundle());
    return texture;
}

} // namespace

// ---- QVShapeOSC ------------------------------------------------------------------------------

QVShapeOSC::QVShapeOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    // A channel of any other object leaves _shape as it was, and the methods that ask for the
    // shape then find none.
    if (channel)
        if (auto* node = dynamic_cast<QVRotoshape*>(channel->getObjectManipulator()))
            _shape = node;
}

QVShapeOSC::~QVShapeOSC() = default;

// The stored pointer goes through validate at each use, so callers must test the result for null
// every time.
QVRotoshape* QVShapeOSC::getRotoshape() { return _shape ? validate(_shape) : nullptr; }

void QVShapeOSC::setRotoshape(QVRotoshape* shape)
{
    _shape = shape;
    _dragging = false;
    _dragPart = 0;
}

QVOSCObjectDelegate* QVShapeOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

CMTime QVShapeOSC::editTime() const { return _delegate ? _delegate->getTime() : kCMTimeZero; }

bool QVShapeOSC::localToView(ShapeM44& m)
{
    QVOSCObjectDelegate* d = delegate();
    QVRotoshape* shape = getRotoshape();
    if (!d || !shape || !_viewDelegate)
        return false;
    // The delegate is pointed at this shape before its matrix is read, since the local-to-world
    // matrix has to be this shape's. In the product below the right factor acts first: local to
    // world, then world to view.
    d->setChannel(shape->getRootChannel());
    ShapeM44 worldToView, local;
    _viewDelegate->getWorldToView(worldToView);
    d->getLocalToWorld(local);
    m = worldToView * local;
    return true;
}

bool QVShapeOSC::localPointOfPart(std::int32_t part, KWVector3<double>& out)
{
    if (!getRotoshape())
        return false;
    const KWVector2<double> h = getHalfSize(editTime());
    if (part == kCentre) {
        out = KWVector3<double>(0, 0, 0);
        return true;
    }
    // This class has a place only for the centre and the eight box parts. kShapeHandle yields
    // false here and gets its position from the subclasses' overrides.
    if (part < kTopLeft || part > kLeft)
        return false;
    // With half sizes (100, 50), the top-left part is at (-100, 50) and the top part at (0, 50): a
    // part that is neither left nor right sits in the middle.
    const double x = qvboxhandles::isLeft(part) ? -h.x : qvboxhandles::isRight(part) ? h.x : 0.0;
    const double y = qvboxhandles::isTop(part) ? h.y : qvboxhandles::isBottom(part) ? -h.y : 0.0;
    out = KWVector3<double>(x, y, 0);
    return true;
}

bool QVShapeOSC::viewPointOfPart(std::int32_t part, KWVector2<double>& out)
{
    ShapeM44 m;
    KWVector3<double> local;
    return localToView(m) && localPointOfPart(part, local) && qvboxhandles::mapPoint(m, local, out);
}

void QVShapeOSC::drawShapeHandle(double x, double y, bool active)
{
    Rasterine::GL gl;
    // The radius follows the backing scale. At scale 2 the disc has radius 8 and the dark rim
    // beneath it radius 9, leaving one pixel showing.
    const double r = 4.0 * shapeBackingOf(_viewDelegate);
    // In the picking pass only the disc's area counts, so the rim and the colours are left out.
    if (!HKIsSelecting()) {
        gl.color4f(0.0f, 0.0f, 0.0f, 0.5f);
        QVGLArcf(x, y, r + 1, r + 1, 0.0, 2 * std::numbers::pi);
        if (active)
            gl.color4f(1.0f, 0.8f, 0.2f, 1.0f);
        else
            gl.color4f(0.3f, 0.7f, 1.0f, 1.0f);
    }
    QVGLArcf(x, y, r, r, 0.0, 2 * std::numbers::pi);
}

const char* QVShapeOSC::undoNameOfPart(std::int32_t) const { return "Undo Shape Change"; }

void QVShapeOSC::draw()
{
    QVRotoshape* shape = getRotoshape();
    ShapeM44 m;
    if (!shape || !localToView(m))
        return;
    const CMTime t = editTime();
    const bool selecting = HKIsSelecting();
    const double scale = shapeBackingOf(_viewDelegate);
    // During a drag the pressed part stays highlighted, even if the pointer leaves it.
    const std::int32_t active = _dragging ? _dragPart : _activePart;
    Rasterine::GL gl;
    // The handles' rims are see-through: they blend over the canvas, which
    // draws its controls with blending off; the saved group gives its state
    // back.
    gl.pushAttrib(ShapeGL::kColorBufferBit | ShapeGL::kCurrentBit);
    gl.enable(ShapeGL::kBlend);
    gl.blendFunc(ShapeGL::kSrcAlpha, ShapeGL::kOneMinusSrcAlpha);
    gl.matrixMode(ShapeGL::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // The outline is not part of the picking pass, so only handles can be hit.
    if (!selecting) {
        std::vector<KWVector2<double>> outline;
        outlinePoints(t, outline);
        std::vector<KWVector2<double>> view;
        for (const KWVector2<double>& p : outline) {
            KWVector2<double> v;
            // A point that cannot be mapped to the view is dropped, and its neighbours are then
            // joined directly.
            if (qvboxhandles::mapPoint(m, KWVector3<double>(p.x, p.y, 0), v))
                view.push_back(v);
        }
        const QVOSCColor white{1.0f, 1.0f, 1.0f, 1.0f};
        for (std::size_t i = 0; i + 1 < view.size(); ++i)
            QVGLSmoothLine(view[i].x, view[i].y, view[i + 1].x, view[i + 1].y, white);
        // Closes the loop. With two points the strip above has already drawn the only segment.
        if (view.size() > 2)
            QVGLSmoothLine(view.back().x, view.back().y, view.front().x, view.front().y, white);
    }
    KWVector2<double> p;
    for (std::int32_t part = kTopLeft; part <= kLeft; ++part) {
        if (!viewPointOfPart(part, p))
            continue;
        // The part number serves as the pick name, which ties each handle's pixels to its part.
        loadName(static_cast<unsigned>(part));
        qvboxhandles::drawHandle(gl, QVOSCRoundToPixel(p.x), QVOSCRoundToPixel(p.y), kHandleHalfSize * scale, active == part);
    }
    if (viewPointOfPart(kCentre, p)) {
        loadName(kCentre);
        const double r = 3.5 * scale;
        if (!selecting) {
            gl.color4f(0.0f, 0.0f, 0.0f, 0.5f);
            QVGLArcf(p.x, p.y, r + 1, r + 1, 0.0, 2 * std::numbers::pi);
            if (active == kCentre)
                gl.color4f(1.0f, 0.8f, 0.2f, 1.0f);
            else
                gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
        QVGLArcf(p.x, p.y, r, r, 0.0, 2 * std::numbers::pi);
    }
    // Drawn last, so the shape handle lies over a box handle at the same spot.
    if (viewPointOfPart(kShapeHandle, p)) {
        loadName(kShapeHandle);
        drawShapeHandle(p.x, p.y, active == kShapeHandle);
    }
    // Resets the name, so nothing drawn later is picked as the shape handle.
    loadName(0);
    gl.matrixMode(ShapeGL::kModelview);
    gl.popMatrix();
    gl.popAttrib();
}

std::string QVShapeOSC::getCursorWithEvent(const ui::Event&)
{
    switch (_activePart) {
    case kCentre:
        return WGCursor::JXCursorWithName(JXCursorMove);
    case kShapeHandle:
        return WGCursor::JXCursorWithName(JXCursorSpecialSelect);
    default:
        return qvboxhandles::resizeCursor(_activePart);
    }
}

bool QVShapeOSC::startLocalPoint(const ui::Event& e, KWVector3<double>& out)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_delegate)
        return false;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    KWVector3<double> p(film.x, film.y, 0.0);
    // Onto the shape's plane as it is now, then into its space at the press.
    if (!d->projectPoint(p, 5))
        return false;
    // After the projection p is in the shape's present space. It goes out to world space and back
    // through the inverse stored at the press, because sizing moves the shape during the drag and
    // the measurements must not move with it.
    ShapeM44 now;
    d->getLocalToWorld(now);
    out = qvboxhandles::transformPoint(_startWorldToLocal, qvboxhandles::transformPoint(now, p));
    return true;
}

void QVShapeOSC::mouseDown(const ui::Event& e)
{
    QVRotoshape* shape = getRotoshape();
    QVOSCObjectDelegate* d = delegate();
    // The second press of a double click starts no drag.
    if (!shape || !d || !_delegate || e.clickCount > 1)
        return;
    const std::int32_t part = _activePart;
    KWVector3<double> local;
    // A part without a position, such as none at all, cannot be dragged.
    if (!localPointOfPart(part, local))
        return;
    d->setChannel(shape->getRootChannel());
    _dragPart = part;
    // These values are the baseline of the whole drag and are not updated while it runs.
    _startHalf = getHalfSize(editTime());
    _startPosition = d->getPosition();
    d->getLocalToWorld(_startLocalToWorld);
    if (!_startWorldToLocal.invert(_startLocalToWorld, 0.0)) {
        // A flat shape (no depth in a 2D group): give its z a unit depth.
        ShapeM44 deep = _startLocalToWorld;
        deep(2, 2) = 1.0;
        if (!_startWorldToLocal.invert(deep, 0.0))
            return;
    }
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _startFilm = KWVector2<double>(film.x, film.y);
    // Set only after the matrix could be inverted; until then a failed press has opened no
    // capture, and mouseDragged and mouseUp ignore it.
    _dragging = true;
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(undoNameOfPart(part))));
}

void QVShapeOSC::mouseDragged(const ui::Event& e)
{
    QVRotoshape* shape = getRotoshape();
    if (!_dragging || !shape)
        return;
    if (_dragPart == kCentre) {
        moveStep(e);
    } else if (_dragPart == kShapeHandle) {
        KWVector3<double> p;
        if (startLocalPoint(e, p))
            dragShapeHandle(editTime(), p);
    } else {
        sizeStep(e);
    }
    shape->setDirty(true, true);
    if (QVOSCObjectDelegate* d = delegate())
        d->dirty();
    _delegate->notifyChangeDelta();
}

void QVShapeOSC::mouseUp(const ui::Event&)
{
    // Without a started drag there is no capture to end, so the release does nothing.
    if (!_dragging)
        return;
    _dragging = false;
    _dragPart = 0;
    if (_delegate) {
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
}

void QVShapeOSC::sizeStep(const ui::Event& e)
{
    KWVector3<double> m;
    if (!startLocalPoint(e, m))
        return;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    const std::int32_t part = _dragPart;
    // All four sides start from the size at the press, so returning the pointer to where it began
    // restores the original size.
    double left = -_startHalf.x, right = _startHalf.x, bottom = -_startHalf.y, top = _startHalf.y;
    // With Option and a half width of 100, a left handle dragged to x = -130 sets the sides to
    // -130 and 130.
    if (option) {
        // About the centre: both sides move.
        if (qvboxhandles::isLeft(part) || qvboxhandles::isRight(part))
            left = -(right = std::abs(m.x));
        if (qvboxhandles::isTop(part) || qvboxhandles::isBottom(part))
            bottom = -(top = std::abs(m.y));
    } else {
        if (qvboxhandles::isLeft(part))
            left = m.x;
        if (qvboxhandles::isRight(part))
            right = m.x;
        if (qvboxhandles::isBottom(part))
            bottom = m.y;
        if (qvboxhandles::isTop(part))
            top = m.y;
    }
    // Both starting halves must be positive, as the factors below divide by them.
    if (shift && qvboxhandles::isCorner(part) && _startHalf.x > 0 && _startHalf.y > 0) {
        // The larger of the two factors for both sides, the opposite corner
        // (or the centre) staying.
        const double hx = qvboxhandles::isLeft(part) ? -_startHalf.x : _startHalf.x;
        const double hy = qvboxhandles::isBottom(part) ? -_startHalf.y : _startHalf.y;
        const double ax = option ? 0.0 : -hx, ay = option ? 0.0 : -hy;
        // For halves (100, 50), the top-right corner dragged to (150, 60) gives fx = 250 / 200 =
        // 1.25 and fy = 110 / 100 = 1.1. The larger, 1.25, puts the corner at (150, 75), and the
        // new 250 by 125 keeps the 2 to 1 shape.
        const double fx = (m.x - ax) / (hx - ax), fy = (m.y - ay) / (hy - ay);
        const double f = std::max(std::abs(fx), std::abs(fy));
        // The shared factor keeps each axis's own sign, so a corner dragged past the fixed point
        // flips on that axis alone.
        const double x1 = ax + (hx - ax) * std::copysign(f, fx);
        const double y1 = ay + (hy - ay) * std::copysign(f, fy);
        if (option) {
            left = -(right = std::abs(x1));
            bottom = -(top = std::abs(y1));
        } else {
            left = std::min(ax, x1);
            right = std::max(ax, x1);
            bottom = std::min(ay, y1);
            top = std::max(ay, y1);
        }
    }
    // A side dragged past its opposite trades places with it: left moved to 140 with right at 100
    // becomes 100 to 140, never a negative width.
    if (left > right)
        std::swap(left, right);
    if (bottom > top)
        std::swap(bottom, top);
    const CMTime t = editTime();
    setHalfSize(t, (right - left) / 2, (top - bottom) / 2);
    // The new centre, in the space at the press, stays where it is there.
    QVOSCObjectDelegate* d = delegate();
    // Back to the press position first, so moves from earlier steps do not add up. The right side
    // dragged from 100 to 140, with left at -100, then puts the centre at 20.
    d->setPosition(_startPosition);
    moveOriginTo(KWVector3<double>((left + right) / 2, (bottom + top) / 2, 0));
}

// Moves the shape until its origin lies at c, a point in the space at the press. The wanted and
// present origins are both taken to the parent's space, and their difference is added to the
// position.
void QVShapeOSC::moveOriginTo(const KWVector3<double>& c)
{
    QVOSCObjectDelegate* d = delegate();
    const KWVector3<double> wanted = qvboxhandles::transformPoint(_startLocalToWorld, c);
    // Twice: the second step takes up what a pixel aspect between the shape
    // and its parent leaves of the first.
    for (int i = 0; i < 2; ++i) {
        ShapeM44 now, worldToParent;
        d->getLocalToWorld(now);
        d->getWorldToParent(worldToParent);
        const KWVector3<double> is = qvboxhandles::transformPoint(now, KWVector3<double>(0, 0, 0));
        const KWVector3<double> w = qvboxhandles::transformPoint(worldToParent, wanted);
        const KWVector3<double> h = qvboxhandles::transformPoint(worldToParent, is);
        const KWVector3<double> delta(w.x - h.x, w.y - h.y, w.z - h.z);
        // Already in place, so the position is not written again.
        if (std::abs(delta.x) < 1e-9 && std::abs(delta.y) < 1e-9 && std::abs(delta.z) < 1e-9)
            break;
        const KWVector3<double> p = d->getPosition();
        d->setPosition(KWVector3<double>(p.x + delta.x, p.y + delta.y, p.z + delta.z));
    }
}

void QVShapeOSC::moveStep(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    double dx = film.x - _startFilm.x, dy = film.y - _startFilm.y;
    // Shift keeps only the larger axis: a move of (30, -12) becomes (30, 0), and a tie stays
    // horizontal.
    if (e.modifierFlags & ui::kShiftKeyMask) {
        if (std::abs(dx) >= std::abs(dy))
            dy = 0;
        else
            dx = 0;
    }
    // The delegate turns the film-space drag into a change of position. It is added to the
    // position at the press, as dx and dy cover the whole drag.
    const KWVector3<double> delta = d->calcDragFrom(KWVector3<double>(_startFilm.x, _startFilm.y, 0),
                                                    KWVector3<double>(_startFilm.x + dx, _startFilm.y + dy, 0));
    d->setPosition(KWVector3<double>(_startPosition.x + delta.x, _startPosition.y + delta.y,
                                     _startPosition.z + delta.z));
}

// ---- QVSuperEllipseOSC -----------------------------------------------------------------------

QVSuperEllipseOSC::~QVSuperEllipseOSC() = default;

KWVector2<double> QVSuperEllipseOSC::getHalfSize(const CMTime& t)
{
    QVRotoshape* shape = getRotoshape();
    double rx = 0, ry = 0;
    // Without a shape the size is zero. For this shape the channel's values are the half sizes
    // themselves.
    if (shape)
        shape->getShape().getEllipseRadiusChannel()->getValue(t, rx, ry);
    return {rx, ry};
}

void QVSuperEllipseOSC::setHalfSize(const CMTime& t, double hx, double hy)
{
    // Negative sizes are raised to zero before they are stored.
    if (QVRotoshape* shape = getRotoshape())
        shape->getShape().setGeometricShapeRadius(t, std::max(0.0, hx), std::max(0.0, hy));
}

bool QVSuperEllipseOSC::localPointOfPart(std::int32_t part, KWVector3<double>& out)
{
    if (part != kShapeHandle)
        return QVShapeOSC::localPointOfPart(part, out);
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return false;
    const CMTime t = editTime();
    const KWVector2<double> h = getHalfSize(t);
    const double c = std::clamp(shape->getShape().getEllipseCurvatureChannel()->getValueAsDouble(t), 0.0, 1.0);
    // The handle sits on the curve at parameter 45 degrees. Curvature 0 puts it at the box corner
    // (hx, hy), and curvature 1 at about 0.707 of that.
    const KWVector2<double> p = KWAlgorithm::superEllipse(std::numbers::pi / 4, h.x, h.y, c);
    out = KWVector3<double>(p.x, p.y, 0);
    return true;
}

double QVSuperEllipseOSC::curvatureForPoint(double hx, double hy, double px, double py)
{
    // The diagonal point of curvature c is (hx, hy) · (1/√2)^c: c = −2 log2 f
    // for the share f of the diagonal the pointer projects to.
    const double n = hx * hx + hy * hy;
    // A box of almost no size has no diagonal to project on, so it counts as fully curved. Written
    // as a negated comparison, the test catches NaN as well.
    if (!(n > 1e-12))
        return 1.0;
    // The pointer is projected onto the diagonal, so movement across it has no effect. For halves
    // (100, 50), (80, 40) gives f = 0.8 and curvature about 0.64; (100, 50) gives f = 1 and
    // curvature 0; (70, 35) gives 0.7, below 0.707, and so curvature 1.
    const double f = (px * hx + py * hy) / n;
    if (!(f > std::sqrt(0.5)))
        return 1.0;
    if (f >= 1.0)
        return 0.0;
    return std::clamp(-2.0 * std::log2(f), 0.0, 1.0);
}

void QVSuperEllipseOSC::dragShapeHandle(const CMTime& t, const KWVector3<double>& p)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return;
    shape->getShape().setEllipseCurvature(t, curvatureForPoint(_startHalf.x, _startHalf.y, p.x, p.y));
}

void QVSuperEllipseOSC::outlinePoints(const CMTime& t, std::vector<KWVector2<double>>& points)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return;
    // The angle runs down from a full turn, so the points go clockwise. The first point is not
    // repeated at the end, because draw closes the loop.
    const KWVector2<double> h = getHalfSize(t);
    const double c = std::max(0.0, shape->getShape().getEllipseCurvatureChannel()->getValueAsDouble(t));
    // The outline the shape draws: the curve of its curvature, one point a degree.
    for (int k = 0; k < 360; ++k)
        points.push_back(KWAlgorithm::superEllipse(2 * std::numbers::pi - k * std::numbers::pi / 180, h.x, h.y, c));
}

const char* QVSuperEllipseOSC::undoNameOfPart(std::int32_t) const { return "Undo Shape Change"; }

// ---- QVRectangleOSC --------------------------------------------------------------------------

QVRectangleOSC::~QVRectangleOSC() = default;

KWVector2<double> QVRectangleOSC::getHalfSize(const CMTime& t)
{
    QVRotoshape* shape = getRotoshape();
    double w = 0, h = 0;
    if (shape)
        shape->getShape().getEllipseRadiusChannel()->getValue(t, w, h);
    // For a rectangle the same channel holds full width and height, so 200 by 100 gives (100, 50).
    // setHalfSize doubles the values again, and the two must stay in step.
    return {w / 2, h / 2};
}

void QVRectangleOSC::setHalfSize(const CMTime& t, double hx, double hy)
{
    if (QVRotoshape* shape = getRotoshape())
        shape->getShape().setGeometricShapeRadius(t, 2 * std::max(0.0, hx), 2 * std::max(0.0, hy));
}

bool QVRectangleOSC::localPointOfPart(std::int32_t part, KWVector3<double>& out)
{
    if (part != kShapeHandle)
        return QVShapeOSC::localPointOfPart(part, out);
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return false;
    const CMTime t = editTime();
    const KWVector2<double> h = getHalfSize(t);
    // With halves (100, 50), a roundness of 20 puts the handle at (-80, 50), and a roundness of 80
    // is held at 50, which gives (-50, 50).
    const double r = shape->getShape().getRoundnessChannel()->getValueAsDouble(t);
    // On the top edge, the roundness in from the top-left corner (at most
    // half the shorter side).
    out = KWVector3<double>(-h.x + std::clamp(r, 0.0, std::min(h.x, h.y)), h.y, 0);
    return true;
}

double QVRectangleOSC::roundnessForPoint(double hx, double hy, double px)
{
    // The limit is a whole number and never negative, which keeps the clamp's bounds in order.
    const double limit = std::floor(std::max(0.0, std::min(hx, hy)));
    // The distance from the left side, rounded to a whole number. For halves (100, 50), px = -79.7
    // gives 20, and px = 20 gives 120, cut to 50.
    return std::clamp(std::floor(px + hx + 0.5), 0.0, limit);
}

void QVRectangleOSC::dragShapeHandle(const CMTime& t, const KWVector3<double>& p)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return;
    // Only the pointer's x counts, measured against the half size stored at the press.
    shape->getShape().setRectangleRoundness(t, roundnessForPoint(_startHalf.x, _startHalf.y, p.x));
}

void QVRectangleOSC::outlinePoints(const CMTime& t, std::vector<KWVector2<double>>& points)
{
    const KWVector2<double> h = getHalfSize(t);
    // Replaces whatever the vector held. The outline is the plain box; roundness does not shape
    // it.
    points = {{-h.x, h.y}, {h.x, h.y}, {h.x, -h.y}, {-h.x, -h.y}};
}

void QVRectangleOSC::drawShapeHandle(double x, double y, bool active)
{
    const std::shared_ptr<HKMultiResTexture>& texture = shapeCornerRadiusTexture();
    if (HKIsSelecting() || !texture) {
        // Picking (and a missing image) uses the plain disc.
        QVShapeOSC::drawShapeHandle(x, y, active);
        return;
    }
    Rasterine::GL gl;
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    texture->drawCentred(QVOSCRoundToPixel(x), QVOSCRoundToPixel(y));
}

const char* QVRectangleOSC::undoNameOfPart(std::int32_t) const { return "Undo Shape Change"; }
