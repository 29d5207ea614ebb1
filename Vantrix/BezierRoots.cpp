/*
 * Finds where scalar Bézier curves vanish on [0, 1] and uses that to cross a line segment with
 * plane curves. solve takes out roots lying exactly at the ends, divides them away and hands the
 * rest to solve0, which tries the closed form first and otherwise alternates findOneRoot with
 * cutting and deflation. Plane curves come in through their y coordinates; for a line, the curve
 * is first turned into its signed distance from that line.
 */
#include <Vantrix/BezierRoots.h>

#include <kernwell/KWPolynomialRoots.h>

#include <algorithm>
#include <cmath>

namespace VxBezier {

namespace {

// Doubles the capacity when full, starting at 4, so a fifth root in a full array of 4 makes room
// for 8.
void append(KWArray<double>& roots, double value)
{
    const int n = roots.count();
    roots.resize(n + 1, n + 1 > roots.capacity() ? std::max(4, 2 * roots.capacity()) : roots.capacity());
    roots[n] = value;
}

void sortAscending(KWArray<double>& roots) { std::sort(roots.begin(), roots.end()); }

} // namespace

// Bounds the number of roots from above. Counting zeros by themselves can overstate it: 1, 0, -1
// gives 2, which only costs findOneRoot an extra halving.
int zeroCrossings(const ScalarBezier& curve)
{
    const int n = curve.count();
    const double first = curve.c[0];
    if (n == 1)
        return 0;
    int sign = first == 0 ? 0 : (first > 0 ? 1 : -1);
    int count = 0;
    for (int i = 1; i < n; ++i) {
        const double v = curve.c[i];
        if (v == 0) {
            ++count;
            sign = 0;
        } else if (v < 0) {
            if (sign >= 0)
                ++count;
            sign = -1;
        } else if (v > 0) {
            if (sign <= 0)
                ++count;
            sign = 1;
        }
    }
    return count;
}

// Drops the last coefficient, so it must be zero for the remaining roots to be kept. For 0, 1, 0,
// which is 2t(1 − t), the result is 0, 3, which is 3t: the quotient 2t times 3/2.
ScalarBezier deflate1(const ScalarBezier& curve)
{
    const int N = curve.count() - 1;
    ScalarBezier d;
    d.c = curve.c.smaller();
    for (int i = 0; i < N; ++i)
        d.c[i] = curve.c[i] * (N + 1) / (N - i);
    return d;
}

// The mirror case: the first coefficient is dropped and must be zero, or close to it after a
// numeric root.
ScalarBezier deflate0(const ScalarBezier& curve)
{
    const int N = curve.count() - 1;
    ScalarBezier d;
    d.c = curve.c.smaller();
    for (int i = 1; i <= N; ++i)
        d.c[i - 1] = curve.c[i] * (N + 1) / i;
    return d;
}

bool solveAnalytic(const ScalarBezier& curve, KWArray<double>& roots)
{
    const int n = curve.count();
    if (n <= 1)
        return true;
    if (n > 5)
        return false;
    // The power form as `poly` computes it, on the stack: this runs for every
    // scan-line crossing, and the binomials up to degree 4 are a table.
    static constexpr int kBinomial[5][5] = {
        {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
    const int deg = n - 1;
    double p[5] = {};
    for (int i = 0; i <= deg; ++i)
        for (int j = 0; j <= deg - i; ++j) {
            const double sign = (j % 2) ? -1.0 : 1.0;
            // Expands each Bernstein term into powers of t. Coefficients -1 and 3 give p[0] = -1
            // and p[1] = 1 + 3 = 4, hence the root 0.25.
            p[i + j] += curve.c[i] * (static_cast<double>(kBinomial[deg][i]) *
                                      static_cast<double>(kBinomial[deg - i][j]) * sign);
        }
    int count = 0;
    double found[4];
    switch (n) {
    case 2: solveLinear(p[1], p[0], &count, found); break;
    case 3: solveQuadratic(p[2], p[1], p[0], &count, found); break;
    case 4: solveCubic(p[3], p[2], p[1], p[0], &count, found); break;
    default: solveQuartic(p[4], p[3], p[2], p[1], p[0], &count, found); break;
    }
    for (int i = 0; i < count; ++i)
        if (found[i] >= 0 && found[i] <= 1)
            append(roots, found[i]);
    return true;
}

// No sign change means no root, one means a single root that can be bracketed, and more mean the
// curve is halved and its left part searched. `root` and `next` are in the parameter of the curve
// passed in.
bool findOneRoot(const ScalarBezier& curve, double& width, double& root, double& next)
{
    const int k = zeroCrossings(curve);
    if (k == 0) {
        next = 1;
        return false;
    }
    if (k >= 2) {
        // The width halves with each level, so from 1 this stops after 24 halvings, at about 6e-8.
        // Roots that close together are taken as one at the piece's start.
        if (std::fabs(width) < 1e-7) {
            root = 0;
            return true;
        }
        ScalarBezier left, right;
        curve.subdivide(0.5, left, right);
        double half = width / 2;
        if (findOneRoot(left, half, root, next)) {
            // Back from the left half's parameter to this curve's: 0.5 there is 0.25 here.
            root /= 2;
            return true;
        }
        // The right half is not searched here; solve0 cuts the curve at 0.5 and calls again.
        next = 0.5;
        return false;
    }
    const int n = curve.count() - 1;
    const double c0 = curve.c[0];
    const double d = curve.c[n] - c0;
    if (-1e-7 < d && d < 1e-7) {
        // Nothing to bracket: skip the rest so that the caller's loop ends.
        next = 1;
        return false;
    }
    // Starts where the straight line between the end coefficients crosses zero: -1 and 3 give
    // 0.25.
    double x = -c0 / d, lo = 0, hi = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double f = curve(x);
        if (-1e-7 < f && f < 1e-7) {
            root = x;
            return true;
        }
        if (std::fabs(lo - hi) < 1e-7) {
            next = 1;
            return false;
        }
        const double slope = (curve(hi) - curve(lo)) / (hi - lo);
        const double candidate = x - f / slope;
        // d gives the direction of the crossing: on a rising curve a negative value puts the root
        // to the right, so the lower bound moves up.
        if (d * f < 0)
            lo = x;
        else
            hi = x;
        // A step that leaves the bracket, or is NaN, fails the comparison and is replaced by the
        // midpoint.
        x = (lo < candidate && candidate < hi) ? candidate : (lo + hi) / 2;
    }
    KW_THROW(KWAssertionException, "findOneRoot: did not converge");
}

void solve0(const ScalarBezier& curve, KWArray<double>& roots)
{
    if (solveAnalytic(curve, roots))
        return;
    // `w` is the part still to be searched and `a` the original parameter where it starts. A local
    // u maps to a + (1 - a)u, so 0.5 found from a = 0.5 is 0.75.
    ScalarBezier w = curve;
    double a = 0;
    while (a < 1) {
        double width = 1, root = 0, next = 0;
        if (findOneRoot(w, width, root, next)) {
            // The cut must precede deflate0, which relies on the curve starting at the root. Each
            // deflation removes a coefficient, so six coefficients need one numeric root before
            // the closed form takes over.
            w.reparameterize0(root);
            a = a + (1 - a) * root;
            append(roots, a);
            w = deflate0(w);
            KWArray<double> rest;
            if (solveAnalytic(w, rest)) {
                for (double u : rest)
                    append(roots, a + (1 - a) * u);
                return;
            }
        } else {
            w.reparameterize0(next);
            a = a + (1 - a) * next;
        }
    }
}

void solve(const ScalarBezier& curve, KWArray<double>& roots)
{
    roots.resize(0, roots.capacity());
    const int n = curve.count();
    bool atZero = false, atOne = false;
    if (curve.c[0] == 0) {
        append(roots, 0);
        atZero = true;
    }
    if (curve.c[n - 1] == 0) {
        append(roots, 1);
        atOne = true;
    }
    if (!atZero && !atOne) {
        solve0(curve, roots);
        sortAscending(roots);
        return;
    }
    ScalarBezier copy = curve;
    // End roots are already recorded, so they are divided out to keep solve0 from finding them
    // again. Further roots at the same place stay in the list as duplicates.
    if (atOne)
        copy = deflate1(copy);
    if (atZero)
        copy = deflate0(copy);
    solve0(copy, roots);
    // The end roots 0 and 1 were appended before the inner ones, so the list is out of order until
    // here.
    sortAscending(roots);
}

namespace {

template <class Curve>
int findRootsOfY(const Curve& curve, double* out)
{
    ScalarBezier y;
    y.c.resize(curve.count());
    for (int i = 0; i < curve.count(); ++i)
        y.c[i] = curve.c[i].y;
    KWArray<double> roots;
    solve(y, roots);
    for (int i = 0; i < roots.count(); ++i)
        out[i] = roots[i];
    return roots.count();
}

template <class Curve>
int intersect(const KWVector2<double>* line, const Curve& curve, std::vector<double>& out)
{
    const KWVector2<double> p0 = line[0], p1 = line[1];
    const double L = (p1 - p0).length();
    if (L == 0)
        return 0;
    const KWVector2<double> u = (p1 - p0) / L;
    Curve distance;
    // Distance is affine in the point, so the control points' distances are the coefficients of
    // the curve's distance. They go into y, where findRootsOfY reads them; for the line
    // (0,0)→(10,0) the point (3,4) gives 4.
    for (int i = 0; i < curve.count(); ++i)
        distance.c[i] = KWVector2<double>(0, u.x * (curve.c[i].y - p0.y) - u.y * (curve.c[i].x - p0.x));
    // A zero distance curve would give more roots than the array has room for.
    double roots[8];
    const int n = findRootsOfY(distance, roots);
    for (int i = 0; i < n; ++i) {
        const KWVector2<double> P = curve(roots[i]);
        // Projects the crossing on the line as a fraction of its length: (4,0) on a line from
        // (0,0) to (10,0) gives 0.4. Positions appended before a throw stay in `out`.
        const double s = (P - p0).dot(u) / L;
        if (s < 0 || s > 1 || std::isnan(s))
            KW_THROW(KWAssertionException, "bad intersect -- sweep line is too short");
        out.push_back(s);
    }
    return static_cast<int>(out.size());
}

} // namespace

int findBezierRoots(const QuadBezier& curve, double* roots) { return findRootsOfY(curve, roots); }
int findBezierRoots(const CubicBezier& curve, double* roots) { return findRootsOfY(curve, roots); }

int intersectLineAndBezier(const KWVector2<double>* line, const QuadBezier& curve, std::vector<double>& out)
{
    return intersect(line, curve, out);
}

int intersectLineAndBezier(const KWVector2<double>* line, const CubicBezier& curve, std::vector<double>& out)
{
    return intersect(line, curve, out);
}

} // namespace VxBezier
