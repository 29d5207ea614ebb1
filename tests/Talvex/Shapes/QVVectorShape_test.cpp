// The vector shape's outline queries: on-outline and even-odd interior
// tests, the neighbour search and cut, and the sampled outline.

#include "ShapeTestOutlines.h"

#include <Talvex/Shapes/QVVectorShape.h>

#include <gtest/gtest.h>

namespace {

using namespace shapetest;

/// A shape whose output list and curve triangles a test can fill by hand.
class ShapeProbe : public QVVectorShape {
public:
    Triangles& list() { return _triangles; }
    KWDynamicArray<PTTriangle>& curves() { return *_curveTriangles; }
};

TEST(QVVectorShape, DefaultsAndOwnership)
{
    QVVectorShape shape;
    EXPECT_EQ(shape.epsilon, 1e-4);
    EXPECT_EQ(shape.boundsWidth(), -1);
    EXPECT_EQ(shape.boundsHeight(), -1);
    EXPECT_FALSE(shape.isTessellated());
    EXPECT_EQ(shape.begin(), shape.end());
    shape.addPath(square(0, 0, 1));
    shape.addPath(square(2, 2, 1));
    EXPECT_EQ(shape.end() - shape.begin(), 2);
    // The destructor deletes both paths (checked by the address sanitizer).
}

TEST(QVVectorShape, InteriorOfASquareWithAHole)
{
    QVVectorShape shape;
    shape.addPath(square(0, 0, 10));
    EXPECT_TRUE(shape.isInteriorPoint({5, 5}));
    EXPECT_FALSE(shape.isInteriorPoint({15, 5}));
    EXPECT_FALSE(shape.isInteriorPoint({5, -1}));
    shape.addPath(square(3, 3, 4));
    EXPECT_FALSE(shape.isInteriorPoint({5, 5}));
    EXPECT_TRUE(shape.isInteriorPoint({1, 1}));
    EXPECT_TRUE(shape.isInteriorPoint({5, 8}));
}

TEST(QVVectorShape, RayThroughAVertex)
{
    // The ray from (5, y) towards −y passes through the vertex (5, 0).
    struct Case {
        const char* what;
        std::initializer_list<Step> steps;
        float y;
        bool inside;
    };
    const Case cases[] = {
        // One side continues left, the other right: one crossing at the
        // vertex, one at the bottom edge: outside above the apex.
        {"left and right, above", {lineTo(10, -1), lineTo(0, -1)}, 5, false},
        {"left and right, inside", {lineTo(10, -1), lineTo(0, -1)}, -0.5f, true},
        // Both continue right: two crossings.
        {"both right", {lineTo(10, -1), lineTo(10, 1)}, 5, false},
        // Both continue left: none.
        {"both left", {lineTo(0, -1), lineTo(0, 1)}, 5, false},
    };
    for (const Case& c : cases) {
        QVVectorShape shape;
        shape.addPath(makePath({5, 0}, c.steps));
        EXPECT_EQ(shape.isInteriorPoint({5, c.y}), c.inside) << c.what;
    }
    // A point right of a both-right vertex, inside the wedge.
    QVVectorShape wedge;
    wedge.addPath(makePath({5, 0}, {lineTo(10, -1), lineTo(10, 1)}));
    EXPECT_TRUE(wedge.isInteriorPoint({9, 0}));
}

TEST(QVVectorShape, InteriorUnderACurve)
{
    // A flat bottom and an arch from (10, 0) over (5, 10) back to (0, 0):
    // y = 5 at x = 5.
    QVVectorShape shape;
    shape.addPath(makePath({0, 0}, {lineTo(10, 0), quadTo(5, 10, 0, 0)}));
    EXPECT_TRUE(shape.isInteriorPoint({5, 4.9f}));
    EXPECT_FALSE(shape.isInteriorPoint({5, 5.1f}));
    EXPECT_TRUE(shape.isInteriorPoint({1, 0.5f}));
    EXPECT_FALSE(shape.isInteriorPoint({1, 2.5f}));

    // A quadratic with its control point on the chord counts as the chord.
    QVVectorShape flat;
    flat.addPath(makePath({0, 0}, {lineTo(10, 0), lineTo(10, 10), quadTo(5, 10, 0, 10)}));
    EXPECT_TRUE(flat.isInteriorPoint({5, 9.9f}));
    EXPECT_FALSE(flat.isInteriorPoint({5, 10.1f}));
}

TEST(QVVectorShape, OnOutline)
{
    QVVectorShape shape;
    shape.addPath(makePath({0, 0}, {lineTo(10, 0), quadTo(5, 10, 0, 0)}));
    EXPECT_TRUE(shape.isOnOutline({5, 0}));
    EXPECT_TRUE(shape.isOnOutline({10, 0}));
    EXPECT_TRUE(shape.isOnOutline({0, 0.000005f}));
    EXPECT_FALSE(shape.isOnOutline({5, 5})); // the middle of the curve
    EXPECT_FALSE(shape.isOnOutline({5, 0.01f}));
}

TEST(QVVectorShape, NeighbourCut)
{
    ShapeProbe shape;
    auto* t = new PTTriangle({0, 0}, {2, 0}, {1, 1}, PTTriangle::kInterior);
    auto* x = new PTTriangle({2, 0}, {0, 0}, {1, -1}, PTTriangle::kExterior);
    shape.list().push_back(t);
    shape.list().push_back(x);

    int a, b, c;
    EXPECT_EQ(shape.findAdjacentTriangle(t, {0, 0}, {2, 0}, a, b, c), x);
    EXPECT_EQ(shape.findAdjacentTriangle(t, {0, 0}, {1, 1}, a, b, c), nullptr);

    // No neighbour across (0,0)–(1,1): nothing changes.
    shape.subdivideAdjacentTriangle(t, {0, 0}, {1, 1}, {0.5f, 0.5f}, shape.list().begin());
    EXPECT_EQ(shape.list().size(), 2u);

    // Across (0,0)–(2,0): x becomes (third, p, b) and (third, a, p) goes in
    // front of the position.
    shape.subdivideAdjacentTriangle(t, {0, 0}, {2, 0}, {1, 0}, shape.list().begin());
    ASSERT_EQ(shape.list().size(), 3u);
    PTTriangle* piece = shape.list().front();
    EXPECT_TRUE(*piece == PTTriangle({1, -1}, {0, 0}, {1, 0}, PTTriangle::kInterior));
    EXPECT_EQ(piece->kind, PTTriangle::kExterior);
    EXPECT_EQ(piece->shadingKind, PTTriangle::kExterior);
    EXPECT_TRUE(*x == PTTriangle({2, 0}, {1, 0}, {1, -1}, PTTriangle::kInterior));

    // A curve triangle across the edge is never cut.
    ShapeProbe curved;
    auto* u = new PTTriangle({0, 0}, {2, 0}, {1, 1}, PTTriangle::kInterior);
    auto* k = new PTTriangle({0, 0}, {1, -1}, {2, 0}, PTTriangle::kCurveControlSide);
    curved.list().push_back(u);
    curved.list().push_back(k);
    curved.curves().insert(0, *k);
    EXPECT_TRUE(curved.isCurveTriangle(*k));
    curved.subdivideAdjacentTriangle(u, {0, 0}, {2, 0}, {1, 0}, curved.list().begin());
    EXPECT_EQ(curved.list().size(), 2u);
    EXPECT_TRUE(*k == PTTriangle({0, 0}, {1, -1}, {2, 0}, PTTriangle::kInterior));
}

TEST(QVVectorShape, CompiledOutline)
{
    QVVectorShape shape;
    shape.compileOutlines(); // no paths: nothing
    EXPECT_FALSE(shape.hasCompiledOutline());
    shape.addPath(makePath({0, 0}, {lineTo(8, 0), quadTo(4, 8, 0, 0)}));
    shape.addPath(square(20, 20, 1));
    shape.compileOutlines();
    ASSERT_TRUE(shape.hasCompiledOutline());
    ASSERT_EQ(shape.compiledCounts().size(), 2u);
    // The arch ends at the start: one line and one quadratic.
    EXPECT_EQ(shape.compiledCounts()[0], 2 + 9);
    EXPECT_EQ(shape.compiledCounts()[1], 8);
    const auto& p = shape.compiledPoints();
    ASSERT_EQ(p.size(), 19u);
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[1].x, 8);
    // t = 1/8 on (8,0) (4,8) (0,0): (49·8 + 14·4)/64, 14·8/64.
    EXPECT_EQ(p[3].x, static_cast<double>(static_cast<float>((49.0 * 8 + 14 * 4) / 64)));
    EXPECT_EQ(p[3].y, static_cast<double>(static_cast<float>(14.0 * 8 / 64)));
    EXPECT_EQ(p[3].z, 0);
    EXPECT_EQ(p[10].x, 0);

    // Two lines and a quadratic give 13 points; a second call changes nothing.
    QVVectorShape three;
    three.addPath(makePath({0, 0}, {lineTo(4, 0), lineTo(4, 4), quadTo(0, 4, 0, 0)}));
    three.compileOutlines();
    EXPECT_EQ(three.compiledCounts()[0], 13);
    three.addPath(square(9, 9, 1));
    three.compileOutlines();
    EXPECT_EQ(three.compiledCounts().size(), 1u);
    EXPECT_EQ(three.compiledPoints().size(), 13u);
}

TEST(QVVectorShape, NothingToTessellate)
{
    QVVectorShape none;
    none.tesselate();
    EXPECT_TRUE(none.triangles().empty());
    EXPECT_FALSE(none.isTessellated());
    QVVectorShape empty;
    empty.addPath(new QVQuadraticPath());
    empty.tesselate();
    EXPECT_TRUE(empty.triangles().empty());
    EXPECT_EQ(empty.boundsWidth(), -1);
    EXPECT_EQ(empty.boundsHeight(), -1);
}

} // namespace
