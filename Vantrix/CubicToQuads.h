#pragma once

#include <Vantrix/Bezier.h>
#include <Vantrix/VantrixExport.h>

#include <vector>

/// Conversion of a plane cubic segment into quadratics that keep its end
/// tangents: split at its inflections (if any, else at the middle), and each
/// piece approximated by two quadratics.

/// Fills `quads` (cleared first) and returns 0 for a degenerate closed
/// segment and 1 for a straight one (nothing produced), or 2 when `quads`
/// holds 1, 4 or 6 quadratics.
VX_EXPORT int ConvertCubicToQuads(const KWVector2<double>& P0, const KWVector2<double>& P1,
                                  const KWVector2<double>& P2, const KWVector2<double>& P3,
                                  std::vector<QuadBezier>& quads);

/// The number of inflection parameters strictly inside (0, 1), the first in
/// t1 and the second in t2.
VX_EXPORT int GetRootsForCubic(const KWVector2<double>& P0, const KWVector2<double>& P1, const KWVector2<double>& P2,
                               const KWVector2<double>& P3, double& t1, double& t2);

/// Splits at t and each half into two quadratics.
VX_EXPORT void CubicTo4Quads(const KWVector2<double>& P0, const KWVector2<double>& P1, const KWVector2<double>& P2,
                             const KWVector2<double>& P3, double t, QuadBezier& q1, QuadBezier& q2, QuadBezier& q3,
                             QuadBezier& q4);

/// Splits at the smaller of a and b, then the rest at the larger.
VX_EXPORT void CubicTo6Quads(const KWVector2<double>& P0, const KWVector2<double>& P1, const KWVector2<double>& P2,
                             const KWVector2<double>& P3, double a, double b, QuadBezier& q1, QuadBezier& q2,
                             QuadBezier& q3, QuadBezier& q4, QuadBezier& q5, QuadBezier& q6);

/// Two quadratics through three quarters of each end tangent leg.
VX_EXPORT void SplitToQuadratics(const KWVector2<double>& P0, const KWVector2<double>& P1,
                                 const KWVector2<double>& P2, const KWVector2<double>& P3, QuadBezier& q1,
                                 QuadBezier& q2);
