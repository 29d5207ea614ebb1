// The triangle of the tessellator and the outline segment: subdivision,
// identifiers, equality, the adjacency and containment tests, clamping and
// printing.

#include <Talvex/Shapes/PTTriangle.h>
#include <Talvex/Shapes/QVQuadraticSegment.h>

#include <kernwell/KWDynamicArray.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using V2 = KWVector2<float>;

void expectPoint(const V2& p, float x, float y)
{
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
}

TEST(QVQuadraticSegment, SubdivideAtOneHalf)
{
    const QVQuadraticSegment s = QVQuadraticSegment::quadratic({0, 0}, {1, 1}, {2, 0});
    QVQuadraticSegment first, second;
    first.kind = 7;
    first.active = 0;
    s.subdivide(first, second);
    expectPoint(first.start, 0, 0);
    expectPoint(first.control, 0.5f, 0.5f);
    expectPoint(first.end, 1, 0.5f);
    expectPoint(second.start, 1, 0.5f);
    expectPoint(second.control, 1.5f, 0.5f);
    expectPoint(second.end, 2, 0);
    // Kind and flags stay as the caller made them.
    EXPECT_EQ(first.kind, 7);
    EXPECT_EQ(first.active, 0);

    // M = 0.25·E + (0.5·C + 0.25·S) in float, the sum in that order.
    const V2 S(0.1f, 0.7f), C(0.3f, 0.9f), E(0.7f, 0.1f);
    QVQuadraticSegment::quadratic(S, C, E).subdivide(first, second);
    expectPoint(first.end, 0.25f * E.x + (0.5f * C.x + 0.25f * S.x), 0.25f * E.y + (0.5f * C.y + 0.25f * S.y));
}

TEST(PTTriangle, EveryConstructionDrawsANewIdentifierAndCopiesKeepIt)
{
    const PTTriangle a({0, 0}, {1, 0}, {0, 1}, PTTriangle::kInterior);
    const PTTriangle b;
    EXPECT_EQ(b.identifier, a.identifier + 1);
    EXPECT_EQ(PTTriangle::idCounter.load(), b.identifier);
    EXPECT_EQ(a.shadingKind, 3);
    EXPECT_EQ(a.marker, 0);
    EXPECT_TRUE(a.curveMatrix.isIdentity());
    expectPoint(b.v[1], 0, 0);

    PTTriangle copy;
    copy = a;
    EXPECT_EQ(copy.identifier, a.identifier);
    EXPECT_EQ(copy.kind, a.kind);

    // Arrays fill their free slots with default triangles, which draw too.
    const std::uint32_t before = PTTriangle::idCounter.load();
    KWDynamicArray<PTTriangle> array(2);
    EXPECT_EQ(PTTriangle::idCounter.load(), before + 2);
    array.insert(0, a);
    array.insert(1, a);
    array.insert(2, a); // grows to 4: four more defaults
    EXPECT_EQ(PTTriangle::idCounter.load(), before + 6);
    EXPECT_EQ(array[2].identifier, a.identifier);
}

TEST(PTTriangle, EqualityIgnoresOrderWithinTolerance)
{
    const PTTriangle a({0, 0}, {1, 0}, {0, 1}, PTTriangle::kInterior);
    EXPECT_TRUE(a == PTTriangle({0, 1}, {0, 0}, {1, 0}, PTTriangle::kExterior));
    EXPECT_TRUE(a == PTTriangle({1, 0}, {0, 1}, {0, 0.000009f}, PTTriangle::kExterior));
    EXPECT_FALSE(a == PTTriangle({1, 0}, {0, 1}, {0, 0.00002f}, PTTriangle::kExterior));
}

TEST(PTTriangle, EdgeAdjacency)
{
    const PTTriangle t({0, 0}, {1, 0}, {0, 1}, PTTriangle::kInterior);
    const PTTriangle o({1, 0}, {0, 0}, {0, -1}, PTTriangle::kInterior);
    int tA, tB, tC, oA, oB, oC;
    ASSERT_TRUE(t.edgeAdjacent(o, tA, tB, tC, oA, oB, oC));
    // The other's edge 0 (its vertices 0 and 1) matches this one's 1 and 0.
    EXPECT_EQ(tA, 1);
    EXPECT_EQ(tB, 0);
    EXPECT_EQ(tC, 2);
    EXPECT_EQ(oA, 0);
    EXPECT_EQ(oB, 1);
    EXPECT_EQ(oC, 2);

    // The other's chord (its vertices 2 and 0).
    const PTTriangle chord({0, 1}, {-1, 2}, {0, 0}, PTTriangle::kCurveChordSide);
    ASSERT_TRUE(t.edgeAdjacent(chord, tA, tB, tC, oA, oB, oC));
    EXPECT_EQ(oA, 2);
    EXPECT_EQ(oB, 0);
    EXPECT_EQ(oC, 1);
    EXPECT_EQ(tA, 0);
    EXPECT_EQ(tB, 2);

    // Not with itself, and not with a copy: the copy keeps the identifier.
    EXPECT_FALSE(t.edgeAdjacent(t, tA, tB, tC, oA, oB, oC));
    PTTriangle copy;
    copy = t;
    EXPECT_FALSE(t.edgeAdjacent(copy, tA, tB, tC, oA, oB, oC));
    // The same vertices under a new identifier are adjacent.
    const PTTriangle twin(t.v[0], t.v[1], t.v[2], PTTriangle::kInterior);
    EXPECT_TRUE(t.edgeAdjacent(twin, tA, tB, tC, oA, oB, oC));
}

TEST(PTTriangle, VertexAdjacency)
{
    const PTTriangle t({0, 0}, {1, 0}, {0, 1}, PTTriangle::kInterior);
    int index = -1;
    // Shares only the curve's end.
    ASSERT_TRUE(t.vertexAdjacent(PTTriangle({5, 5}, {3, 3}, {1, 0}, PTTriangle::kCurveControlSide), index));
    EXPECT_EQ(index, 1);
    // Shares only the curve's start.
    ASSERT_TRUE(t.vertexAdjacent(PTTriangle({0, 1}, {3, 3}, {5, 5}, PTTriangle::kCurveControlSide), index));
    EXPECT_EQ(index, 2);
    // Two shared vertices.
    EXPECT_FALSE(t.vertexAdjacent(PTTriangle({0, 0}, {3, 3}, {1, 0}, PTTriangle::kCurveControlSide), index));
    // Only the control point is shared.
    EXPECT_FALSE(t.vertexAdjacent(PTTriangle({5, 5}, {0, 0}, {6, 6}, PTTriangle::kCurveControlSide), index));
    EXPECT_FALSE(t.vertexAdjacent(t, index));
}

TEST(PTTriangle, LineAdjacencyAndContainedEdges)
{
    const PTTriangle t({0, 0}, {2, 0}, {0, 2}, PTTriangle::kInterior);
    int a, b, c;
    ASSERT_TRUE(t.lineAdjacent({0, 2}, {2, 0}, a, b, c));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(t.lineAdjacent({0, 0}, {3, 0}, a, b, c));

    // Two vertices on a longer line.
    ASSERT_TRUE(t.edgeContainedByLine({-1, 0}, {3, 0}, a, b, c));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // A line that ends before the second vertex.
    EXPECT_FALSE(t.edgeContainedByLine({-1, 0}, {1.5f, 0}, a, b, c));
    // Within the cross-product tolerance of 1e-4.
    EXPECT_TRUE(t.edgeContainedByLine({-1, 0.00002f}, {3, 0.00002f}, a, b, c));
    EXPECT_FALSE(t.edgeContainedByLine({-1, 0.001f}, {3, 0.001f}, a, b, c));
}

TEST(PTTriangle, ContainsPoint)
{
    const PTTriangle t({0, 0}, {1, 0}, {0, 1}, PTTriangle::kInterior);
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {0.25, 0.25, true},      {0.5, -5e-5, true}, {0.5, -2e-4, false}, {-5e-5, 0.5, true},
        {0.5, 0.5 + 5e-5, true}, {0.6, 0.6, false},  {0, 0, true},        {2, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.containsPoint({c.x, c.y}, 1e-4), c.inside) << c.x << "," << c.y;

    // A collinear triangle with its middle vertex second holds its long side.
    const PTTriangle flat({0, 0}, {1, 0}, {2, 0}, PTTriangle::kInterior);
    EXPECT_TRUE(flat.containsPoint({1.5, 0}, 1e-4));
    EXPECT_TRUE(flat.containsPoint({2, 0}, 1e-4));
    EXPECT_FALSE(flat.containsPoint({2.5, 0}, 1e-4));
    EXPECT_FALSE(flat.containsPoint({1, 1}, 1e-4));

    EXPECT_TRUE(t.containsTriangle(PTTriangle({0.1f, 0.1f}, {0.2f, 0.1f}, {0.1f, 0.2f}, PTTriangle::kInterior), 1e-4));
    EXPECT_FALSE(t.containsTriangle(PTTriangle({0.1f, 0.1f}, {2, 0.1f}, {0.1f, 0.2f}, PTTriangle::kInterior), 1e-4));
}

TEST(PTTriangle, IntersectsOnlyOnProperCrossings)
{
    const PTTriangle t({0, 0}, {2, 0}, {0, 2}, PTTriangle::kInterior);
    EXPECT_TRUE(t.intersects(PTTriangle({1, -1}, {1, 3}, {3, 3}, PTTriangle::kInterior)));
    // Sharing an edge or a vertex is no crossing; nor is lying inside.
    EXPECT_FALSE(t.intersects(PTTriangle({2, 0}, {0, 2}, {2, 2}, PTTriangle::kInterior)));
    EXPECT_FALSE(t.intersects(PTTriangle({2, 0}, {3, 0}, {3, 1}, PTTriangle::kInterior)));
    EXPECT_FALSE(t.intersects(PTTriangle({0.1f, 0.1f}, {0.5f, 0.1f}, {0.1f, 0.5f}, PTTriangle::kInterior)));
    // Collinear overlap is no crossing either.
    EXPECT_FALSE(t.intersects(PTTriangle({1, 0}, {3, 0}, {2, -1}, PTTriangle::kInterior)));
}

TEST(PTTriangle, AreaClampAndPrinting)
{
    PTTriangle t({0, 0}, {1, 0}, {1, 1}, PTTriangle::kInterior);
    EXPECT_DOUBLE_EQ(t.area(), 0.5);
    EXPECT_DOUBLE_EQ(PTTriangle({0, 0}, {1, 1}, {1, 0}, PTTriangle::kInterior).area(), 0.5);

    const V2 low(0, 0), high(10, 10);
    V2 p(-1, -2);
    EXPECT_TRUE(PTTriangle::clamp(p, low, high));
    expectPoint(p, 0, 0);
    p = V2(3, 4);
    EXPECT_FALSE(PTTriangle::clamp(p, low, high));
    expectPoint(p, 3, 4);
    p = V2(3, 12);
    EXPECT_TRUE(PTTriangle::clamp(p, low, high));
    expectPoint(p, 10, 10);
    // Below on one axis is enough to take low, whatever the other says.
    p = V2(20, -1);
    EXPECT_TRUE(PTTriangle::clamp(p, low, high));
    expectPoint(p, 0, 0);

    t.identifier = 7;
    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(), "7: [[0,0],[1,0],[1,1]]");
}

} // namespace
