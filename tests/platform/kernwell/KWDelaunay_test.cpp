/*
 * Checks a constrained Delaunay triangulator by the properties its result must have instead of by
 * stored triangles. Big turns float coordinates into exact integers, and the two oracle predicates
 * built on it decide orientation and circle tests without rounding. checkTriangulation uses them
 * to verify coverage, hull, overlaps, constraints and the Delaunay rule, and triangulateAndCheck
 * adds that repeated runs give identical output. The tests feed in degenerate, random, collinear,
 * co-circular, crossing and extreme inputs, mostly through that helper, and compare the returned
 * counts where they can be worked out by hand.
 */
#include <kernwell/KWDelaunay.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace kwdelaunay_test {

using Point = KWDelaunay::Point;
using Segment = KWDelaunay::Segment;
using Triangle = KWDelaunay::Triangle;

// ---- An exact oracle, independent of the triangulator's arithmetic --------
//
// Every float is an integer multiple of 2^-149, so the points scaled by 2^149
// are integers; the predicates below evaluate the textbook determinants of
// differences on those integers with a plain signed big integer.

struct Big {
    // Sign and magnitude are kept apart. Zero has exactly one form, an empty mag with neg false,
    // and sign and compareMag rely on it; trim restores it after each operation.
    bool neg = false;
    std::vector<std::uint32_t> mag; // little-endian, no leading zeros

    // Needs a finite f. The largest float, just under 2^128, becomes just under 2^277, well within
    // a double's range, so the scaling neither overflows nor rounds.
    static Big fromFloat(float f)
    {
        Big b;
        double s = std::ldexp(static_cast<double>(f), 149); // an integer, exact
        if (s < 0) {
            b.neg = true;
            s = -s;
        }
        int e = 0;
        const double fr = std::frexp(s, &e); // s = fr·2^e
        // Both zeros leave here with neg still false, because −0.0 < 0 is false, so 0.0 and −0.0
        // give the same Big.
        if (s == 0)
            return b;
        // frexp returns a fraction in [0.5, 1), so 53 more bits turn it into an integer that holds
        // the double's whole significand.
        auto m = static_cast<std::uint64_t>(std::ldexp(fr, 53));
        int shift = e - 53; // s = m·2^shift
        // The bits dropped here are zeros, since s is an integer. The smallest float, 2^-149,
        // gives s = 1, fr = 0.5 and e = 1, so m = 2^52 and shift = −52, and 52 halvings leave m =
        // 1.
        while (shift < 0) {
            m >>= 1;
            ++shift;
        }
        b.mag = {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
        b.trim();
        b.shiftLeft(shift);
        return b;
    }

    // Removes leading zero words and clears the sign of a zero, without which compareMag would
    // judge by a wrong length.
    void trim()
    {
        while (!mag.empty() && mag.back() == 0)
            mag.pop_back();
        if (mag.empty())
            neg = false;
    }

    // Takes bits ≥ 0 and splits them into whole words and a rest: 35 moves everything up one word
    // and then 3 bits. The extra word at the top catches the bits pushed out of the last one.
    void shiftLeft(int bits)
    {
        if (mag.empty())
            return;
        const int words = bits / 32, rest = bits % 32;
        std::vector<std::uint32_t> out(mag.size() + words + 1, 0);
        for (std::size_t i = 0; i < mag.size(); ++i) {
            const std::uint64_t v = static_cast<std::uint64_t>(mag[i]) << rest;
            out[i + words] |= static_cast<std::uint32_t>(v);
            out[i + words + 1] |= static_cast<std::uint32_t>(v >> 32);
        }
        mag = out;
        trim();
    }

    // Ignores the signs. Both sides must be trimmed, because the longer one is taken as the larger
    // without looking at its words.
    static int compareMag(const Big& a, const Big& b)
    {
        if (a.mag.size() != b.mag.size())
            return a.mag.size() < b.mag.size() ? -1 : 1;
        for (std::size_t i = a.mag.size(); i-- > 0;)
            if (a.mag[i] != b.mag[i])
                return a.mag[i] < b.mag[i] ? -1 : 1;
        return 0;
    }

    // The additional word receives the last carry and is often 0, so the caller has to trim.
    static std::vector<std::uint32_t> addMag(const Big& a, const Big& b)
    {
        std::vector<std::uint32_t> out(std::max(a.mag.size(), b.mag.size()) + 1, 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::uint64_t s = carry + (i < a.mag.size() ? a.mag[i] : 0) + (i < b.mag.size() ? b.mag[i] : 0);
            out[i] = static_cast<std::uint32_t>(s);
            carry = s >> 32;
        }
        return out;
    }

    // |a| − |b| with |a| ≥ |b|.
    static std::vector<std::uint32_t> subMag(const Big& a, const Big& b)
    {
        std::vector<std::uint32_t> out(a.mag.size(), 0);
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.mag.size(); ++i) {
            // The subtraction runs in signed 64 bits so that a shortfall shows as a negative d.
            // For 0 − 1, d is −1, the word becomes 2^32 − 1 and the next word pays the borrow.
            std::int64_t d = static_cast<std::int64_t>(a.mag[i]) - (i < b.mag.size() ? b.mag[i] : 0) - borrow;
            borrow = d < 0 ? 1 : 0;
            if (d < 0)
                d += (std::int64_t(1) << 32);
            out[i] = static_cast<std::uint32_t>(d);
        }
        return out;
    }

    // With unlike signs the smaller magnitude is taken from the larger, as subMag requires, and
    // the larger one's sign wins. Equal magnitudes give only zero words, which trim turns into the
    // plain zero.
    friend Big operator+(const Big& a, const Big& b)
    {
        Big r;
        if (a.neg == b.neg) {
            r.mag = addMag(a, b);
            r.neg = a.neg;
        } else if (compareMag(a, b) >= 0) {
            r.mag = subMag(a, b);
            r.neg = a.neg;
        } else {
            r.mag = subMag(b, a);
            r.neg = b.neg;
        }
        r.trim();
        return r;
    }
    friend Big operator-(const Big& a, const Big& b)
    {
        Big nb = b;
        // Zero is not negated, so neg stays false for it.
        if (!nb.mag.empty())
            nb.neg = !nb.neg;
        return a + nb;
    }
    friend Big operator*(const Big& a, const Big& b)
    {
        Big r;
        if (a.mag.empty() || b.mag.empty())
            return r;
        r.mag.assign(a.mag.size() + b.mag.size(), 0);
        for (std::size_t i = 0; i < a.mag.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.mag.size(); ++j) {
                // The sum cannot overflow: (2^32 − 1)² + 2 · (2^32 − 1) is exactly 2^64 − 1.
                const std::uint64_t t = static_cast<std::uint64_t>(a.mag[i]) * b.mag[j] + r.mag[i + j] + carry;
                r.mag[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            // Row i is the first to reach this word, so the carry is stored and not added.
            r.mag[i + b.mag.size()] = static_cast<std::uint32_t>(carry);
        }
        r.neg = a.neg != b.neg;
        r.trim();
        return r;
    }
    int sign() const { return mag.empty() ? 0 : (neg ? -1 : 1); }
};

// Gives 1 for a counter-clockwise turn, −1 for a clockwise one and 0 for points exactly on a line.
// For (0, 0), (1, 0), (0, 1) the determinant is 1 · 1 − 0 · 0 = 1.
int oracleOrient(Point a, Point b, Point c)
{
    const Big ax = Big::fromFloat(a.x), ay = Big::fromFloat(a.y);
    const Big bx = Big::fromFloat(b.x) - ax, by = Big::fromFloat(b.y) - ay;
    const Big cx = Big::fromFloat(c.x) - ax, cy = Big::fromFloat(c.y) - ay;
    return (bx * cy - by * cx).sign();
}

// Positive when d lies inside the circle through the counter-clockwise a, b, c.
int oracleInCircle(Point a, Point b, Point c, Point d)
{
    // Moving d to the origin reduces the circle test to a 3 × 3 determinant whose third column
    // holds squared distances from d. With a = (1, 0), b = (0, 1), c = (−1, 0) and d = (0, 0) it
    // comes to 1 + 1 = 2, so d is inside. A clockwise a, b, c would flip the sign.
    const Big dx = Big::fromFloat(d.x), dy = Big::fromFloat(d.y);
    const Big adx = Big::fromFloat(a.x) - dx, ady = Big::fromFloat(a.y) - dy;
    const Big bdx = Big::fromFloat(b.x) - dx, bdy = Big::fromFloat(b.y) - dy;
    const Big cdx = Big::fromFloat(c.x) - dx, cdy = Big::fromFloat(c.y) - dy;
    const Big al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    return (adx * (bdy * cl - bl * cdy) - ady * (bdx * cl - bl * cdx) + al * (bdx * cdy - bdy * cdx)).sign();
}

// ---- The properties -------------------------------------------------------

using Key = std::pair<float, float>;
// Comparison goes by value, so 0.0 and −0.0 name the same vertex.
Key key(Point p) { return {p.x, p.y}; }

bool lessPoint(Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

// The strict convex hull (no collinear points), counter-clockwise, by
// monotone chain.
std::vector<Point> convexHull(std::vector<Point> pts)
{
    // Sorting puts equal points next to each other, which unique needs, and gives the
    // left-to-right order that both chains walk.
    std::sort(pts.begin(), pts.end(), lessPoint);
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    std::vector<Point> h(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // ≤ 0 removes straight runs as well as right turns, so only true corners stay.
        while (k >= 2 && oracleOrient(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    // The way back starts at the last point but one, since the last already ends the lower chain.
    // t keeps the popping from eating into that chain.
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && oracleOrient(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    // The walk ends on the first point again, so the last entry is dropped. A collinear input is
    // left with its two end points, which the caller recognises by a size below 3.
    h.resize(k - 1);
    return h;
}

// Twice the signed area, positive for counter-clockwise corners. It may round, so it serves only
// for area sums, while yes-or-no decisions go through oracleOrient.
long double area2(Point a, Point b, Point c)
{
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
}

bool onOpenSegment(Point a, Point b, Point v)
{
    if (oracleOrient(a, b, v) != 0)
        return false;
    // The ends themselves do not count as on the segment. A vertical segment has no extent in x,
    // so its order is read from y.
    if (a.x != b.x)
        return (a.x < v.x && v.x < b.x) || (b.x < v.x && v.x < a.x);
    return (a.y < v.y && v.y < b.y) || (b.y < v.y && v.y < a.y);
}

// Distance of v from the segment (a, b), in long double.
long double segmentDistance(Point a, Point b, Point v)
{
    // a and b must differ, or len2 is 0 and the division fails; the caller skips such segments
    // first.
    const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
    const long double len2 = dx * dx + dy * dy;
    long double t = (((long double)v.x - a.x) * dx + ((long double)v.y - a.y) * dy) / len2;
    t = std::clamp(t, (long double)0, (long double)1);
    const long double px = a.x + t * dx - v.x, py = a.y + t * dy - v.y;
    return std::sqrt(px * px + py * py);
}

// constraintEdges counts undirected edges, so a piece shared by several constraints counts once.
struct Checked {
    std::size_t real = 0;
    std::size_t ghosts = 0;
    std::size_t constraintEdges = 0;
};

// Checks every property of a result against its input and returns counts.
Checked checkTriangulation(const std::vector<Point>& points, const std::vector<Segment>& segments,
                           const std::vector<Triangle>& tris, bool checkOverlapPairs)
{
    Checked out;
    std::vector<Point> finite;
    for (Point p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y))
            finite.push_back(p);
    // The hull comes from the input alone, so it can judge the triangles' outline independently.
    const std::vector<Point> hull = convexHull(finite);
    if (hull.size() < 3) {
        EXPECT_TRUE(tris.empty()) << "a flat or tiny input gives no triangles";
        return out;
    }

    // Vertices and directed edges.
    std::map<Key, int> ids;
    std::vector<Point> verts;
    // Numbers the vertices in order of first sight, so verts[id] is the point again.
    auto id = [&](Point p) {
        auto [it, added] = ids.emplace(key(p), static_cast<int>(verts.size()));
        if (added)
            verts.push_back(p);
        return it->second;
    };
    // Two triangles on the same side of an edge would enter the same direction twice, which
    // emplace reports by not inserting.
    std::map<std::pair<int, int>, int> directed; // edge → opposite vertex (−1: ghost)
    long double area = 0;
    std::vector<std::array<int, 3>> realTris;
    for (const Triangle& t : tris) {
        if (t.isGhost()) {
            ++out.ghosts;
            // Only the first two corners of a ghost are read. It supplies the outer side of a hull
            // edge, running against the real triangle's direction, so hull edges have two sides as
            // well.
            const int a = id(t.p[0]), b = id(t.p[1]);
            EXPECT_TRUE(directed.emplace(std::make_pair(a, b), -1).second) << "a repeated ghost edge";
            continue;
        }
        ++out.real;
        const int a = id(t.p[0]), b = id(t.p[1]), c = id(t.p[2]);
        EXPECT_EQ(oracleOrient(t.p[0], t.p[1], t.p[2]), 1) << "a triangle that is not counter-clockwise";
        EXPECT_TRUE(directed.emplace(std::make_pair(a, b), c).second) << "a repeated edge";
        EXPECT_TRUE(directed.emplace(std::make_pair(b, c), a).second) << "a repeated edge";
        EXPECT_TRUE(directed.emplace(std::make_pair(c, a), b).second) << "a repeated edge";
        area += area2(t.p[0], t.p[1], t.p[2]);
        realTris.push_back({a, b, c});
    }

    // Every input point is a vertex.
    for (Point p : finite)
        EXPECT_TRUE(ids.count(key(p))) << "a lost point (" << p.x << ", " << p.y << ")";

    // Every edge has two sides (so the triangles tile a disc).
    for (const auto& [e, opp] : directed)
        EXPECT_TRUE(directed.count({e.second, e.first})) << "an edge with one side";

    // The ghosts are exactly the hull edges: each lies on a supporting line,
    // holds no vertex inside it, and together they close one loop.
    std::map<int, int> ghostNext;
    // The hull must lie to the right of each ghost edge or on it, so the ghosts run clockwise
    // around the outline.
    for (const auto& [e, opp] : directed) {
        if (opp != -1)
            continue;
        const Point a = verts[e.first], b = verts[e.second];
        for (const Point& v : verts) {
            EXPECT_LE(oracleOrient(a, b, v), 0) << "a ghost edge that is not on the hull";
            EXPECT_FALSE(onOpenSegment(a, b, v)) << "a ghost edge through a vertex";
        }
        ghostNext[e.first] = e.second;
    }
    // Two ghosts that leave the same vertex would overwrite each other in the map and make it
    // smaller than the ghost count.
    EXPECT_EQ(ghostNext.size(), out.ghosts);
    if (!ghostNext.empty()) {
        std::size_t steps = 0;
        int v = ghostNext.begin()->first;
        do {
            auto it = ghostNext.find(v);
            if (it == ghostNext.end())
                break;
            v = it->second;
            ++steps;
        } while (v != ghostNext.begin()->first && steps <= out.ghosts);
        EXPECT_EQ(steps, out.ghosts) << "the ghosts do not close one loop";
    }
    for (const Point& h : hull) {
        // count comes first because ids[...] would insert a missing corner as vertex 0.
        EXPECT_TRUE(ids.count(key(h)) && ghostNext.count(ids[key(h)])) << "a hull corner without ghosts";
    }

    // The areas sum to the hull's.
    long double hullArea = 0;
    for (std::size_t i = 1; i + 1 < hull.size(); ++i)
        hullArea += area2(hull[0], hull[i], hull[i + 1]);
    // Comparing the ratio makes the tolerance relative, so it suits tiny and huge hulls alike.
    EXPECT_NEAR(static_cast<double>(area / hullArea), 1.0, 1e-9) << "areas " << (double)area << " vs " << (double)hullArea;

    // No two triangles overlap: for each pair, one edge separates them.
    if (checkOverlapPairs) {
        // The work grows with the square of the triangle count, so callers ask for it on the
        // smaller inputs.
        for (std::size_t i = 0; i < realTris.size(); ++i)
            for (std::size_t j = i + 1; j < realTris.size(); ++j) {
                // Boxes that meet at most along a side cannot hold overlapping interiors.
                auto box = [&](const std::array<int, 3>& t) {
                    std::array<float, 4> b = {verts[t[0]].x, verts[t[0]].y, verts[t[0]].x, verts[t[0]].y};
                    for (int k = 1; k < 3; ++k) {
                        b[0] = std::min(b[0], verts[t[k]].x);
                        b[1] = std::min(b[1], verts[t[k]].y);
                        b[2] = std::max(b[2], verts[t[k]].x);
                        b[3] = std::max(b[3], verts[t[k]].y);
                    }
                    return b;
                };
                const auto bi = box(realTris[i]), bj = box(realTris[j]);
                if (bi[2] <= bj[0] || bj[2] <= bi[0] || bi[3] <= bj[1] || bj[3] <= bi[1])
                    continue;
                bool separated = false;
                // If the interiors of two triangles are disjoint, the line through an edge of one
                // of them separates them, so three edges from each are enough. The interior is on
                // the left of each edge, hence the other triangle must have all its corners at ≤
                // 0.
                for (int pass = 0; pass < 2 && !separated; ++pass) {
                    const auto& s = pass == 0 ? realTris[i] : realTris[j];
                    const auto& o = pass == 0 ? realTris[j] : realTris[i];
                    for (int e = 0; e < 3 && !separated; ++e) {
                        const Point a = verts[s[e]], b = verts[s[(e + 1) % 3]];
                        separated = oracleOrient(a, b, verts[o[0]]) <= 0 && oracleOrient(a, b, verts[o[1]]) <= 0 &&
                                    oracleOrient(a, b, verts[o[2]]) <= 0;
                    }
                }
                EXPECT_TRUE(separated) << "triangles " << i << " and " << j << " overlap";
            }
    }

    // Every constraint is a chain of edges: the vertices on it (exactly, or
    // crossing points within rounding of it) ordered along it, each step an
    // edge.
    std::set<std::pair<int, int>> constraintEdges;
    // A vertex that is missing from this set was made by the triangulator where constraints cross.
    std::set<Key> inputKeys;
    float maxMagnitude = 0;
    for (Point p : finite) {
        inputKeys.insert(key(p));
        maxMagnitude = std::max({maxMagnitude, std::fabs(p.x), std::fabs(p.y)});
    }
    // Eight float steps at the size of the largest coordinate. For 10, ilogb gives 3, so one step
    // is 2^-20 and the slack is 2^-17. The lower bound of 1e-30 keeps ilogb away from zero.
    const long double slack = 8 * std::ldexp(1.0L, std::ilogb(std::max(maxMagnitude, 1e-30f)) - 23);
    for (const Segment& s : segments) {
        if (s.a >= points.size() || s.b >= points.size())
            continue;
        const Point a = points[s.a], b = points[s.b];
        if (a == b)
            continue;
        std::vector<std::pair<long double, int>> chain;
        const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
        for (std::size_t v = 0; v < verts.size(); ++v) {
            const Point p = verts[v];
            // An input point has to lie exactly on the segment to belong to it; one that is merely
            // close must not be demanded in the chain. Only created crossing points get the slack,
            // because their coordinates were rounded to float.
            const bool exact = p == a || p == b || onOpenSegment(a, b, p);
            const bool crossing = !inputKeys.count(key(p)) && segmentDistance(a, b, p) <= slack;
            if (exact || crossing)
                chain.emplace_back(((long double)p.x - a.x) * dx + ((long double)p.y - a.y) * dy,
                                   static_cast<int>(v));
        }
        // The first member is the projection onto the direction from a to b, so sorting walks the
        // chain from a to b.
        std::sort(chain.begin(), chain.end());
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            const int u = chain[k].second, w = chain[k + 1].second;
            EXPECT_TRUE(directed.count({u, w})) << "constraint (" << a.x << ", " << a.y << ")-(" << b.x << ", " << b.y
                                                << ") is not a chain of edges";
            // The smaller id goes first, the same order in which the Delaunay check below looks
            // edges up.
            constraintEdges.insert({std::min(u, w), std::max(u, w)});
        }
    }
    out.constraintEdges = constraintEdges.size();

    // Every other edge is locally Delaunay.
    for (const auto& [e, opp] : directed) {
        // Each edge is stored in both directions; keeping the one with the smaller id first tests
        // it once.
        if (opp < 0 || e.first > e.second)
            continue;
        const auto back = directed.find({e.second, e.first});
        if (back == directed.end() || back->second < 0)
            continue;
        if (constraintEdges.count({e.first, e.second}))
            continue;
        // opp lies to the left of the edge, which gives the counter-clockwise order the oracle
        // needs. 0 is accepted, since either diagonal of four co-circular points is Delaunay.
        EXPECT_LE(oracleInCircle(verts[e.first], verts[e.second], verts[opp], verts[back->second]), 0)
            << "an edge that is not locally Delaunay";
    }
    return out;
}

// Stricter than the same set of triangles: their order, the order of corners and each coordinate's
// bits must agree, so 0.0 and −0.0 differ here. The third corner of a ghost is left out.
bool sameTriangles(const std::vector<Triangle>& a, const std::vector<Triangle>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].isGhost() != b[i].isGhost())
            return false;
        const int n = a[i].isGhost() ? 2 : 3;
        for (int k = 0; k < n; ++k)
            if (std::memcmp(&a[i].p[k], &b[i].p[k], sizeof(Point)) != 0)
                return false;
    }
    return true;
}

// Triangulates, checks, and checks that a second run and a fresh object agree.
Checked triangulateAndCheck(const std::vector<Point>& points, const std::vector<Segment>& segments,
                            bool overlapPairs = false)
{
    KWDelaunay d;
    const std::vector<Triangle> first = d.cdt(points, segments);
    const Checked c = checkTriangulation(points, segments, first, overlapPairs);
    // The second run uses the object that already worked once, so state left over from the first
    // would show.
    EXPECT_TRUE(sameTriangles(first, d.cdt(points, segments))) << "a second run differs";
    KWDelaunay fresh;
    EXPECT_TRUE(sameTriangles(first, fresh.cdt(points, segments))) << "a fresh triangulator differs";
    return c;
}

// The generator advances in the caller, so consecutive calls give different points while a fixed
// seed repeats the whole sequence.
std::vector<Point> randomPoints(std::mt19937& rng, std::size_t n, float lo, float hi)
{
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<Point> pts(n);
    for (Point& p : pts)
        p = Point(u(rng), u(rng));
    return pts;
}

// Segments that each bring their own copies of their ends, as the
// tessellator hands them over.
void addSegment(std::vector<Point>& pts, std::vector<Segment>& segs, Point a, Point b)
{
    // The index must be read before the two points are appended, since it is the place the first
    // of them will take.
    const auto n = static_cast<std::uint32_t>(pts.size());
    pts.push_back(a);
    pts.push_back(b);
    segs.emplace_back(n, n + 1);
}

TEST(KWDelaunay, emptyOneAndFlatInputsGiveNoTriangles)
{
    const std::vector<std::vector<Point>> cases = {
        {},
        {{1, 2}},
        {{1, 2}, {1, 2}, {1, 2}},
        {{0, 0}, {3, 1}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-5, -5}, {1, 1}},
        {{0, 7}, {4, 7}, {-2, 7}, {9, 7}},
        {{2, -1}, {2, 5}, {2, 3}},
    };
    for (const auto& pts : cases) {
        // Index 40 is past the end in each case, and for the shortest lists the other segments are
        // too, so flat input and bad indices meet here.
        std::vector<Segment> segs = {{0, 1}, {1, 2}, {0, 40}};
        KWDelaunay d;
        EXPECT_NO_THROW(d.cdt(pts, segs));
        EXPECT_TRUE(d.triangles().empty()) << pts.size() << " points";
    }
    std::vector<Point> line;
    // 7 and 1000 have no common factor, so i · 7 % 1000 takes each value from 0 to 999 once, out
    // of order. The y values are small integers, so the points are exactly collinear.
    for (int i = 0; i < 1000; ++i)
        line.emplace_back(static_cast<float>(i * 7 % 1000), static_cast<float>(3 * (i * 7 % 1000) - 11));
    KWDelaunay d;
    EXPECT_TRUE(d.cdt(line, {{0, 999}, {3, 4}}).empty());
}

TEST(KWDelaunay, aSquareGivesTwoTrianglesAndFourGhosts)
{
    const std::vector<Point> pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Checked c = triangulateAndCheck(pts, {}, true);
    // n points with h on the outline make 2n − 2 − h triangles, here 8 − 2 − 4 = 2, and each of
    // the four sides has one ghost.
    EXPECT_EQ(c.real, 2u);
    EXPECT_EQ(c.ghosts, 4u);
    // The diagonal that is not Delaunay-preferred can be forced.
    const Checked forced = triangulateAndCheck(pts, {{1, 3}}, true);
    EXPECT_EQ(forced.real, 2u);
    EXPECT_EQ(forced.constraintEdges, 1u);
}

TEST(KWDelaunay, randomPointsAreDelaunay)
{
    std::mt19937 rng(12345);
    for (std::size_t n : {3u, 10u, 100u, 3000u}) {
        const auto pts = randomPoints(rng, n, -100.0f, 100.0f);
        // 3000 points make nearly 6000 triangles, or about 18 million pairs, so the overlap test
        // stops at 100 points.
        const Checked c = triangulateAndCheck(pts, {}, n <= 100);
        EXPECT_GT(c.real, 0u);
    }
}

TEST(KWDelaunay, randomConstraintsAreEdges)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 4; ++round) {
        auto pts = randomPoints(rng, 400, 0.0f, 50.0f);
        std::vector<Segment> segs;
        // The range covers the first 400 points, whose indices stay valid because addSegment only
        // appends. A pair with equal ends may come up and is passed over by the checks.
        std::uniform_int_distribution<std::uint32_t> pick(0, 399);
        std::uniform_real_distribution<float> u(0.0f, 50.0f);
        // Chords between input points (they may cross each other) and loose
        // segments with their own ends.
        for (int k = 0; k < 30; ++k)
            segs.emplace_back(pick(rng), pick(rng));
        for (int k = 0; k < 10; ++k)
            addSegment(pts, segs, Point(u(rng), u(rng)), Point(u(rng), u(rng)));
        triangulateAndCheck(pts, segs, round == 0);
    }
}

TEST(KWDelaunay, collinearRunsAndDuplicates)
{
    std::vector<Point> pts;
    std::vector<Segment> segs;
    for (int i = 0; i <= 40; ++i) {
        pts.emplace_back(static_cast<float>(i), 0.0f);         // a horizontal run (the hull's edge)
        pts.emplace_back(static_cast<float>(i), 2.0f * i);     // a diagonal run
        pts.emplace_back(20.0f, static_cast<float>(i) - 5.0f); // a vertical run
    }
    const std::size_t base = pts.size();
    // Every third entry belongs to the horizontal run, so that is the run whose points are
    // doubled.
    for (std::size_t i = 0; i < base; i += 3)
        pts.push_back(pts[i]); // duplicates
    // Constraints along the runs, end to end, through their inner points.
    addSegment(pts, segs, Point(0, 0), Point(40, 0));
    addSegment(pts, segs, Point(0, 0), Point(40, 80));
    addSegment(pts, segs, Point(20, -5), Point(20, 35));
    const Checked c = triangulateAndCheck(pts, segs, true);
    // Each run of 41 points has 40 steps, and no two runs share one, so the three constraints give
    // at least 120 edges.
    EXPECT_GT(c.constraintEdges, 100u);
}

TEST(KWDelaunay, coCircularGridsDecideTiesConsistently)
{
    // A square grid: the four corners of every cell lie on one circle.
    std::vector<Point> grid;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            grid.emplace_back(static_cast<float>(i) * 0.25f, static_cast<float>(j) * 0.25f);
    const Checked g = triangulateAndCheck(grid, {});
    // 29 × 29 cells with two triangles each. Multiples of 0.25 are exact in float, so the ties are
    // real ones.
    EXPECT_EQ(g.real, 2u * 29 * 29);

    // Points on circles through lattice points of radius 5, 25, 65, 325.
    std::vector<Point> rings;
    for (int r : {5, 25, 65, 325}) {
        // Radius 5 gives (0, 5), (3, 4), (4, 3) and (5, 0) with their mirror images. A zero
        // coordinate has no other sign, so the points on the axes appear twice.
        for (int a = 0; a <= r; ++a)
            for (int b = 0; b <= r; ++b)
                if (a * a + b * b == r * r)
                    for (int sx : {-1, 1})
                        for (int sy : {-1, 1})
                            rings.emplace_back(static_cast<float>(sx * a), static_cast<float>(sy * b));
    }
    triangulateAndCheck(rings, {}, true);
    // The same with a constraint across the circles.
    std::vector<Point> withChord = rings;
    std::vector<Segment> segs;
    // The two chords run through the axis points of the inner circles and cross at the origin,
    // which is not an input point.
    addSegment(withChord, segs, Point(-325, 0), Point(325, 0));
    addSegment(withChord, segs, Point(0, -325), Point(0, 325));
    triangulateAndCheck(withChord, segs, true);
}

TEST(KWDelaunay, crossingConstraintsSplitAtTheirCrossing)
{
    // A grid of horizontal and vertical segments: exact crossings.
    {
        std::vector<Point> pts;
        std::vector<Segment> segs;
        for (int i = 0; i <= 6; ++i) {
            addSegment(pts, segs, Point(0, float(i)), Point(6, float(i)));
            // The last of these, at x = 6.5, passes the horizontal segments, which end at x = 6.
            // That leaves 7 · 6 crossings and is why the loop over j below stops at 5.
            addSegment(pts, segs, Point(float(i) + 0.5f, -1), Point(float(i) + 0.5f, 7));
        }
        const Checked c = triangulateAndCheck(pts, segs, true);
        // Each of the 42 crossings is a vertex where four constraint pieces meet.
        KWDelaunay d;
        std::set<Key> verts;
        for (const Triangle& t : d.cdt(pts, segs))
            for (int k = 0; k < (t.isGhost() ? 2 : 3); ++k)
                verts.insert(key(t.p[k]));
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 5; ++j)
                EXPECT_TRUE(verts.count({float(j) + 0.5f, float(i)})) << i << ", " << j;
        // A lower bound: the 7 horizontals fall into 7 pieces each, the 6 crossed verticals into 8
        // and the last one stays whole, which makes 49 + 48 + 1 = 98.
        EXPECT_GE(c.constraintEdges, 6u * 7u * 2u);
    }
    // A star of chords through awkward crossings that round.
    {
        std::vector<Point> pts;
        std::vector<Segment> segs;
        for (int k = 0; k < 12; ++k) {
            const double a = k * 0.2617993877991494 + 0.1;
            // The ends are not mirror images of each other through the origin, so the chords do
            // not share one exact centre.
            addSegment(pts, segs, Point(float(3 * std::cos(a)), float(3 * std::sin(a))),
                       Point(float(-3.3 * std::cos(a + 0.05)), float(-3.1 * std::sin(a + 0.05))));
        }
        triangulateAndCheck(pts, segs, true);
    }
    // The same segment handed over twice, and reversed.
    {
        std::vector<Point> pts;
        std::vector<Segment> segs;
        addSegment(pts, segs, Point(0, 0), Point(10, 3));
        addSegment(pts, segs, Point(10, 3), Point(0, 0));
        addSegment(pts, segs, Point(0, 3), Point(10, 0));
        addSegment(pts, segs, Point(0, 0), Point(10, 3));
        triangulateAndCheck(pts, segs, true);
    }
}

TEST(KWDelaunay, aConstraintThroughPointsSplitsThere)
{
    std::vector<Point> pts;
    std::vector<Segment> segs;
    for (int i = 1; i < 10; ++i)
        pts.emplace_back(float(i), float(i) * 0.5f);
    // The points on the segment are all collinear; these two give the input an area, without which
    // there would be no triangles at all.
    pts.emplace_back(5.0f, 9.0f);
    pts.emplace_back(5.0f, -9.0f);
    addSegment(pts, segs, Point(0, 0), Point(10, 5));
    const Checked c = triangulateAndCheck(pts, segs, true);
    // Nine inner points cut the constraint into ten pieces.
    EXPECT_EQ(c.constraintEdges, 10u);
}

TEST(KWDelaunay, invalidSegmentsAreIgnored)
{
    std::mt19937 rng(4);
    const auto pts = randomPoints(rng, 50, -1.0f, 1.0f);
    KWDelaunay d;
    const std::vector<Triangle> plain = d.cdt(pts, {});
    std::vector<Point> withCopies = pts;
    // The copy gets index 50, so the segments between 3 and 50 have no length, and 51 is the first
    // index past the end. A copy adds no vertex, so the triangles must stay the same.
    withCopies.push_back(pts[3]);
    const std::vector<Triangle> ignored =
        d.cdt(withCopies, {{3, 3}, {3, 50}, {50, 3}, {51, 2}, {4000000000u, 1}});
    EXPECT_TRUE(sameTriangles(plain, ignored));
    // Non-finite points drop out with their segments.
    std::vector<Point> withNaN = pts;
    // The bad points come last, so the indices of the others do not move and the result can be
    // compared with the plain one.
    withNaN.emplace_back(NAN, 1.0f);
    withNaN.emplace_back(INFINITY, 1.0f);
    EXPECT_TRUE(sameTriangles(plain, d.cdt(withNaN, {{50, 1}, {51, 2}})));
}

TEST(KWDelaunay, largeCoordinateRanges)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
    std::uniform_int_distribution<int> expo(-40, 40);
    std::vector<Point> pts;
    for (int i = 0; i < 300; ++i)
        pts.emplace_back(std::ldexp(mant(rng), expo(rng)), std::ldexp(mant(rng), expo(rng)));
    // Near-degenerate clusters far from the origin: float neighbours.
    const float big = 1.0e7f;
    // Floats near 1e7 are 1 apart, so nextafter returns big for i = 0 and big + 1 otherwise. The
    // columns therefore stand at offsets 0, 2, 3, 4 and 5.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            pts.emplace_back(std::nextafter(big, big + i) + float(i), big + float(j));
    std::vector<Segment> segs;
    addSegment(pts, segs, Point(-1e12f, -3e11f), Point(1e12f, 2e11f));
    addSegment(pts, segs, Point(-1e-6f, 1e-6f), Point(1e-6f, -1e-6f));
    addSegment(pts, segs, Point(-1e-6f, -1e-6f), Point(1e-6f, 1e-6f));
    triangulateAndCheck(pts, segs);
    // Tiny and huge magnitudes together.
    std::vector<Point> spread = {{0, 0}, {1e-38f, 0}, {0, 1e-38f}, {3e38f, 3e38f}, {-3e38f, 1e-30f},
                                 {1e-45f, 1e-45f}, {2e-45f, 0}, {1, 1}, {-1, 2}, {3e38f, -3e38f}};
    // 1e-45f rounds to the smallest positive float, and 3e38f is close to the largest. The
    // difference between 3e38f and −3e38f no longer fits a float, so arithmetic on plain float
    // differences would overflow.
    triangulateAndCheck(spread, {{3, 4}, {0, 7}}, true);
}

TEST(KWDelaunay, separateTriangulatorsRunOnSeveralThreads)
{
    constexpr int kThreads = 4;
    std::vector<std::vector<Point>> inputs;
    std::vector<std::vector<Segment>> segments(kThreads);
    std::vector<std::vector<Triangle>> expected(kThreads), results(kThreads);
    std::mt19937 rng(2024);
    for (int t = 0; t < kThreads; ++t) {
        inputs.push_back(randomPoints(rng, 2000, -10.0f, 10.0f));
        for (std::uint32_t k = 0; k < 40; ++k)
            segments[t].emplace_back(k * 13 % 2000, k * 31 % 2000 + 7);
        // The expected results are computed on this thread before the others start, so they cannot
        // be affected by parallel runs.
        KWDelaunay d;
        expected[t] = d.cdt(inputs[t], segments[t]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own triangulator and writes only to results[t]. The outer
            // vectors already have their full size, so no element moves while the threads run.
            KWDelaunay d;
            for (int run = 0; run < 3; ++run)
                results[t] = d.cdt(inputs[t], segments[t]);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(sameTriangles(expected[t], results[t])) << "thread " << t;
}

TEST(KWDelaunay, dynamicArraysGiveTheSameResult)
{
    std::mt19937 rng(5);
    const auto pts = randomPoints(rng, 60, 0.0f, 1.0f);
    KWDynamicArray<Point> a;
    // Inserting at count() appends, so both containers hold the points in the same order and the
    // segment (0, 1) means the same pair.
    for (const Point& p : pts)
        a.insert(a.count(), p);
    KWDynamicArray<Segment> s;
    s.insert(0, Segment(0, 1));
    KWDelaunay d1, d2;
    EXPECT_TRUE(sameTriangles(d1.cdt(pts, {{0, 1}}), d2.cdt(a, s)));
}

} // namespace kwdelaunay_test
