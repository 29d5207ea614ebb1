/*
 * Turns a glyph's path elements into closed loops of line and quadratic edges in the caller's
 * outline. Each element extends _current, whose last point is the start of the next segment, so a
 * subpath has to begin with a move. Cubics are reduced to quadratics and quadratics may fall back
 * to lines. A close adds the subpath to paths; after the walk the clean-up may alter those paths,
 * and buildLoops then hands their points and edges to the outline.
 */
#include <Vantrix/VxGlyphOutline.h>

#include <Vantrix/BezierFlatten.h>
#include <Vantrix/CubicToQuads.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxOutline.h>
#include <Vantrix/detail/VxArrayOps.h>

#include <kernwell/KWBezier.h>
#include <kernwell/KWCurveIntersection.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using V2 = KWVector2<double>;

bool glyphCollinear(const V2& a, const V2& b, const V2& c)
{
    // The cross product is twice the triangle's area, so the limit is an area and not a distance
    // or an angle. Coincident points pass too: with a equal to b it is 0.
    return std::fabs((a.x - c.x) * (a.y - b.y) - (a.x - b.x) * (a.y - c.y)) < 1e-7;
}

QuadBezier glyphQuad(const V2& a, const V2& b, const V2& c)
{
    QuadBezier q;
    q.c[0] = a;
    q.c[1] = b;
    q.c[2] = c;
    return q;
}

// Whether the segment a–b crosses either leg of the control polygon q0, q1, q2.
bool lineQuadIntersect(const V2& a, const V2& b, const V2& q0, const V2& q1, const V2& q2)
{
    return VxBezier::lineSegmentsIntersect(a, b, q0, q1) || VxBezier::lineSegmentsIntersect(a, b, q1, q2);
}

V2 fromTS(const TSPoint& p)
{
    return {p.x, p.y};
}

} // namespace

VxGlyphOutline::VxGlyphOutline(VxOutline* outline, const VxGlyphSource& font, std::uint16_t glyph, bool flag,
                               bool clipper, int attempt)
    : _flag(flag), _clipper(clipper), _attempt(attempt), _outline(outline)
{
    // Read before the walk because the tolerances for short curves and nearly flat cubics scale
    // with it.
    _box = font.boundingBox();
    const TSGlyphOutline path = font.glyphPath(glyph);
    openPath();
    for (const TSPathElement& element : path.elements)
        addPathElement(this, element);
    openPath();
    if (paths.count() > 0) {
        glyphFinished();
        _outline->buildLoopHierarchy();
    }
}

VxGlyphOutline::~VxGlyphOutline() = default;

void VxGlyphOutline::addPathElement(void* info, const TSPathElement& element)
{
    auto* self = static_cast<VxGlyphOutline*>(info);
    const auto& p = element.points;
    switch (element.kind) {
    case TSPathElementKind::kMoveTo: self->moveToPoint(fromTS(p[0])); break;
    case TSPathElementKind::kLineTo: self->addLine(fromTS(p[0])); break;
    case TSPathElementKind::kQuadTo: self->addQuadraticCurve(fromTS(p[0]), fromTS(p[1])); break;
    case TSPathElementKind::kCubicTo: self->addCubicCurve(fromTS(p[0]), fromTS(p[1]), fromTS(p[2])); break;
    case TSPathElementKind::kClose:
        // closePath leaves _current filled, so openPath has to follow. Until the next move a line
        // is then ignored, while a curve fails in currentPoint.
        self->closePath();
        self->openPath();
        break;
    }
}

void VxGlyphOutline::openPath()
{
    _current.points.resize(0, _current.points.capacity());
    _current.prims.resize(0, _current.prims.capacity());
}

void VxGlyphOutline::moveToPoint(const V2& p)
{
    // A move starts a new subpath: what was not closed before it is dropped,
    // as at the end of the glyph, instead of joining the two subpaths.
    if (_current.points.count() > 0)
        openPath();
    vx_detail::append(_current.points, p);
}

void VxGlyphOutline::closePath()
{
    // Two lines (3 points, 2 primitives) are kept, as the way back to the start is the third side;
    // a lone quadratic has 3 points but 1 primitive and is dropped.
    if (_current.points.count() >= 3 && _current.prims.count() >= 2)
        vx_detail::append(paths, _current);
}

V2& VxGlyphOutline::currentPoint()
{
    // No current point fails the array's index check.
    return _current.points[_current.points.count() - 1];
}

void VxGlyphOutline::addLine(const V2& p)
{
    const int n = _current.points.count();
    if (n == 0)
        return;
    V2& P = _current.points[n - 1];
    if (std::fabs(p.x - P.x) < 1e-7 && std::fabs(p.y - P.y) < 1e-7)
        return;
    const int m = _current.prims.count();
    // A collinear line moves the previous end through the reference P: after (0,0) and (5,0), a
    // line to (10,0) still leaves two points. Requiring kLine ensures that points[n - 2] is no
    // control point.
    if (n >= 2 && m > 0 && _current.prims[m - 1] == Path::kLine && glyphCollinear(p, P, _current.points[n - 2])) {
        P = p;
        return;
    }
    vx_detail::append(_current.points, p);
    vx_detail::append(_current.prims, Path::kLine);
}

void VxGlyphOutline::addQuadraticCurve(const V2& c, const V2& e)
{
    const V2 P = currentPoint();
    if (e == P)
        return;
    if (_clipper) {
        if (c == P || c == e || glyphCollinear(P, c, e)) {
            addLine(e);
            return;
        }
        const double W = _box.width, H = _box.height;
        // In a 1000 by 1000 box the limit is 1e-5 * 2e6 = 20, so only chords shorter than about
        // 4.5 units are tested for curvature; longer curves stay curves.
        if ((e - P).length2() < 1e-5 * (W * W + H * H) &&
            VxBezier::doesCurvatureExceed_Static(glyphQuad(P, c, e), 2)) {
            addLine(e);
            return;
        }
    } else {
        const int n = _current.points.count();
        const int m = _current.prims.count();
        if (m > 0 && _current.prims[m - 1] == Path::kQuad && n >= 3 && !glyphCollinear(P, c, e)) {
            const V2 C0 = _current.points[n - 2];
            const V2 Q = _current.points[n - 3];
            using VxBezier::lineSegmentsIntersect;
            if (lineSegmentsIntersect(P, C0, P, c) || lineSegmentsIntersect(P, C0, c, e) ||
                lineSegmentsIntersect(C0, Q, P, c) || lineSegmentsIntersect(C0, Q, c, e)) {
                // Both curves are listed outward from their joint P, so the previous one runs
                // backwards. The chord replaces the new curve only if it does not cross the
                // previous control legs itself.
                const V2 previous[3] = {P, C0, Q};
                const V2 next[3] = {P, c, e};
                if (KWQuadQuadIntersection(previous, next, nullptr, true) >= 1 &&
                    !lineQuadIntersect(P, e, Q, C0, P)) {
                    addLine(e);
                    return;
                }
            }
        }
        if (c == P || c == e || glyphCollinear(P, c, e)) {
            addLine(e);
            return;
        }
        if (VxBezier::doesCurvatureExceed_Static(glyphQuad(P, c, e), 4)) {
            addLine(e);
            return;
        }
    }
    vx_detail::append(_current.points, c);
    vx_detail::append(_current.points, e);
    vx_detail::append(_current.prims, Path::kQuad);
}

void VxGlyphOutline::addCubicCurve(const V2& c1, const V2& c2, const V2& e)
{
    const V2 P = currentPoint();
    if (e == P && (c1 == c2 || c1 == P || c2 == P || glyphCollinear(P, c1, c2)))
        return;
    if (glyphCollinear(P, c1, c2) && glyphCollinear(c1, c2, e)) {
        addLine(e);
        return;
    }
    // A vanishing third difference marks a cubic that is really a quadratic with control (3 c1 −
    // P) / 2. For P (0,0), c1 (2,4), c2 (4,4), e (6,0) the control is (3,6).
    if ((e - c2 * 3.0 + c1 * 3.0 - P).length2() < 1e-7) {
        addQuadraticCurve((c1 * 3.0 - P) / 2.0, e);
        return;
    }
    const V2 cubic[4] = {P, c1, c2, e};
    double dev = 0, at = 0.5;
    KWBezier::maxDeviation(cubic, 4, dev, at);
    if (dev < 1e-4 * std::max(_box.width, _box.height)) {
        addLine(e);
        return;
    }
    // Cutting at the inflections leaves pieces that bend one way only, which quadratics can
    // follow; without any, the cut is at the middle.
    double t1 = 0.5, t2 = 0.5;
    const int inflections = GetRootsForCubic(P, c1, c2, e, t1, t2);
    if (inflections == 2)
        cubicTo6Quads(P, c1, c2, e, t1, t2);
    else if (inflections == 1)
        cubicTo4Quads(P, c1, c2, e, t1);
    else
        cubicTo4Quads(P, c1, c2, e, 0.5);
}

void VxGlyphOutline::cubicTo4Quads(const V2& p0, const V2& p1, const V2& p2, const V2& p3, double t)
{
    QuadBezier q[4];
    CubicTo4Quads(p0, p1, p2, p3, t, q[0], q[1], q[2], q[3]);
    // Each piece starts at the current point, so c[0] is not passed. It meets the same checks as a
    // font's own quadratic and may still become a line.
    for (const QuadBezier& quad : q)
        addQuadraticCurve(quad.c[1], quad.c[2]);
}

void VxGlyphOutline::cubicTo6Quads(const V2& p0, const V2& p1, const V2& p2, const V2& p3, double a, double b)
{
    QuadBezier q[6];
    CubicTo6Quads(p0, p1, p2, p3, a, b, q[0], q[1], q[2], q[3], q[4], q[5]);
    for (const QuadBezier& quad : q)
        addQuadraticCurve(quad.c[1], quad.c[2]);
}

void VxGlyphOutline::splitToQuadratics(const V2& p0, const V2& p1, const V2& p2, const V2& p3)
{
    QuadBezier q[2];
    SplitToQuadratics(p0, p1, p2, p3, q[0], q[1]);
    for (const QuadBezier& quad : q)
        addQuadraticCurve(quad.c[1], quad.c[2]);
}

void VxGlyphOutline::reverseCurrentPath()
{
    // Reversing both arrays keeps them matched: S, c, E, F with quad, line becomes F, E, c, S with
    // line, quad.
    std::reverse(_current.points.begin(), _current.points.end());
    std::reverse(_current.prims.begin(), _current.prims.end());
}

void VxGlyphOutline::glyphFinished()
{
    if (_clipper) {
        cleanupWithClipper();
    } else {
        for (Path& path : paths)
            cleanupIntersections(path);
    }
    // Has to follow the clipper, which replaces the paths altogether, and precede buildLoops,
    // which gives their points to the outline.
    cleanupVertexIntersections();
    buildLoops();
}

void VxGlyphOutline::buildLoops()
{
    VxOutline& outline = *_outline;
    for (const Path& path : paths) {
        if (path.points.count() == 0 || path.prims.count() == 0)
            continue;
        const int first = outline.numPoints();
        for (const V2& p : path.points)
            outline.addPoint(p);
        const int total = outline.numPoints();

        // One edge per primitive; an end that would fall past the last point
        // is the first point.
        std::vector<VxEdge*> made;
        int i = first;
        // Three points stored from index 10 give total 13. Three lines make edges 10–11, 11–12 and
        // 12–10, which close by themselves; two lines stop at 12, and the closing step below joins
        // that point to 10.
        for (const Path::Prim prim : path.prims) {
            if (prim == Path::kLine) {
                if (i >= total)
                    break;
                made.push_back(new VxLineEdge(&outline, i, i + 1 == total ? first : i + 1));
                i += 1;
            } else if (prim == Path::kQuad) {
                if (i + 1 >= total)
                    break;
                made.push_back(new VxQuadEdge(&outline, i, i + 1, i + 2 == total ? first : i + 2));
                i += 2;
            }
        }
        if (made.empty())
            continue;

        auto* loop = new VxLoop();
        loop->outline = &outline;
        vx_detail::append(outline.loops, loop);
        VxEdge* previous = nullptr;
        for (VxEdge* e : made) {
            e->setOutline(&outline);
            e->setLoop(loop);
            vx_detail::append(outline.edges, e);
            if (previous)
                previous->setNext(e);
            else
                loop->head = e;
            previous = e;
        }

        // A path whose last primitive already returns to its first point (by
        // the index rule above) is closed by linking its ends: a closing edge
        // from the first point to itself, or a merge that makes one, would
        // leave the loop with an edge too many.
        if (made.back()->endIndex() == first) {
            made.back()->setNext(made.front());
            VxLoopPtr(loop).checkClosed();
        } else {
            const int last = total - 1;
            // The limit applies to the squared length, so ends closer than 0.01 are merged instead
            // of joined by a tiny edge.
            if ((outline.points[last] - outline.points[first]).length2() < 1e-4)
                outline.mergePoint(last, first);
            else
                outline.addLine(last, first);
        }

        // Runs after closing, since the last edge gets no successor before that. Joints with a
        // nonzero endBend are left alone. A line's direction is fixed, so a curve next to it takes
        // the line's derivative; two curves share the mean, so (10,0) and (14,0) both become
        // (12,0).
        for (VxEdge* e : made) {
            if (e->endBend(0.001f) != 0)
                continue;
            VxEdge* n = e->nextEdge();
            if (!n)
                continue;
            const bool eLine = e->isLinear(), nLine = n->isLinear();
            if (eLine && !nLine) {
                n->setStartDeriv(e->deriv(1));
            } else if (!eLine && nLine) {
                e->setEndDeriv(n->deriv(0));
            } else if (!eLine && !nLine) {
                const V2 mean = (e->deriv(1) + n->deriv(0)) / 2.0;
                e->setEndDeriv(mean);
                n->setStartDeriv(mean);
            }
        }
    }
}
