#pragma once

#include <kernwell/KernwellExport.h>

/// Numeric helpers of the base library that belong to no class. (Other parts
/// of the namespace sit beside the types they work on: KWMatrix44Tmpl.h,
/// KWPlane.h.)
namespace KWMath {

/// An easing curve from `start` (at x = 0) to `end` (at x = 1).
///
/// The curve is the distance covered under a speed that rises evenly from
/// rest over the first `easeIn` share of the range, stays constant, and
/// falls evenly back to rest over the last `easeOut` share: a quadratic
/// start, a straight middle and a quadratic end, continuous in value and
/// slope. Shares below 0 count as 0; when they add up to more than 1 they
/// are scaled down in proportion so that they add up to 1. Examples:
/// (1, 0) gives x², a slow start; (0, 1) gives 1 − (1 − x)², a slow end;
/// (0.5, 0.5) eases both ends; (0, 0) is the straight line.
///
/// x is clamped to [0, 1] first (NaN counts as 0), so the answer always lies
/// between start and end, is monotone in x, and is exactly start at 0 and
/// end at 1. The value is written to `value` and the slope d value / dx to
/// `slope`: on [0, 1], at the ends the one-sided slope (the speed leaving 0
/// and arriving at 1: 0 after an ease, the peak speed without one, so 1 for
/// the straight line), and 0 outside [0, 1], where x was clamped; either
/// may be null.
KW_EXPORT void easeInOut(double x, double easeIn, double easeOut, double start, double end, double* value,
                         double* slope);

/// The real roots of a·t² + b·t + c = 0.
///
/// When |a| ≤ tolerance the equation is taken as linear: one root −c/b, or
/// none when b is 0 as well. Otherwise a negative discriminant gives no root,
/// a zero one the double root, and a positive one two roots, the smaller
/// first (computed without cancellation). Roots are written to t1 and t2 in
/// that order; either may be null.
/// @return the number of roots written (0, 1 or 2).
KW_EXPORT int quadratic(double a, double b, double c, double* t1, double* t2, double tolerance);

} // namespace KWMath
