/*
 * Geometry tests between triangles, segments and points, used to find shared edges, shared
 * corners, containment and crossings. The adjacency tests and equality rest on coincide(), the
 * line tests on onSegment(), so their tolerances are absolute distances or cross products and do
 * not scale with the outline. Tests that return indices write them only when they return true. The
 * only shared state is the atomic counter that numbers new triangles.
 */
#include <Talvex/Shapes/PTTriangle.h>

#include <cmath>
#include <ostream>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<PTTriangle>, "triangles live in the base library's arrays");

std::atomic<std::uint32_t> PTTriangle::idCounter{0};

namespace {

// Relaxed order is enough: callers need distinct numbers, and no other data is published through
// the counter.
std::uint32_t drawTriangleId()
{
    // Pre-increment: the first triangle of the process is number 1.
    return PTTriangle::idCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

PTTriangle::PTTriangle() : identifier(drawTriangleId())
{
}

PTTriangle::PTTriangle(const KWVector2<float>& v0, const KWVector2<float>& v1, const KWVector2<float>& v2,
                       Type kind_)
    : v{v0, v1, v2}, kind(kind_), identifier(drawTriangleId())
{
}

bool PTTriangle::operator==(const PTTriangle& o) const
{
    // Tries the six permutations of the other's vertices. Since coincide() has a tolerance,
    // equality is not transitive: x values 0, 0.8e-5 and 1.6e-5 match pairwise in sequence, but
    // the first and last do not.
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders)
        if (coincide(v[0], o.v[order[0]]) && coincide(v[1], o.v[order[1]]) && coincide(v[2], o.v[order[2]]))
            return true;
    return false;
}

bool PTTriangle::edgeAdjacent(const PTTriangle& o, int& tA, int& tB, int& tC, int& oA, int& oB, int& oC) const
{
    if (identifier == o.identifier)
        return false;
    // Both directions of each edge are listed, so a shared edge is found whichever way the two
    // triangles wind. Indices 0, 1 and 2 add up to 3, so 3 minus two of them gives the third: pair
    // (2, 0) leaves 1.
    static const int pairs[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        for (const auto& pair : pairs) {
            if (coincide(v[pair[0]], o.v[i]) && coincide(v[pair[1]], o.v[j])) {
                tA = pair[0];
                tB = pair[1];
                tC = 3 - pair[0] - pair[1];
                oA = i;
                oB = j;
                oC = (j + 1) % 3;
                return true;
            }
        }
    }
    return false;
}

bool PTTriangle::vertexAdjacent(const PTTriangle& curve, int& index) const
{
    if (identifier == curve.identifier)
        return false;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c <= 2; c += 2) {
            if (!coincide(v[k], curve.v[c]))
                continue;
            bool other = false;
            // A second common vertex, the curve's middle one included, would make this more than a
            // corner contact, so that candidate is dropped and the scan goes on.
            for (int m = 0; m < 3 && !other; ++m) {
                if (m == k)
                    continue;
                for (int n = 0; n < 3; ++n)
                    if (coincide(v[m], curve.v[n]))
                        other = true;
            }
            if (!other) {
                index = k;
                return true;
            }
        }
    }
    return false;
}

bool PTTriangle::lineAdjacent(const KWVector2<float>& a, const KWVector2<float>& b, int& iA, int& iB,
                              int& iC) const
{
    static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& e : edges) {
        if (coincide(v[e[0]], a) && coincide(v[e[1]], b)) {
            iA = e[0];
            iB = e[1];
        } else if (coincide(v[e[0]], b) && coincide(v[e[1]], a)) {
            iA = e[1];
            iB = e[0];
        } else {
            continue;
        }
        iC = 3 - e[0] - e[1];
        return true;
    }
    return false;
}

bool PTTriangle::edgeContainedByLine(const KWVector2<float>& a, const KWVector2<float>& b, int& i0, int& i1,
                                     int& i2) const
{
    static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& e : edges) {
        // Both ends must lie on a–b, but the edge may be shorter than the segment. i0 and i1
        // follow this triangle's winding, not the direction from a to b.
        if (onSegment(v[e[0]], a, b) && onSegment(v[e[1]], a, b)) {
            i0 = e[0];
            i1 = e[1];
            i2 = 3 - e[0] - e[1];
            return true;
        }
    }
    return false;
}

bool PTTriangle::containsPoint(const KWVector2<double>& p, double tolerance) const
{
    const KWVector2<float>&V0 = v[0], &V1 = v[1], &V2 = v[2];
    // With V1 on the side V0–V2 the ratios below have denominators at or near zero, so the point
    // is first tested against that side directly.
    if (onSegment(V1, V0, V2)) {
        const KWVector2<float> pf(static_cast<float>(p.x), static_cast<float>(p.y));
        if (onSegment(pf, V0, V2))
            return true;
    }
    // Differences of the vertices in float, of the point in double.
    const double d21x = V2.x - V1.x, d21y = V2.y - V1.y;
    const double d10x = V1.x - V0.x, d10y = V1.y - V0.y;
    const double d02x = V0.x - V2.x, d02y = V0.y - V2.y;
    const double d01x = V1.x - V0.x, d01y = V1.y - V0.y;

    // Each denominator is its numerator evaluated at the opposite vertex, so a ratio is 1 at that
    // vertex and 0 on the facing edge, whatever the winding. For (0,0), (4,0), (0,4) and p = (1,1)
    // the denominators are 16 and the ratios 0.5, 0.25 and 0.25.
    const double uDen = d21y * d10x - d21x * d10y;
    const double vDen = d21x * d02y - d02x * d21y;
    const double wDen = d01y * d02x - d02y * d01x;
    if (uDen == 0 || vDen == 0 || wDen == 0)
        return false;
    const double u = ((V1.x - p.x) * d21y - (V1.y - p.y) * d21x) / uDen;
    const double w2 = ((V2.x - p.x) * d02y - d02x * (V2.y - p.y)) / vDen;
    const double w = ((V0.x - p.x) * d01y - (V0.y - p.y) * d01x) / wDen;
    auto inRange = [tolerance](double r) { return r >= -tolerance && r <= 1 + tolerance; };
    return inRange(u) && inRange(w2) && inRange(w);
}

bool PTTriangle::containsTriangle(const PTTriangle& other, double tolerance) const
{
    // Testing the corners suffices because a triangle is convex.
    for (const auto& p : other.v)
        if (!containsPoint(KWVector2<double>(p.x, p.y), tolerance))
            return false;
    return true;
}

bool PTTriangle::intersects(const PTTriangle& o) const
{
    for (int i = 0; i < 3; ++i) {
        const KWVector2<float> a = v[i];
        const KWVector2<float> r = v[(i + 1) % 3] - a;
        for (int j = 0; j < 3; ++j) {
            const KWVector2<float> b = o.v[j];
            const KWVector2<float> s = o.v[(j + 1) % 3] - b;
            // Solves a + t·r = b + u·s for each pair of edges; a zero cross product means parallel
            // edges and is skipped. A triangle lying wholly inside the other crosses no edge, so
            // the answer is then false.
            const float cross = r.x * s.y - r.y * s.x;
            if (cross == 0)
                continue;
            const KWVector2<float> w = b - a;
            const float t = (w.x * s.y - w.y * s.x) / cross;
            const float u = (w.x * r.y - w.y * r.x) / cross;
            if (t > 0 && t < 1 && u > 0 && u < 1)
                return true;
        }
    }
    return false;
}

double PTTriangle::area() const
{
    const KWVector2<float> a = v[1] - v[0];
    const KWVector2<float> b = v[2] - v[0];
    const float cross = a.x * b.y - a.y * b.x;
    return std::fabs(cross) * 0.5;
}

bool PTTriangle::clamp(KWVector2<float>& point, const KWVector2<float>& low, const KWVector2<float>& high)
{
    // The whole point is replaced, not one coordinate: with low (0,0) and high (10,10), (-1,5)
    // becomes (0,0). Low is tested first, so (-1,20) also goes to low.
    if (point.x < low.x || point.y < low.y)
        point = low;
    else if (point.x > high.x || point.y > high.y)
        point = high;
    return point == low || point == high;
}

std::ostream& operator<<(std::ostream& out, const PTTriangle& t)
{
    out << t.identifier << ": [";
    for (int i = 0; i < 3; ++i) {
        if (i)
            out << ",";
        out << "[" << t.v[i].x << "," << t.v[i].y << "]";
    }
    return out << "]";
}
