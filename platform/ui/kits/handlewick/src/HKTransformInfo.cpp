/*
 * Captures a transform as a frame of world-space values and answers matrix and ray queries from
 * that capture. The constructor reads the source's matrices once, reducing them to a centre, unit
 * axes and an eye. The getters then rebuild matrices from these, so local space here carries no
 * scale. Inverse getters build on the forward ones, and getRay combines the stored view matrix
 * with the rebuilt local one.
 */
#include <handlewick/HKTransformInfo.h>

#include <cmath>

namespace {

using V3 = KWVector3<double>;
using M44 = KWMatrix44Tmpl<double>;

V3 unitOr(const V3& v, const V3& fallback)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 1e-12 ? V3(v.x / l, v.y / l, v.z / l) : fallback;
}

V3 column(const M44& m, int k) { return V3(m(0, k), m(1, k), m(2, k)); }

/// m · (p, 1) divided by w (p itself when w is 0).
V3 projected(const M44& m, const V3& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    if (w == 0.0)
        return p;
    return V3((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
              (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w,
              (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / w);
}

} // namespace

HKTransformInfo::~HKTransformInfo() = default;

HKTransformFrame::~HKTransformFrame() = default;

HKTransformFrame::HKTransformFrame(const HKTransformInfo& info, double backing)
{
    // A source that is already a frame is copied whole, including its backing scale; `backing` is
    // then ignored.
    if (const auto* frame = dynamic_cast<const HKTransformFrame*>(&info)) {
        *this = *frame;
        return;
    }
    position = info.getPosition();
    rotation = info.getRotation();
    scale = info.getScale();
    anchor = info.getPivot();
    M44 local;
    info.getLocalToWorld(local);
    centre = projected(local, anchor);
    // Normalizing drops the object's scale; an axis scaled to zero falls back to the matching
    // world axis.
    for (int k = 0; k < 3; ++k)
        axes[k] = unitOr(column(local, k), V3(k == 0, k == 1, k == 2));
    info.getWorldToView(worldToView);
    info.getWorldToParent(worldToParent);
    M44 worldToEye, eyeToWorld;
    info.getWorldToEye(worldToEye);
    // The inverse's columns are the eye's axes and position in world space. If it fails, eye and
    // eyeAxes keep their initial values.
    if (eyeToWorld.invert(worldToEye, 0.0)) {
        for (int k = 0; k < 3; ++k)
            eyeAxes[k] = unitOr(column(eyeToWorld, k), V3(k == 0, k == 1, k == 2));
        eye = column(eyeToWorld, 3);
    }
    backingScale = backing > 0 ? backing : 1.0;
    KWVector2<double> p0, p1;
    const V3& r = eyeAxes[0];
    // Projects two points one world unit apart across the view, so centre and eyeAxes must be set
    // by now. If they land 50 view units apart, pixelSize is 0.02 world units.
    if (toView(centre, p0) && toView(V3(centre.x + r.x, centre.y + r.y, centre.z + r.z), p1)) {
        const double l = std::hypot(p1.x - p0.x, p1.y - p0.y);
        if (l > 1e-9)
            pixelSize = 1.0 / l;
    }
}

void HKTransformFrame::getLocalToWorld(M44& m) const
{
    m.setIdentity();
    for (int k = 0; k < 3; ++k) {
        m(0, k) = axes[k].x;
        m(1, k) = axes[k].y;
        m(2, k) = axes[k].z;
    }
    // The translation is chosen so that the anchor lands on centre. With anchor (1, 0, 0), first
    // axis (0, 1, 0) and centre (5, 5, 0), it is (5, 4, 0).
    const V3 a(axes[0].x * anchor.x + axes[1].x * anchor.y + axes[2].x * anchor.z,
               axes[0].y * anchor.x + axes[1].y * anchor.y + axes[2].y * anchor.z,
               axes[0].z * anchor.x + axes[1].z * anchor.y + axes[2].z * anchor.z);
    m(0, 3) = centre.x - a.x;
    m(1, 3) = centre.y - a.y;
    m(2, 3) = centre.z - a.z;
}

void HKTransformFrame::getLocalToParent(M44& m) const
{
    M44 local;
    getLocalToWorld(local);
    m = worldToParent * local;
}

void HKTransformFrame::getParentToWorld(M44& m) const
{
    M44 inverse;
    // When there is no inverse, m is left as the caller passed it; the other inverting getters do
    // the same.
    if (inverse.invert(worldToParent, 0.0))
        m = inverse;
}

void HKTransformFrame::getWorldToFilm(M44& m) const { m = worldToView; }

// Film and view are the same space here, since getWorldToFilm returns worldToView.
void HKTransformFrame::getFilmToView(M44& m) const { m.setIdentity(); }

void HKTransformFrame::getWorldToView(M44& m) const { m = worldToView; }

void HKTransformFrame::getWorldToLocal(M44& m) const
{
    M44 local, inverse;
    getLocalToWorld(local);
    if (inverse.invert(local, 0.0))
        m = inverse;
}

void HKTransformFrame::getWorldToParent(M44& m) const { m = worldToParent; }

void HKTransformFrame::getParentToLocal(M44& m) const
{
    M44 local, inverse;
    getLocalToParent(local);
    if (inverse.invert(local, 0.0))
        m = inverse;
}

void HKTransformFrame::getWorldToEye(M44& m) const
{
    m.setIdentity();
    for (int k = 0; k < 3; ++k) {
        m(k, 0) = eyeAxes[k].x;
        m(k, 1) = eyeAxes[k].y;
        m(k, 2) = eyeAxes[k].z;
        // Transposing the axes inverts the rotation only while they are perpendicular. An eye at
        // (0, 0, 10) with unaligned-free axes puts the world origin at z = -10.
        m(k, 3) = -(eyeAxes[k].x * eye.x + eyeAxes[k].y * eye.y + eyeAxes[k].z * eye.z);
    }
}

KWRay3<double> HKTransformFrame::getRay(const V3& point) const
{
    M44 viewToWorld, worldToLocal;
    getWorldToLocal(worldToLocal);
    const V3 back = unitOr(eyeAxes[2], V3(0.0, 0.0, 1.0));
    // Without an inverse view, the ray starts at the point itself, taken as a world position, and
    // runs along the viewing direction.
    if (!viewToWorld.invert(worldToView, 0.0)) {
        KWRay3<double> ray(point, V3(-back.x, -back.y, -back.z));
        ray.transform(worldToLocal);
        return ray;
    }
    // Two world points under the view point at two depths of the view; the
    // ray runs away from the eye.
    const V3 a = projected(viewToWorld, V3(point.x, point.y, -1.0));
    const V3 b = projected(viewToWorld, V3(point.x, point.y, 1.0));
    V3 d = unitOr(V3(b.x - a.x, b.y - a.y, b.z - a.z), V3(-back.x, -back.y, -back.z));
    // Which depth is nearer depends on the projection, so a direction pointing back towards the
    // eye is reversed.
    if (d.x * back.x + d.y * back.y + d.z * back.z > 0)
        d = V3(-d.x, -d.y, -d.z);
    KWRay3<double> ray(a, d);
    // The ray is built in world space and returned in the frame's unscaled local space.
    ray.transform(worldToLocal);
    return ray;
}
