// The fade matrices along the outline, on triangle lists laid out by hand:
// edge fringes at acute, obtuse (at either end) and right angles, chord fringes inside and
// beyond the parabola, smooth and corner junctions of two curves.

#include "ShapeTestOutlines.h"

#include <Talvex/Shapes/QVVectorShape.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace shapetest;

class FringeProbe : public QVVectorShape {
public:
    PTTriangle* add(V2 a, V2 b, V2 c, PTTriangle::Type kind)
    {
        auto* t = new PTTriangle(a, b, c, kind);
        _triangles.push_back(t);
        return t;
    }
    void outlineEdge(V2 a, V2 b) { _outlineEdges->insert(_outlineEdges->count(), QVQuadraticSegment::line(a, b)); }
    /// A curve triangle (S, C, E) in the list and among the curve triangles,
    /// its matrix the affine map S → (0, 0), C → (1/2, 0), E → (1, 1).
    PTTriangle* curve(V2 S, V2 C, V2 E, PTTriangle::Type kind)
    {
        PTTriangle k(S, C, E, kind);
        k.curveMatrix = affineMap(S, C, E, {0, 0}, {0.5f, 0}, {1, 1});
        _curveTriangles->insert(_curveTriangles->count(), k);
        auto* t = new PTTriangle();
        *t = k;
        _triangles.push_back(t);
        return t;
    }
    void fringes() { addFringes(); }
    std::vector<PTTriangle*> list() const { return {_triangles.begin(), _triangles.end()}; }

    /// The affine map taking p0, p1, p2 to q0, q1, q2, solved in double.
    static KWMatrix44Tmpl<double> affineMap(V2 p0, V2 p1, V2 p2, V2 q0, V2 q1, V2 q2)
    {
        const double a = p1.x - p0.x, b = p2.x - p0.x, c = p1.y - p0.y, d = p2.y - p0.y;
        const double det = a * d - b * c;
        KWMatrix44Tmpl<double> m;
        for (int row = 0; row < 2; ++row) {
            const double r1 = (row ? q1.y - q0.y : q1.x - q0.x), r2 = (row ? q2.y - q0.y : q2.x - q0.x);
            // Row (gx, gy) with gx·a + gy·c = r1 and gx·b + gy·d = r2.
            const double gx = (r1 * d - r2 * c) / det, gy = (a * r2 - b * r1) / det;
            m(row, 0) = gx;
            m(row, 1) = gy;
            m(row, 2) = 0;
            m(row, 3) = (row ? q0.y : q0.x) - gx * p0.x - gy * p0.y;
        }
        m(2, 2) = 0;
        return m;
    }
};

double uMinusV(const KWMatrix44Tmpl<double>& m, V2 p)
{
    return (m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) - (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3));
}

double uSquaredMinusV(const KWMatrix44Tmpl<double>& m, V2 p)
{
    const double u = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3);
    return u * u - (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3));
}

bool same(const PTTriangle& t, V2 a, V2 b, V2 c)
{
    return t == PTTriangle(a, b, c, PTTriangle::kTemporary);
}

TEST(QVVectorShapeFringes, EdgeFringeWithAcuteAnglesKeepsTheTriangle)
{
    FringeProbe shape;
    const V2 A(0, 0), B(4, 0), C(2, 2);
    shape.outlineEdge(A, B);
    PTTriangle* t = shape.add(B, C, A, PTTriangle::kInterior);
    PTTriangle* outside = shape.add({10, 10}, {11, 10}, {10, 11}, PTTriangle::kExterior);
    shape.fringes();
    ASSERT_EQ(shape.list().size(), 2u);
    // (A, C, B) in that order, a line matrix with u − v 0 at A and B, 1 at C.
    EXPECT_EQ(t->v[0], A);
    EXPECT_EQ(t->v[1], C);
    EXPECT_EQ(t->v[2], B);
    EXPECT_EQ(t->shadingKind, 4);
    EXPECT_NEAR(uMinusV(t->curveMatrix, A), 0, 1e-6);
    EXPECT_NEAR(uMinusV(t->curveMatrix, B), 0, 1e-6);
    EXPECT_NEAR(uMinusV(t->curveMatrix, C), 1, 1e-6);
    // A triangle that touches the outline nowhere keeps its shading kind.
    EXPECT_EQ(outside->shadingKind, 3);
    EXPECT_TRUE(outside->curveMatrix.isIdentity());
}

TEST(QVVectorShapeFringes, RightAngleAtAGivesTheFringeDirectly)
{
    FringeProbe shape;
    const V2 A(0, 0), B(4, 0), C(0, 3);
    shape.outlineEdge(A, B);
    PTTriangle* t = shape.add(A, B, C, PTTriangle::kExterior); // exterior ones get fringes too
    shape.fringes();
    ASSERT_EQ(shape.list().size(), 1u);
    EXPECT_EQ(t->v[1], C);
    EXPECT_EQ(t->shadingKind, 4);
    EXPECT_EQ(t->kind, PTTriangle::kExterior);
    EXPECT_NEAR(uMinusV(t->curveMatrix, C), 1, 1e-6);
}

TEST(QVVectorShapeFringes, ObtuseAngleSplitsAndCutsTheNeighbour)
{
    for (bool curveNeighbour : {false, true}) {
        SCOPED_TRACE(curveNeighbour ? "curve neighbour" : "plain neighbour");
        FringeProbe shape;
        const V2 A(0, 0), B(4, 0), C(5, 1), N(0, 3);
        shape.outlineEdge(A, B);
        PTTriangle* neighbour = curveNeighbour ? shape.curve(A, N, C, PTTriangle::kCurveChordSide)
                                               : shape.add(A, C, N, PTTriangle::kInterior);
        PTTriangle* t = shape.add(A, B, C, PTTriangle::kInterior);
        shape.fringes();

        // The fringe (A, P1, B) with P1 where the normal at B meets A–C; in
        // front of it the plain rest (B, C, P1), then the neighbour's piece.
        const V2 P1(4, 0.8f);
        const auto list = shape.list();
        ASSERT_EQ(list.size(), curveNeighbour ? 3u : 4u);
        EXPECT_EQ(t->v[0], A);
        EXPECT_NEAR(t->v[1].x, P1.x, 1e-5);
        EXPECT_NEAR(t->v[1].y, P1.y, 1e-5);
        EXPECT_EQ(t->v[2], B);
        EXPECT_EQ(t->shadingKind, 4);
        EXPECT_NEAR(uMinusV(t->curveMatrix, P1), 1, 1e-5);
        EXPECT_EQ(list.back(), t);
        const PTTriangle* rest = list[1];
        EXPECT_TRUE(same(*rest, B, C, P1));
        EXPECT_EQ(rest->kind, PTTriangle::kInterior);
        EXPECT_EQ(rest->shadingKind, PTTriangle::kInterior);

        if (curveNeighbour) {
            // A curve triangle across the edge is never cut.
            EXPECT_TRUE(same(*neighbour, A, N, C));
        } else {
            // The neighbour across C–A becomes (N, A, P1) and (N, C, P1) in
            // front of the position: no T-junction at P1.
            EXPECT_TRUE(same(*neighbour, A, P1, N));
            EXPECT_TRUE(same(*list[2], N, C, P1));
        }
    }
}

TEST(QVVectorShapeFringes, ObtuseAngleAtTheEdgesStartSplitsTowardsTheOtherSide)
{
    FringeProbe shape;
    const V2 A(0, 0), B(4, 0), C(-1, 1), N(4, 3);
    shape.outlineEdge(A, B);
    PTTriangle* neighbour = shape.add(B, C, N, PTTriangle::kInterior);
    PTTriangle* t = shape.add(A, B, C, PTTriangle::kInterior);
    shape.fringes();

    // The normal at A meets B–C at P2 = B + 0.8 (C − B): the fringe is
    // (A, P2, B), the plain rest (A, C, P2) stands in front of it, and the
    // neighbour across C–B is cut at P2 into (N, C, P2) and (B, P2, N).
    const V2 P2(0, 0.8f);
    const auto list = shape.list();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back(), t);
    EXPECT_EQ(t->v[0], A);
    EXPECT_NEAR(t->v[1].x, P2.x, 1e-5);
    EXPECT_NEAR(t->v[1].y, P2.y, 1e-5);
    EXPECT_EQ(t->v[2], B);
    EXPECT_EQ(t->shadingKind, 4);
    EXPECT_NEAR(uMinusV(t->curveMatrix, A), 0, 1e-5);
    EXPECT_NEAR(uMinusV(t->curveMatrix, B), 0, 1e-5);
    EXPECT_NEAR(uMinusV(t->curveMatrix, P2), 1, 1e-5);
    const PTTriangle* rest = list[1];
    EXPECT_TRUE(same(*rest, A, C, t->v[1]));
    EXPECT_EQ(rest->kind, PTTriangle::kInterior);
    EXPECT_EQ(rest->shadingKind, PTTriangle::kInterior);
    EXPECT_TRUE(same(*list[2], N, C, t->v[1]));
    EXPECT_TRUE(same(*neighbour, B, t->v[1], N));
}

TEST(QVVectorShapeFringes, CurvesSharingOtherEdgesGiveTheirShadingTheLaterOneWins)
{
    // T shares the edge S–C (not the chord) with the first curve and C–X
    // with the second: it takes the kind and matrix of each in turn, so the
    // second's stand; nothing is cut.
    FringeProbe shape;
    const V2 S(0, 0), C(2, 2), E(4, 0), X(-1, 3), Y(-3, 6);
    shape.curve(S, C, E, PTTriangle::kCurveChordSide);
    const PTTriangle* second = shape.curve(C, X, Y, PTTriangle::kCurveControlSide);
    PTTriangle* t = shape.add(S, C, X, PTTriangle::kInterior);
    shape.fringes();
    ASSERT_EQ(shape.list().size(), 3u);
    EXPECT_TRUE(same(*t, S, C, X));
    EXPECT_EQ(t->kind, PTTriangle::kInterior);
    EXPECT_EQ(t->shadingKind, PTTriangle::kCurveControlSide);
    EXPECT_TRUE(t->curveMatrix == second->curveMatrix);
}

TEST(QVVectorShapeFringes, ChordFringeInsideTheParabolaShadesTheWholeTriangle)
{
    FringeProbe shape;
    const V2 S(0, 0), C(2, 2), E(4, 0);
    const PTTriangle* k = shape.curve(S, C, E, PTTriangle::kCurveChordSide);
    PTTriangle* t = shape.add(S, E, {2, -1}, PTTriangle::kInterior);
    shape.fringes();
    ASSERT_EQ(shape.list().size(), 2u);
    EXPECT_EQ(t->shadingKind, PTTriangle::kCurveChordSide);
    EXPECT_TRUE(t->curveMatrix == k->curveMatrix);
    EXPECT_EQ(k->shadingKind, 3);
    EXPECT_LE(uSquaredMinusV(t->curveMatrix, {2, -1}), 0);
}

TEST(QVVectorShapeFringes, ChordFringeBeyondTheParabolaIsCutTwoUnitsEarly)
{
    FringeProbe shape;
    // v = (x + y)/4, u = x/4: the far vertex D (12, 1) has u² − v = 5.75.
    const V2 S(0, 0), C(2, -2), E(4, 0), D(12, 1), far(0, 5);
    shape.curve(S, C, E, PTTriangle::kCurveControlSide);
    PTTriangle* neighbour = shape.add(S, D, far, PTTriangle::kExterior);
    shape.add(S, E, D, PTTriangle::kExterior);
    shape.fringes();

    // On S–D the parabola comes back at t = 3.25/9; the cut point sits 2
    // units before it, towards S. On E–D it only touches at E (no cut).
    const double t = 3.25 / 9, len = std::sqrt(145.0);
    const V2 Q(static_cast<float>(12 * t - 2 * 12 / len), static_cast<float>(t - 2 / len));
    const auto list = shape.list();
    ASSERT_EQ(list.size(), 5u);
    // In order: the curve, the neighbour, the two pieces of T and the
    // neighbour's cut-off piece.
    const PTTriangle* fringe = list[2];
    const PTTriangle* plain = list[3];
    ASSERT_TRUE(PTTriangle::coincide(fringe->v[0], E));
    EXPECT_EQ(fringe->v[1], S);
    EXPECT_NEAR(fringe->v[2].x, Q.x, 1e-5);
    EXPECT_NEAR(fringe->v[2].y, Q.y, 1e-5);
    EXPECT_EQ(fringe->shadingKind, PTTriangle::kCurveControlSide);
    EXPECT_EQ(fringe->kind, PTTriangle::kExterior);
    EXPECT_TRUE(same(*plain, D, E, fringe->v[2]));
    EXPECT_EQ(plain->shadingKind, PTTriangle::kExterior);
    EXPECT_TRUE(plain->curveMatrix.isIdentity());
    // The neighbour across S–D is cut at Q.
    EXPECT_TRUE(same(*neighbour, far, fringe->v[2], D));
    EXPECT_TRUE(same(*list[4], far, S, fringe->v[2]));
}

/// Where the edge X → D leaves the parabola y = x²/4 − x for the last time,
/// moved 2 units back towards X: the cut point a chord fringe makes there.
V2 cutTowards(V2 X, V2 D)
{
    const double dx = D.x - X.x, dy = D.y - X.y;
    const double a = dx * dx / 4, b = X.x * dx / 2 - dx - dy, c = X.x * X.x / 4.0 - X.x - X.y;
    const double t = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    const double len = std::sqrt(dx * dx + dy * dy);
    return V2(static_cast<float>(X.x + t * dx - 2 * dx / len), static_cast<float>(X.y + t * dy - 2 * dy / len));
}

void expectNear(V2 p, V2 q)
{
    EXPECT_NEAR(p.x, q.x, 1e-4);
    EXPECT_NEAR(p.y, q.y, 1e-4);
}

TEST(QVVectorShapeFringes, ChordFringeCutOnOneEdgeOnBothOrOnNeither)
{
    // The curve y = x²/4 − x between (0, 0) and (4, 0) (u = x/4, v = (x + y)/4
    // run from its start), its chord shared with T = (S, E, D). A is T's
    // vertex at the curve's end, B the one at its start.
    const V2 S(0, 0), C(2, -2), E(4, 0);
    {
        SCOPED_TRACE("both edges come back out of the parabola beyond 2 units");
        FringeProbe shape;
        shape.curve(S, C, E, PTTriangle::kCurveControlSide);
        const V2 D(12, 16), farS(0, 20), farE(14, 0);
        PTTriangle* acrossSD = shape.add(S, D, farS, PTTriangle::kExterior);
        PTTriangle* acrossED = shape.add(E, D, farE, PTTriangle::kExterior);
        shape.add(S, E, D, PTTriangle::kExterior);
        shape.fringes();
        // A = E, B = S: Q1 on E–D, Q2 on S–D.
        const V2 Q1 = cutTowards(E, D), Q2 = cutTowards(S, D);
        const auto list = shape.list();
        ASSERT_EQ(list.size(), 8u);
        // (A, B, Q2) and (A, Q1, Q2) with the curve's fringe, (D, Q1, Q2)
        // without, in that order where T stood; then the neighbours' pieces.
        const PTTriangle& abq2 = *list[3];
        const PTTriangle& aq1q2 = *list[4];
        const PTTriangle& dq1q2 = *list[5];
        EXPECT_EQ(abq2.v[0], E);
        EXPECT_EQ(abq2.v[1], S);
        expectNear(abq2.v[2], Q2);
        EXPECT_EQ(aq1q2.v[0], E);
        expectNear(aq1q2.v[1], Q1);
        expectNear(aq1q2.v[2], Q2);
        EXPECT_EQ(dq1q2.v[0], D);
        expectNear(dq1q2.v[1], Q1);
        expectNear(dq1q2.v[2], Q2);
        for (const PTTriangle* piece : {&abq2, &aq1q2}) {
            EXPECT_EQ(piece->kind, PTTriangle::kExterior);
            EXPECT_EQ(piece->shadingKind, PTTriangle::kCurveControlSide);
            EXPECT_NEAR(uSquaredMinusV(piece->curveMatrix, D), 2, 1e-6) << "the curve's matrix";
        }
        EXPECT_EQ(dq1q2.kind, PTTriangle::kExterior);
        EXPECT_EQ(dq1q2.shadingKind, PTTriangle::kExterior);
        // The neighbours across A–D and B–D are cut at Q1 and Q2.
        EXPECT_TRUE(same(*acrossED, aq1q2.v[1], D, farE));
        EXPECT_TRUE(same(*list[6], farE, E, aq1q2.v[1]));
        EXPECT_TRUE(same(*acrossSD, abq2.v[2], D, farS));
        EXPECT_TRUE(same(*list[7], farS, S, abq2.v[2]));
    }
    {
        SCOPED_TRACE("only the edge from A comes back out");
        FringeProbe shape;
        // The same curve run from (4, 0): A, at its end, is now S.
        shape.curve(E, C, S, PTTriangle::kCurveControlSide);
        const V2 D(12, 1), far(0, 5);
        PTTriangle* acrossSD = shape.add(S, D, far, PTTriangle::kExterior);
        shape.add(S, E, D, PTTriangle::kExterior);
        shape.fringes();
        const V2 Q1 = cutTowards(S, D);
        const auto list = shape.list();
        ASSERT_EQ(list.size(), 5u);
        // (A, B, Q1) with the fringe, (D, B, Q1) without.
        const PTTriangle& fringe = *list[2];
        const PTTriangle& plain = *list[3];
        EXPECT_EQ(fringe.v[0], S);
        EXPECT_EQ(fringe.v[1], E);
        expectNear(fringe.v[2], Q1);
        EXPECT_EQ(fringe.shadingKind, PTTriangle::kCurveControlSide);
        EXPECT_EQ(plain.v[0], D);
        EXPECT_EQ(plain.v[1], E);
        expectNear(plain.v[2], Q1);
        EXPECT_EQ(plain.shadingKind, PTTriangle::kExterior);
        // The neighbour across A–D is cut at Q1.
        EXPECT_TRUE(same(*acrossSD, fringe.v[2], D, far));
        EXPECT_TRUE(same(*list[4], far, S, fringe.v[2]));
    }
    {
        SCOPED_TRACE("the parabola comes back within 2 units of the chord: no cut, no fringe");
        FringeProbe shape;
        // A quarter of the size: on S–D the curve comes back 1.09 units from S.
        shape.curve(S, {0.5f, -0.5f}, {1, 0}, PTTriangle::kCurveControlSide);
        const V2 D(3, 0.25f);
        PTTriangle* t = shape.add(S, {1, 0}, D, PTTriangle::kInterior);
        shape.fringes();
        ASSERT_EQ(shape.list().size(), 2u);
        EXPECT_EQ(shape.list()[1], t);
        EXPECT_TRUE(same(*t, S, {1, 0}, D));
        EXPECT_EQ(t->shadingKind, PTTriangle::kInterior);
    }
}

TEST(QVVectorShapeFringes, SmoothJunctionGetsTheTangentLineCornerNone)
{
    const V2 J(0, 2);
    for (bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smooth" : "corner");
        FringeProbe shape;
        shape.curve({-4, 0}, {-2, 2}, J, PTTriangle::kCurveChordSide);
        shape.curve(J, smooth ? V2(2, 2) : V2(2, 4), {4, 0}, PTTriangle::kCurveChordSide);
        PTTriangle* t = shape.add(J, {-1, 5}, {1, 5}, PTTriangle::kExterior);
        shape.fringes();
        if (!smooth) {
            EXPECT_EQ(t->shadingKind, 3);
            continue;
        }
        EXPECT_EQ(t->shadingKind, 4);
        // Zero along the line through both control points, 1 at the control
        // point turned a quarter about their midpoint.
        EXPECT_NEAR(uMinusV(t->curveMatrix, {-2, 2}), 0, 1e-6);
        EXPECT_NEAR(uMinusV(t->curveMatrix, {2, 2}), 0, 1e-6);
        EXPECT_NEAR(uMinusV(t->curveMatrix, J), 0, 1e-6);
        EXPECT_NEAR(uMinusV(t->curveMatrix, {0, 4}), 1, 1e-6);
    }
}

} // namespace
