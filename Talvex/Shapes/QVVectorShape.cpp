/*
 * Keeps a shape's outlines and the triangles that cover it, and answers the geometric questions
 * needed to build those triangles. The point tests walk every path's segments to tell whether a
 * point lies on the outline or inside it. The triangle helpers search _triangles for a neighbour
 * across an edge and split it, using _curveTriangles to tell curve triangles from the rest.
 * compileOutlines works from the paths alone and flattens them into points, once.
 */
#include <Talvex/Shapes/QVVectorShape.h>

#include <kernwell/KWMath.h>

#include <cmath>

namespace {

constexpr float kShapeCoincide = 1e-5f;

/// The even-odd contribution of the straight segment (x0, y0)–(x1, y1) to
/// the vertical ray from (px, py) towards −y. A vertex on the ray below the
/// point counts once for each of its segments that continues to its right.
int straightCrossings(double x0, double y0, double x1, double y1, double px, double py, double vertexTolerance)
{
    // The comparisons are strict, so a vertical segment never gets here and x0 - x1 is not zero.
    // For (0, 0)–(4, 2) and the point (1, 3), f is 0.25 and y is 0.5; 3 > 0.5 counts one crossing.
    if ((x0 < px && px < x1) || (x1 < px && px < x0)) {
        const double f = (x0 - px) / (x0 - x1);
        const double y = f * y1 + (1 - f) * y0;
        return py > y ? 1 : 0;
    }
    // Counting only segments that continue to the right keeps the parity correct at a shared
    // vertex: an outline passing through from left to right adds 1, a corner with both segments on
    // the right adds 2, and one with both on the left adds 0.
    if (std::fabs(px - x0) < vertexTolerance && x1 > px && y0 < py)
        return 1;
    if (std::fabs(px - x1) < vertexTolerance && px < x0 && py > y1)
        return 1;
    return 0;
}

} // namespace

QVVectorShape::QVVectorShape()
{
    resetWorkingState();
}

QVVectorShape::~QVVectorShape()
{
    // The shape owns both pointer lists, so a path given to addPath must come from new and must
    // not be deleted elsewhere.
    for (QVQuadraticPath* p : _paths)
        delete p;
    for (PTTriangle* t : _triangles)
        delete t;
}

// Replaces the working arrays with new ones, so references into the old ones become invalid. The
// paths, the triangles and the compiled outlines are kept.
void QVVectorShape::resetWorkingState()
{
    _points = std::make_unique<KWDynamicArray<KWVector2<float>>>(20);
    _segments = std::make_unique<KWDynamicArray<KWDelaunay::Segment>>(20);
    _curveTriangles = std::make_unique<KWDynamicArray<PTTriangle>>(20);
    _constraintEdges = std::make_unique<KWDynamicArray<LineRecord>>(20);
    _outlineEdges = std::make_unique<KWDynamicArray<LineRecord>>(20);
    _boxEmpty = true;
    _minX = _minY = _maxX = _maxY = 0;
}

QVVectorShape::Paths::iterator QVVectorShape::begin()
{
    return _paths.begin();
}

QVVectorShape::Paths::iterator QVVectorShape::end()
{
    return _paths.end();
}

void QVVectorShape::addPath(QVQuadraticPath* path)
{
    _paths.push_back(path);
}

bool QVVectorShape::isOnOutline(const KWVector2<float>& point) const
{
    for (const QVQuadraticPath* path : _paths) {
        for (const QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kLine) {
                const KWVector2<float> d = point - s->start;
                const KWVector2<float> e = s->end - s->start;
                // The cross product is the point's distance from the line times the segment's
                // length, so the tolerance tightens with length: on a segment of length 10, 1e-4
                // allows a distance of 1e-5.
                const double cross = static_cast<double>(d.x) * e.y - static_cast<double>(d.y) * e.x;
                if (cross < -1e-4 || cross > 1e-4)
                    continue;
                // Limits the match to the stretch between the ends. For (0, 0)–(4, 0) the point
                // (5, 0) projects to 20, above the squared length 16, and is rejected.
                const double projection = static_cast<double>(d.x) * e.x + static_cast<double>(d.y) * e.y;
                if (projection >= 0 && projection <= static_cast<double>(e.x) * e.x + static_cast<double>(e.y) * e.y)
                    return true;
            } else if (s->kind == QVQuadraticSegment::kQuadratic) {
                // A curve matches only at its two ends; a point along its middle is not reported.
                if (PTTriangle::coincide(point, s->start) || PTTriangle::coincide(point, s->end))
                    return true;
            }
        }
    }
    return false;
}

// Counts crossings over all paths together, so a path inside another cuts a hole whichever way
// either one runs.
bool QVVectorShape::isInteriorPoint(const KWVector2<float>& point) const
{
    const double px = point.x, py = point.y;
    int count = 0;
    for (const QVQuadraticPath* path : _paths) {
        for (const QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kLine) {
                count += straightCrossings(s->start.x, s->start.y, s->end.x, s->end.y, px, py, 1e-5);
                continue;
            }
            if (s->kind != QVQuadraticSegment::kQuadratic)
                continue;
            const KWVector2<float> S = s->start, C = s->control, E = s->end;
            const KWVector2<float> cs = C - S, es = E - S;
            const float cross = cs.x * es.y - cs.y * es.x;
            // With the control point almost on the chord, the triangle used below to choose a root
            // would have no area, so the curve is treated as its chord.
            if (std::fabs(static_cast<double>(cross)) <= 1e-4) {
                count += straightCrossings(S.x, S.y, E.x, E.y, px, py, 1e-7);
                continue;
            }
            // Outside the open x range of the ends, straightCrossings can only count through its
            // vertex rules.
            if (!((S.x < px && px < E.x) || (E.x < px && px < S.x))) {
                count += straightCrossings(S.x, S.y, E.x, E.y, px, py, 1e-7);
                continue;
            }
            // Coefficients of x(t) = px, whose roots are the parameters where the curve meets the
            // vertical line through the point.
            const double a = static_cast<double>(S.x) - 2.0 * C.x + E.x;
            const double b = 2.0 * (static_cast<double>(C.x) - S.x);
            const double c = static_cast<double>(S.x) - px;
            double t1 = 0, t2 = 0;
            const int roots = KWMath::quadratic(a, b, c, &t1, &t2, 0);
            if (roots == 0)
                continue;
            const double ay = static_cast<double>(S.y) - 2.0 * C.y + E.y;
            const double by = 2.0 * (static_cast<double>(C.y) - S.y);
            auto yAt = [&](double t) { return ay * t * t + by * t + S.y; };
            // The curve between its ends stays inside the triangle S, C, E, which singles out the
            // valid root. For S = (0, 0), C = (1, 2), E = (4, 0) and px = 1.5 the roots are 0.5
            // and -1.5; they give y = 1, inside the triangle, and y = -15, outside it.
            const PTTriangle hull(S, C, E, PTTriangle::kTemporary);
            double y = yAt(t1);
            if (!hull.containsPoint(KWVector2<double>(px, y), epsilon)) {
                if (roots < 2)
                    continue;
                y = yAt(t2);
                if (!hull.containsPoint(KWVector2<double>(px, y), epsilon))
                    continue;
            }
            if (py > y)
                ++count;
        }
    }
    return (count & 1) != 0;
}

bool QVVectorShape::isCurveTriangle(const PTTriangle& triangle) const
{
    const KWDynamicArray<PTTriangle>& curves = *_curveTriangles;
    for (unsigned i = 0; i < curves.count(); ++i)
        if (curves[i] == triangle)
            return true;
    return false;
}

// Returns the first other triangle on edge a–b that is not a curve triangle. The indices are
// written only on success.
PTTriangle* QVVectorShape::findAdjacentTriangle(const PTTriangle* triangle, const KWVector2<float>& a,
                                                const KWVector2<float>& b, int& iA, int& iB, int& iC)
{
    for (PTTriangle* t : _triangles) {
        // Compares addresses, so the caller must pass the element of _triangles itself; an equal
        // copy could be found as its own neighbour.
        if (t == triangle)
            continue;
        int ia, ib, ic;
        if (t->lineAdjacent(a, b, ia, ib, ic) && !isCurveTriangle(*t)) {
            iA = ia;
            iB = ib;
            iC = ic;
            return t;
        }
    }
    return nullptr;
}

// Splits the neighbour across a–b at p, so that the edge has a vertex there on both sides. A
// neighbour A, B, C becomes the new piece C, A, p and, in place, p, B, C. Without a neighbour
// nothing changes.
void QVVectorShape::subdivideAdjacentTriangle(const PTTriangle* triangle, const KWVector2<float>& a,
                                              const KWVector2<float>& b, const KWVector2<float>& p,
                                              Triangles::iterator position)
{
    int iA = 0, iB = 0, iC = 0;
    PTTriangle* x = findAdjacentTriangle(triangle, a, b, iA, iB, iC);
    if (!x)
        return;
    // Must be built before x->v[iA] is overwritten below, since it needs the old corner.
    auto* piece = new PTTriangle(x->v[iC], x->v[iA], p, x->kind);
    piece->shadingKind = x->kind;
    _triangles.insert(position, piece);
    x->v[iA] = p;
}

// For a triangle with one edge along a full side of the bounds, returns a curve triangle touching
// its third vertex. Null means either that no edge matches or that no curve triangle touches. The
// result points into _curveTriangles, so resetWorkingState invalidates it.
const PTTriangle* QVVectorShape::isBoundaryTriangle(const PTTriangle& triangle) const
{
    const float x0 = static_cast<float>(_boundsX), y0 = static_cast<float>(_boundsY);
    const float x1 = static_cast<float>(_boundsX + _boundsWidth), y1 = static_cast<float>(_boundsY + _boundsHeight);
    // Listed in order around the frame, so neighbouring entries form a side and a diagonal never
    // matches.
    const KWVector2<float> corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (int i = 0; i < 3; ++i) {
        const KWVector2<float>& p = triangle.v[i];
        const KWVector2<float>& q = triangle.v[(i + 1) % 3];
        bool onFrame = false;
        for (int k = 0; k < 4 && !onFrame; ++k) {
            const KWVector2<float>& c = corners[k];
            const KWVector2<float>& d = corners[(k + 1) % 4];
            onFrame = (PTTriangle::coincide(p, c) && PTTriangle::coincide(q, d)) ||
                      (PTTriangle::coincide(p, d) && PTTriangle::coincide(q, c));
        }
        if (!onFrame)
            continue;
        const KWVector2<float>& third = triangle.v[(i + 2) % 3];
        const KWDynamicArray<PTTriangle>& curves = *_curveTriangles;
        for (unsigned k = 0; k < curves.count(); ++k) {
            const PTTriangle& curve = curves[k];
            if (curve.identifier == triangle.identifier)
                continue;
            for (const auto& v : curve.v)
                if (PTTriangle::coincide(v, third))
                    return &curve;
        }
        // Only the first matching edge is considered; a triangle with two edges on the frame is
        // judged by that one alone.
        return nullptr;
    }
    return nullptr;
}

// The first result is kept and later calls return at once, so add all paths before calling this.
void QVVectorShape::compileOutlines()
{
    if (_compiledCounts || _paths.empty())
        return;
    auto counts = std::make_unique<std::vector<std::int64_t>>();
    auto points = std::make_unique<std::vector<KWVector3<double>>>();
    for (const QVQuadraticPath* path : _paths) {
        std::int64_t count = 0;
        for (const QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kLine) {
                // Both ends are stored for every line, so joints between segments appear twice. A
                // path of two lines and one curve yields 2 + 2 + 9 = 13 points.
                points->emplace_back(s->start.x, s->start.y, 0.0);
                points->emplace_back(s->end.x, s->end.y, 0.0);
                count += 2;
            } else if (s->kind == QVQuadraticSegment::kQuadratic) {
                for (int k = 0; k <= 8; ++k) {
                    const double t = k / 8.0;
                    const double w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
                    const float x = static_cast<float>(w0 * s->start.x + w1 * s->control.x + w2 * s->end.x);
                    const float y = static_cast<float>(w0 * s->start.y + w1 * s->control.y + w2 * s->end.y);
                    points->emplace_back(x, y, 0.0);
                }
                count += 9;
            }
        }
        // Pushed even when it is 0, so that counts stay in step with _paths and a reader can find
        // where each path's points begin.
        counts->push_back(count);
    }
    // Stored only once both arrays are complete, because _compiledCounts is what marks the work as
    // done.
    _compiledCounts = std::move(counts);
    _compiledPoints = std::move(points);
}
