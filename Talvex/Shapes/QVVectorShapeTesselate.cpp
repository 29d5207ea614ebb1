// The first stage of the tessellation: the outline's constraints, the
// constrained Delaunay triangulation of them inside a frame, and the
// classification of its triangles into solid, curve and outside ones.

#include <Talvex/Shapes/QVVectorShape.h>

#include <kernwell/KWException.h>

#include <cmath>
#include <vector>

namespace {

// The number of halving levels in fixTriangleOverlaps. At depth 0 a segment is emitted without a
// test, which ends the recursion even if an overlap remains.
constexpr int kOverlapDepth = 5;

/// |(C − S) × (E − S)|, the cross product in float, compared in double.
bool flatControlTriangle(const KWVector2<float>& S, const KWVector2<float>& C, const KWVector2<float>& E)
{
    // The cross product is twice the triangle's area, and the limit is absolute, not relative to
    // the size. S (0, 0), C (0.5, 0.00005), E (1, 0) gives 0.00005 and counts as flat.
    const KWVector2<float> cs = C - S, es = E - S;
    const float cross = cs.x * es.y - cs.y * es.x;
    return std::fabs(static_cast<double>(cross)) <= 1e-4;
}

double controlTriangleArea(const QVQuadraticSegment& s)
{
    const KWVector2<float> cs = s.control - s.start, es = s.end - s.start;
    const float cross = cs.x * es.y - cs.y * es.x;
    return std::fabs(cross) * 0.5;
}

// Gives the halves of a subdivision their flags. With emitted at 0 emitSegment will append them,
// and with active at 1 later overlap scans and collectConstraints will see them.
QVQuadraticSegment freshQuadratic()
{
    QVQuadraticSegment s;
    s.kind = QVQuadraticSegment::kQuadratic;
    s.active = 1;
    s.emitted = 0;
    return s;
}

/// Appends a working copy of segment to path and marks segment emitted.
void emitSegment(QVQuadraticSegment& segment, QVQuadraticPath& path)
{
    // The mark makes repeated calls harmless: fixTriangleOverlaps may emit a segment in the middle
    // of its scan and calls this again at its end.
    if (segment.emitted)
        return;
    QVQuadraticSegment copy = segment;
    copy.kind = QVQuadraticSegment::kQuadratic;
    copy.active = 1;
    copy.emitted = 0;
    path.append(copy);
    segment.emitted = 1;
}

// The sum does not depend on the order of a and b, so two triangles that halve their common edge
// from opposite ends get exactly the same point.
KWVector2<float> midpoint(const KWVector2<float>& a, const KWVector2<float>& b)
{
    return KWVector2<float>((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

// The list owns the new triangle. Its shadingKind of 3 is provisional, since addFringes replaces
// it for pieces that lie along the outline.
void appendPiece(QVVectorShape::Triangles& list, const KWVector2<float>& a, const KWVector2<float>& b,
                 const KWVector2<float>& c, PTTriangle::Type kind)
{
    auto* t = new PTTriangle(a, b, c, kind);
    t->shadingKind = 3;
    list.push_back(t);
}

/// Cuts the apex C off the constrained edge A–B.
void divideSTriangle(const KWVector2<float>& A, const KWVector2<float>& B, const KWVector2<float>& C,
                     PTTriangle::Type kind, QVVectorShape::Triangles& list)
{
    // Afterwards no piece touches both the edge A–B and the apex C, so each can take a fade matrix
    // of its own. A (0, 0), B (4, 0), C (0, 4) is cut at (0, 2) and (2, 2) into the tip and two
    // triangles below it.
    const KWVector2<float> mAC = midpoint(A, C), mBC = midpoint(B, C);
    appendPiece(list, mAC, mBC, C, kind);
    appendPiece(list, A, B, mAC, kind);
    appendPiece(list, B, mBC, mAC, kind);
}

/// Splits a triangle with two constrained edges (A–C and B–C) into two with
/// one each.
void divideTTriangle(const KWVector2<float>& A, const KWVector2<float>& B, const KWVector2<float>& C,
                     PTTriangle::Type kind, QVVectorShape::Triangles& list)
{
    // The cut runs from the middle of the free edge A–B to C, where the two constrained edges
    // meet, so neither of these is split.
    const KWVector2<float> mAB = midpoint(A, B);
    appendPiece(list, mAB, A, C, kind);
    appendPiece(list, mAB, B, C, kind);
}

/// The curve matrix of the curve triangle (S, C, E): S → (0, 0),
/// C → (1/2, 0), E → (1, 1); false when the triangle is too flat.
bool curveMatrix(const KWVector2<float>& S, const KWVector2<float>& C, const KWVector2<float>& E,
                 KWMatrix44Tmpl<double>& m)
{
    // Twice the signed area of (S, C, E). Near zero the inverse would blow up, and
    // collectConstraints then uses the chord as a straight edge.
    const float det = C.x * E.y + ((C.y - E.y) * S.x - (C.x - E.x) * S.y) - C.y * E.x;
    if (std::fabs(det) < 1e-5f)
        return false;
    const float i = 1.0f / det;
    m = KWMatrix44Tmpl<double>();
    // The curve point at parameter t maps to (t, t²), so the curve is u² = v. For S (0, 0), C (2,
    // 0), E (4, 4) the determinant is 8 and both u = x/4 and v = y/4; the point at t = 1/2 is (2,
    // 1), which maps to (1/2, 1/4).
    m(0, 0) = i * ((S.y + E.y) / 2 - C.y);
    m(0, 1) = i * (C.x - (S.x + E.x) / 2);
    m(0, 2) = 0;
    m(0, 3) = i * ((C.y - E.y / 2) * S.x - (C.x - E.x / 2) * S.y);
    m(1, 0) = i * (S.y - C.y);
    m(1, 1) = i * (C.x - S.x);
    m(1, 2) = 0;
    m(1, 3) = i * (S.x * C.y - S.y * C.x);
    m(2, 0) = m(2, 1) = m(2, 2) = m(2, 3) = 0;
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
    m(3, 3) = 1;
    return true;
}

} // namespace

void QVVectorShape::growBox(const KWVector2<float>& p)
{
    // The first point sets both extremes. Without this the initial zeros would pull the origin
    // into the box of a shape far from it.
    if (_boxEmpty) {
        _minX = _maxX = p.x;
        _minY = _maxY = p.y;
        _boxEmpty = false;
        return;
    }
    _minX = std::fmin(_minX, p.x);
    _minY = std::fmin(_minY, p.y);
    _maxX = std::fmax(_maxX, p.x);
    _maxY = std::fmax(_maxY, p.y);
}

// Adds segment to path so that its control triangle does not overlap those of the curves already
// in paths, as far as depth allows. Of an overlapping pair the one with the larger triangle is
// halved, and the halves go through the same test again.
void QVVectorShape::fixTriangleOverlaps(QVQuadraticSegment& segment, QVQuadraticPath& path, WorkingPaths& paths,
                                        int depth)
{
    if (depth > 0) {
        const PTTriangle T(segment.start, segment.control, segment.end, PTTriangle::kTemporary);
        --depth;
        for (QVQuadraticPath* other : paths) {
            // A std::list iterator stays valid while segments are appended, so
            // the visit also reaches the halves appended during it.
            for (auto it = other->segments().begin(); it != other->segments().end(); ++it) {
                QVQuadraticSegment& s2 = **it;
                if (s2.kind != QVQuadraticSegment::kQuadratic || !s2.active)
                    continue;
                const PTTriangle T2(s2.start, s2.control, s2.end, PTTriangle::kTemporary);
                // Neighbours along an outline meet at a common end, so they are not treated as
                // overlapping; neither is an identical triangle, such as the copy of this segment
                // just emitted.
                if (T2 == T || PTTriangle::coincide(segment.start, s2.end) ||
                    PTTriangle::coincide(segment.end, s2.start) || !T.intersects(T2))
                    continue;
                // The segment is the larger one, so only its halves are added. The scan stops here
                // because each half runs its own scan from the start.
                if (controlTriangleArea(segment) > controlTriangleArea(s2)) {
                    QVQuadraticSegment first = freshQuadratic(), second = freshQuadratic();
                    segment.subdivide(first, second);
                    fixTriangleOverlaps(first, path, paths, depth);
                    fixTriangleOverlaps(second, path, paths, depth);
                    return;
                }
                // The segment is emitted before s2 is halved, so that the halves are tested
                // against it as well.
                emitSegment(segment, path);
                // The old curve stays in the list, which is being walked, and is only switched
                // off; scans and collectConstraints pass over it.
                s2.active = 0;
                QVQuadraticSegment first = freshQuadratic(), second = freshQuadratic();
                s2.subdivide(first, second);
                fixTriangleOverlaps(first, *other, paths, depth);
                fixTriangleOverlaps(second, *other, paths, depth);
            }
        }
    }
    emitSegment(segment, path);
}

void QVVectorShape::appendStraightEdge(const KWVector2<float>& s, const KWVector2<float>& e, std::uint32_t& n)
{
    // n is the index the next point will get, so it has to equal the point count on entry. Each
    // edge brings two points of its own, even where it shares an end with the previous edge.
    _points->insert(_points->count(), s);
    _points->insert(_points->count(), e);
    _segments->insert(_segments->count(), KWDelaunay::Segment(n, n + 1));
    const LineRecord record = QVQuadraticSegment::line(s, e);
    _constraintEdges->insert(_constraintEdges->count(), record);
    // Curve triangle edges go only into the constraint edges. The outline edges are what
    // fringeStraightEdge searches, so a curve's control edges must not appear there.
    _outlineEdges->insert(_outlineEdges->count(), record);
    growBox(s);
    growBox(e);
    n += 2;
}

bool QVVectorShape::collectConstraints()
{
    // The working path: straight records and non-overlapping curves.
    WorkingPaths working;
    auto* workingPath = new QVQuadraticPath();
    working.push_back(workingPath);
    // Frees the working paths on every way out, including an exception. It refers to the list
    // itself, so it covers whatever the list holds at that moment.
    struct Cleanup {
        WorkingPaths& paths;
        ~Cleanup()
        {
            for (QVQuadraticPath* p : paths)
                delete p;
        }
    } cleanup{working};

    for (QVQuadraticPath* path : _paths) {
        for (QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kLine) {
                workingPath->append(QVQuadraticSegment::line(s->start, s->end));
            } else if (s->kind == QVQuadraticSegment::kQuadratic) {
                // A curve this flat is indistinguishable from its chord and would give a matrix
                // with a vanishing determinant.
                if (flatControlTriangle(s->start, s->control, s->end))
                    workingPath->append(QVQuadraticSegment::line(s->start, s->end));
                else
                    fixTriangleOverlaps(*s, *workingPath, working, kOverlapDepth);
            }
        }
    }

    // Constraints, in the working path's order.
    std::uint32_t n = 0;
    bool firstCurve = true;
    KWVector2<float> P, Q; // the previous curve's control and end points
    for (QVQuadraticSegment* s : workingPath->segments()) {
        if (s->kind == QVQuadraticSegment::kLine) {
            // A segment without length adds neither points nor a constraint. If nothing else is
            // collected, the box stays empty and the function returns false.
            if (!PTTriangle::coincide(s->start, s->end))
                appendStraightEdge(s->start, s->end, n);
            continue;
        }
        if (s->kind != QVQuadraticSegment::kQuadratic || !s->active)
            continue;
        const KWVector2<float> S = s->start, C = s->control, E = s->end;
        // On the outline itself the even-odd rule gives no dependable answer for the control
        // point, so that case is decided by the middle of the chord further down.
        const bool on = isOnOutline(C);
        const bool inside = on ? false : isInteriorPoint(C);
        // A curve whose control point lies inside the shape on the previous curve's control–end
        // edge is also reduced to its chord. firstCurve guards P and Q, which hold no curve until
        // one has been stored.
        if (flatControlTriangle(S, C, E) || (!firstCurve && PTTriangle::onSegment(C, P, Q) && inside)) {
            appendStraightEdge(S, E, n);
            continue;
        }
        PTTriangle curve(S, C, E, PTTriangle::kCurveControlSide);
        if (!curveMatrix(S, C, E, curve.curveMatrix)) {
            appendStraightEdge(S, E, n);
            continue;
        }
        if (on)
            curve.kind = isInteriorPoint(midpoint(S, E)) ? PTTriangle::kCurveChordSide : PTTriangle::kCurveControlSide;
        else
            curve.kind = inside ? PTTriangle::kCurveControlSide : PTTriangle::kCurveChordSide;
        // The kind and the matrix have to be final before this, because classify copies the stored
        // triangle whole into the output.
        _curveTriangles->insert(_curveTriangles->count(), curve);
        _points->insert(_points->count(), S);
        _points->insert(_points->count(), C);
        _points->insert(_points->count(), E);
        _segments->insert(_segments->count(), KWDelaunay::Segment(n, n + 1));
        _segments->insert(_segments->count(), KWDelaunay::Segment(n + 1, n + 2));
        // All three sides are constraints, so the triangulation cannot run an edge across the
        // curve triangle, and classify can recognise what lies within it.
        _segments->insert(_segments->count(), KWDelaunay::Segment(n, n + 2));
        _constraintEdges->insert(_constraintEdges->count(), QVQuadraticSegment::line(S, C));
        _constraintEdges->insert(_constraintEdges->count(), QVQuadraticSegment::line(C, E));
        _constraintEdges->insert(_constraintEdges->count(), QVQuadraticSegment::line(S, E));
        growBox(S);
        growBox(C);
        growBox(E);
        n += 3;
        P = C;
        Q = E;
        firstCurve = false;
    }
    // The working path goes with the cleanup.

    if (_boxEmpty)
        return false;

    // The bounds frame, 5 % beyond the box on every side.
    const double mx = static_cast<double>(_maxX - _minX) * 0.05;
    // The margin is taken per axis. A box from (0, 0) to (100, 40) has margins 5 and 2, so the
    // frame runs from (−5, −2) to (105, 42) and measures 110 by 44.
    const double my = static_cast<double>(_maxY - _minY) * 0.05;
    const float x0 = static_cast<float>(_minX - mx), x1 = static_cast<float>(_maxX + mx);
    const float y0 = static_cast<float>(_minY - my), y1 = static_cast<float>(_maxY + my);
    _boundsX = x0;
    _boundsY = y0;
    _boundsWidth = static_cast<double>(x1) - x0;
    _boundsHeight = static_cast<double>(y1) - y0;
    // The corners follow one another around the frame, and the last segment closes the ring back
    // to n. They are not entered in the constraint edges, so classify does not take the frame for
    // outline.
    _points->insert(_points->count(), KWVector2<float>(x0, y0));
    _points->insert(_points->count(), KWVector2<float>(x0, y1));
    _points->insert(_points->count(), KWVector2<float>(x1, y1));
    _points->insert(_points->count(), KWVector2<float>(x1, y0));
    _segments->insert(_segments->count(), KWDelaunay::Segment(n, n + 1));
    _segments->insert(_segments->count(), KWDelaunay::Segment(n + 1, n + 2));
    _segments->insert(_segments->count(), KWDelaunay::Segment(n + 2, n + 3));
    _segments->insert(_segments->count(), KWDelaunay::Segment(n + 3, n));
    return true;
}

// Takes ownership of t: it ends up in the output list or is deleted once its pieces have replaced
// it.
void QVVectorShape::classify(PTTriangle* t)
{
    // Curve match: a triangle that is, or lies within, a curve triangle
    // becomes a copy of it.
    const KWDynamicArray<PTTriangle>& curves = *_curveTriangles;
    for (unsigned i = 0; i < curves.count(); ++i) {
        const PTTriangle& curve = curves[i];
        // The comparison allows for epsilon, so a fragment of a curve triangle is accepted too.
        // The copy gives t the curve's vertices, in start, control, end order, along with its kind
        // and matrix.
        if (*t == curve || curve.containsTriangle(*t, epsilon)) {
            *t = curve;
            if (t->kind == PTTriangle::kCurveControlSide || t->kind == PTTriangle::kCurveChordSide) {
                _triangles.push_back(t);
                return;
            }
            break;
        }
    }

    const KWVector2<float> V0 = t->v[0], V1 = t->v[1], V2 = t->v[2];
    // The probe weighs the vertices 1/4, 1/4 and 1/2, so it lies strictly inside any triangle with
    // area. For (0, 0), (4, 0), (0, 4) it is (1, 2). As no constraint crosses the triangle, one
    // point decides for all of it.
    const KWVector2<float> probe(((V0.x + V1.x) / 2 + V2.x) / 2, ((V0.y + V1.y) / 2 + V2.y) / 2);
    const PTTriangle::Type kind = isInteriorPoint(probe) ? PTTriangle::kInterior : PTTriangle::kExterior;
    t->kind = kind;

    // Which edges and vertices the constraints hold, by exact equality.
    bool E01 = false, E12 = false, E20 = false, P0 = false, P1 = false, P2 = false;
    // The direction of the edge does not matter, but the coordinates must match to the last bit; a
    // vertex that is merely close does not count.
    auto isEdge = [](const LineRecord& r, const KWVector2<float>& a, const KWVector2<float>& b) {
        return (r.start == a && r.end == b) || (r.start == b && r.end == a);
    };
    const KWDynamicArray<LineRecord>& edges = *_constraintEdges;
    for (unsigned i = 0; i < edges.count(); ++i) {
        const LineRecord& r = edges[i];
        E01 = E01 || isEdge(r, V0, V1);
        E12 = E12 || isEdge(r, V1, V2);
        E20 = E20 || isEdge(r, V2, V0);
        P0 = P0 || r.start == V0 || r.end == V0;
        P1 = P1 || r.start == V1 || r.end == V1;
        P2 = P2 || r.start == V2 || r.end == V2;
    }

    Triangles& out = _triangles;
    // The number of constrained edges selects the cut: one edge with a constrained apex, two
    // edges, or none with three constrained vertices. A triangle with three constrained edges, or
    // one edge and a free apex, stays whole. The calls pass the apex last.
    bool divided = true;
    if (P2 && E01 && !E12 && !E20)
        divideSTriangle(V0, V1, V2, kind, out);
    else if (P0 && E12 && !E01 && !E20)
        divideSTriangle(V1, V2, V0, kind, out);
    else if (P1 && E20 && !E01 && !E12)
        divideSTriangle(V0, V2, V1, kind, out);
    else if (E20 && E12 && !E01)
        divideTTriangle(V0, V1, V2, kind, out);
    else if (E20 && E01 && !E12)
        divideTTriangle(V1, V2, V0, kind, out);
    else if (E01 && E12 && !E20)
        divideTTriangle(V0, V2, V1, kind, out);
    else if (P0 && P1 && P2 && !E01 && !E12 && !E20) {
        // All three corners touch the outline but no side runs along it. Each corner gets a small
        // triangle of its own, so a fade at one does not affect the others.
        const KWVector2<float> m01 = midpoint(V0, V1), m02 = midpoint(V0, V2), m12 = midpoint(V1, V2);
        appendPiece(out, V0, m01, m02, kind);
        appendPiece(out, V1, m01, m12, kind);
        appendPiece(out, V2, m12, m02, kind);
        appendPiece(out, m01, m12, m02, kind);
    } else {
        divided = false;
    }
    if (divided)
        delete t;
    else
        out.push_back(t);
}

void QVVectorShape::triangulate(KWDelaunay& delaunay)
{
    const std::vector<KWDelaunay::Triangle>& result = delaunay.cdt(*_points, *_segments);
    for (const KWDelaunay::Triangle& dt : result) {
        if (dt.isGhost())
            continue;
        // kExterior is only a starting value; classify overwrites the kind, either from a matching
        // curve or from the even-odd test.
        classify(new PTTriangle(dt.p[0], dt.p[1], dt.p[2], PTTriangle::kExterior));
    }
}

void QVVectorShape::tesselate()
{
    // A return here or just below leaves the flag unset, so paths can still be added and the call
    // repeated.
    if (_tessellated || _paths.empty())
        return;
    bool anySegment = false;
    for (const QVQuadraticPath* p : _paths)
        anySegment = anySegment || !p->empty();
    if (!anySegment)
        return;

    // The shape's own segments are marked as they are emitted; a failed run
    // puts the marks back so that another run sees them as they were given.
    std::vector<std::uint8_t> emitted;
    // The marks are stored flat, path by path, and restored by the same walk. That works because
    // the stages append only to the working path and leave the shape's own lists at their length.
    for (const QVQuadraticPath* p : _paths)
        for (const QVQuadraticSegment* s : p->segments())
            emitted.push_back(s->emitted);

    try {
        // When only zero-length segments exist there is nothing to triangulate. The shape still
        // counts as tessellated, with an empty list and the bounds width at −1.
        if (collectConstraints()) {
            KWDelaunay delaunay;
            triangulate(delaunay);
            // The fringes need the complete list, because splitting a triangle also means finding
            // and cutting the neighbour across the edge.
            addFringes();
        }
    } catch (...) {
        // The list holds bare pointers, so the triangles must be deleted before it is cleared.
        for (PTTriangle* t : _triangles)
            delete t;
        _triangles.clear();
        resetWorkingState();
        _boundsX = _boundsY = 0;
        _boundsWidth = _boundsHeight = -1;
        std::size_t i = 0;
        for (QVQuadraticPath* p : _paths)
            for (QVQuadraticSegment* s : p->segments())
                s->emitted = emitted[i++];
        throw;
    }
    _tessellated = true;
}
