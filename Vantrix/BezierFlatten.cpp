// Compiled with -frounding-math: the interval bounds and the upward-rounded
// widths below change the rounding mode.
#include <Vantrix/BezierFlatten.h>

#include <boost/numeric/interval.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VxBezier {

namespace {

namespace bi = boost::numeric::interval_lib;
using Rounding = bi::save_state<bi::rounded_transc_std<double>>;
using Interval = boost::numeric::interval<double, bi::policies<Rounding, bi::checking_strict<double>>>;

// Single-precision 1e-5 as the double it widens to.
constexpr double kCrossingEpsilon = static_cast<double>(1e-5f);
constexpr double kTurnLimit = 4 * 3.14159265358979323846 / 180;

// Rounds the subtraction up, so the width is never below the true difference. The local Rounding
// object saves the rounding mode and restores it on return.
double widthUp(double a, double b)
{
    Rounding rounding;
    return rounding.sub_up(std::max(a, b), std::min(a, b));
}

// Tests twice the area of the triangle against an absolute 1e-7, so coincident points count as
// collinear too. For (0,0), (1,1), (2,0) the value is 2, which is not straight.
bool collinear(const KWVector2<double>& a, const KWVector2<double>& b, const KWVector2<double>& c)
{
    return std::fabs((a.x - c.x) * (a.y - b.y) - (a.x - b.x) * (a.y - c.y)) < 1e-7;
}

KWVector2<double> unit(KWVector2<double> v)
{
    const double len = v.length();
    // A vector too short to have a direction is returned undivided. Its dot products are then near
    // 0 and acos near 90 degrees, so the caller goes on splitting.
    if (!(std::fabs(len) <= 1e-7))
        v /= len;
    return v;
}

} // namespace

void flattenBezier(int depth, int maxDepth, const QuadBezier& curve, std::vector<KWVector2<double>>& points)
{
    double dev = 0, split = 0.5;
    KWBezier::maxDeviation(curve, dev, split);
    const KWVector2<double>&P0 = curve.c[0], &P1 = curve.c[1], &P2 = curve.c[2];
    const bool straight = collinear(P0, P1, P2);
    const KWVector2<double> D0 = (P1 - P0) * 2.0, D1 = (P2 - P1) * 2.0;
    const double wx = widthUp(D0.x, D1.x), wy = widthUp(D0.y, D1.y);
    // The root measures how far the derivative moves between the ends. For (0,0), (1,1), (2,0) it
    // is 4 and quarters with each halving: 1, 0.25, 0.0625, 0.0156, so four levels pass the 0.02
    // limit. A piece at maxDepth may still split, so leaves reach maxDepth + 1.
    if (depth > maxDepth || straight || (std::sqrt(wx * wx + wy * wy) <= 0.02 && dev < 0.05)) {
        // Only the start is stored, because the end is the next piece's start; left before right
        // keeps the points in curve order.
        points.push_back(P0);
        return;
    }
    QuadBezier left, right;
    curve.subdivide(split, left, right);
    flattenBezier(depth + 1, maxDepth, left, points);
    flattenBezier(depth + 1, maxDepth, right, points);
}

void flattenBezier(int depth, const PlaneBezier& curve, double t0, double t1, std::vector<double>& params,
                   std::vector<KWVector2<double>>& points)
{
    double dev = 0, split = 0.5;
    KWBezier::maxDeviation(curve, dev, split);
    const PlaneBezier hodograph = curve.derivative();
    const KWVector2<double> d0 = unit(hodograph(0)), dm = unit(hodograph(split)), d1 = unit(hodograph(1));
    const double a1 = std::acos(d0.dot(dm)), a2 = std::acos(dm.dot(d1));
    // Rounding can push a dot product above 1 and make acos NaN; that compares false and counts as
    // no turn, while a NaN deviation forces a split.
    if (depth <= 10 && (a1 > kTurnLimit || a2 > kTurnLimit || !(dev < 0.005))) {
        PlaneBezier left, right;
        curve.subdivide(split, left, right);
        // Maps the local split to the top-level parameter: a piece on [0.5, 1] split at 0.5 gives
        // 0.75.
        const double tm = t0 + (t1 - t0) * split;
        flattenBezier(depth + 1, left, t0, tm, params, points);
        flattenBezier(depth + 1, right, tm, t1, params, points);
        return;
    }
    points.push_back(curve.c[0]);
    params.push_back(t0);
}

bool doesCurvatureExceed_Help(const Bezier<double, double, StaticArray<double, 2>>& N,
                              const Bezier<double, double, StaticArray<double, 3>>& D, double kk, int depth)
{
    const double N0 = N.c[0], N1 = N.c[1], D0 = D.c[0], D1 = D.c[1], D2 = D.c[2];
    // End coefficients are the values at the piece's ends, so these two tests are exact. The check
    // for a denominator of 0 or less must come before the division.
    if (D0 <= 0 || N0 * N0 / (D0 * D0 * D0) >= kk)
        return true;
    if (D2 <= 0 || N1 * N1 / (D2 * D2 * D2) >= kk)
        return true;

    // A Bézier curve stays within the range of its coefficients, so these intervals bound N and D
    // over the whole piece.
    const Interval n(std::min(N0, N1), std::max(N0, N1));
    const Interval d(std::min({D0, D1, D2}), std::max({D0, D1, D2}));
    const Interval n2 = boost::numeric::square(n);
    const Interval d3 = boost::numeric::pow(d, 3);
    double lower, upper;
    // Inner coefficients of D can reach zero where D itself does not: (0,0), (1,1), (2,0) gives D
    // = 8, 0, 8 and N = 8, 8. With kk = 0.25 the ends give 0.125, the bound is infinite, and the
    // first half ends at D = 4, where 64/64 = 1 answers true.
    if (boost::numeric::zero_in(d3)) {
        // Unbounded unless the numerator vanishes throughout.
        const bool flat = n2.upper() == 0;
        lower = flat ? 0 : -std::numeric_limits<double>::infinity();
        upper = flat ? 0 : std::numeric_limits<double>::infinity();
    } else {
        const Interval k2 = n2 / d3;
        lower = k2.lower();
        upper = k2.upper();
    }
    if (kk < lower || kk > upper)
        return false;

    // A piece still undecided at depth 0 counts as not reaching the limit.
    if (depth <= 0)
        return false;
    Bezier<double, double, StaticArray<double, 2>> nl, nr;
    Bezier<double, double, StaticArray<double, 3>> dl, dr;
    N.subdivide(0.5, nl, nr);
    D.subdivide(0.5, dl, dr);
    if (doesCurvatureExceed_Help(nl, dl, kk, depth - 1))
        return true;
    return doesCurvatureExceed_Help(nr, dr, kk, depth - 1);
}

bool doesCurvatureExceed_Static(const QuadBezier& curve, double k)
{
    const LineBezier first = curve.derivative();
    const Bezier<double, KWVector2<double>, StaticArray<KWVector2<double>, 1>> second = first.derivative();
    // The views read x or y in place, stepping over whole vectors, so `first` and `second` must
    // outlive them.
    constexpr int stride = sizeof(KWVector2<double>);
    using View = Bezier<double, double, ReferenceArray<double>>;
    const View x1(ReferenceArray<double>(&first.c.values[0].x, 2, stride));
    const View y1(ReferenceArray<double>(&first.c.values[0].y, 2, stride));
    const View x2(ReferenceArray<double>(&second.c.values[0].x, 1, stride));
    const View y2(ReferenceArray<double>(&second.c.values[0].y, 1, stride));
    const auto N = multiply<2>(x2, y1) - multiply<2>(x1, y2);
    const auto D = multiply<3>(x1, x1) + multiply<3>(y1, y1);
    return doesCurvatureExceed_Help(N, D, k * k, 5);
}

bool lineSegmentsIntersect(const KWVector2<double>& a1, const KWVector2<double>& a2, const KWVector2<double>& b1,
                           const KWVector2<double>& b2)
{
    const KWVector2<double> d = a2 - a1, c = b2 - b1;
    // Zero for parallel segments, overlapping ones included, and for a segment of zero length; all
    // of these report no crossing.
    const double den = d.y * c.x - d.x * c.y;
    if (den == 0)
        return false;
    const KWVector2<double> w = a1 - b1;
    const double u = (d.y * w.x - d.x * w.y) / den;
    if (u < 0 || u > 1)
        return false;
    // u runs along b and s along a. For (0,0)–(4,0) and (1,-1)–(1,3), den is -16 and both come to
    // 0.25, the point (1,0).
    const double s = (c.y * w.x - w.y * c.x) / den;
    return kCrossingEpsilon < s && s < 1 - kCrossingEpsilon;
}

} // namespace VxBezier
