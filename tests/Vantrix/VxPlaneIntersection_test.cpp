/*
 * Checks the line shared by two planes and the point shared by three, each plane given by a point
 * and a normal. Both functions return false when there is no single answer and then leave their
 * outputs as they were.
 */
#include <Vantrix/VxPlaneIntersection.h>

#include <gtest/gtest.h>

namespace vxplaneintersection_test {
using PIV = KWVector3<double>;
using PIPlane = KWPlane<double>;
} // namespace vxplaneintersection_test
using namespace vxplaneintersection_test;

TEST(VxPlaneIntersection, planeIntersectionCases)
{
    struct Case {
        const char* name;
        PIV p, u, q, v;
        bool ok;
        PIV point, dir;
    } cases[] = {
        {"x = 1 and y = 2", {1, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 1, 0}, true, {1, 2, 0}, {0, 0, 1}},
        {"z = 3 and x = -1: line along y", {0, 0, 3}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, true, {-1, 0, 3}, {0, 1, 0}},
        {"y = 2 and z = 5: line along x", {0, 2, 0}, {0, 1, 0}, {0, 0, 5}, {0, 0, 2}, true, {0, 2, 5}, {1, 0, 0}},
        {"parallel", {0, 0, 0}, {0, 0, 1}, {0, 0, 4}, {0, 0, -2}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nines would show a write on failure. On success dir has unit length even when a
        // normal does not, as with (0, 0, 2).
        PIV point(9, 9, 9), dir(9, 9, 9);
        EXPECT_EQ(planeIntersection(c.p, c.u, c.q, c.v, point, dir), c.ok);
        EXPECT_EQ(point, c.ok ? c.point : PIV(9, 9, 9));
        EXPECT_EQ(dir, c.ok ? c.dir : PIV(9, 9, 9));
    }
}

TEST(VxPlaneIntersection, threePlanes)
{
    const PIPlane x1(PIV(1, 0, 0), PIV(1, 0, 0)), y2(PIV(0, 2, 0), PIV(0, 1, 0)), z3(PIV(0, 0, 3), PIV(0, 0, 1));
    PIV x(9, 9, 9);
    ASSERT_TRUE(intersection(x1, y2, z3, x));
    EXPECT_EQ(x, PIV(1, 2, 3));
    // Parallel pair, and a line parallel to the third plane.
    EXPECT_FALSE(intersection(x1, PIPlane(PIV(4, 0, 0), PIV(2, 0, 0)), z3, x));
    // x = 1 and y = 2 meet in a line along z, which is at right angles to the normal (1, 1, 0) and
    // so never crosses that plane at one point.
    EXPECT_FALSE(intersection(x1, y2, PIPlane(PIV(0, 0, 0), PIV(1, 1, 0)), x));
    EXPECT_EQ(x, PIV(1, 2, 3));
}
