/*
 * Draws a rotation gizmo of three axis rings, a view ring and a ball, and turns pointer movement
 * on it into rotations. In the event path, mouseDown stores the frame and start point,
 * mouseDragged passes the whole turn since the press to rotateBy, and mouseUp ends the drag. The
 * other path is armed by reset, after which calcDelta returns just the turn added since its last
 * call. Both rely on dragPoint to map a pointer ray to a point on the gizmo.
 */
#include <handlewick/HKRotate3DOSC.h>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>

#include <cmath>
#include <numbers>

namespace {

namespace GLenums = Rasterine::GLenums;
using V3 = KWVector3<double>;

// Intersects the ray with the plane through centre with normal n. For centre (0, 0, 0), n = (0, 0,
// 1) and a ray from (0, 0, 10) along (0, 0, -2), dn is -1 and s is 10, so out is the centre. A
// negative s is accepted too, which means a plane behind the ray's origin also counts.
bool onPlaneThrough(const V3& centre, const V3& n, const KWRay3<double>& ray, V3& out)
{
    const V3 r = HKGizmo::unit(ray.direction);
    const double dn = r.dot(n);
    // A ray almost parallel to the plane has no usable crossing point.
    if (std::abs(dn) < 1e-9)
        return false;
    const double s = -(ray.origin - centre).dot(n) / dn;
    out = ray.origin + r * s;
    return std::isfinite(s);
}

} // namespace

HKRotate3DOSC::HKRotate3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
}

HKRotate3DOSC::~HKRotate3DOSC() = default;

// With these defaults there is no frame or ray, so draw shows nothing and mouseDown starts no
// drag. beginRotate can refuse a drag by returning false.
bool HKRotate3DOSC::getTransformInfo(HKTransformFrame&) { return false; }
bool HKRotate3DOSC::getViewRay(const ui::Event&, KWRay3<double>&) { return false; }
bool HKRotate3DOSC::beginRotate(std::int32_t, const HKTransformFrame&) { return true; }
void HKRotate3DOSC::rotateBy(const KWVector3<double>&, double, int, const ui::Event&) {}
void HKRotate3DOSC::endRotate() {}

void HKRotate3DOSC::drawGeometry(const HKTransformFrame& info, std::int32_t active)
{
    // During a drag the highlight stays on the dragged part, whatever _activePart becomes.
    drawRotateParts(info, _rotating ? _dragPart : active, _enabledAxes);
}

void HKRotate3DOSC::drawGeometry(const HKTransformFrame& info, bool showAll, bool rotating, std::int32_t active)
{
    unsigned axes = _enabledAxes;
    // Leaves just the ring being turned: for kRotateX + 1 the mask is 1 << 1 = 2. The view and
    // free parts give 0, which hides all three axis rings.
    if (rotating && !showAll)
        axes &= active >= kRotateX && active <= kRotateZ ? 1u << (active - kRotateX) : 0u;
    drawRotateParts(info, active, axes);
}

void HKRotate3DOSC::drawRotateParts(const HKTransformFrame& info, std::int32_t active, unsigned axes)
{
    KWVector2<double> centre;
    if (!info.toView(info.centre, centre))
        return;
    const double backing = info.backingScale > 0 ? info.backingScale : 1.0;
    Rasterine::GL gl;
    const double radius = info.worldLength(kSphereRadius);
    // The view ring and the silhouette are see-through.
    const HKGizmo::SeeThroughParts seeThrough;
    for (int k = 0; k < 3; ++k) {
        if (!(axes & (1u << k)))
            continue;
        // The name goes in before the ring is drawn, so that a pick reports the part number for
        // it.
        loadName(static_cast<unsigned>(kRotateX + k));
        HKGizmo::colour(HKGizmo::kAxisColours[k], active == kRotateX + k);
        // Lines are wider while selecting, to make thin rings easier to hit: at a backing scale of
        // 2, 12 pixels instead of 3.
        gl.lineWidth(static_cast<float>((HKIsSelecting() ? 6.0 : 1.5) * backing));
        // The ring around axis k lies in the plane of the other two: for k = 0 those are axes 1
        // and 2.
        HKGizmo::worldRing(info, info.axes[(k + 1) % 3], info.axes[(k + 2) % 3], radius);
    }
    // The view ring and the sphere's silhouette, in view pixels.
    const float grey[4] = {0.85f, 0.85f, 0.85f, 0.9f};
    loadName(kRotateView);
    HKGizmo::colour(grey, active == kRotateView);
    gl.lineWidth(static_cast<float>((HKIsSelecting() ? 6.0 : 1.5) * backing));
    HKGizmo::viewCircle(centre.x, centre.y, kSphereRadius * kViewRingFactor * backing, false, 64);
    // The silhouette is left out of selection; hitCheck finds the ball with a ray test instead.
    if (!HKIsSelecting()) {
        const float faint[4] = {1.0f, 1.0f, 1.0f, 0.35f};
        HKGizmo::colour(faint, active == kRotateFree);
        gl.lineWidth(static_cast<float>(backing));
        HKGizmo::viewCircle(centre.x, centre.y, kSphereRadius * backing, false, 64);
    }
    // Resets the name, so that whatever is drawn next does not count as the view ring.
    loadName(0);
    gl.lineWidth(static_cast<float>(backing));
}

bool HKRotate3DOSC::hitsSphere(const HKTransformFrame& info, const KWRay3<double>& ray, V3* point)
{
    double t = 0;
    V3 hit;
    const KWRay3<double> r(ray.origin, HKGizmo::unit(ray.direction));
    if (!KWIntersectRayWithSphere(r, info.centre, info.worldLength(kSphereRadius), t, hit))
        return false;
    if (point)
        *point = hit;
    return true;
}

bool HKRotate3DOSC::dragPoint(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& ray, V3& out)
{
    switch (part) {
    case kRotateX:
    case kRotateY:
    case kRotateZ: return onPlaneThrough(info.centre, info.axes[part - kRotateX], ray, out);
    // The view ring turns in the plane through the centre that faces the eye.
    case kRotateView: return onPlaneThrough(info.centre, HKGizmo::unit(info.eyeAxes[2]), ray, out);
    case kRotateFree: {
        if (hitsSphere(info, ray, &out))
            return true;
        // Off the ball: the point of its silhouette under the pointer.
        V3 p;
        if (!onPlaneThrough(info.centre, HKGizmo::unit(info.eyeAxes[2]), ray, p))
            return false;
        const V3 d = HKGizmo::unit(p - info.centre);
        // A unit vector has a squared length of 1, so less than half means there was no direction
        // to normalise.
        if (d.length2() < 0.5)
            return false;
        out = info.centre + d * info.worldLength(kSphereRadius);
        return true;
    }
    default: return false;
    }
}

// Gives the whole turn from start to now about the centre. The result lies within half a turn
// either way, as it comes from a single atan2.
bool HKRotate3DOSC::turnBetween(std::int32_t part, const HKTransformFrame& info, const V3& start, const V3& now,
                                bool snap, V3& axis, double& angle)
{
    const V3 v0 = start - info.centre, v1 = now - info.centre;
    if (v0.length2() < 1e-24 || v1.length2() < 1e-24)
        return false;
    if (part == kRotateFree) {
        const V3 c = v0.cross(v1);
        // Points in line with the centre give no cross product to take an axis from, so the turn
        // is reported as zero.
        if (c.length() < 1e-12 * v0.length() * v1.length()) {
            axis = info.eyeAxes[2];
            angle = 0;
            return true;
        }
        axis = HKGizmo::unit(c);
        // The cross product's length is not negative, so the angle runs from 0 to pi and the axis
        // carries the direction. Snapping is not applied to the free part.
        angle = std::atan2(c.length(), v0.dot(v1));
        return true;
    }
    if (part >= kRotateX && part <= kRotateZ)
        axis = info.axes[part - kRotateX];
    else if (part == kRotateView)
        axis = HKGizmo::unit(info.eyeAxes[2]);
    else
        return false;
    // The sign follows the right-hand rule: from (1, 0, 0) to (0, 1, 0) about (0, 0, 1) is +90
    // degrees.
    angle = std::atan2(v0.cross(v1).dot(axis), v0.dot(v1));
    if (snap) {
        const double step = std::numbers::pi / 4;
        // Rounds to the nearest 45 degrees: 50 becomes 45 and 70 becomes 90. The small term lets
        // an angle a hair below the halfway mark still round up.
        angle = std::floor(angle / step + 0.5 + 1e-7) * step;
    }
    return true;
}

// Has to run before calcDelta, which measures its first step from spherePoint. Two zero vectors
// disarm it, and calcDelta then returns false.
void HKRotate3DOSC::reset(const V3& start, const V3& spherePoint)
{
    _resetStart = start;
    _resetPoint = _lastPoint = spherePoint;
    _turning = start.length2() > 0 || spherePoint.length2() > 0;
    _turned = _applied = 0.0;
}

bool HKRotate3DOSC::calcDelta(const KWRay3<double>& ray, const HKTransformFrame& info,
                              const KWMatrix44Tmpl<double>& localToAxes, bool snap, std::int32_t part,
                              KWQuat<double>& c)
{
    // The caller gets the identity rotation whenever the result is false.
    c = KWQuat<double>(1.0, 0.0, 0.0, 0.0);
    V3 axis;
    if (part >= kRotateX && part <= kRotateZ)
        axis = HKGizmo::unit(info.axes[part - kRotateX]);
    else if (part == kRotateView)
        axis = HKGizmo::unit(info.eyeAxes[2]);
    else
        return false;
    V3 now;
    if (!_turning || axis.length2() < 0.5 || !dragPoint(part, info, ray, now))
        return false;
    // Drops the component along the axis, so that just movement around it counts.
    auto inPlane = [&](const V3& p) {
        const V3 v = p - info.centre;
        return v - axis * v.dot(axis);
    };
    const V3 v0 = inPlane(_lastPoint), v1 = inPlane(now);
    if (v0.length2() < 1e-24 || v1.length2() < 1e-24)
        return false;
    // Adding up small steps lets the total pass half a turn, which one start-to-now angle could
    // not show. Each single step still has to be under half a turn to keep its sign.
    _turned += std::atan2(v0.cross(v1).dot(axis), v0.dot(v1));
    _lastPoint = now;
    const double step = std::numbers::pi / 4;
    // The total is snapped, not the step, or slow movement would round to nothing each time. At 20
    // degrees the total is 0, at 30 it becomes 45 and the caller gets 45, and at 40 it gets 0
    // because _applied already holds 45.
    const double total = snap ? std::floor(_turned / step + 0.5 + 1e-7) * step : _turned;
    const double angle = total - _applied;
    _applied = total;
    // The axis in the tool's axes, then in the element's frame (both
    // orthonormal: through the transposes).
    const V3 a(axis.dot(HKGizmo::unit(info.axes[0])), axis.dot(HKGizmo::unit(info.axes[1])),
               axis.dot(HKGizmo::unit(info.axes[2])));
    const V3 local = HKGizmo::unit(V3(localToAxes(0, 0) * a.x + localToAxes(1, 0) * a.y + localToAxes(2, 0) * a.z,
                                      localToAxes(0, 1) * a.x + localToAxes(1, 1) * a.y + localToAxes(2, 1) * a.z,
                                      localToAxes(0, 2) * a.x + localToAxes(1, 2) * a.y + localToAxes(2, 2) * a.z));
    // A quaternion stores the half angle: a 90 degree turn gives a first component of cos 45,
    // about 0.707.
    const double s = std::sin(angle / 2);
    c = KWQuat<double>(std::cos(angle / 2), local.x * s, local.y * s, local.z * s);
    return true;
}

HKTransformFrame HKRotate3DOSC::toolFrame(const HKTransformInfo& info, const KWMatrix44Tmpl<double>& localToAxes)
{
    HKTransformFrame frame(info);
    KWMatrix44Tmpl<double> n;
    info.getLocalToWorld(n);
    // Removes scale and shear, so that the columns can serve as the element's axis directions.
    n.orthoNormalize();
    // Axis k of the tool in the world: the element's axes combined by row k
    // of localToAxes (the element's frame to the tool's axes, orthonormal).
    for (int k = 0; k < 3; ++k) {
        const V3 a(n(0, 0) * localToAxes(k, 0) + n(0, 1) * localToAxes(k, 1) + n(0, 2) * localToAxes(k, 2),
                   n(1, 0) * localToAxes(k, 0) + n(1, 1) * localToAxes(k, 1) + n(1, 2) * localToAxes(k, 2),
                   n(2, 0) * localToAxes(k, 0) + n(2, 1) * localToAxes(k, 1) + n(2, 2) * localToAxes(k, 2));
        // If the combination collapses, the axis that the frame already had is kept.
        if (a.length2() > 0.5)
            frame.axes[k] = HKGizmo::unit(a);
    }
    return frame;
}

bool HKRotate3DOSC::calcDelta(const V3& point, const HKTransformInfo& info,
                              const KWMatrix44Tmpl<double>& localToAxes, bool snap, std::int32_t part,
                              KWQuat<double>& c)
{
    KWMatrix44Tmpl<double> worldToLocal, localToWorld;
    info.getWorldToLocal(worldToLocal);
    // Uses the inverse of the world-to-local matrix, and falls back to the info's own matrix when
    // it cannot be inverted.
    if (!localToWorld.invert(worldToLocal, 0.0))
        info.getLocalToWorld(localToWorld);
    KWRay3<double> ray = info.getRay(point);
    // Brings the ray into world space, where the axes of toolFrame also lie.
    ray.transform(localToWorld);
    return calcDelta(ray, toolFrame(info, localToAxes), localToAxes, snap, part, c);
}

void HKRotate3DOSC::draw()
{
    HKTransformFrame info;
    if (!getTransformInfo(info))
        return;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    // The view circles are given in view pixels, so no earlier model-view transform may apply to
    // them.
    gl.loadIdentity();
    drawGeometry(info, _activePart);
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

// A part found by the base check wins; the ball is tried after that, since it would otherwise
// cover the rings in front of it.
std::int32_t HKRotate3DOSC::hitCheck(const ui::Event& e)
{
    const std::int32_t part = HKOnScreenControl::hitCheck(e);
    if (part != 0)
        return part;
    HKTransformFrame info;
    KWRay3<double> ray;
    if (getTransformInfo(info) && getViewRay(e, ray) && hitsSphere(info, ray))
        _activePart = kRotateFree;
    return _activePart;
}

void HKRotate3DOSC::mouseDown(const ui::Event& e)
{
    if (_rotating || e.clickCount > 1 || !isRotatePart(_activePart))
        return;
    KWRay3<double> ray;
    // _atPress stays fixed for the whole drag, so changes made by rotateBy do not shift the frame
    // that the angle is measured in.
    if (!getTransformInfo(_atPress) || !getViewRay(e, ray) || !dragPoint(_activePart, _atPress, ray, _startPoint))
        return;
    if (!beginRotate(_activePart, _atPress))
        return;
    // Set just after beginRotate has agreed, so a refused press leaves no drag for mouseUp to end.
    _dragPart = _activePart;
    _rotating = true;
}

void HKRotate3DOSC::mouseDragged(const ui::Event& e)
{
    KWRay3<double> ray;
    V3 p, axis;
    double angle = 0;
    if (!_rotating || !getViewRay(e, ray) || !dragPoint(_dragPart, _atPress, ray, p))
        return;
    const bool snap = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (!turnBetween(_dragPart, _atPress, _startPoint, p, snap, axis, angle))
        return;
    // The angle is the total since the press, not a step. The index is 0 to 2 for an axis ring and
    // -1 for the view and free parts.
    rotateBy(axis, angle, _dragPart >= kRotateX && _dragPart <= kRotateZ ? _dragPart - kRotateX : -1, e);
}

void HKRotate3DOSC::mouseUp(const ui::Event&)
{
    if (!_rotating)
        return;
    // The drag state is cleared first, so endRotate already sees the drag as over.
    _rotating = false;
    _dragPart = 0;
    endRotate();
}
