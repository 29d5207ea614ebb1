// The clean-up of a glyph's finished paths before they become outline loops:
// the local repair of joints that other segments run through, the polygon
// clipper's merge of overlapping contours, and the nudging of points that
// touch other points or edges.

#include <Vantrix/VxGlyphOutline.h>

#include <Vantrix/BezierFlatten.h>
#include <Vantrix/VxOutline.h>
#include <Vantrix/detail/VxArrayOps.h>

#include <kernwell/KWCurveIntersection.h>
#include <kernwell/KWRandom.h>

#include <roofline/GeomHash.h>
#include <roofline/Rect.h>

#include <roofline/PolygonSimplify.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using V2 = KWVector2<double>;

// A kept polygon's absolute area and its place in the polygon list; sorted
// larger first.
struct AreaIndex {
    float area;
    int index;
};

struct CompareArea {
    bool operator()(const AreaIndex& a, const AreaIndex& b) const { return a.area > b.area; }
};

// The primitives of a path with the index of their first point.
struct PrimSpan {
    VxGlyphOutline::Path::Prim kind;
    int start;
};

std::vector<PrimSpan> primSpans(const VxGlyphOutline::Path& path)
{
    std::vector<PrimSpan> spans;
    const int n = path.points.count();
    int s = 0;
    for (const VxGlyphOutline::Path::Prim prim : path.prims) {
        const int used = prim == VxGlyphOutline::Path::kQuad ? 2 : 1;
        if (s + used > n) // a primitive without its points ends the walk
            break;
        spans.push_back({prim, s});
        s += used;
    }
    return spans;
}

// The path's point k, where k = count is the first point (the index rule of
// the paths whose last line runs back to the start).
const V2& pathPoint(const VxGlyphOutline::Path& path, int k)
{
    return path.points[k == path.points.count() ? 0 : k];
}

V2& pathPoint(VxGlyphOutline::Path& path, int k)
{
    return path.points[k == path.points.count() ? 0 : k];
}

bool inUnit(double t)
{
    return t >= 0 && t <= 1;
}

roofline::IntPoint toClipper(const V2& p)
{
    // Scaled by 1000, truncated toward zero.
    return {static_cast<std::int64_t>(p.x * 1000.0), static_cast<std::int64_t>(p.y * 1000.0)};
}

bool onPolygonSkipping(const V2& p, const KWArray<V2>& points, int skipA, int skipB)
{
    const int n = points.count();
    for (int k = 0; k < n; ++k) {
        const int next = k + 1 == n ? 0 : k + 1;
        if (k == skipA || next == skipA || k == skipB || next == skipB)
            continue;
        V2 u = points[next] - points[k];
        const double d = u.length();
        if (!(d > 0))
            continue;
        u /= d;
        const double a = (p - points[k]).dot(u);
        if (a >= 0 && a <= d && (p - (points[k] + u * a)).length2() < 0.25)
            return true;
    }
    return false;
}

// A path of glyph elements whose last point comes back to its first (within
// the distance at which its loop closes by merging the two) has one vertex
// there, not two. The clipper's paths, whose last line runs back to the
// first point, do not.
bool oneVertexAtEnds(const VxGlyphOutline::Path& path)
{
    const int n = path.points.count();
    if (n < 3)
        return false;
    int used = 0;
    for (const VxGlyphOutline::Path::Prim prim : path.prims)
        used += prim == VxGlyphOutline::Path::kQuad ? 2 : 1;
    return used == n - 1 && (path.points[n - 1] - path.points[0]).length2() < 1e-4;
}

// Whether point k of the path lies on an edge of its own path that does not
// meet it.
bool onOwnPolygon(int k, const VxGlyphOutline::Path& path)
{
    const int n = path.points.count();
    if ((k == 0 || k == n - 1) && oneVertexAtEnds(path))
        return onPolygonSkipping(path.points[k], path.points, 0, n - 1);
    return pointOnPolygon(path.points[k], path.points, k);
}

// relax for the clean-up: the closing point of a path that comes back to its
// start moves as one vertex with the start point, between their neighbours.
void relaxVertex(int k, VxGlyphOutline::Path& path)
{
    KWArray<V2>& points = path.points;
    const int n = points.count();
    if ((k != 0 && k != n - 1) || !oneVertexAtEnds(path)) {
        relax(k, points);
        return;
    }
    const V2 moved = points[k] * 0.95 + (points[n - 2] + points[1]) * ((1 - 0.95) / 2);
    points[0] = moved;
    points[n - 1] = moved;
}

} // namespace

double polyArea(const std::vector<roofline::IntPoint>& polygon)
{
    const std::size_t n = polygon.size();
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const roofline::IntPoint& a = polygon[k];
        const roofline::IntPoint& b = polygon[k + 1 == n ? 0 : k + 1];
        const double ax = static_cast<double>(a.X) * 0.001, ay = static_cast<double>(a.Y) * 0.001;
        const double bx = static_cast<double>(b.X) * 0.001, by = static_cast<double>(b.Y) * 0.001;
        sum += ax * by - bx * ay;
    }
    return sum;
}

void relax(int i, KWArray<V2>& points)
{
    const int n = points.count();
    const V2& before = points[i == 0 ? n - 1 : i - 1];
    const V2& after = points[i + 1 == n ? 0 : i + 1];
    points[i] = points[i] * 0.95 + (before + after) * ((1 - 0.95) / 2);
}

bool pointOnPolygon(const V2& p, const KWArray<V2>& points, int skip)
{
    return onPolygonSkipping(p, points, skip, skip);
}

void VxGlyphOutline::cleanupIntersections(Path& path)
{
    const std::vector<PrimSpan> spans = primSpans(path);
    const int count = static_cast<int>(spans.size());
    // In a path closed on a repeated point the last primitive ends where the
    // first starts: they are neighbours, and their meeting there no crossing.
    const bool closedOnRepeat = oneVertexAtEnds(path);
    std::vector<IntersectionInfo> found;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (j == i + 1 || (closedOnRepeat && i == 0 && j == count - 1))
                continue;
            const PrimSpan& a = spans[static_cast<std::size_t>(i)];
            const PrimSpan& b = spans[static_cast<std::size_t>(j)];
            const bool aLine = a.kind != Path::kQuad, bLine = b.kind != Path::kQuad;
            if (aLine && bLine) {
                const V2 d = pathPoint(path, a.start + 1) - pathPoint(path, a.start);
                const V2 m = pathPoint(path, b.start + 1) - pathPoint(path, b.start);
                const V2 w = pathPoint(path, a.start) - pathPoint(path, b.start);
                const double den = d.y * m.x - d.x * m.y;
                if (den == 0)
                    continue;
                const double ti = (m.y * w.x - m.x * w.y) / den;
                const double tj = (w.x * d.y - d.x * w.y) / den;
                if (inUnit(ti) && inUnit(tj))
                    found.push_back({i, ti, j, tj});
            } else if (aLine != bLine) {
                const PrimSpan& line = aLine ? a : b;
                const PrimSpan& quad = aLine ? b : a;
                double curveT[2], lineT[2];
                const int hits = KWLineQuadIntersection(
                    pathPoint(path, line.start), pathPoint(path, line.start + 1), pathPoint(path, quad.start),
                    pathPoint(path, quad.start + 1), pathPoint(path, quad.start + 2), curveT, lineT);
                for (int h = 0; h < hits; ++h) {
                    if (!inUnit(curveT[h]) || !inUnit(lineT[h]))
                        continue;
                    if (aLine)
                        found.push_back({i, lineT[h], j, curveT[h]});
                    else
                        found.push_back({i, curveT[h], j, lineT[h]});
                }
            } else {
                const V2 first[3] = {pathPoint(path, a.start), pathPoint(path, a.start + 1),
                                     pathPoint(path, a.start + 2)};
                const V2 second[3] = {pathPoint(path, b.start), pathPoint(path, b.start + 1),
                                      pathPoint(path, b.start + 2)};
                std::vector<KWVector2<double>> params;
                KWQuadQuadIntersection(first, second, &params, false);
                for (const KWVector2<double>& t : params)
                    found.push_back({i, t.x, j, t.y});
            }
        }
    }
    if (found.size() != 2)
        return;

    // The primitive both crossings lie on, and the two others.
    const IntersectionInfo& r = found[0];
    const IntersectionInfo& s = found[1];
    int shared = -1;
    int other1 = -1, other2 = -1;
    double t1 = 0, t2 = 0;
    const int rIds[2] = {r.first, r.second};
    const double rTs[2] = {r.firstT, r.secondT};
    const int sIds[2] = {s.first, s.second};
    const double sTs[2] = {s.firstT, s.secondT};
    int sharedCount = 0;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            if (rIds[x] == sIds[y]) {
                ++sharedCount;
                shared = rIds[x];
                other1 = rIds[1 - x];
                t1 = rTs[1 - x];
                other2 = sIds[1 - y];
                t2 = sTs[1 - y];
            }
    if (sharedCount != 1 || shared < 0)
        return;
    if (std::abs(other1 - other2) != 1)
        return;
    const int c = std::min(other1, other2);
    const double tc = other1 == c ? t1 : t2;
    const double tc1 = other1 == c ? t2 : t1;
    if (!(tc1 < 0.02 && std::fabs(1 - tc) < 0.02))
        return;
    const PrimSpan& span = spans[static_cast<std::size_t>(c)];
    const double t = tc - 0.01;
    if (span.kind == Path::kQuad) {
        const QuadBezier q = [&] {
            QuadBezier b;
            b.c[0] = pathPoint(path, span.start);
            b.c[1] = pathPoint(path, span.start + 1);
            b.c[2] = pathPoint(path, span.start + 2);
            return b;
        }();
        pathPoint(path, span.start + 2) = q(t);
    } else {
        const V2 a = pathPoint(path, span.start);
        const V2 b = pathPoint(path, span.start + 1);
        pathPoint(path, span.start + 1) = a * (1 - t) + b * t;
    }
}

void VxGlyphOutline::cleanupWithClipper()
{
    int maxDepth = 10;
    if (_attempt == 1)
        maxDepth = 2;
    else if (_attempt == 2)
        maxDepth = 1;

    std::vector<roofline::IntPolygon> polygons;
    std::vector<AreaIndex> areas;
    std::vector<KWVector2<double>> flat;
    for (const Path& path : paths) {
        roofline::IntPolygon polygon;
        int b = 0;
        for (const PrimSpan& span : primSpans(path)) {
            if (span.kind == Path::kQuad) {
                QuadBezier q;
                q.c[0] = pathPoint(path, span.start);
                q.c[1] = pathPoint(path, span.start + 1);
                q.c[2] = pathPoint(path, span.start + 2);
                flat.clear();
                VxBezier::flattenBezier(0, maxDepth, q, flat);
                for (const KWVector2<double>& p : flat)
                    polygon.push_back(toClipper(p));
                b = span.start + 2;
            } else {
                polygon.push_back(toClipper(pathPoint(path, span.start)));
                b = span.start + 1;
            }
        }
        if (path.points.count() > 0 && b <= path.points.count() &&
            (pathPoint(path, b) - path.points[0]).length() > 0.001)
            polygon.push_back(toClipper(pathPoint(path, b)));
        const float a = static_cast<float>(polyArea(polygon));
        if (std::fabs(a) > 5) {
            areas.push_back({std::fabs(a), static_cast<int>(polygons.size())});
            polygons.push_back(std::move(polygon));
        }
    }

    if (_attempt > 2) {
        std::stable_sort(areas.begin(), areas.end(), CompareArea());
        const double n = static_cast<double>(areas.size());
        const double keep = std::trunc(n + (_attempt - 2) * (-0.1 * n));
        const std::size_t k = keep <= 0 ? 0 : std::min(areas.size(), static_cast<std::size_t>(keep));
        std::vector<roofline::IntPolygon> kept;
        kept.reserve(k);
        for (std::size_t r = 0; r < k; ++r)
            kept.push_back(std::move(polygons[static_cast<std::size_t>(areas[r].index)]));
        polygons.swap(kept);
    }

    const std::vector<roofline::IntPolygon> simplified = roofline::simplifyPolygons(polygons);

    paths.resize(0, paths.capacity());
    for (const roofline::IntPolygon& polygon : simplified) {
        if (std::fabs(polyArea(polygon)) < 5)
            continue;
        Path path;
        const std::size_t n = polygon.size();
        for (std::size_t j = 0; j < n; ++j) {
            const V2 p(static_cast<double>(polygon[j].X) * 0.001, static_cast<double>(polygon[j].Y) * 0.001);
            if (j + 1 < n) {
                const V2 q(static_cast<double>(polygon[j + 1].X) * 0.001,
                           static_cast<double>(polygon[j + 1].Y) * 0.001);
                if ((q - p).length() < 0.05)
                    continue;
            }
            vx_detail::append(path.points, p);
            vx_detail::append(path.prims, Path::kLine);
        }
        vx_detail::append(paths, path);
    }
}

void VxGlyphOutline::cleanupVertexIntersections()
{
    using roofline::Rect;
    int total = 0;
    for (const Path& path : paths)
        total += path.points.count();
    roofline::GeomHash<KWVector2<double>*> hash(
        Rect(_box.x, _box.x + _box.width, _box.y, _box.y + _box.height), static_cast<unsigned long>(total) + 1);

    // Points that coincide with a point met before them.
    for (Path& path : paths) {
        const int n = path.points.count();
        if (n < 2)
            continue;
        for (int k = 0; k + 1 < n; ++k) {
            KWVector2<double>* p = &path.points[k];
            const Rect around = Rect::fromCenter(roofline::Vector(p->x, p->y), 1e-8);
            bool coincident = false;
            for (const KWVector2<double>* q : hash.getObjectsAt(around))
                if ((*q - *p).length2() <= 1e-16) {
                    coincident = true;
                    break;
                }
            if (coincident)
                relaxVertex(k, path);
            else
                hash.addObjectAt(p, around);
        }
    }

    // Points on an edge of their own path or of an overlapping one.
    const int count = paths.count();
    std::vector<KWRect<double>> boxes;
    if (count > 1) {
        for (const Path& path : paths) {
            KWRect<double> box;
            for (const V2& p : path.points)
                box |= p;
            box.x -= 0.05;
            box.y -= 0.05;
            box.width += 0.1;
            box.height += 0.1;
            boxes.push_back(box);
        }
    }
    // A path that comes back to its start has one vertex at its two ends:
    // it is visited once, at its first copy.
    const auto vertexCount = [](const Path& path) {
        return path.points.count() - (oneVertexAtEnds(path) ? 1 : 0);
    };
    for (int j = 0; j < count; ++j) {
        Path& own = paths[j];
        for (int k = 0; k < vertexCount(own); ++k)
            if (onOwnPolygon(k, own))
                relaxVertex(k, own);
        if (count == 1)
            break;
        for (int m = 0; m < count; ++m) {
            if (m == j || !boxes[static_cast<std::size_t>(m)].intersects(boxes[static_cast<std::size_t>(j)]))
                continue;
            Path& other = paths[m];
            for (int l = 0; l < vertexCount(other); ++l)
                if (pointOnPolygon(other.points[l], own.points, -1))
                    relaxVertex(l, other);
        }
    }
}

void jitterOutline(VxOutline* outline, double amount)
{
    KWRect<double> box;
    if (!outline->bbox(box))
        return;
    const double s = amount * std::sqrt(box.width * box.width + box.height * box.height);
    // The first key word tells the two axes apart; the others are the
    // library's.
    constexpr std::uint32_t kKeyX = 0x6A09E667u;
    constexpr std::uint32_t kKeyY = 0xBB67AE85u;
    for (int i = 0; i < outline->numPoints(); ++i) {
        const auto x = KWRandom::tea32(kKeyX, static_cast<std::uint32_t>(i), 0);
        const auto y = KWRandom::tea32(kKeyY, static_cast<std::uint32_t>(i), 1);
        const double vx = static_cast<double>(static_cast<std::int32_t>(x[0] ^ x[1]));
        const double vy = static_cast<double>(static_cast<std::int32_t>(y[0] ^ y[1]));
        outline->points[i].x += (vx / 2147483647.0 * 0.5 - 1) * s;
        outline->points[i].y += (vy / 2147483647.0 * 0.5 - 1) * s;
    }
}
