#pragma once

#include <Vantrix/Bezier.h>
#include <Vantrix/VantrixExport.h>

#include <vector>

/// Roots in [0, 1] of scalar Bézier curves, and crossings of a line segment
/// with plane quadratics and cubics.
///
/// Curves of up to five coefficients are solved in closed form through the
/// base library's polynomial solvers; longer ones by isolating one root at a
/// time with the sign changes of the coefficients, cutting the curve after
/// it and dividing it out.
namespace VxBezier {

/// Replaces `roots` with the roots of the curve in [0, 1], ascending.
VX_EXPORT void solve(const ScalarBezier& curve, KWArray<double>& roots);
/// Appends the roots of a curve whose end coefficients are not zero.
VX_EXPORT void solve0(const ScalarBezier& curve, KWArray<double>& roots);
/// Appends the roots in [0, 1] of a curve of at most five coefficients and
/// returns true; returns false, roots untouched, for a longer one.
VX_EXPORT bool solveAnalytic(const ScalarBezier& curve, KWArray<double>& roots);
/// One step of the numeric search: true with `root` set when a root was
/// isolated; false with `next` set to where the search goes on.
/// @throws KWAssertionException "findOneRoot: did not converge"
VX_EXPORT bool findOneRoot(const ScalarBezier& curve, double& width, double& root, double& next);
/// The number of sign changes of the coefficients (a zero counts by itself).
VX_EXPORT int zeroCrossings(const ScalarBezier& curve);
/// The curve divided by t, and by (1 − t), each scaled by (N + 1)/N.
VX_EXPORT ScalarBezier deflate0(const ScalarBezier& curve);
VX_EXPORT ScalarBezier deflate1(const ScalarBezier& curve);

/// Roots of the y coordinates of the control points, ascending, copied to
/// `roots` (room for the curve's degree); returns their number.
VX_EXPORT int findBezierRoots(const QuadBezier& curve, double* roots);
VX_EXPORT int findBezierRoots(const CubicBezier& curve, double* roots);

/// Appends to `out` the positions along line[0] → line[1] where the curve
/// crosses it, and returns the size of `out` afterwards. A line of zero
/// length appends nothing and returns 0.
/// @throws KWAssertionException "bad intersect -- sweep line is too short"
/// when a crossing of the infinite line lies outside the segment.
VX_EXPORT int intersectLineAndBezier(const KWVector2<double>* line, const QuadBezier& curve, std::vector<double>& out);
VX_EXPORT int intersectLineAndBezier(const KWVector2<double>* line, const CubicBezier& curve, std::vector<double>& out);

} // namespace VxBezier
