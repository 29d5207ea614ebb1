// Tessellation of whole outlines: kinds by region, curve triangles and
// their matrices, overlapping control triangles, the bounds frame, a second
// run, degenerate input and the failure that leaves nothing behind.

#include "ShapeTestOutlines.h"

#include <Talvex/Shapes/QVVectorShape.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace shapetest;

V2 probePoint(const PTTriangle& t)
{
    return V2(((t.v[0].x + t.v[1].x) / 2 + t.v[2].x) / 2, ((t.v[0].y + t.v[1].y) / 2 + t.v[2].y) / 2);
}

double areaOfKind(const QVVectorShape& shape, int kind)
{
    double sum = 0;
    for (const PTTriangle* t : shape.triangles())
        if (t->kind == kind)
            sum += t->area();
    return sum;
}

std::set<int> kinds(const QVVectorShape& shape)
{
    std::set<int> out;
    for (const PTTriangle* t : shape.triangles())
        out.insert(t->kind);
    return out;
}

/// Vertices, kind and shading kind of every triangle, in list order.
std::string describe(const QVVectorShape& shape)
{
    std::string out;
    for (const PTTriangle* t : shape.triangles()) {
        for (const V2& v : t->v)
            out += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
        out += "k" + std::to_string(t->kind) + " s" + std::to_string(t->shadingKind) + "\n";
    }
    return out;
}

TEST(QVVectorShapeTesselate, SquareGivesInsideAndOutsideWithinTheFrame)
{
    QVVectorShape shape;
    shape.addPath(square(0, 0, 10));
    shape.tesselate();
    EXPECT_TRUE(shape.isTessellated());
    EXPECT_EQ(kinds(shape), (std::set<int>{0, 3}));
    // The frame: 5 % of the box beyond every side, each corner in float.
    EXPECT_EQ(shape.boundsX(), -0.5);
    EXPECT_EQ(shape.boundsY(), -0.5);
    EXPECT_EQ(shape.boundsWidth(), 11);
    EXPECT_EQ(shape.boundsHeight(), 11);
    EXPECT_NEAR(areaOfKind(shape, 0), 100, 1e-4);
    EXPECT_NEAR(areaOfKind(shape, 0) + areaOfKind(shape, 3), 121, 1e-4);
    for (const PTTriangle* t : shape.triangles()) {
        const V2 p = probePoint(*t);
        EXPECT_EQ(t->kind == 0, p.x > 0 && p.x < 10 && p.y > 0 && p.y < 10) << *t;
        EXPECT_TRUE(t->shadingKind == 0 || t->shadingKind == 3 || t->shadingKind == 4) << *t;
        EXPECT_EQ(t->marker, 0);
    }
    // The working arrays stay: 4 edges of 2 points and the frame's 4.
    EXPECT_EQ(shape.points().count(), 12u);
    EXPECT_EQ(shape.segments().count(), 8u);
    EXPECT_EQ(shape.outlineEdges().count(), 4u);
    EXPECT_EQ(shape.curveTriangles().count(), 0u);
}

TEST(QVVectorShapeTesselate, FlatQuadraticActsAsALine)
{
    QVVectorShape straight, flat;
    straight.addPath(makePath({0, 0}, {lineTo(10, 0), lineTo(10, 10), lineTo(0, 10)}));
    flat.addPath(makePath({0, 0}, {lineTo(10, 0), lineTo(10, 10), quadTo(5, 10, 0, 10)}));
    straight.tesselate();
    flat.tesselate();
    EXPECT_EQ(flat.curveTriangles().count(), 0u);
    EXPECT_EQ(describe(flat), describe(straight));
}

TEST(QVVectorShapeTesselate, CurveKindsFollowTheFilledSide)
{
    struct Case {
        const char* what;
        QVQuadraticPath* path;
        int kind;
    };
    const Case cases[] = {
        // Two quadratics bulging outwards: the chord side is filled.
        {"outwards", makePath({0, 0}, {quadTo(5, -5, 10, 0), quadTo(5, 5, 0, 0)}), 2},
        // A square whose bottom and top bulge inwards, control points inside.
        {"inwards", makePath({0, 0}, {quadTo(5, 4, 10, 0), lineTo(10, 10), quadTo(5, 6, 0, 10)}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVVectorShape shape;
        shape.addPath(c.path);
        shape.tesselate();
        ASSERT_EQ(shape.curveTriangles().count(), 2u);
        int curvesOut = 0;
        for (const PTTriangle* t : shape.triangles()) {
            if (t->kind != 1 && t->kind != 2)
                continue;
            ++curvesOut;
            EXPECT_EQ(t->kind, c.kind);
            EXPECT_EQ(t->shadingKind, 3);
            // start → (0, 0), control → (1/2, 0), end → (1, 1).
            const V2 target[3] = {{0, 0}, {0.5f, 0}, {1, 1}};
            for (int i = 0; i < 3; ++i) {
                const KWMatrix44Tmpl<double>& m = t->curveMatrix;
                EXPECT_NEAR(m(0, 0) * t->v[i].x + m(0, 1) * t->v[i].y + m(0, 3), target[i].x, 1e-6);
                EXPECT_NEAR(m(1, 0) * t->v[i].x + m(1, 1) * t->v[i].y + m(1, 3), target[i].y, 1e-6);
            }
            EXPECT_EQ(t->curveMatrix(3, 3), 1);
            EXPECT_EQ(t->curveMatrix(2, 2), 0);
        }
        EXPECT_EQ(curvesOut, 2);
        // A fringe kind appears only where the list says it may.
        for (const PTTriangle* t : shape.triangles())
            if (t->kind == 0 || t->kind == 3) {
                EXPECT_TRUE(t->shadingKind == 0 || t->shadingKind == 1 || t->shadingKind == 2 || t->shadingKind == 3 ||
                            t->shadingKind == 4);
            }
    }
}

TEST(QVVectorShapeTesselate, HoleAndDoublyCoveredRegionsAreOutside)
{
    QVVectorShape shape;
    shape.addPath(square(0, 0, 10));
    shape.addPath(square(3, 3, 4));
    shape.tesselate();
    EXPECT_NEAR(areaOfKind(shape, 0), 100 - 16, 1e-3);
    for (const PTTriangle* t : shape.triangles()) {
        const V2 p = probePoint(*t);
        if (p.x > 3 && p.x < 7 && p.y > 3 && p.y < 7) {
            EXPECT_EQ(t->kind, 3) << *t;
        }
    }

    // A bow tie whose loop crosses itself: each lobe is covered once.
    QVVectorShape bow;
    bow.addPath(makePath({0, 0}, {lineTo(10, 10), lineTo(10, 0), lineTo(0, 10)}));
    bow.tesselate();
    EXPECT_NEAR(areaOfKind(bow, 0), 50, 1e-3);
}

TEST(QVVectorShapeTesselate, OverlappingControlTrianglesSplitTheLargerOne)
{
    // The bottom curve's control triangle (area 22.5) has its apex inside the
    // small one of the dip at the top (area 1); the bottom's halves stay
    // below y 2.25 and clear it.
    QVVectorShape shape;
    shape.addPath(makePath({0, 0}, {quadTo(5, 4.5f, 10, 0), lineTo(10, 6), lineTo(5.5f, 6), quadTo(5, 4, 4.5f, 6),
                                    lineTo(0, 6)}));
    shape.tesselate();
    const auto& curves = shape.curveTriangles();
    ASSERT_EQ(curves.count(), 3u);
    bool dipWhole = false;
    for (unsigned i = 0; i < curves.count(); ++i) {
        dipWhole = dipWhole || curves[i] == PTTriangle({5.5f, 6}, {5, 4}, {4.5f, 6}, PTTriangle::kTemporary);
        for (unsigned j = i + 1; j < curves.count(); ++j)
            EXPECT_FALSE(curves[i].intersects(curves[j])) << curves[i] << " " << curves[j];
    }
    EXPECT_TRUE(dipWhole);
    EXPECT_TRUE(curves[0] == PTTriangle({5.5f, 6}, {5, 4}, {4.5f, 6}, PTTriangle::kTemporary));
    // The dip's copy went into the working path before the bottom's halves.
    EXPECT_TRUE(curves[1] == PTTriangle({0, 0}, {2.5f, 2.25f}, {5, 2.25f}, PTTriangle::kTemporary));
    EXPECT_TRUE(curves[2] == PTTriangle({5, 2.25f}, {7.5f, 2.25f}, {10, 0}, PTTriangle::kTemporary));
    // The shape's own segments were emitted; the halves only as copies.
    for (const QVQuadraticSegment* s : shape.paths()[0]->segments())
        if (s->kind == QVQuadraticSegment::kQuadratic) {
            EXPECT_EQ(s->emitted, 1);
        }

    // Curves that cross each other can never clear: the depth of 5 ends the
    // splitting.
    QVVectorShape crossing;
    crossing.addPath(makePath({0, 0}, {quadTo(5, 8, 10, 0), lineTo(10, 5), quadTo(5, -3, 0, 5)}));
    crossing.tesselate();
    EXPECT_TRUE(crossing.isTessellated());
    EXPECT_GT(crossing.curveTriangles().count(), 2u);
    EXPECT_LT(crossing.curveTriangles().count(), 200u);
}

TEST(QVVectorShapeTesselate, SecondRunChangesNothing)
{
    QVVectorShape shape;
    shape.addPath(makePath({0, 0}, {quadTo(5, -5, 10, 0), lineTo(10, 10), quadTo(5, 6, 0, 10)}));
    shape.tesselate();
    const std::vector<const PTTriangle*> first(shape.triangles().begin(), shape.triangles().end());
    const std::string before = describe(shape);
    shape.addPath(square(20, 20, 1)); // too late to count
    shape.tesselate();
    EXPECT_EQ(std::vector<const PTTriangle*>(shape.triangles().begin(), shape.triangles().end()), first);
    EXPECT_EQ(describe(shape), before);
}

TEST(QVVectorShapeTesselate, DegenerateOutlines)
{
    // An explicit closing segment of zero length is skipped.
    QVVectorShape closed, open;
    auto* path = square(0, 0, 10);
    path->append(QVQuadraticSegment::line({0, 0}, {0, 0}));
    closed.addPath(path);
    open.addPath(square(0, 0, 10));
    closed.tesselate();
    open.tesselate();
    EXPECT_EQ(describe(closed), describe(open));
    EXPECT_EQ(closed.outlineEdges().count(), 4u);

    // All points on one line: the frame collapses, no triangles, no failure.
    QVVectorShape flat;
    flat.addPath(makePath({0, 0}, {lineTo(10, 0)}));
    flat.tesselate();
    EXPECT_TRUE(flat.isTessellated());
    EXPECT_TRUE(flat.triangles().empty());
    EXPECT_EQ(flat.boundsHeight(), 0);

    // Segments of unknown kinds are dropped.
    QVVectorShape odd;
    auto* oddPath = square(0, 0, 10);
    QVQuadraticSegment strange = QVQuadraticSegment::line({0, 0}, {5, 5});
    strange.kind = 9;
    oddPath->append(strange);
    odd.addPath(oddPath);
    odd.tesselate();
    EXPECT_EQ(describe(odd), describe(open));
}

TEST(QVVectorShapeTesselate, FailedRunLeavesNothingAndARetryStartsClean)
{
    // (B − A)·(C − A) is not 0 in float, yet C − A is parallel to the rounded
    // edge normal at A: the fringe construction finds no intersection.
    const V2 A(0, 0), B(8.25f, 8), C(-23.9999981f, 24.75f);
    QVVectorShape shape;
    shape.addPath(makePath(A, {lineTo(B.x, B.y), lineTo(C.x, C.y)}));
    shape.addPath(makePath({40, 40}, {quadTo(45, 35, 50, 40), lineTo(45, 45)}));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        try {
            shape.tesselate();
            FAIL() << "no exception";
        } catch (const KWAssertionException& e) {
            EXPECT_EQ(e.message(), "no intersection");
        }
        EXPECT_FALSE(shape.isTessellated());
        EXPECT_TRUE(shape.triangles().empty());
        EXPECT_EQ(shape.points().count(), 0u);
        EXPECT_EQ(shape.segments().count(), 0u);
        EXPECT_EQ(shape.curveTriangles().count(), 0u);
        EXPECT_EQ(shape.constraintEdges().count(), 0u);
        EXPECT_EQ(shape.outlineEdges().count(), 0u);
        EXPECT_EQ(shape.boundsWidth(), -1);
        // The shape's segments are as they were given.
        for (const QVQuadraticSegment* s : shape.paths()[1]->segments())
            EXPECT_EQ(s->emitted, 0);
    }
}

} // namespace

namespace {

TEST(QVVectorShapeTesselate, BoundaryTrianglesFindTheCurveAtTheirThirdVertex)
{
    QVVectorShape shape;
    shape.addPath(makePath({0, 0}, {quadTo(5, -5, 10, 0), quadTo(5, 5, 0, 0)}));
    shape.tesselate();
    const float x0 = float(shape.boundsX()), y0 = float(shape.boundsY());
    const float x1 = float(shape.boundsX() + shape.boundsWidth()), y1 = float(shape.boundsY() + shape.boundsHeight());
    auto onFrame = [&](const V2& p) { return p.x == x0 || p.x == x1 || p.y == y0 || p.y == y1; };
    int found = 0;
    for (const PTTriangle* t : shape.triangles()) {
        int frameVertices = 0;
        for (const V2& v : t->v)
            frameVertices += onFrame(v) ? 1 : 0;
        const PTTriangle* curve = shape.isBoundaryTriangle(*t);
        if (frameVertices == 0) {
            EXPECT_EQ(curve, nullptr) << *t;
            continue;
        }
        if (!curve)
            continue;
        ++found;
        // The curve touches the vertex off the frame edge.
        bool touches = false;
        for (const V2& v : t->v)
            if (!onFrame(v))
                for (const V2& c : curve->v)
                    touches = touches || PTTriangle::coincide(v, c);
        EXPECT_TRUE(touches) << *t;
    }
    EXPECT_GT(found, 0);
}

} // namespace
