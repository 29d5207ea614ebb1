#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KWVector2.h>

#include <vector>

template <class T>
class KWMatrix44Tmpl;

/// Plane geometry used by outlines.
namespace KWAlgorithm {

/// The point of a super-ellipse at angle a (radians): (rx·sgn(cos a)·|cos a|^c,
/// ry·sgn(sin a)·|sin a|^c). An exponent c of 1 gives the ellipse; smaller
/// ones square it off towards the rectangle, larger ones pinch it towards
/// the diamond.
KW_EXPORT KWVector2<double> superEllipse(double a, double rx, double ry, double c);

/// The sign of the turn a → b → c, computed exactly: 1 counter-clockwise
/// (in a y-up plane), −1 clockwise, 0 collinear. Non-finite input gives 0.
KW_EXPORT int orientation(const KWVector2<double>& a, const KWVector2<double>& b, const KWVector2<double>& c);

/// Whether the closed segments a0–a1 and b0–b1 have a common point (exact).
KW_EXPORT bool segmentsIntersect(const KWVector2<double>& a0, const KWVector2<double>& a1,
                                 const KWVector2<double>& b0, const KWVector2<double>& b1);

/// How the closed segments a0–a1 and b0–b1 meet (exact): bit 0 set for a
/// proper crossing (one point inside both), bit 1 for touching at an end or
/// a collinear overlap; 0 when they are apart.
KW_EXPORT int checkIntersection(const KWVector2<double>& a0, const KWVector2<double>& a1,
                                const KWVector2<double>& b0, const KWVector2<double>& b1);

/// The crossing of the segments a0–a1 and b0–b1: true with the point when
/// they cross at one point (parallel and collinear segments give false).
KW_EXPORT bool findIntersection(const KWVector2<double>& a0, const KWVector2<double>& a1,
                                const KWVector2<double>& b0, const KWVector2<double>& b1,
                                KWVector2<double>& point);

/// Whether the closed polygon through the points (the last joins the
/// first) has no two edges with a common point other than the vertex that
/// neighbouring edges share; neighbours that fold back over each other
/// cross. Fewer than 3 points, or a repeated point, are not simple. Exact
/// orientation tests, so the answer does not depend on rounding.
KW_EXPORT bool isSimplePolygon(const std::vector<KWVector2<double>>& points);

/// The projection of v onto the nearest of the directions at multiples of
/// stepDegrees from the x axis (45 when the step is not positive and
/// finite, or above 180): that unit direction times v's component along it.
/// A v shorter than 1e-7 (or not finite) has no direction and gives
/// `current`.
KW_EXPORT KWVector2<double> projectToAngleStep(const KWVector2<double>& v, const KWVector2<double>& current,
                                               double stepDegrees);

/// Points along the cubic Bézier p0, p1, p2, p3 for measuring it: the curve
/// is halved (de Casteljau) until each piece's two inner control points lie
/// within a tenth of a unit of its chord as `matrix` maps them (as they
/// stand without one), or `depth` halvings were made. Appends the start of
/// every piece in order (p0 first; p3 itself is not appended) and, when
/// `parameters` is given, each start's parameter: `start` + u · `span` for
/// the curve's own u in [0, 1). A depth below 0 counts as 0.
KW_EXPORT void BezierSubdivide(const KWVector2<double>& p0, const KWVector2<double>& p1, const KWVector2<double>& p2,
                               const KWVector2<double>& p3, int depth, double start, double span,
                               const KWMatrix44Tmpl<double>* matrix, std::vector<KWVector2<double>>& points,
                               std::vector<double>* parameters = nullptr);

} // namespace KWAlgorithm
