/*
 * Builds the cross-section of a bevelled extrusion from lines and Bézier curves and flattens it
 * into straight pieces with normals. build works out the corner positions, then adds back face,
 * back edge, side wall, front edge and front face in that order so that they join up; a ring type
 * puts an inner wall in place of its face. tessellate reads the finished segments. Direction
 * matters throughout, because normals lie to the left of travel.
 */
#include <Vantrix/VxExtrudeProfile.h>

#include <kernwell/KWBezier.h>
#include <kernwell/KWException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using V2 = KWVector2<double>;

constexpr double kInf = VxExtrudeProfile::kWholeInterior;
// 1e-7 held in single precision.
constexpr double kTolerance = 1.0000000116860974e-7;

bool isRing(int type) { return type == 7 || type == 8 || type == 9; }
bool isCurved(int type) { return type == 2 || type == 3 || type == 6 || type == 9; }
bool nearZero(double v) { return std::fabs(v) <= kTolerance; }

// Turns the derivative a quarter turn left and scales it to length 1: a side wall going up from
// (0, -10) to (0, 0) gets (-1, 0), which is outward. A derivative no longer than 1e-7 is left
// unscaled to avoid dividing by almost nothing.
V2 normalAt(const PlaneBezier& curve, double t)
{
    const V2 d = curve.derivative(t);
    V2 n(-d.y, d.x);
    const double len = n.length();
    if (!(std::fabs(len) <= 1e-7))
        n /= len;
    return n;
}

} // namespace

bool VxExtrudeProfile::hasFace(VxMATExtrusionType type) { return !isRing(type); }

void VxExtrudeProfile::append(int facet, const V2* points, int count)
{
    const int n = segments.count();
    // Doubles the capacity, from at least 8, so adding one segment at a time rarely reallocates.
    segments.resize(n + 1, n + 1 > segments.capacity() ? std::max(8, 2 * segments.capacity()) : segments.capacity());
    VxProfileSegment& s = segments[n];
    s.facet = facet;
    s.curve.c.resize(count);
    for (int i = 0; i < count; ++i)
        s.curve.c[i] = points[i];
}

void VxExtrudeProfile::addLine(int facet, double x0, double y0, double x1, double y1)
{
    const V2 p[2] = {{x0, y0}, {x1, y1}};
    append(facet, p, 2);
}

void VxExtrudeProfile::addQuad(int facet, double x0, double y0, double x1, double y1, double x2, double y2)
{
    const V2 p[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    append(facet, p, 3);
}

void VxExtrudeProfile::addCubic(int facet, double x0, double y0, double x1, double y1, double x2, double y2,
                                double x3, double y3)
{
    const V2 p[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    append(facet, p, 4);
}

// The control point of a curved end sits at half height, straight above or below it. From (2, 0)
// to (4, -10) with both ends curved, e is -5 and the inner control points are (2, -5) and (4, -5).
void VxExtrudeProfile::addSide(int startType, int endType, double x0, double y0, double x1, double y1)
{
    // A wall without length has no direction and so no normal.
    if (x0 == x1 && y0 == y1)
        return;
    if (x0 == x1 || y0 == y1) {
        addLine(2, x0, y0, x1, y1);
        return;
    }
    const double e = (y0 + y1) / 2;
    const bool startCurved = isCurved(startType), endCurved = isCurved(endType);
    if (startCurved && endCurved)
        addCubic(2, x0, y0, x0, e, x1, e, x1, y1);
    else if (endCurved)
        addQuad(2, x0, y0, x1, e, x1, y1);
    else if (startCurved)
        addQuad(2, x0, y0, x0, e, x1, y1);
    else
        addLine(2, x0, y0, x1, y1);
}

void VxExtrudeProfile::addBevel(int facet, int type, double w, double y0, double y1, double x0)
{
    switch (type) {
    case 0:
        return;
    case 1:
        addLine(facet, x0, y0, x0 + w, y1);
        return;
    case 2:
        addQuad(facet, x0, y0, x0, y1, x0 + w, y1);
        return;
    case 3:
        addQuad(facet, x0, y0, x0 + w, y0, x0 + w, y1);
        return;
    // With x0 0, w 4, y0 0 and y1 2 the path is (0, 0), (0, 2), (2, 2), (2, 0), (4, 0), (4, 2).
    case 4: {
        const double m = x0 + w / 2;
        addLine(facet, x0, y0, x0, y1);
        addLine(facet, x0, y1, m, y1);
        addLine(facet, m, y1, m, y0);
        addLine(facet, m, y0, x0 + w, y0);
        addLine(facet, x0 + w, y0, x0 + w, y1);
        return;
    }
    // The rim rises twice as far as the face: y0 0 and y1 3 put its top at 6, before it drops to
    // 3.
    case 5: {
        const double y2 = 2 * y1 - y0;
        addLine(facet, x0, y0, x0, y2);
        addLine(facet, x0, y2, x0 + w, y2);
        addLine(facet, x0 + w, y2, x0 + w, y1);
        return;
    }
    // Starts two widths outside x0, which is why build moves the side wall out by 2 * fw. The
    // first two quads form a hump; the third climbs to the face level and takes the face's facet
    // instead of the edge's.
    case 6: {
        const int face = facet == 1 ? 0 : (facet == 3 ? 4 : facet);
        addQuad(facet, x0 - 2 * w, y0, x0 - 2 * w, y1, x0 - w, y1);
        addQuad(facet, x0 - w, y1, x0, y1, x0, y0);
        addQuad(face, x0, y0, x0, y1, x0 + w, y1);
        return;
    }
    case 10:
        addLine(facet, x0, y0, x0, y1);
        addLine(facet, x0, y1, x0 + w, y1);
        return;
    default:
        throw KWUnsupportedOperationException("not implemented yet", "VxExtrudeProfile", 408);
    }
}

// Both levels must turn: the lines a to b and b to c become c to b and b to a, still joined.
void VxExtrudeProfile::reverse(int first, int last)
{
    for (int i = first, j = last; i < j; ++i, --j)
        std::swap(segments[i], segments[j]);
    for (int i = first; i <= last; ++i) {
        PlaneBezier& curve = segments[i].curve;
        for (int a = 0, b = curve.count() - 1; a < b; ++a, --b)
            std::swap(curve.c[a], curve.c[b]);
    }
}

void VxExtrudeProfile::build(double fd, double bd, double fw, double bw, int frontType, int backType, double depth,
                             double W)
{
    weight = W;
    // A bevel with almost no depth and width is built as square. Rings keep their type even then,
    // because it also decides that the face is open.
    int f = frontType, b = backType;
    if (frontType == 0) {
        fd = fw = 0;
    } else if (!isRing(frontType) && nearZero(fd) && nearZero(fw)) {
        f = 0;
    }
    if (backType == 0) {
        bd = bw = 0;
    } else if (!isRing(backType) && nearZero(bd) && nearZero(bw)) {
        b = 0;
    }
    const double D = depth > 0 ? depth : 0.001;

    const double o = -W;
    // The wall's x moves outward for shapes that spread outside the outline. With W 1 and fw 2,
    // type 8 puts the wall at -3, the ridge at -1 and the inner foot at 1.
    double sx = o, tf = fd;
    if (f == 11) {
        sx = o - (fw + fd);
        tf = 0.01 * (fw + fd);
    } else if (f == 6) {
        sx -= 2 * fw;
    } else if (f == 8 || f == 9) {
        sx -= fw;
    }
    // bx is chosen so that the back shape's outer end falls on sx, which keeps the side wall
    // vertical.
    double yb = -(D + bd), bx = sx;
    if (b == 11) {
        bx = sx + (bw + bd);
        yb = -D - 0.01 * (bw + bd);
    } else if (b == 6) {
        bx += 2 * bw;
    } else if (b == 8 || b == 9) {
        bx += bw;
    }
    const double ex = bx + bw;
    const double fx = f == 11 ? o : fw - W;
    // Through an open back the inside of the front face shows at yl. Without front depth it would
    // coincide with the front face, so it sinks by a thousandth: depth 10 gives -0.01.
    const double yl = (!isRing(f) && nearZero(fd)) ? -0.001 * D : 0;
    const double gx = isRing(f) ? fw - W : ex;
    // Likewise the floor seen through an open front lies just above the back face, at -9.99 for
    // depth 10 without back depth.
    const double yh = (!isRing(b) && nearZero(bd)) ? (D + yl) * 0.001 - D : -D;
    const double ix = isRing(b) ? ex : gx;

    segments.resize(0, segments.capacity());

    // Back face and back edge, from the interior to the wall.
    auto backEdge = [&] {
        if (b == 8) {
            addLine(3, ex, -D, bx, yb);
            addLine(3, bx, yb, sx, -D);
        } else if (b == 9) {
            addQuad(3, ex, -D, ex, yb, bx, yb);
            addQuad(3, bx, yb, sx, yb, sx, -D);
        } else {
            addLine(3, ex, -D, sx, -D);
        }
    };
    if (isRing(b) && !isRing(f)) {
        // Keeps the inner bevel from passing the back rim. With depth 10 and yl 0, bd 3 gives -3,
        // while bd 12 gives -10 and addSide drops the wall.
        const double m = std::max(yl - bd, yh);
        if (b == 8) {
            addLine(4, kInf, yl, gx + bw, yl);
            addLine(4, gx + bw, yl, gx, m);
            addSide(f, 8, gx, m, ix, yh);
        } else if (b == 9) {
            addLine(4, kInf, yl, gx + bw, yl);
            addQuad(4, gx + bw, yl, gx, yl, gx, m);
            addSide(f, 9, gx, m, ix, yh);
        } else {
            addLine(4, kInf, yl, gx, yl);
            addSide(f, 7, gx, yl, ix, yh);
        }
        backEdge();
    } else if (isRing(b)) {
        // With both faces open, the inner wall added last ends at (ex, -D), where this edge
        // starts, and closes the loop.
        backEdge();
    } else {
        addLine(4, kInf, yb, b == 11 ? bx : ex, yb);
        // addBevel runs from wall to interior, against the direction needed here, so just the
        // segments it added are reversed; a square back adds none.
        const int first = segments.count();
        addBevel(3, b, bw, -D, yb, bx);
        if (segments.count() > first)
            reverse(first, segments.count() - 1);
    }

    addSide(b, f, sx, -D, sx, 0);

    if (f == 9) {
        addQuad(1, sx, 0, sx, tf, o, tf);
        addQuad(1, o, tf, fx, tf, fx, 0);
    } else if (f == 8) {
        addLine(1, sx, 0, o, tf);
        addLine(1, o, tf, fx, 0);
    } else if (f == 7) {
        addLine(1, sx, 0, fx, 0);
    } else {
        addBevel(1, f, fw, 0, tf, o);
        addLine(0, fx, tf, kInf, tf);
    }

    if (!isRing(f))
        return;
    if (isRing(b)) {
        addSide(f, b, gx, yl, ix, yh);
        return;
    }
    // The counterpart for an open front: with yh -10 and yl 0, fd 3 gives -7, while fd 12 gives 0
    // and the wall vanishes.
    const double m = std::min(fd + yh, yl);
    if (f == 8) {
        addSide(8, b, gx, yl, ix, m);
        addLine(0, ix, m, ix + fw, yh);
        addLine(0, ix + fw, yh, kInf, yh);
    } else if (f == 9) {
        addSide(9, b, gx, yl, ix, m);
        addQuad(0, ix, m, ix, yh, ix + fw, yh);
        addLine(0, ix + fw, yh, kInf, yh);
    } else {
        addSide(7, b, gx, yl, ix, yh);
        addLine(0, ix, yh, kInf, yh);
    }
}

void VxExtrudeProfile::tessellate(VxExtrudeTessProfile& out) const
{
    const KWBezier::SampledContour contour(2, 0.125);
    KWArray<VxTessProfileSegment>& pieces = out.segments;
    auto add = [&](const VxTessProfileSegment& piece) {
        const int n = pieces.count();
        pieces.resize(n + 1, n + 1 > pieces.capacity() ? std::max(16, 2 * pieces.capacity()) : pieces.capacity());
        pieces[n] = piece;
    };
    // Compares with the last piece in out, even one from an earlier call, since tessellate does
    // not clear it.
    auto continuityWithLast = [&](const V2& start, const V2& startNormal) -> std::int8_t {
        if (pieces.count() == 0)
            return -1;
        const VxTessProfileSegment& last = pieces[pieces.count() - 1];
        if (!(start == last.end))
            return -1;
        return startNormal == last.endNormal ? 1 : 0;
    };
    std::vector<V2> points;
    std::vector<double> params;
    for (const VxProfileSegment& segment : segments) {
        const PlaneBezier& curve = segment.curve;
        const int n = curve.count();
        if (n < 2)
            continue;
        if (n == 2) {
            VxTessProfileSegment piece;
            piece.start = curve.c[0];
            piece.end = curve.c[1];
            piece.startNormal = piece.endNormal = normalAt(curve, 0);
            piece.facet = segment.facet;
            piece.continuity = continuityWithLast(piece.start, piece.startNormal);
            add(piece);
            continue;
        }
        points.clear();
        params.clear();
        contour.sample(curve.c.data(), n, &points, &params);
        for (size_t i = 1; i < points.size(); ++i) {
            VxTessProfileSegment piece;
            piece.start = points[i - 1];
            piece.end = points[i];
            piece.startNormal = normalAt(curve, params[i - 1]);
            piece.endNormal = normalAt(curve, params[i]);
            piece.facet = segment.facet;
            // Within one curve a piece starts at the parameter where the one before it ended, so
            // their normals agree without a comparison.
            piece.continuity = i == 1 ? continuityWithLast(piece.start, piece.startNormal) : 1;
            add(piece);
        }
    }
}

int VxExtrudeProfile::compare(const VxProfileSegment& a, const VxProfileSegment& b)
{
    if (a.facet != b.facet)
        return a.facet < b.facet ? -1 : 1;
    return PlaneBezier::compare(a.curve, b.curve);
}

int VxExtrudeProfile::compare(const VxExtrudeProfile& a, const VxExtrudeProfile& b)
{
    if (a.segments.count() != b.segments.count())
        return a.segments.count() < b.segments.count() ? -1 : 1;
    for (int i = 0; i < a.segments.count(); ++i)
        if (const int c = compare(a.segments[i], b.segments[i]))
            return c;
    return 0;
}
