/*
 * Computes with 2-D outlines, planar facets and 4x4 matrices: overlap and intersection tests, cuts
 * by a plane, measurements and inverses that tolerate degenerate matrices. Spatial polygons are
 * first flattened to outlines by dropping a coordinate, then handed to a convex clipper or a
 * separating-edge test. Plane cuts run in two stages: the splitter classifies vertices and builds
 * index lists, and the clipper turns the positive list back into vertices with edge kinds. The
 * rectangle clips feed four such planes to a polygon in turn. No state is kept between calls;
 * results travel through reference parameters, and several functions rewrite their input in place.
 */
#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <sstream>

namespace {

using GV2 = KWVector2<double>;
using GV3 = KWVector3<double>;
using GV4 = KWVector4<double>;
using GMat = KWMatrix44Tmpl<double>;

// vxPolygonDimensions compares this with a squared length, so there an edge shorter than about
// 3.2e-4 counts as a point. Elsewhere it applies to plain lengths.
constexpr double kGeomLengthTol = 1.0000000116860974e-7;
// Applied to the raw value of the plane equation, which is a distance only when the plane's normal
// has unit length; a longer normal narrows the band.
constexpr double kGeomSideTol = 1e-11;
constexpr double kGeomWindingTol = 1e-11;

// Positive when b points counterclockwise of a with y up. This is the opposite sign convention to
// signed_area, which is positive for clockwise outlines.
double geomCross(const GV2& a, const GV2& b) { return a.x * b.y - a.y * b.x; }

// Wraps the index, so callers can ask for i + 1 and i + 2 at the end of the outline. The outline
// must not be empty, since the size is the divisor.
GV2 geomAt(const VxOutline2D& o, std::size_t i) { return o[i % o.size()]; }

// Lack of winding is kept apart from an empty result because callers differ: vxPolygonIntersect
// throws on it, while vxDoPolygonsOverlap answers false.
enum class ConvexClip { kDone, kEmpty, kNoWinding };

// Sutherland–Hodgman of subject by every edge of the convex clipper.
ConvexClip clipConvex(const VxOutline2D& a, const VxOutline2D& b, VxOutline2D& result)
{
    // Clearing first leaves result empty on every outcome but kDone. It also means result must be
    // a different object from a and b.
    result.clear();
    if (a.size() < 2 || b.size() < 2)
        return ConvexClip::kEmpty;
    const std::size_t n = a.size();
    // Adds the sine of each turn of the clipper to find its direction. A counterclockwise square
    // gives 4 * 1 = 4 and w = 1; the clockwise one gives -4 and w = -1, so either direction is
    // accepted.
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const GV2 e1 = geomAt(a, i + 1) - geomAt(a, i);
        const GV2 e2 = geomAt(a, i + 2) - geomAt(a, i + 1);
        const double l = e1.length2() * e2.length2();
        // A repeated point gives an edge of length zero, which has no direction and would divide
        // by zero below.
        if (l == 0)
            continue;
        sum += geomCross(e1, e2) / std::sqrt(l);
    }
    double w;
    if (sum > kGeomWindingTol)
        w = 1;
    else if (sum < -kGeomWindingTol)
        w = -1;
    else
        return ConvexClip::kNoWinding;

    // The subject shrinks with each clipper edge: out collects the part inside the current edge
    // and becomes the subject for the next.
    VxOutline2D subject = b, out;
    GV2 crossing;
    for (std::size_t j = 0; j < n; ++j) {
        const GV2 a0 = geomAt(a, j), a1 = geomAt(a, j + 1), ed = a1 - a0;
        out.clear();
        const std::size_t m = subject.size();
        // When a vertex lies on the clip line, the crossing and the vertex can be the same point;
        // this keeps exact repeats out of neighbouring entries.
        const auto push = [&out](const GV2& p) {
            if (out.empty() || out.back().x != p.x || out.back().y != p.y)
                out.push_back(p);
        };
        // A point exactly on the line takes the state of the point before it, so merely touching
        // the line does not count as crossing it.
        const auto state = [&](const GV2& p, bool previous) {
            const double c = w * geomCross(ed, p - a0);
            return c > 0 ? true : (c < 0 ? false : previous);
        };
        // A first vertex on the line starts as outside. An outline that touches the clipper from
        // outside along an edge line therefore never becomes inside and is clipped to nothing.
        bool inside = state(subject[0], false);
        for (std::size_t k = 1; k <= m; ++k) {
            const GV2& q = subject[k - 1];
            const GV2& p = subject[k % m];
            const bool now = state(p, inside);
            if (now != inside) {
                // Solves for the position along the clip edge where the subject edge meets it.
                // With a0 = (0,0), ed = (2,0), q = (1,-1) and p = (1,1), den is 4 and the
                // numerator 2, so the crossing is a0 + ed * 0.5 = (1,0).
                const double den = geomCross(ed, p - q);
                if (den != 0)
                    crossing = a0 + ed * (geomCross(p - q, a0 - q) / den);
            }
            // Going in adds the crossing and the vertex, staying in adds the vertex, going out
            // adds the crossing alone.
            if (!inside && now) {
                push(crossing);
                push(p);
            } else if (inside && now) {
                push(p);
            } else if (inside && !now) {
                push(crossing);
            }
            inside = now;
        }
        // Must stop here: the next round reads subject[0].
        if (out.empty())
            return ConvexClip::kEmpty;
        subject.swap(out);
    }
    result = subject;
    return ConvexClip::kDone;
}

// Whether q lies outside p (p's edges of kind 0 moved outward by t).
bool geomSeparates(const VxImagePolygon& p, const VxImagePolygon& q, double t)
{
    // Tries only p's edges as separating lines, so a false answer proves nothing on its own;
    // vxImagePolygonsOverlap calls it a second time with the polygons swapped.
    const int np = p.size(), nq = q.size();
    if (np == 0)
        return false;
    // Both polygons are projected along p's axis, because their coordinates can be compared only
    // in one common 2-D plane.
    const int axis = vxDominantAxis(p.getPlane().normal);
    VxOutline2D pp, qq;
    elim(p.pos(), pp, axis);
    elim(q.pos(), qq, axis);
    // The vertex mean serves as an interior point for orienting the edge normals, so p may wind
    // either way.
    GV2 mean;
    for (const GV2& v : pp)
        mean += v;
    mean /= static_cast<double>(np);
    for (int i = 0; i < np; ++i) {
        const GV2 v0 = pp[i], d = pp[(i + 1) % np] - v0;
        const double len = d.length();
        // Skipping a short edge can only lose a separating line, so it leans the answer towards
        // overlap.
        if (len < 0.1)
            continue;
        GV2 nrm(d.y / len, -d.x / len);
        // After this flip nrm points into p. Subtracting nrm * t below therefore moves a soft edge
        // outward.
        if (nrm.dot(mean - v0) < 0)
            nrm = -nrm;
        GV2 base = v0;
        if (t != 0 && p.edges()[i] == VxImagePolygon::kSoftEdge)
            base -= nrm * t;
        bool separates = true;
        for (int j = 0; j < nq && separates; ++j) {
            // The threshold is how far past the edge line, towards p's interior, a vertex of q may
            // reach and still count as outside.
            const double threshold = (q.edges()[j] != 0 && q.edges()[(j + 1) % nq] != 0) ? 0.0 : t;
            if ((qq[j] - base).dot(nrm) > threshold)
                separates = false;
        }
        if (separates)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Facet helpers

int vxDominantAxis(const KWVector3<double>& n)
{
    // Dropping the largest component keeps the projection from seeing the polygon edge-on. Signs
    // are ignored: (-3, 2, 3) gives axis 0, and so does a zero normal.
    const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    const int xy = ay > ax ? 1 : 0;
    const double best = xy ? ay : ax;
    return az > best ? 2 : xy;
}

void elim(const VxPolygon::PosFacet& facet, VxOutline2D& out, int axis)
{
    // Vertex order is kept, but the apparent winding can change: dropping y shows a facet that is
    // counterclockwise about +y as clockwise in (x, z). The overlap tests here work out the
    // direction themselves.
    out.clear();
    out.reserve(static_cast<std::size_t>(facet.size()));
    for (int i = 0; i < facet.size(); ++i) {
        const GV3& p = facet[i];
        switch (axis) {
        case 0: out.emplace_back(p.y, p.z); break;
        case 1: out.emplace_back(p.x, p.z); break;
        default: out.emplace_back(p.x, p.y); break;
        }
    }
}

void bounds(const VxPolygon::PosFacet& facet, KWRect<double>& out)
{
    out.setEmpty();
    for (int i = 0; i < facet.size(); ++i)
        out |= GV2(facet[i].x, facet[i].y);
}

void transform(const KWMatrix44Tmpl<double>& m, const VxPolygon::PosFacet& src, VxPolygon::PosFacet& dst)
{
    if (&src == &dst) {
        for (int i = 0; i < dst.size(); ++i)
            dst[i] = m.transform(dst[i]);
        return;
    }
    dst.resize(src.size());
    for (int i = 0; i < src.size(); ++i)
        dst[i] = m.transform(src[i]);
}

void transform(const KWMatrix44Tmpl<double>& m, const VxPolygon::PosFacet& src, VxChannelT<KWVector4<double>>& out)
{
    out.clear();
    out.reserve(static_cast<std::size_t>(src.size()));
    for (int i = 0; i < src.size(); ++i)
        out.push_back(m.transform(GV4(src[i].x, src[i].y, src[i].z, 1)));
}

bool minmax(const VxChannelT<KWVector4<double>>& points, KWVector4<double>& min, KWVector4<double>& max)
{
    // For an empty channel min and max stay as they were, which is why transform on a polygon
    // tests the return value before it reads W.
    if (points.empty())
        return false;
    GV4 lo = points[0], hi = points[0];
    for (const GV4& p : points)
        for (int k = 0; k < 4; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    min = lo;
    max = hi;
    return true;
}

void perspectiveDivide(const VxChannelT<KWVector4<double>>& points, VxPolygon::PosFacet& facet)
{
    facet.resize(points.count());
    for (int i = 0; i < points.count(); ++i) {
        const GV4& p = points[i];
        facet[i] = GV3(p.x / p.w, p.y / p.w, p.z / p.w);
    }
}

void copy(const VxChannelT<int>& kinds, VxImagePolygon::EdgeFacet& edges)
{
    edges.resize(kinds.count());
    for (int i = 0; i < kinds.count(); ++i)
        edges[i] = kinds[i];
}

bool transform(const KWMatrix44Tmpl<double>& m, VxPolygon& polygon)
{
    VxChannelT<KWVector4<double>> h;
    transform(m, polygon.pos(), h);
    GV4 lo, hi;
    const bool any = minmax(h, lo, hi);
    // Each W lies between lo.w and hi.w, so a positive product proves that none is zero and none
    // changes sign. W from 0.5 to 2 passes; W from -1 to 2 gives -2 and fails.
    const bool ok = any && lo.w * hi.w > 0;
    perspectiveDivide(h, polygon.pos());
    // The plane depends on the divided positions, so it has to be recomputed after them.
    polygon.computePlane();
    return ok;
}

// ---------------------------------------------------------------------------
// Orientation and convexity

double signed_area(const VxOutline2D& o)
{
    const std::size_t n = o.size();
    // Sums trapezoids between each edge and the x axis. For (0,0), (0,1), (1,1), (1,0) only the
    // top edge counts, 1 * 2 = 2, and the area is 1: clockwise and positive.
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const GV2& p = o[i];
        const GV2& q = o[(i + 1) % n];
        if (q.x == p.x)
            continue;
        sum += (q.x - p.x) * (q.y + p.y);
    }
    return sum / 2;
}

bool is_clockwise(const VxOutline2D& o) { return signed_area(o) > 0; }

void make_clockwise(VxOutline2D& o)
{
    // An outline of zero area has no direction and is left in its order.
    if (signed_area(o) < 0)
        reverse(o);
}

void reverse(VxOutline2D& o)
{
    if (o.size() < 2)
        return;
    std::reverse(o.begin(), o.end());
}

bool vxIsConvex(const VxOutline2D& o)
{
    const std::size_t n = o.size();
    if (n == 0)
        return false;
    // One sign of turn is not enough: a five-pointed star turns one way throughout but adds up to
    // 4 pi, so wind is 2 and it is rejected. A square adds four turns of pi/2, so wind is 1.
    bool positive = false, negative = false;
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const GV2 e1 = geomAt(o, i + 1) - geomAt(o, i);
        const GV2 e2 = geomAt(o, i + 2) - geomAt(o, i + 1);
        const double r = e1.length() * e2.length();
        const double s = geomCross(e1, e2) / r;
        const double c = e1.dot(e2) / r;
        if (s > 0)
            positive = true;
        if (s < 0)
            negative = true;
        total += std::atan2(s, c);
    }
    if (positive && negative)
        return false;
    const double twoPi = 2 * std::numbers::pi;
    const double wind = std::round(total / twoPi);
    // Written as a negated comparison so that NaN throws too. A repeated point gives r = 0 and
    // makes total NaN.
    if (!(std::abs(total - wind * twoPi) < 0.01))
        throw KWAssertionException("fabs(omega - wind*M_2PI) < 0.01", "VxGeometryUtil", 79);
    // The absolute value accepts both windings.
    return std::abs(wind) == 1;
}

// ---------------------------------------------------------------------------
// Intersection and overlap

bool vxPolygonIntersect(const VxOutline2D& clipper, const VxOutline2D& subject, VxOutline2D& result)
{
    switch (clipConvex(clipper, subject, result)) {
    case ConvexClip::kDone:
        return true;
    case ConvexClip::kEmpty:
        return false;
    case ConvexClip::kNoWinding:
        break;
    }
    // Only kNoWinding gets this far. The clipper is printed before the throw because the exception
    // text does not carry its points.
    std::ostringstream text;
    clipper.print(text);
    std::cerr << "VxGeometryUtil vxPolyonIntersect error: cw == 0\n" << text.str() << "\n";
    throw KWException("zero winding number");
}

bool vxDoPolygonsOverlap(const VxOutline2D& a, const VxOutline2D& b)
{
    VxOutline2D scratch;
    const ConvexClip r = clipConvex(a, b, scratch);
    if (r == ConvexClip::kNoWinding) {
        // A sliver outline (a seam band of no width, say) covers nothing.
        std::cerr << "VxGeometryUtil vxDoPolygonsOverlap: outline without winding overlaps nothing\n";
        return false;
    }
    return r == ConvexClip::kDone;
}

bool vxDoPolygonsOverlap(const VxPolygon* a, const VxPolygon* b)
{
    // Both pointers are dereferenced without a test, so neither may be null. Depth is ignored, so
    // polygons at different z can overlap.
    VxOutline2D pa, pb;
    elim(a->pos(), pa, 2);
    elim(b->pos(), pb, 2);
    return vxDoPolygonsOverlap(pa, pb);
}

bool vxImagePolygonsOverlap(const VxImagePolygon& p, const VxImagePolygon& q, double t)
{
    KWRect<double> bp, bq;
    bounds(p.pos(), bp);
    bounds(q.pos(), bq);
    // The box grows by 2t on each side: with t = 0.5, x = 10 and width 4 become x = 9 and width 6.
    // This cheap test comes before the edge tests and settles distant pairs.
    bp.x -= 2 * t;
    bp.y -= 2 * t;
    bp.width += 4 * t;
    bp.height += 4 * t;
    if (!bp.intersects(bq))
        return false;
    // One separating line from either polygon is enough to rule out overlap; the polygons overlap
    // only if neither supplies one.
    if (geomSeparates(p, q, t))
        return false;
    if (geomSeparates(q, p, t))
        return false;
    return true;
}

void testPolygonIntersect()
{
    const VxOutline2D a = {{213.451, 396.529}, {570.988, 231.303}, {231.775, 575.608},
                           {607.154, 321.753}, {361.131, 395.504}, {395.571, 351.488}};
    const VxOutline2D b = {{163.737, 440.028}, {606.605, 172.24}, {387.576, 476.749}, {286.48, 339.225}};
    VxOutline2D result;
    const bool ok = vxPolygonIntersect(a, b, result);
    std::ostringstream text;
    result.print(text);
    std::cerr << (ok ? "true" : "false") << "\n" << text.str() << "\n";
}

// ---------------------------------------------------------------------------
// Splitting and clipping by a plane

namespace {

// Turns a list entry back into a point. Entries other than -1 and -2 are used as facet indices
// without a range test.
GV3 geomEntryPoint(int entry, const VxPolygon::PosFacet& facet, const GV3& s1, const GV3& s2)
{
    return entry == -1 ? s1 : (entry == -2 ? s2 : facet[entry]);
}

} // namespace

void removeDuplicatePoints(VxChannelT<int>& list, const VxPolygon::PosFacet& facet, const KWVector3<double>& s1,
                           const KWVector3<double>& s2, double tolerance)
{
    const double tol2 = tolerance * tolerance;
    std::size_t i = 0;
    // With one entry left, j would equal i and the entry would be compared with itself and erased.
    while (list.size() > 1 && i < list.size()) {
        const std::size_t j = (i + 1) % list.size();
        const GV3 a = geomEntryPoint(list[i], facet, s1, s2);
        const GV3 b = geomEntryPoint(list[j], facet, s1, s2);
        if ((a - b).length2() <= tol2) {
            // A split point survives against a vertex: both {4, -1} and {-1, 4} lose the 4 when
            // the points are close. Of two vertices the later one in the cycle goes.
            const std::size_t drop = list[j] < 0 ? i : j;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(drop));
            // Happens when i is the last entry and its wrapped neighbour 0 was erased: everything
            // moved down by one. The same entry is then tested against its new neighbour.
            if (drop < i)
                --i;
            continue;
        }
        ++i;
    }
}

bool vxPolygonPlaneSplit(const VxPolygon::PosFacet& facet, const KWVector4<double>& plane, KWVector3<double>& split1,
                         KWVector3<double>& split2, VxChannelT<int>& negative, VxChannelT<int>& positive, bool force,
                         VxPolyOrder& order, double tolerance)
{
    const int n = facet.size();
    std::vector<double> d(static_cast<std::size_t>(n));
    std::vector<int> side(static_cast<std::size_t>(n));
    bool anyNeg = false, anyPos = false;
    for (int i = 0; i < n; ++i) {
        const GV3& p = facet[i];
        d[i] = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
        side[i] = d[i] > kGeomSideTol ? 1 : (d[i] < -kGeomSideTol ? -1 : 0);
        anyNeg |= side[i] < 0;
        anyPos |= side[i] > 0;
    }
    order = anyNeg && anyPos ? kVxSpanning : (anyNeg ? kVxNegativeSide : (anyPos ? kVxPositiveSide : kVxCoplanar));
    // The lists and split points are not touched on this path, so a caller without force sees
    // whatever it passed in.
    if (order != kVxSpanning && !force)
        return false;
    // This exit must come before the search for last below, which relies on at least one vertex
    // being off the plane. An empty facet leaves here as coplanar too.
    if (!anyNeg && !anyPos) {
        if (order != kVxCoplanar)
            throw KWAssertionException("sideof == kVxCoplanar", "VxGeometryUtil", 581);
        negative.clear();
        positive.clear();
        return false;
    }

    // The remainder of a negative number is negative in C++, so the size is added back: at(-1)
    // with n = 5 gives 4.
    const auto at = [n](int i) { return ((i % n) + n) % n; };
    int last = n - 1;
    while (side[last] == 0)
        --last;
    // The start of the run of equal signs holding the last non-zero vertex;
    // a facet whose every vertex has that sign starts at vertex 0.
    int start = last;
    int steps = 0;
    // Walks back to where the run begins, so that each list opens with its entry point. Signs - +
    // + - - give last = 4 and start = 3; starting at 0 would put vertex 0 ahead of split point 1
    // in the negative list.
    while (steps < n && side[at(start - 1)] == side[last]) {
        start = at(start - 1);
        ++steps;
    }
    if (steps >= n)
        start = 0;

    negative.clear();
    positive.clear();
    for (int k = 0; k < n; ++k) {
        const int i = at(start + k);
        const int s = side[i];
        // A vertex on the plane is not added on its own turn. It enters a list as the predecessor
        // of the first vertex of a run, or through the closing entries below.
        if (s == 0)
            continue;
        VxChannelT<int>& list = s < 0 ? negative : positive;
        KWVector3<double>& split = s < 0 ? split1 : split2;
        const int p = at(i - 1);
        if (side[p] != s) {
            if (side[p] == 0) {
                list.push_back(p);
                split = facet[p];
            } else {
                list.push_back(s < 0 ? -1 : -2);
                const GV3& a = facet[i];
                const GV3& b = facet[p];
                // The distances have opposite signs, so the divisor cannot be zero. With d[i] = 3
                // and d[p] = -1 the split lies 3/4 of the way from vertex i to vertex p.
                split = a + (b - a) * (d[i] / (d[i] - d[p]));
            }
        }
        list.push_back(i);
    }

    // Under force a facet on one side ends here, with one list filled and no closing entry.
    if (negative.empty() || positive.empty())
        return false;
    // Each part ends where the other begins. For signs - + + - - the lists {-1, 3, 4, 0} and {-2,
    // 1, 2} become {-1, 3, 4, 0, -2} and {-2, 1, 2, -1}.
    const int firstNeg = negative[0], firstPos = positive[0];
    negative.push_back(firstPos);
    positive.push_back(firstNeg);
    removeDuplicatePoints(negative, facet, split1, split2, tolerance);
    removeDuplicatePoints(positive, facet, split1, split2, tolerance);
    // A part reduced to a sliver is dropped, and the facet is reported as lying wholly on the
    // other side.
    if (negative.size() < 3) {
        negative.clear();
        order = kVxPositiveSide;
        return false;
    }
    if (positive.size() < 3) {
        positive.clear();
        order = kVxNegativeSide;
        return false;
    }
    return true;
}

bool vxPolygonPlaneClip(VxPolygon::PosFacet& facet, VxImagePolygon::EdgeFacet& edges, const KWVector4<double>& plane,
                        int kind)
{
    GV3 s1, s2;
    VxChannelT<int> negative, positive;
    VxPolyOrder order = kVxCoplanar;
    // The return value is ignored; the empty lists decide. Force is needed because an entirely
    // negative facet would otherwise leave both lists empty and look like one that needs no cut.
    vxPolygonPlaneSplit(facet, plane, s1, s2, negative, positive, true, order, 0.1);
    if (negative.empty())
        return false;
    if (positive.empty()) {
        // Facet and edges must be views of the same vertices: clearing one has to empty the other,
        // or the check throws.
        facet.clear();
        if (edges.size() != 0)
            throw KWAssertionException("edge.size() == 0", "VxGeometryUtil", 739);
        return true;
    }
    const int n = facet.size();
    const VxPolygon::Vertices old = facet.vertices();
    VxPolygon::Vertices out;
    out.reserve(positive.size());
    const int m = positive.count();
    for (int i = 0; i < m; ++i) {
        // An entry's kind belongs to the edge leading to the next entry. In {-2, 1, 2, -1} the
        // edge from -2 to 1 lies on old edge 0 and takes its kind, vertices 1 and 2 keep theirs,
        // and the edge from -1 back to -2 is the cut and gets kind.
        const int e = positive[i];
        const int next = positive[(i + 1) % m];
        int32_t k;
        if (e >= 0) {
            // A vertex keeps its kind, except the vertex on the plane that
            // closes the list: its edge now runs along the cut.
            const GV3& v = old[static_cast<std::size_t>(e)].pos;
            const double d = plane.x * v.x + plane.y * v.y + plane.z * v.z + plane.w;
            k = i == m - 1 && std::abs(d) <= kGeomSideTol ? kind : old[e].kind;
        }
        else if (next >= 0)
            k = old[((next - 1) % n + n) % n].kind;
        else
            k = kind;
        out.emplace_back(geomEntryPoint(e, facet, s1, s2), k);
    }
    // The swap comes last because geomEntryPoint still reads the old positions from facet.
    facet.vertices().swap(out);
    return true;
}

// ---------------------------------------------------------------------------
// Measuring

void vxPolygonDimensions(const VxPolygon& polygon, KWVector2<double>& centre, KWVector2<double>& axis, double& length,
                         double& width)
{
    const int n = polygon.size();
    int best = -1;
    double bestSpread = 0, bestLo = 0, bestHi = 0;
    GV2 bestN;
    for (int i = 0; i < n; ++i) {
        const GV2 a(polygon.pos()[i].x, polygon.pos()[i].y);
        const GV2 b(polygon.pos()[(i + 1) % n].x, polygon.pos()[(i + 1) % n].y);
        const GV2 d = b - a;
        const double l2 = d.length2();
        if (l2 > -kGeomLengthTol && l2 < kGeomLengthTol)
            continue;
        const double len = std::sqrt(l2);
        const GV2 nrm(d.y / len, -d.x / len);
        // The spread of all vertices along the edge's normal is the box width for that edge. For a
        // 4 by 2 rectangle at the origin the bottom edge has normal (0,-1) and values from -2 to
        // 0, so 2.
        double lo = 0, hi = 0;
        for (int k = 0; k < n; ++k) {
            const double v = nrm.x * polygon.pos()[k].x + nrm.y * polygon.pos()[k].y;
            if (k == 0 || v < lo)
                lo = v;
            if (k == 0 || v > hi)
                hi = v;
        }
        // The strict comparison keeps the earliest edge on a tie.
        if (best < 0 || hi - lo < bestSpread) {
            best = i;
            bestSpread = hi - lo;
            bestLo = lo;
            bestHi = hi;
            bestN = nrm;
        }
    }
    // Every edge was too short, or there were no vertices: the result is a point of zero size.
    if (best < 0) {
        width = length = 0;
        axis = GV2();
        centre = n > 0 ? GV2(polygon.pos()[0].x, polygon.pos()[0].y) : GV2();
        return;
    }
    // Turning the normal back gives the direction of the chosen edge. In the 4 by 2 example ax =
    // (1,0), length is 4 and the centre is ((0,-1) * -2 + (1,0) * 4) * 0.5 = (2,1).
    const GV2 ax(-bestN.y, bestN.x);
    double lo = 0, hi = 0;
    for (int k = 0; k < n; ++k) {
        const double v = ax.x * polygon.pos()[k].x + ax.y * polygon.pos()[k].y;
        if (k == 0 || v < lo)
            lo = v;
        if (k == 0 || v > hi)
            hi = v;
    }
    width = bestSpread;
    axis = ax;
    length = hi - lo;
    centre = (bestN * (bestLo + bestHi) + ax * (lo + hi)) * 0.5;
}

int vxClipLineToPolygon(KWRay3<double>& ray, const VxPolygon::PosFacet& facet, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const int n = facet.size();
    if (n < 2)
        return 0;
    const GV3 o = ray.origin, dir = ray.direction;
    int met = 0;
    GV3 hitP, hitE;
    for (int i = 0; i < n; ++i) {
        const GV3& p = facet[i];
        const GV3 e = facet[(i + 1) % n] - p;
        // The common normal of line and edge gives both parameters at their closest approach; no
        // test checks that they really touch. For the x axis and an edge from (2,-1,0) along
        // (0,2,0), s is 0.5 and t is 2.
        const GV3 nrm = dir.cross(e);
        const double len2 = nrm.length2();
        // An edge parallel to the line, or of zero length, has no single meeting point.
        if (len2 == 0)
            continue;
        const double s = dir.cross(nrm).dot(p - o) / len2;
        // Both ends count, so a line through a shared corner meets two edges. The negated form
        // also rejects NaN.
        if (!(s >= 0 && s <= 1))
            continue;
        const double t = e.cross(nrm).dot(p - o) / len2;
        if (met == 0) {
            t0 = t;
            hitP = p;
            hitE = e;
        } else {
            // Each later edge overwrites t1, so the order follows the facet and t0 can be greater
            // than t1.
            t1 = t;
        }
        ++met;
    }
    if (met == 1) {
        ray.origin = hitP;
        ray.direction = hitE;
        t0 = 0;
        t1 = 1;
    }
    return met;
}

KWVector4<double> VxPlaneEquation(const KWVector3<double>& normal, const KWVector3<double>& point)
{
    GV3 n = normal;
    n.normalize(kGeomLengthTol);
    return GV4(n.x, n.y, n.z, -n.dot(point));
}

bool vxFindMatrixPlane(const KWMatrix44Tmpl<double>& m, KWVector4<double>& plane)
{
    // Subtracting the image of the origin removes the translation and leaves the images of the
    // three axes.
    const GV3 o = m.transform(GV3(0, 0, 0));
    const GV3 a = m.transform(GV3(1, 0, 0)) - o;
    const GV3 b = m.transform(GV3(0, 1, 0)) - o;
    const GV3 c = m.transform(GV3(0, 0, 1)) - o;
    const GV3 bc = b.cross(c), ca = c.cross(a), ab = a.cross(b);
    // Flattening can shrink an axis to nothing and make two of the products vanish, so the longest
    // is taken. With z flattened away only a x b = (0,0,1) remains.
    GV3 best = bc;
    if (ca.length2() > best.length2())
        best = ca;
    if (ab.length2() > best.length2())
        best = ab;
    if (!(best.length2() > 1e-32))
        return false;
    best.normalize(kGeomLengthTol);
    plane = VxPlaneEquation(best, o);
    return true;
}

// ---------------------------------------------------------------------------
// Matrices

KWVector3<double> vxCalcUnitScaleForProjection(const KWVector3<double>& point, const KWMatrix44Tmpl<double>& object,
                                               const KWMatrix44Tmpl<double>& projection)
{
    const GV4 q = projection.transform(GV4(point.x, point.y, point.z, 1));
    const GMat j = projection.jacobianPost(q);
    double sum = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            sum += j(r, c) * j(r, c);
    // The scale is the reciprocal of the root of the squared entries in three columns of the
    // Jacobian. If sum is 4 and an object column has length 2, that axis gets 0.5 / 2 = 0.25.
    const double s = 1 / std::sqrt(sum);
    GV3 out;
    for (int k = 0; k < 3; ++k) {
        const GV3 col(object(0, k), object(1, k), object(2, k));
        double len = col.length();
        // A collapsed object axis is treated as unscaled to avoid dividing by zero.
        if (len > -kGeomLengthTol && len < kGeomLengthTol)
            len = 1;
        out[k] = s / len;
    }
    return out;
}

namespace {

template <class Clip>
bool geomClipBySides(const KWRect<double>& r, const GMat& m, Clip clip)
{
    // Each side is a plane that is non-negative within the rectangle. With x = 10 and width 4, the
    // point x = 12 gives 2 and 2, while x = 15 gives 5 and -1.
    const GV4 sides[4] = {GV4(1, 0, 0, -r.x), GV4(-1, 0, 0, r.x + r.width), GV4(0, 1, 0, -r.y),
                          GV4(0, -1, 0, r.y + r.height)};
    bool changed = false;
    // The compound assignment calls clip for each side even after changed is true; a
    // short-circuiting || would skip the remaining sides.
    for (const GV4& side : sides)
        changed |= clip(m.transform_row(side));
    return changed;
}

} // namespace

bool vxTransformAndClip(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m, VxImagePolygon& p)
{
    return geomClipBySides(r, m, [&p](const GV4& e) { return p.clip(e, 0); });
}

bool vxTransformAndClip(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m, VxPolygon& p)
{
    return geomClipBySides(r, m, [&p](const GV4& e) { return p.clip(e); });
}

bool vxTransformAndClip(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m, KWRect<double>& result)
{
    // The rectangle becomes a polygon because m may cut it at an angle. The result is the box
    // around what remains, so it can cover more than the clipped shape.
    VxImagePolygon p;
    p.set(result, VxImagePolygon::kSoftEdge);
    vxTransformAndClip(r, m, p);
    bounds(p.pos(), result);
    return !(result == r);
}

bool planarInverse(KWMatrix44Tmpl<double>& out, const KWVector4<double>& plane, const KWMatrix44Tmpl<double>& m,
                   const KWVector3<double>& dir, double* det)
{
    // Written before the inversion is tried, so the caller gets the determinant of a singular
    // matrix too.
    if (det)
        *det = m.determinant();
    GMat inv;
    if (!inv.invert(m, 0))
        return false;
    // A plane is a row vector, so points mapped by m satisfy the plane times the inverse of m.
    const GV4 image = inv.transform_row(plane);
    // A plane sent to infinity has no projection: flatten fails and the
    // result is the bare inverse.
    GMat f;
    const bool flat = f.flatten(image, dir);
    // Flattening acts first and the inverse second, which puts the results back on the original
    // plane. Since m is no longer needed here, out may be the same object as m.
    out = inv * f;
    return flat;
}

bool inverse2D(KWMatrix44Tmpl<double>& out, const KWMatrix44Tmpl<double>& m, double* det)
{
    // Works on a copy so that m stays intact. Resetting the third row and column lets a matrix
    // without depth be inverted: diag(2,3,0,1) becomes diag(2,3,1,1), and det reports 6, the
    // determinant of the copy.
    GMat c = m;
    for (int k = 0; k < 4; ++k) {
        c(2, k) = k == 2 ? 1 : 0;
        c(k, 2) = k == 2 ? 1 : 0;
    }
    return planarInverse(out, GV4(0, 0, 1, 0), c, GV3(0, 0, 1), det);
}

// --- Safe decomposition ----------------------------------------------------------------

namespace {

constexpr double kGeomUtilTolerance = 1.0000000116860974e-7;

// NaN fails both comparisons and so does not count as zero.
bool geomUtilIsZero(double v) { return -kGeomUtilTolerance < v && v < kGeomUtilTolerance; }

KWVector3<double> geomUtilRow(const KWMatrix44Tmpl<double>& m, int r)
{
    return KWVector3<double>(m(r, 0), m(r, 1), m(r, 2));
}

// Gives a row that lies in the plane of the other two the unit normal of that
// plane, and falls back to the identity when the matrix stays singular.
void geomUtilRepair(KWMatrix44Tmpl<double>& m)
{
    // Rows are repaired in place, so later rows see earlier repairs. Rows (1,0,0), (0,1,0),
    // (0,0,0) pass r = 0 and r = 1 unchanged, as those cross products vanish, and the third
    // becomes (0,0,1).
    for (int r = 0; r < 3; ++r) {
        const KWVector3<double> row = geomUtilRow(m, r);
        KWVector3<double> n = geomUtilRow(m, (r + 1) % 3).cross(geomUtilRow(m, (r + 2) % 3));
        const double len = n.length();
        if (geomUtilIsZero(row.dot(n)) && !geomUtilIsZero(len)) {
            n /= len;
            m(r, 0) += n.x;
            m(r, 1) += n.y;
            m(r, 2) += n.z;
        }
    }
    // With only one independent row no cross product is usable, so the whole matrix is replaced,
    // translation included.
    if (geomUtilIsZero(m.determinant()))
        m.setIdentity();
}

} // namespace

bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params)
{
    // The repair changes the caller's matrix, so keep a copy if the degenerate one is still
    // needed.
    geomUtilRepair(m);
    return m.getTransformation(params);
}

bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params, KWQuat<double>& q)
{
    geomUtilRepair(m);
    return m.getTransformation(params, q);
}
