/*
 * Answers plane geometry questions on double coordinates: segment crossings, polygon simplicity,
 * angle snapping, superellipse points and Bezier flattening. Crossing and simplicity tests rest on
 * `orientation`, which sums six exactly split products and reads the sign of the total, so
 * near-collinear points are not misjudged through rounding. Only the decision is exact; the point
 * computed by `findIntersection` is ordinary rounded arithmetic. Bezier flattening is separate: it
 * halves the curve recursively until each piece is flat or the depth runs out.
 */
#include <kernwell/KWAlgorithm.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Error-free transformations and expansions (non-overlapping sums of
// doubles, increasing magnitude), enough for an exact sign of a 2×2
// determinant of coordinate differences.
void twoSum(double a, double b, double& s, double& e)
{
    // Afterwards s + e equals a + b exactly, whichever operand is larger. The steps recover what
    // rounding dropped from s, so a compiler setting that reorders floating-point sums would turn
    // e into 0.
    s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    e = (a - av) + (b - bv);
}

void twoProduct(double a, double b, double& p, double& e)
{
    p = a * b;
    // fma rounds once, so it yields exactly what p lost; a plain a * b - p would give 0.
    e = std::fma(a, b, -p);
}

// Adds b to the expansion (Shewchuk's grow-expansion with zero elimination).
void growExpansion(std::vector<double>& expansion, double b)
{
    std::vector<double> out;
    out.reserve(expansion.size() + 1);
    // q carries the running sum from the smallest component upwards while rounding errors stay
    // behind as the new components. Dropping zeros means an empty vector stands for 0.
    double q = b;
    for (double e : expansion) {
        double sum = 0, err = 0;
        twoSum(q, e, sum, err);
        if (err != 0)
            out.push_back(err);
        q = sum;
    }
    if (q != 0)
        out.push_back(q);
    expansion.swap(out);
}

int expansionSign(const std::vector<double>& expansion)
{
    // Components do not overlap, so the largest one outweighs all smaller ones together and its
    // sign is the sign of the sum.
    for (std::size_t i = expansion.size(); i-- > 0;) {
        if (expansion[i] > 0)
            return 1;
        if (expansion[i] < 0)
            return -1;
    }
    return 0;
}

bool finite(const KWVector2<double>& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Valid only after `orientation` returned 0 for these points; the box includes both end points.
bool onSegment(const KWVector2<double>& a, const KWVector2<double>& b, const KWVector2<double>& p)
{
    // p is collinear with a and b: is it within their box?
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

} // namespace

KWVector2<double> KWAlgorithm::superEllipse(double a, double rx, double ry, double c)
{
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    // The sign is taken out first because pow of a negative base with a fractional exponent is
    // NaN. With a = π/4 and c = 2, x is about 0.5 · rx.
    const double x = (ca < 0 ? -1.0 : (ca > 0 ? 1.0 : 0.0)) * std::pow(std::fabs(ca), c);
    const double y = (sa < 0 ? -1.0 : (sa > 0 ? 1.0 : 0.0)) * std::pow(std::fabs(sa), c);
    return {rx * x, ry * y};
}

// Returns 1 when c lies counter-clockwise of a→b (y up), -1 when clockwise and 0 when collinear:
// (0,0), (1,0), (0,1) gives 1. Non-finite input also gives 0, so callers that must tell it from
// collinearity check first, as `isSimplePolygon` does.
int KWAlgorithm::orientation(const KWVector2<double>& a, const KWVector2<double>& b, const KWVector2<double>& c)
{
    if (!finite(a) || !finite(b) || !finite(c))
        return 0;
    // (b − a) × (c − a) = bx·cy − bx·ay − ax·cy − by·cx + by·ax + ay·cx, each
    // product split exactly into two doubles.
    const double terms[6][3] = {{b.x, c.y, 1}, {b.x, a.y, -1}, {a.x, c.y, -1},
                                {b.y, c.x, -1}, {b.y, a.x, 1}, {a.y, c.x, 1}};
    // The differences are multiplied out because b − a could itself round; the ax·ay terms cancel.
    std::vector<double> expansion;
    expansion.reserve(16);
    for (const auto& t : terms) {
        double p = 0, e = 0;
        twoProduct(t[0], t[1], p, e);
        growExpansion(expansion, t[2] * e);
        growExpansion(expansion, t[2] * p);
    }
    return expansionSign(expansion);
}

bool KWAlgorithm::segmentsIntersect(const KWVector2<double>& a0, const KWVector2<double>& a1,
                                    const KWVector2<double>& b0, const KWVector2<double>& b1)
{
    const int o1 = orientation(a0, a1, b0);
    const int o2 = orientation(a0, a1, b1);
    const int o3 = orientation(b0, b1, a0);
    const int o4 = orientation(b0, b1, a1);
    // A proper crossing: each segment has its ends strictly on opposite sides of the other's line.
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    // What remains is touching or collinear overlap, where some end point lies on the other
    // segment. Equal end points work too, since their orientation is 0 and the box shrinks to a
    // point.
    return (o1 == 0 && onSegment(a0, a1, b0)) || (o2 == 0 && onSegment(a0, a1, b1)) ||
           (o3 == 0 && onSegment(b0, b1, a0)) || (o4 == 0 && onSegment(b0, b1, a1));
}

// Returns 1 for a proper crossing, 2 for mere contact or overlap and 0 for neither. Against
// (0,0)-(2,0), the segment (1,-1)-(1,1) gives 1 and (1,0)-(1,1) gives 2.
int KWAlgorithm::checkIntersection(const KWVector2<double>& a0, const KWVector2<double>& a1,
                                   const KWVector2<double>& b0, const KWVector2<double>& b1)
{
    const int o1 = orientation(a0, a1, b0), o2 = orientation(a0, a1, b1);
    const int o3 = orientation(b0, b1, a0), o4 = orientation(b0, b1, a1);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return 1;
    if (segmentsIntersect(a0, a1, b0, b1))
        return 2;
    return 0;
}

bool KWAlgorithm::findIntersection(const KWVector2<double>& a0, const KWVector2<double>& a1,
                                   const KWVector2<double>& b0, const KWVector2<double>& b1, KWVector2<double>& point)
{
    if (!segmentsIntersect(a0, a1, b0, b1))
        return false;
    const KWVector2<double> r = a1 - a0;
    const KWVector2<double> s = b1 - b0;
    const double denominator = r.cross(s);
    // Parallel segments that overlap have no single point, so the result is false and `point`
    // stays untouched even though `segmentsIntersect` said true.
    if (denominator == 0)
        return false;
    // For (0,0)-(4,0) and (1,-1)-(1,1), u = 2 / 8 = 0.25 and the point is (1,0). Clamping keeps
    // rounding from pushing the point past an end of a.
    const double u = std::clamp((b0 - a0).cross(s) / denominator, 0.0, 1.0);
    point = a0 + r * u;
    return true;
}

// The closing edge from last to first point is implied; repeating the first point at the end makes
// a zero-length edge and the result false.
bool KWAlgorithm::isSimplePolygon(const std::vector<KWVector2<double>>& points)
{
    const std::size_t n = points.size();
    if (n < 3)
        return false;
    for (const KWVector2<double>& p : points) {
        if (!finite(p))
            return false;
    }
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const KWVector2<double>& a = points[i];
        const KWVector2<double>& b = points[(i + 1) % n];
        if (a == b)
            return false;
        boxes[i] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    for (std::size_t i = 0; i < n; ++i) {
        const KWVector2<double>& a0 = points[i];
        const KWVector2<double>& a1 = points[(i + 1) % n];
        for (std::size_t j = i + 1; j < n; ++j) {
            const bool next = j == i + 1;
            const bool previous = i == 0 && j == n - 1;
            const Box& p = boxes[i];
            const Box& q = boxes[j];
            // Strict comparisons keep edges whose boxes merely touch in the exact test.
            if (p.x1 < q.x0 || q.x1 < p.x0 || p.y1 < q.y0 || q.y1 < p.y0)
                continue;
            const KWVector2<double>& b0 = points[j];
            const KWVector2<double>& b1 = points[(j + 1) % n];
            if (n == 3 && (next || previous))
                continue; // a triangle's edges all neighbour; its fold shows as collinearity below
            if (next || previous) {
                // Neighbours share one vertex; they cross only when the far
                // end of one lies on the other (folding back).
                const KWVector2<double>& shared = next ? a1 : a0;
                const KWVector2<double>& farA = next ? a0 : a1;
                const KWVector2<double>& farB = next ? b1 : b0;
                (void)shared;
                if (orientation(a0, a1, farB) == 0 && onSegment(a0, a1, farB))
                    return false;
                if (orientation(b0, b1, farA) == 0 && onSegment(b0, b1, farA))
                    return false;
                continue;
            }
            if (segmentsIntersect(a0, a1, b0, b1))
                return false;
        }
    }
    if (n == 3 && orientation(points[0], points[1], points[2]) == 0)
        return false;
    return true;
}

// Projects v onto the nearest multiple of the step, so the result is usually shorter than v. With
// 45 degrees, (1,3) lies at about 71.6, k = 2, and the result is (0,3). A vector too short to have
// a direction returns `current`.
KWVector2<double> KWAlgorithm::projectToAngleStep(const KWVector2<double>& v, const KWVector2<double>& current,
                                                  double stepDegrees)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!std::isfinite(length) || length < 1e-7)
        return current;
    if (!std::isfinite(stepDegrees) || !(stepDegrees > 0) || stepDegrees > 180)
        stepDegrees = 45;
    const double step = stepDegrees * M_PI / 180;
    const double k = std::floor(std::atan2(v.y, v.x) / step + 0.5);
    const double angle = k * step;
    // Exact axes and diagonals for the usual steps (cos of π/2 is not 0).
    double c = std::cos(angle), s = std::sin(angle);
    if (std::fabs(c) < 1e-15)
        c = 0;
    if (std::fabs(s) < 1e-15)
        s = 0;
    const double along = v.x * c + v.y * s;
    return {c * along, s * along};
}

namespace {

KWVector2<double> bezierMapped(const KWVector2<double>& p, const KWMatrix44Tmpl<double>* matrix)
{
    if (!matrix)
        return p;
    const KWVector3<double> q = matrix->transform(KWVector3<double>(p.x, p.y, 0.0));
    return {q.x, q.y};
}

double bezierChordDistance(const KWVector2<double>& p, const KWVector2<double>& a, const KWVector2<double>& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    // A closed or collapsed piece has no chord direction, so distance to a replaces the division
    // by chord.
    if (chord < 1e-12)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / chord;
}

void bezierPieces(const KWVector2<double> (&q)[4], int depth, double u0, double du,
                  const KWMatrix44Tmpl<double>* matrix, std::vector<KWVector2<double>>& points,
                  std::vector<double>* parameters)
{
    constexpr double kFlatness = 0.1;
    // Flatness is measured after mapping, but the points stored are the unmapped ones; the matrix
    // affects density only.
    const KWVector2<double> a = bezierMapped(q[0], matrix), b = bezierMapped(q[1], matrix),
                            c = bezierMapped(q[2], matrix), d = bezierMapped(q[3], matrix);
    const bool flat = bezierChordDistance(b, a, d) <= kFlatness && bezierChordDistance(c, a, d) <= kFlatness;
    if (depth <= 0 || flat) {
        // Only the start is stored, since the next piece begins at this one's end. The curve's
        // final point is therefore left to the caller.
        points.push_back(q[0]);
        if (parameters)
            parameters->push_back(u0);
        return;
    }
    const auto mid = [](const KWVector2<double>& x, const KWVector2<double>& y) {
        return KWVector2<double>((x.x + y.x) / 2, (x.y + y.y) / 2);
    };
    const KWVector2<double> ab = mid(q[0], q[1]), bc = mid(q[1], q[2]), cd = mid(q[2], q[3]);
    const KWVector2<double> abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
    const KWVector2<double> left[4] = {q[0], ab, abc, m};
    const KWVector2<double> right[4] = {m, bcd, cd, q[3]};
    // Left before right keeps points and parameters in curve order. A depth of 3 allows at most 8
    // points.
    bezierPieces(left, depth - 1, u0, du / 2, matrix, points, parameters);
    bezierPieces(right, depth - 1, u0 + du / 2, du / 2, matrix, points, parameters);
}

} // namespace

void KWAlgorithm::BezierSubdivide(const KWVector2<double>& p0, const KWVector2<double>& p1,
                                  const KWVector2<double>& p2, const KWVector2<double>& p3, int depth, double start,
                                  double span, const KWMatrix44Tmpl<double>* matrix,
                                  std::vector<KWVector2<double>>& points, std::vector<double>* parameters)
{
    const KWVector2<double> q[4] = {p0, p1, p2, p3};
    const std::size_t first = parameters ? parameters->size() : 0;
    // Pieces are recorded over 0..1 and then rescaled; `first` protects entries already in the
    // vector. With start 2 and span 1, 0.25 becomes 2.25.
    bezierPieces(q, std::max(depth, 0), 0.0, 1.0, matrix, points, parameters);
    if (parameters)
        for (std::size_t i = first; i < parameters->size(); ++i)
            (*parameters)[i] = start + (*parameters)[i] * span;
}
