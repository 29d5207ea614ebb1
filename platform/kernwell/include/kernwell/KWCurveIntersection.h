#pragma once

#include <kernwell/KWVector2.h>
#include <kernwell/KernwellExport.h>

#include <vector>

/// Crossings of the line segment p0→p1 with the quadratic Bézier curve q0
/// (start), q1 (control), q2 (end).
///
/// The curve's point is A·t² + B·t + C − p0 with A = q0 − 2·q1 + q2,
/// B = 2·(q1 − q0), C = q0 − p0, and d = p1 − p0 is the line's direction.
/// - A line with |d.x| < 1e-5 (else one with |d.y| < 1e-5) solves that one
///   coordinate: with a, b, c its components of A, B, C, |a| < 1e-5 gives the
///   single root −c/b; otherwise a positive discriminant gives
///   (√disc − b)/(2a) then (−b − √disc)/(2a), a zero one −b/(2a), a negative
///   one nothing.
/// - Any other line combines the two coordinates into a′t² + b′t + c′ = 0,
///   a′ = A.x/d.x − A.y/d.y (b′, c′ alike); a strictly positive discriminant
///   gives the two roots, +√ first. With |a′| < 1e-5 (a line parallel to the
///   parabola's axis) the single root of b′t + c′ = 0 is taken instead.
///
/// Only curve parameters in [0, 1] are kept, in that order, in `curveParams`;
/// for each the line parameter, (A·t² + B·t + C)/d in x (in y for a line with
/// |d.x| < 1e-5, 0 for a line of zero length), goes to `lineParams` without
/// a range test. Either array may be null.
/// @return the number of crossings kept (0, 1 or 2).
KW_EXPORT int KWLineQuadIntersection(const KWVector2<float>& p0, const KWVector2<float>& p1,
                                     const KWVector2<float>& q0, const KWVector2<float>& q1,
                                     const KWVector2<float>& q2, float* curveParams, float* lineParams);
/// The same in double precision.
KW_EXPORT int KWLineQuadIntersection(const KWVector2<double>& p0, const KWVector2<double>& p1,
                                     const KWVector2<double>& q0, const KWVector2<double>& q1,
                                     const KWVector2<double>& q2, double* curveParams, double* lineParams);

/// Crossings of two quadratic Bézier curves, each given as start, control,
/// end.
///
/// Found by subdividing both curves while their control hulls overlap, then
/// polishing each candidate by Newton steps; crossings closer than 1e-6 in
/// both parameters count once. Each crossing is appended to `params` (may be
/// null) as (parameter on first, parameter on second), in increasing order of
/// the first. With `skipSharedStart` set, a meeting at parameters (0, 0) (the
/// two curves starting at one point) is left out. Curves that overlap along
/// a stretch report a bounded number of points of it.
/// @return the number of crossings.
KW_EXPORT int KWQuadQuadIntersection(const KWVector2<double> first[3], const KWVector2<double> second[3],
                                     std::vector<KWVector2<double>>* params, bool skipSharedStart);
