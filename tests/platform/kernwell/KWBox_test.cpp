/*
 * Tests KWBox on its empty state, its bounds under a 4x4 matrix, its per-axis access and its side
 * of a plane. Boxes are written as minimum and maximum for x, then y, then z. The transform and
 * plane tests run tables of named cases, and the stream operator prints the resulting box when a
 * transform case fails.
 */
#include <kernwell/KWBox.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using Box = KWBox<double>;
using M = KWMatrix44Tmpl<double>;


} // namespace

// Found by argument-dependent lookup, so it sits in the global namespace.
static std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "(" << b.minX << ", " << b.maxX << ", " << b.minY << ", " << b.maxY << ", " << b.minZ << ", "
              << b.maxZ << ")";
}

TEST(KWBox, newBoxIsEmpty)
{
    const Box b;
    EXPECT_TRUE(b.isEmpty());
    // A new box has each minimum above its maximum. One inverted axis is enough to make a box
    // empty, as z from 2 to 1 shows below, whereas a single point with equal extremes is not
    // empty.
    EXPECT_EQ(b, Box(1, -1, 1, -1, 1, -1));
    EXPECT_FALSE(Box(0, 0, 0, 0, 0, 0).isEmpty());
    EXPECT_TRUE(Box(0, 1, 0, 1, 2, 1).isEmpty());
}

TEST(KWBox, transformedBoxCases)
{
    M quarter;
    quarter.rightRotate(std::numbers::pi / 2, M::kZAxis);
    // Matrix values are given row by row with the offset in the fourth column, so this moves x by
    // 5, y by -1 and z by 2.
    const M translate(1, 0, 0, 5, 0, 1, 0, -1, 0, 0, 1, 2, 0, 0, 0, 1);
    // w = 2 everywhere: every coordinate is halved.
    const M halve(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
    // w = 1 + z: the far face shrinks towards the axis.
    const M perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1);
    struct Case {
        const char* name;
        M m;
        Box in;
        Box out;
    } cases[] = {
        {"quarter turn about z", quarter, {0, 1, 0, 2, 0, 3}, {-2, 0, 0, 1, 0, 3}},
        {"translation", translate, {0, 1, 0, 2, 0, 3}, {5, 6, -1, 1, 2, 5}},
        {"projective division", halve, {0, 1, 0, 2, 0, 4}, {0, 0.5, 0, 1, 0, 2}},
        {"perspective", perspective, {-1, 1, -1, 1, 0, 1}, {-1, 1, -1, 1, 0, 0.5}},
        // The stored extremes are used as corners even for an empty box.
        {"empty input", M(), {1, -1, 1, -1, 1, -1}, {-1, 1, -1, 1, -1, 1}},
    };
    // The result is the axis-aligned bound of the transformed corners. In the perspective case the
    // near face has w = 1 and keeps x at -1 to 1, the far face has w = 2 and shrinks to -0.5 to
    // 0.5, so the near face sets x and y while z ends at 1 / 2. The empty input comes out as a
    // non-empty box, so emptiness has to be tested before transforming.
    for (const Case& c : cases) {
        const Box out = c.in.transformedBox(c.m);
        EXPECT_EQ(out, c.out) << c.name << ": " << out;
    }
}

TEST(KWBox, getDimensionPerAxis)
{
    const Box b(1, 2, 3, 4, 5, 6);
    const double expected[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    for (int axis = 0; axis < 3; ++axis) {
        double lo = 0, hi = 0;
        b.getDimension(axis, &lo, &hi);
        EXPECT_EQ(lo, expected[axis][0]);
        EXPECT_EQ(hi, expected[axis][1]);
    }
}

TEST(KWBox, getDimensionRejectsAnUnknownAxis)
{
    const Box b(1, 2, 3, 4, 5, 6);
    for (int axis : {3, -1, 100}) {
        // Marker values that no axis of this box holds; finding them intact afterwards shows that
        // a rejected axis writes neither output.
        double lo = -7, hi = -8;
        try {
            b.getDimension(axis, &lo, &hi);
            FAIL() << "no exception for axis " << axis;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), "axis out of range");
        }
        EXPECT_EQ(lo, -7.0);
        EXPECT_EQ(hi, -8.0);
    }
}

TEST(KWBox, intersectsWithPlaneCases)
{
    const Box b(0, 1, 0, 1, 0, 1);
    struct Case {
        const char* name;
        // Holds a, b, c, d of ax + by + cz + d, whose sign gives the side. For z = 1 the box spans
        // -1 to 0, and the 0 counts as on or above.
        KWVector4<double> eq;
        bool below, onOrAbove;
    } cases[] = {
        {"z = 0.5 cuts", {0, 0, 1, -0.5}, true, true},
        {"z = 2: all below", {0, 0, 1, -2}, true, false},
        {"z = -1: all above", {0, 0, 1, 1}, false, true},
        {"touching face z = 1 counts as on", {0, 0, 1, -1}, true, true},
        {"touching from beyond, facing away", {0, 0, -1, 0}, true, true},
        {"x + y + z = 3.5 misses", {1, 1, 1, -3.5}, true, false},
    };
    for (const Case& c : cases) {
        // Started at the opposite of the "all above" answer, so that case passes only if both
        // outputs are written.
        bool below = true, above = false;
        b.intersectsWithPlane(c.eq, &below, &above);
        EXPECT_EQ(below, c.below) << c.name;
        EXPECT_EQ(above, c.onOrAbove) << c.name;
    }
}
