/*
 * Draws and drags a move handle with three axis arrows, an XY and a ZX square and a free-move disc
 * at the centre. A press on a move part stores the frame and the point under the pointer; every
 * drag event maps its view ray to a point under the same constraint and passes the difference to
 * moveBy, until the release ends the move. dragPoint does the mapping for this path, while
 * setDragDirection and the const calcDelta form a separate route that works in the frame's own
 * axes. partAtViewPoint finds a part by plain geometry in view coordinates, so its sizes have to
 * match those in drawMoveParts.
 */
#include <handlewick/HKMove3DOSC.h>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>

#include <algorithm>
#include <cmath>

namespace {

namespace GLenums = Rasterine::GLenums;
using V3 = KWVector3<double>;

} // namespace

HKMove3DOSC::HKMove3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
}

HKMove3DOSC::~HKMove3DOSC() = default;

bool HKMove3DOSC::getTransformInfo(HKTransformFrame&) { return false; }
bool HKMove3DOSC::getViewRay(const ui::Event&, KWRay3<double>&) { return false; }
bool HKMove3DOSC::beginMove(std::int32_t, const HKTransformFrame&) { return true; }
void HKMove3DOSC::moveBy(const KWVector3<double>&, const ui::Event&) {}
void HKMove3DOSC::endMove() {}

void HKMove3DOSC::drawGeometry(const HKTransformFrame& info, std::int32_t active)
{
    // While a move runs, the dragged part stays highlighted even if the part passed in changes.
    drawMoveParts(info, _moving ? _dragPart : active, _enabledAxes);
}

void HKMove3DOSC::drawMoveParts(const HKTransformFrame& info, std::int32_t active, unsigned axes)
{
    KWVector2<double> centre;
    if (!info.toView(info.centre, centre))
        return;
    const double backing = info.backingScale > 0 ? info.backingScale : 1.0;
    // A point that cannot be projected falls back to the centre, so its part shrinks towards the
    // disc and no unset coordinates are drawn.
    auto at = [&](const V3& p) {
        KWVector2<double> v;
        return info.toView(p, v) ? v : centre;
    };
    Rasterine::GL gl;
    // The plane squares are see-through.
    const HKGizmo::SeeThroughParts seeThrough;
    for (int k = 0; k < 3; ++k) {
        // Bit k of the mask enables axis k, and a square needs both of its axes. A mask of 5
        // (binary 101) draws the X and Z arrows and the ZX square.
        if (!(axes & (1u << k)))
            continue;
        const KWVector2<double> end = at(info.centre + info.axes[k] * info.worldLength(kArrowLength));
        loadName(static_cast<unsigned>(kMoveX + k));
        HKGizmo::colour(HKGizmo::kAxisColours[k], active == kMoveX + k);
        // The line is three times as thick in a selection pass, which makes the thin arrow easier
        // to hit.
        gl.lineWidth(static_cast<float>((HKIsSelecting() ? 6.0 : 2.0) * backing));
        gl.begin(GLenums::kLines);
        gl.vertex2d(centre.x, centre.y);
        gl.vertex2d(end.x, end.y);
        gl.end();
        HKGizmo::viewCircle(end.x, end.y, 4 * backing, true, 16);
    }
    const float plane[4] = {0.9f, 0.9f, 0.4f, 0.45f};
    for (int i = 0; i < 2; ++i) {
        const int a = i == 0 ? 0 : 2, b = i == 0 ? 1 : 0; // XY, then ZX
        if (!(axes & (1u << a)) || !(axes & (1u << b)))
            continue;
        auto corner = [&](double p, double q) {
            return at(info.centre + info.axes[a] * info.worldLength(p) + info.axes[b] * info.worldLength(q));
        };
        const std::int32_t part = i == 0 ? kMoveXY : kMoveZX;
        loadName(static_cast<unsigned>(part));
        HKGizmo::colour(plane, active == part);
        gl.begin(GLenums::kQuads);
        for (const KWVector2<double>& p : {corner(16, 16), corner(30, 16), corner(30, 30), corner(16, 30)})
            gl.vertex2d(p.x, p.y);
        gl.end();
    }
    // Drawn last, so the disc covers the inner ends of the arrows.
    loadName(kMoveFree);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    HKGizmo::colour(white, active == kMoveFree);
    HKGizmo::viewCircle(centre.x, centre.y, 6 * backing, true);
    loadName(0);
    gl.lineWidth(static_cast<float>(backing));
}

bool HKMove3DOSC::dragPoint(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& ray, V3& out)
{
    const V3 r = HKGizmo::unit(ray.direction);
    // A unit vector has a squared length of 1, so a value below 0.5 means the ray has no usable
    // direction.
    if (r.length2() < 0.5)
        return false;
    const V3 oc = ray.origin - info.centre;
    auto onPlane = [&](const V3& n) {
        const double dn = r.dot(n);
        if (std::abs(dn) < 1e-9)
            return false;
        // Solves (oc + r * s) . n = 0 for the distance s along the ray. With the origin 10 above
        // the plane and the ray pointing straight down at it, oc.n is 10 and dn is -1, so s is 10.
        const double s = -oc.dot(n) / dn;
        out = ray.origin + r * s;
        return std::isfinite(s);
    };
    switch (part) {
    case kMoveX:
    case kMoveY:
    case kMoveZ: {
        const V3& d = info.axes[part - kMoveX];
        // Finds the point of the axis line nearest to the ray; den is the squared sine of the
        // angle between them and nears zero when they are parallel, where no single point is
        // nearest. With d along X, oc = (3, 0, 10) and r = (0, 0, -1), rd is 0, den is 1 and t is
        // 3. The formula relies on d having unit length.
        const double rd = r.dot(d), den = 1.0 - rd * rd;
        if (std::abs(den) < 1e-9)
            return false;
        const double t = (-oc.dot(d) + oc.dot(r) * rd) / -den;
        out = info.centre + d * t;
        return std::isfinite(t);
    }
    // Each square moves in the plane whose normal is the axis it leaves out: Z for XY, Y for ZX.
    // The free move uses the eye's third axis as its normal.
    case kMoveXY: return onPlane(info.axes[2]);
    case kMoveZX: return onPlane(info.axes[1]);
    case kMoveFree: return onPlane(HKGizmo::unit(info.eyeAxes[2]));
    default: return false;
    }
}

bool HKMove3DOSC::calcDelta(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& from,
                            const KWRay3<double>& to, V3& delta)
{
    V3 a, b;
    if (!dragPoint(part, info, from, a) || !dragPoint(part, info, to, b))
        return false;
    // Both points come from the same frame and constraint, so grabbing a part away from its centre
    // adds no jump. On failure delta is left as it was.
    delta = b - a;
    return true;
}

void HKMove3DOSC::setDragDirection(const KWMatrix44Tmpl<double>& axesToEye, std::int32_t part)
{
    _directionPart = part;
    // A direction of the eye's space in the frame: through the inverse of
    // the frame-to-eye transform's 3 x 3 part.
    KWMatrix44Tmpl<double> linear = axesToEye, inverse;
    // Clears the translation and the bottom row, because a direction must be affected by the 3 x 3
    // part alone.
    linear(0, 3) = linear(1, 3) = linear(2, 3) = 0.0;
    linear(3, 0) = linear(3, 1) = linear(3, 2) = 0.0;
    linear(3, 3) = 1.0;
    // This default stays in place when the matrix cannot be inverted or the result is too short to
    // normalise.
    _viewInFrame = V3(0.0, 0.0, -1.0);
    if (inverse.invert(linear, 1e-12)) {
        // The negated third column is the inverse applied to (0, 0, -1). For an identity matrix
        // that gives (0, 0, -1) again.
        const V3 v(-inverse(0, 2), -inverse(1, 2), -inverse(2, 2));
        if (v.length2() > 1e-24)
            _viewInFrame = HKGizmo::unit(v);
    }
}

V3 HKMove3DOSC::calcDelta(const KWRay3<double>& from, const KWRay3<double>& to, const V3& point) const
{
    if (_directionPart < kMoveX || _directionPart > kMoveZ)
        return V3(0, 0, 0);
    // The comparisons turn into 0 or 1, so kMoveY gives (0, 1, 0).
    const V3 axis(_directionPart == kMoveX, _directionPart == kMoveY, _directionPart == kMoveZ);
    // The plane holding the axis, as square to the view as it can be.
    const V3 n = HKGizmo::unit(_viewInFrame - axis * _viewInFrame.dot(axis));
    // Taking the axis part out of the view direction leaves nothing when the view runs along the
    // axis, and then no plane is defined. A view of (0.6, 0, -0.8) with the X axis leaves (0, 0,
    // -0.8), so n is (0, 0, -1).
    if (n.length2() < 0.5)
        return V3(0, 0, 0);
    // Measures how far along the axis, from point, the ray meets the plane. The direction need not
    // be a unit vector, since dividing by dn cancels its length.
    auto foot = [&](const KWRay3<double>& ray, double& along) {
        const double dn = ray.direction.dot(n);
        if (std::abs(dn) < 1e-12)
            return false;
        const double s = (point - ray.origin).dot(n) / dn;
        if (!std::isfinite(s))
            return false;
        along = (ray.origin + ray.direction * s - point).dot(axis);
        return true;
    };
    double a = 0, b = 0;
    if (!foot(from, a) || !foot(to, b))
        return V3(0, 0, 0);
    return axis * (b - a);
}

std::int32_t HKMove3DOSC::partAtViewPoint(const HKTransformFrame& info, double x, double y)
{
    KWVector2<double> centre;
    if (!info.toView(info.centre, centre))
        return 0;
    const double backing = info.backingScale > 0 ? info.backingScale : 1.0;
    auto at = [&](const V3& p) {
        KWVector2<double> v;
        return info.toView(p, v) ? v : centre;
    };
    // The first match wins: the disc, then the arrows, then the squares. The disc has to come
    // first because the arrows start at its centre and would otherwise claim its hits.
    if (std::hypot(x - centre.x, y - centre.y) <= 6 * backing)
        return kMoveFree;
    for (int k = 0; k < 3; ++k) {
        // Within the drawn arrow: the thick picking line or the end disc.
        const KWVector2<double> end = at(info.centre + info.axes[k] * info.worldLength(kArrowLength));
        const double lx = end.x - centre.x, ly = end.y - centre.y, l2 = lx * lx + ly * ly;
        // Projects the pointer onto the arrow and clamps to its ends. For an arrow from (0, 0) to
        // (10, 0) and a pointer at (4, 2), t is 0.4 and the distance 2, a hit at scale 1. An arrow
        // of no length takes t = 0, which avoids a division by zero.
        const double t = l2 > 0 ? std::clamp(((x - centre.x) * lx + (y - centre.y) * ly) / l2, 0.0, 1.0) : 0.0;
        if (std::hypot(x - centre.x - t * lx, y - centre.y - t * ly) <= 3 * backing ||
            std::hypot(x - end.x, y - end.y) <= 4 * backing)
            return kMoveX + k;
    }
    for (int i = 0; i < 2; ++i) {
        const int a = i == 0 ? 0 : 2, b = i == 0 ? 1 : 0;
        auto corner = [&](double p, double q) {
            return at(info.centre + info.axes[a] * info.worldLength(p) + info.axes[b] * info.worldLength(q));
        };
        const KWVector2<double> q[4] = {corner(16, 16), corner(30, 16), corner(30, 30), corner(16, 30)};
        int sign = 0;
        bool inside = true;
        for (int j = 0; j < 4 && inside; ++j) {
            const KWVector2<double>& p0 = q[j];
            const KWVector2<double>& p1 = q[(j + 1) % 4];
            // The pointer is inside when it lies on the same side of all four edges. Either sign
            // will do, since the square's winding flips with the view, and a zero, on an edge's
            // line, counts for neither side.
            const double cross = (p1.x - p0.x) * (y - p0.y) - (p1.y - p0.y) * (x - p0.x);
            const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
            inside = !(s != 0 && sign != 0 && s != sign);
            if (s != 0)
                sign = s;
        }
        // With no sign at all, the square has collapsed to a line or a point, which does not count
        // as a hit.
        if (inside && sign != 0)
            return i == 0 ? kMoveXY : kMoveZX;
    }
    return 0;
}

void HKMove3DOSC::draw()
{
    HKTransformFrame info;
    if (!getTransformInfo(info))
        return;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    drawGeometry(info, _activePart);
    // drawGeometry may have left another matrix mode set, and popMatrix works on the stack of the
    // current mode.
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

void HKMove3DOSC::mouseDown(const ui::Event& e)
{
    if (_moving || e.clickCount > 1 || !isMovePart(_activePart))
        return;
    KWRay3<double> ray;
    if (!getTransformInfo(_atPress) || !getViewRay(e, ray) || !dragPoint(_activePart, _atPress, ray, _startPoint))
        return;
    // beginMove can refuse the move; _moving is not set until it agrees, so a refused press leads
    // to no moveBy or endMove.
    if (!beginMove(_activePart, _atPress))
        return;
    _dragPart = _activePart;
    _moving = true;
}

void HKMove3DOSC::mouseDragged(const ui::Event& e)
{
    KWRay3<double> ray;
    V3 p;
    // Uses the frame from the press, not the present one; a frame that follows the moved object
    // would feed the movement back into the result.
    if (!_moving || !getViewRay(e, ray) || !dragPoint(_dragPart, _atPress, ray, p))
        return;
    // The offset is the total since the press, not the step since the last event: pointer points
    // at 2 and then 5 along an axis give 2 and then 5. moveBy has to apply it to the values held
    // at the press.
    moveBy(p - _startPoint, e);
}

void HKMove3DOSC::mouseUp(const ui::Event&)
{
    if (!_moving)
        return;
    // The state is reset before endMove, which therefore already sees the control as idle.
    _moving = false;
    _dragPart = 0;
    endMove();
}
