/*
 * Turns pointer rays into scale factors for a gizmo's handles. dragPoint finds the world point
 * that a ray picks for a part, and factors compares two such points by their offsets from the
 * frame's centre. Start and now are therefore comparable only when taken against the same centre
 * and axes.
 */
#include <handlewick/HKScale3DImpl.h>

#include "HKGizmoDrawing.h"

#include <algorithm>
#include <cmath>

using V3 = KWVector3<double>;

V3 HKScale3DImpl::handlePoint(std::int32_t part, const HKTransformFrame& info)
{
    if (part >= kScaleX && part <= kScaleZ)
        return info.centre + info.axes[part - kScaleX] * info.worldLength(kHandleDistance);
    return info.centre;
}

bool HKScale3DImpl::dragPoint(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& ray, V3& out)
{
    const V3 r = HKGizmo::unit(ray.direction);
    if (r.length2() < 0.5 || !isScalePart(part))
        return false;
    const V3 oc = ray.origin - info.centre;
    if (part == kScaleUniform) {
        const V3 n = HKGizmo::unit(info.eyeAxes[2]);
        const double dn = r.dot(n);
        // The uniform part is dragged on the plane through the centre that faces the eye; a ray
        // nearly parallel to it has no stable crossing.
        if (std::abs(dn) < 1e-9)
            return false;
        const double s = -oc.dot(n) / dn;
        out = ray.origin + r * s;
        return std::isfinite(s);
    }
    const V3& d = info.axes[part - kScaleX];
    const double rd = r.dot(d), den = 1.0 - rd * rd;
    if (std::abs(den) < 1e-9)
        return false;
    // Picks the point of the axis nearest the ray. With the centre at 0, d = (1, 0, 0), origin (3,
    // 2, 5) and r = (0, 0, -1), rd is 0 and t is 3.
    const double t = (-oc.dot(d) + oc.dot(r) * rd) / -den;
    out = info.centre + d * t;
    return std::isfinite(t);
}

bool HKScale3DImpl::factors(std::int32_t part, const HKTransformFrame& info, const V3& start, const V3& now, V3& out)
{
    // Set before the checks, so a false return still leaves neutral factors.
    out = V3(1.0, 1.0, 1.0);
    if (part == kScaleUniform) {
        const double d0 = (start - info.centre).length(), d1 = (now - info.centre).length();
        if (d0 < 1e-12)
            return false;
        const double f = std::max(d1 / d0, kMinimumFactor);
        out = V3(f, f, f);
        return true;
    }
    if (part < kScaleX || part > kScaleZ)
        return false;
    const V3& d = info.axes[part - kScaleX];
    const double a0 = (start - info.centre).dot(d), a1 = (now - info.centre).dot(d);
    if (std::abs(a0) < 1e-12)
        return false;
    // The ratio is signed: from 2 to 3 along the axis gives 1.5, from 2 to -1 gives -0.5. A ratio
    // under kMinimumFactor is replaced by it.
    out[part - kScaleX] = std::max(a1 / a0, kMinimumFactor);
    return true;
}
