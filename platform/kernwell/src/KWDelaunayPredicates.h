#pragma once

// Orientation and in-circle signs for points whose coordinates are floats
// (held in doubles, which widen them exactly).
//
// Each predicate first evaluates its determinant in double and accepts the
// sign when it clears a forward error bound (the bounds of Shewchuk's
// adaptive predicates, which cover the rounded differences too). Otherwise it
// evaluates the determinant exactly with floating-point expansions. The exact
// forms expand the determinants in the raw coordinates: the product of two
// floats is exact in a double, so orientation is an exact sum of six doubles
// and the in-circle determinant an exact sum of products of two-term
// expansions. Float input keeps every intermediate value far from overflow
// (|x| < 2^128, degree four < 2^512) and from underflow (every term is a
// multiple of 2^-596), so the expansions are exact.

#include <cmath>

namespace kwdelaunay {

// Half an ulp of 1 in double.
constexpr double kEpsilon = 1.1102230246251565e-16;
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

int orientExact(double ax, double ay, double bx, double by, double cx, double cy);
int inCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

/// +1 when a, b, c turn counter-clockwise, -1 clockwise, 0 on one line.
inline int orient(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double left = (ax - cx) * (by - cy);
    const double right = (ay - cy) * (bx - cx);
    const double det = left - right;
    const double bound = kOrientBound * (std::fabs(left) + std::fabs(right));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return orientExact(ax, ay, bx, by, cx, cy);
}

/// +1 when d lies strictly inside the circle through the counter-clockwise
/// a, b, c, -1 strictly outside, 0 on it.
inline int inCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const double adx = ax - dx, ady = ay - dy;
    const double bdx = bx - dx, bdy = by - dy;
    const double cdx = cx - dx, cdy = cy - dy;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double bound = kInCircleBound * permanent;
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return inCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

/// The exact orientation determinant rounded to double (for the crossing of
/// two segments, where a good approximation of its value is needed).
double orientValue(double ax, double ay, double bx, double by, double cx, double cy);

} // namespace kwdelaunay
