/*
 * Finds where a quadratic Bézier curve meets a straight line or another such curve, reporting
 * parameters rather than points. The line case is solved directly, by eliminating the line
 * parameter to leave one quadratic in t. The curve-curve case halves both curves recursively,
 * drops pairs whose boxes are disjoint, then refines the surviving parameter pairs with Newton
 * steps, sorts them and merges duplicates. In both cases a hit must lie within [0, 1] on the
 * curves.
 */
#include <kernwell/KWCurveIntersection.h>

#include <algorithm>
#include <cmath>

namespace {

// The line is unbounded: only t is limited, so s may be negative or above 1. Either output may be
// null; otherwise it needs room for two values, which arrive in solver order, not sorted.
template <class T>
int lineQuadIntersection(const KWVector2<T>& p0, const KWVector2<T>& p1, const KWVector2<T>& q0,
                         const KWVector2<T>& q1, const KWVector2<T>& q2, T* curveParams, T* lineParams)
{
    const T tol = static_cast<T>(1e-5);
    // Relative to p0 the curve is A·t² + B·t + C, and a hit is where that equals s·d.
    const KWVector2<T> A = q0 - q1 * T(2) + q2;
    const KWVector2<T> B = q1 * T(2) - q0 * T(2);
    const KWVector2<T> C = q0 - p0;
    const KWVector2<T> d = p1 - p0;

    T roots[2];
    int count = 0;
    // Solves a·t² + b·t + c = 0 the way both cases share once the equation
    // is reduced to one unknown: a vanishing leading term leaves the linear
    // root, and only a positive discriminant (or a zero one, when allowed)
    // gives roots.
    auto solve = [&](T a, T b, T c, bool zeroDiscriminantCounts) {
        // With b exactly zero too, nothing is reported, even for c == 0, where the curve lies
        // along the line.
        if (std::fabs(a) < tol) {
            if (b != 0)
                roots[count++] = -c / b;
            return;
        }
        const T disc = b * b - T(4) * a * c;
        if (disc > 0) {
            const T root = std::sqrt(disc);
            roots[count++] = (root - b) / (T(2) * a);
            roots[count++] = (-b - root) / (T(2) * a);
        } else if (disc == 0 && zeroDiscriminantCounts) {
            roots[count++] = -b / (T(2) * a);
        }
    };

    // An axis-parallel line needs only the coordinate it holds constant; otherwise dividing by d.x
    // and d.y cancels s. The line (0,1)–(4,1) against (0,0), (2,2), (4,0) gives -4t² + 4t - 1 = 0,
    // whose zero discriminant counts: t = 0.5, s = 0.5. On a sloping line a zero discriminant
    // gives no hit.
    const bool vertical = std::fabs(d.x) < tol;
    if (vertical)
        solve(A.x, B.x, C.x, true);
    else if (std::fabs(d.y) < tol)
        solve(A.y, B.y, C.y, true);
    else
        solve(A.x / d.x - A.y / d.y, B.x / d.x - B.y / d.y, C.x / d.x - C.y / d.y, false);

    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const T t = roots[i];
        // Written as a negation so that a NaN root is dropped as well.
        if (!(t >= 0 && t <= 1))
            continue;
        if (curveParams)
            curveParams[kept] = t;
        if (lineParams) {
            T s = 0;
            // A line counts as vertical within the tolerance; one that has no
            // extent in y at all is measured along its only direction, x.
            if (d.x == 0 && d.y == 0)
                s = 0;
            else if (vertical && d.y != 0)
                s = (A.y * t * t + B.y * t + C.y) / d.y;
            else
                s = (A.x * t * t + B.x * t + C.x) / d.x;
            lineParams[kept] = s;
        }
        ++kept;
    }
    return kept;
}

using P2 = KWVector2<double>;

// Control points of a piece, with the range [t0, t1] it covers on the whole curve, so a hit on a
// piece maps back directly.
struct QuadPiece {
    P2 p[3];
    double t0;
    double t1;
};

// De Casteljau at the midpoint: (0,0), (2,4), (4,0) gives a = (1,2), b = (3,2) and the shared end
// m = (2,2). The argument q must not alias left, since right is built from q after left is
// written.
void splitQuad(const QuadPiece& q, QuadPiece& left, QuadPiece& right)
{
    const P2 a = (q.p[0] + q.p[1]) * 0.5;
    const P2 b = (q.p[1] + q.p[2]) * 0.5;
    const P2 m = (a + b) * 0.5;
    const double tm = 0.5 * (q.t0 + q.t1);
    left = {{q.p[0], a, m}, q.t0, tm};
    right = {{m, b, q.p[2]}, tm, q.t1};
}

// Stored as min x, min y, max x, max y. A Bézier curve stays inside the hull of its control
// points, so disjoint boxes prove there is no hit.
void hullBox(const QuadPiece& q, double box[4])
{
    box[0] = std::min({q.p[0].x, q.p[1].x, q.p[2].x});
    box[1] = std::min({q.p[0].y, q.p[1].y, q.p[2].y});
    box[2] = std::max({q.p[0].x, q.p[1].x, q.p[2].x});
    box[3] = std::max({q.p[0].y, q.p[1].y, q.p[2].y});
}

// Counters and candidates accumulate over the recursion, so each query needs a fresh object. A
// candidate's x is the parameter on the first curve, its y the one on the second.
struct QuadQuadSearch {
    std::vector<P2> candidates;
    int calls = 0;
    double minSize = 0;

    void run(const QuadPiece& a, const QuadPiece& b, int depth)
    {
        // Curves that overlap along a stretch would split without end: the
        // budget keeps the answer bounded.
        if (++calls > 200000 || candidates.size() > 64)
            return;
        double ba[4], bb[4];
        hullBox(a, ba);
        hullBox(b, bb);
        // Boxes that merely touch are kept, or a hit exactly on a split point could be lost; the
        // repeats this yields are merged by the caller.
        if (ba[0] > bb[2] || bb[0] > ba[2] || ba[1] > bb[3] || bb[1] > ba[3])
            return;
        const double sa = std::max(ba[2] - ba[0], ba[3] - ba[1]);
        const double sb = std::max(bb[2] - bb[0], bb[3] - bb[1]);
        if (depth >= 60 || (sa <= minSize && sb <= minSize)) {
            candidates.emplace_back(0.5 * (a.t0 + a.t1), 0.5 * (b.t0 + b.t1));
            return;
        }
        QuadPiece a0, a1, b0, b1;
        splitQuad(a, a0, a1);
        splitQuad(b, b0, b1);
        run(a0, b0, depth + 1);
        run(a0, b1, depth + 1);
        run(a1, b0, depth + 1);
        run(a1, b1, depth + 1);
    }
};

P2 quadPoint(const P2 q[3], double t)
{
    const double s = 1 - t;
    return q[0] * (s * s) + q[1] * (2 * s * t) + q[2] * (t * t);
}

P2 quadTangent(const P2 q[3], double t)
{
    return (q[1] - q[0]) * (2 * (1 - t)) + (q[2] - q[1]) * (2 * t);
}

} // namespace

int KWLineQuadIntersection(const KWVector2<float>& p0, const KWVector2<float>& p1, const KWVector2<float>& q0,
                           const KWVector2<float>& q1, const KWVector2<float>& q2, float* curveParams,
                           float* lineParams)
{
    return lineQuadIntersection<float>(p0, p1, q0, q1, q2, curveParams, lineParams);
}

int KWLineQuadIntersection(const KWVector2<double>& p0, const KWVector2<double>& p1, const KWVector2<double>& q0,
                           const KWVector2<double>& q1, const KWVector2<double>& q2, double* curveParams,
                           double* lineParams)
{
    return lineQuadIntersection<double>(p0, p1, q0, q1, q2, curveParams, lineParams);
}

// Hits are appended to params without clearing it, in ascending order along the first curve. With
// a null params only the count is returned.
int KWQuadQuadIntersection(const KWVector2<double> first[3], const KWVector2<double> second[3],
                           std::vector<KWVector2<double>>* params, bool skipSharedStart)
{
    QuadQuadSearch search;
    double scale = 0;
    for (int i = 0; i < 3; ++i)
        scale = std::max({scale, std::fabs(first[i].x), std::fabs(first[i].y), std::fabs(second[i].x),
                          std::fabs(second[i].y)});
    // The size limit follows the largest coordinate: 500 gives 5e-10, and anything up to 1 gives
    // 1e-12.
    search.minSize = std::max(scale, 1.0) * 1e-12;
    const QuadPiece a{{first[0], first[1], first[2]}, 0, 1};
    const QuadPiece b{{second[0], second[1], second[2]}, 0, 1};
    search.run(a, b, 0);

    // Newton steps on a(s) − b(t) = 0 from each candidate; a candidate that
    // does not settle inside [0, 1]² keeps its subdivision estimate.
    std::vector<P2> found;
    for (P2 c : search.candidates) {
        P2 x = c;
        for (int it = 0; it < 8; ++it) {
            const P2 f = quadPoint(first, x.x) - quadPoint(second, x.y);
            const P2 da = quadTangent(first, x.x);
            const P2 db = quadTangent(second, x.y) * -1.0;
            // Cramer's rule on the columns da and db. The determinant vanishes where the tangents
            // are parallel, and the loop then stops with the last estimate.
            const double det = da.x * db.y - db.x * da.y;
            if (det == 0 || !std::isfinite(det))
                break;
            const double ds = (f.x * db.y - db.x * f.y) / det;
            const double dt = (da.x * f.y - f.x * da.y) / det;
            x.x -= ds;
            x.y -= dt;
        }
        // The 1e-3 limit stops a candidate from jumping to a different hit; the negated range test
        // also catches NaN.
        if (!(x.x >= 0 && x.x <= 1 && x.y >= 0 && x.y <= 1) || std::fabs(x.x - c.x) > 1e-3 ||
            std::fabs(x.y - c.y) > 1e-3)
            x = c;
        found.push_back(x);
    }
    std::sort(found.begin(), found.end(), [](const P2& l, const P2& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    int count = 0;
    std::vector<P2> kept;
    for (const P2& x : found) {
        bool duplicate = false;
        // Both parameters must agree, so equal positions on one curve alone do not merge. Sorting
        // orders mainly by x, hence the comparison with every kept hit.
        for (const P2& k : kept)
            if (std::fabs(k.x - x.x) < 1e-6 && std::fabs(k.y - x.y) < 1e-6)
                duplicate = true;
        if (duplicate)
            continue;
        kept.push_back(x);
    }
    // Only a hit at the start of both curves is skipped, as for two curves leaving a common point;
    // a shared end still counts.
    for (const P2& x : kept) {
        if (skipSharedStart && x.x < 1e-7 && x.y < 1e-7)
            continue;
        if (params)
            params->push_back(x);
        ++count;
    }
    return count;
}
