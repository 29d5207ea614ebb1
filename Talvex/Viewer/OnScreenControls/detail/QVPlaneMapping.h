#pragma once

// Film-space mapping of points on an object's plane, shared by the
// controls that draw the kit's film-space handles (distort, positions,
// animation paths).

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <cmath>

namespace qvplanemapping {

/// (x, y, z) through m with the homogeneous divide; NO behind the eye or
/// for a point that does not map.
inline bool through(const KWMatrix44Tmpl<double>& m, double x, double y, double z, KWVector2<double>& out)
{
    const double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
    if (!(std::abs(w) > 1e-12))
        return false;
    out = KWVector2<double>((m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w,
                            (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

/// The point (x, y) of the plane z = planeZ that m maps to the film point
/// (fx, fy): the inverse of the plane's 3 x 3 homography. NO when the plane
/// is seen edge-on or the point lies on its horizon.
inline bool fromPlane(const KWMatrix44Tmpl<double>& m, double planeZ, double fx, double fy, double& x, double& y)
{
    const double a = m(0, 0), b = m(0, 1), c = m(0, 2) * planeZ + m(0, 3);
    const double d = m(1, 0), e = m(1, 1), f = m(1, 2) * planeZ + m(1, 3);
    const double g = m(3, 0), h = m(3, 1), i = m(3, 2) * planeZ + m(3, 3);
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::abs(det) > 1e-12))
        return false;
    const double px = (e * i - f * h) * fx + (c * h - b * i) * fy + (b * f - c * e);
    const double py = (f * g - d * i) * fx + (a * i - c * g) * fy + (c * d - a * f);
    const double pw = (d * h - e * g) * fx + (b * g - a * h) * fy + (a * e - b * d);
    if (!(std::abs(pw) > 1e-12))
        return false;
    x = px / pw;
    y = py / pw;
    return std::isfinite(x) && std::isfinite(y);
}

} // namespace qvplanemapping
