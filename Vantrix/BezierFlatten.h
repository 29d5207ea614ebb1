#pragma once

#include <Vantrix/Bezier.h>
#include <Vantrix/VantrixExport.h>

#include <vector>

/// Turning curves into polylines, and the curvature and crossing tests the
/// glyph code uses.
namespace VxBezier {

/// Appends the start points of the pieces of an adaptive split of the
/// quadratic (split at the point of largest deviation until a piece is
/// straight, or flat and short, or deeper than `maxDepth`). The curve's end
/// point is left to the caller.
VX_EXPORT void flattenBezier(int depth, int maxDepth, const QuadBezier& curve, std::vector<KWVector2<double>>& points);

/// The same for a curve of any degree covering [t0, t1] of the top-level
/// curve, stopping when a piece turns less than 4 degrees on each side of
/// its split point and deviates less than 0.005 from its chord, or at depth
/// 10; the parameter of each appended point goes to `params`.
VX_EXPORT void flattenBezier(int depth, const PlaneBezier& curve, double t0, double t1, std::vector<double>& params,
                             std::vector<KWVector2<double>>& points);

/// Whether the curvature of the quadratic reaches `k` somewhere (a
/// conservative test by interval bounds over halves down to 1/32 of it).
VX_EXPORT bool doesCurvatureExceed_Static(const QuadBezier& curve, double k);

/// The recursive step on κ² = N²/D³: N of degree 1, D of degree 2, `kk` the
/// squared limit.
VX_EXPORT bool doesCurvatureExceed_Help(const Bezier<double, double, StaticArray<double, 2>>& N,
                                        const Bezier<double, double, StaticArray<double, 3>>& D, double kk, int depth);

/// Whether segment a1–a2 crosses segment b1–b2 strictly inside the first
/// (its ends excluded by 1e-5) and anywhere on the second.
VX_EXPORT bool lineSegmentsIntersect(const KWVector2<double>& a1, const KWVector2<double>& a2,
                                     const KWVector2<double>& b1, const KWVector2<double>& b2);

} // namespace VxBezier
