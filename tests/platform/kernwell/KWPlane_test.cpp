/*
 * Tests planes stored as a point and a normal, and the free functions on plane equations (x, y, z,
 * w), read as x*X + y*Y + z*Z + w = 0 with the kept side where the sum is not negative. Most tests
 * are tables of named cases. Where a function can fail, the output is filled with marker values
 * first, to show that a failure leaves it untouched. Near-zero normals, NaN and parallel planes
 * appear throughout, because they decide between success and failure.
 */
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWVector2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kwplane_test {

using PlaneD = KWPlane<double>;
using PV3 = KWVector3<double>;
using PV4 = KWVector4<double>;
using PMat = KWMatrix44Tmpl<double>;

constexpr double kPlaneNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace kwplane_test

using namespace kwplane_test;

TEST(KWPlane, setImplicitCases)
{
    struct Case {
        const char* name;
        PV4 eq;
        bool ok;
        // The point of the plane nearest the origin, -w * n / |n|². For x + y = 2 that is 2 * (1,
        // 1, 0) / 2 = (1, 1, 0).
        PV3 point;
        // Expected exactly as given, without normalising. The threshold is on the squared length:
        // 1e-12 squared reaches 1e-24 and passes, 9e-13 squared is 8.1e-25 and fails.
        PV3 normal;
    } cases[] = {
        {"z = 5", {0, 0, 1, -5}, true, {0, 0, 5}, {0, 0, 1}},
        {"unnormalised normal kept", {0, 0, 2, -10}, true, {0, 0, 5}, {0, 0, 2}},
        {"x + y = 2", {1, 1, 0, -2}, true, {1, 1, 0}, {1, 1, 0}},
        {"normal length 1e-12 just passes", {1e-12, 0, 0, 0}, true, {0, 0, 0}, {1e-12, 0, 0}},
        {"normal squared below 1e-24 fails", {0, 9e-13, 0, 1}, false, {7, 7, 7}, {1, 2, 3}},
        {"zero equation fails", {0, 0, 0, 1}, false, {7, 7, 7}, {1, 2, 3}},
        {"NaN fails", {kPlaneNaN, 0, 0, 1}, false, {7, 7, 7}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start values that the failing cases expect to find unchanged.
        PlaneD p(PV3(7, 7, 7), PV3(1, 2, 3));
        EXPECT_EQ(p.setImplicit(c.eq), c.ok);
        EXPECT_EQ(p.point, c.point);
        EXPECT_EQ(p.normal, c.normal);
        if (c.ok) {
            // w is rebuilt from point and normal as -(n · p), so the round trip shows that the two
            // fit together.
            const PV4 back = p.getEquation();
            EXPECT_DOUBLE_EQ(back.w, c.eq.w);
        }
    }
}

TEST(KWPlane, intersectCases)
{
    // The names give axis and offset. The normals differ in length and sign on purpose, since
    // neither may move the intersection point.
    const PlaneD x1(PV3(1, 0, 0), PV3(1, 0, 0));
    const PlaneD y2(PV3(0, 2, 0), PV3(0, 3, 0));
    const PlaneD z3(PV3(0, 0, 3), PV3(0, 0, -1));
    const PlaneD x5(PV3(5, 0, 0), PV3(-2, 0, 0));
    const PlaneD diag(PV3(0, 0, 0), PV3(1, 1, 0));
    struct Case {
        const char* name;
        PlaneD a, b, c;
        // False when the three planes share no single point: x = 1 and x = 5 never meet, and the
        // line x = 1, y = 2 runs along z and never reaches x = 5.
        bool ok;
        PV3 point;
    } cases[] = {
        {"three axis planes", x1, y2, z3, true, {1, 2, 3}},
        {"order does not matter", z3, x1, y2, true, {1, 2, 3}},
        {"first two parallel", x1, x5, z3, false, {}},
        {"line parallel to the third", x1, y2, x5, false, {}},
        {"line of x = 1 and y = -x meets z = 3", x1, diag, z3, true, {1, -1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failing intersect must leave these nines in place.
        PV3 out(9, 9, 9);
        EXPECT_EQ(c.a.intersect(c.b, c.c, out), c.ok);
        if (c.ok) {
            EXPECT_NEAR(out.x, c.point.x, 1e-12);
            EXPECT_NEAR(out.y, c.point.y, 1e-12);
            EXPECT_NEAR(out.z, c.point.z, 1e-12);
        } else {
            EXPECT_EQ(out, PV3(9, 9, 9));
        }
    }
}

TEST(KWPlane, equalityIsExactOnNormalAndOffset)
{
    // Another point of the same plane compares equal, because (3, -4, 5) and (0, 0, 5) both give
    // the offset 5 along the normal. Scaling or flipping the normal breaks equality, although the
    // same points lie on the plane.
    const PlaneD a(PV3(0, 0, 5), PV3(0, 0, 1));
    EXPECT_TRUE(a == PlaneD(PV3(3, -4, 5), PV3(0, 0, 1)));
    EXPECT_FALSE(a == PlaneD(PV3(0, 0, 5), PV3(0, 0, 2)));
    EXPECT_FALSE(a == PlaneD(PV3(0, 0, 5 + 1e-15), PV3(0, 0, 1)));
    EXPECT_FALSE(a == PlaneD(PV3(0, 0, 5), PV3(0, 0, -1)));
}

TEST(KWPlane, planeTypeCases)
{
    struct Case {
        PV4 eq;
        // With a normal shorter than 1e-12 the equation is just w >= 0 for every point, so the
        // sign of w picks all or none, and zero counts as all. A NaN w fails that comparison and
        // keeps none.
        int type;
    } cases[] = {
        {{0, 0, 0, 1}, kKWPlaneKeepsAll},
        {{0, 0, 0, 0}, kKWPlaneKeepsAll},
        {{0, 0, 0, -1}, kKWPlaneKeepsNone},
        {{0, 0, 0, kPlaneNaN}, kKWPlaneKeepsNone},
        {{1e-13, 0, 0, -1}, kKWPlaneKeepsNone},
        {{0, 0, 1, -5}, kKWPlaneProper},
        {{0, 1e-12, 0, 5}, kKWPlaneProper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWPlaneType(c.eq), c.type) << c.eq.x << " " << c.eq.y << " " << c.eq.z << " " << c.eq.w;
}

TEST(KWPlane, equalWithinTolerance)
{
    // Unlike the exact operator ==, this comparison ignores the length and the direction of the
    // normal and allows a small offset.
    const PlaneD a(PV3(0, 0, 5), PV3(0, 0, 1));
    struct Case {
        const char* name;
        PlaneD b;
        // Bounds the tilt as well as the offset: an offset of 5e-11 passes at 1e-10, while a
        // normal tilted by 1e-9 does not.
        double tol;
        bool equal;
    } cases[] = {
        {"scaled normal, other point", {PV3(1, 1, 5), PV3(0, 0, 3)}, 1e-10, true},
        {"flipped orientation", {PV3(0, 0, 5), PV3(0, 0, -2)}, 1e-10, true},
        {"offset 5e-11", {PV3(0, 0, 5 + 5e-11), PV3(0, 0, 1)}, 1e-10, true},
        {"offset 2e-10", {PV3(0, 0, 5 + 2e-10), PV3(0, 0, 1)}, 1e-10, false},
        {"tilted", {PV3(0, 0, 5), PV3(0, 1e-9, 1)}, 1e-10, false},
        {"no normal", {PV3(0, 0, 5), PV3(0, 0, 0)}, 1e-10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWMath::equal(a, c.b, c.tol), c.equal) << c.name;
    EXPECT_TRUE(KWMath::equal(PlaneD(), PlaneD(), 1e-10));
}

TEST(KWPlane, transformPlaneCases)
{
    PMat shift;
    shift.rightTranslate(0, 0, 3);
    PMat scale;
    scale.rightScale(2, 2, 2);
    // Scaling z by 0 leaves a matrix without an inverse.
    PMat flat;
    flat.rightScale(1, 1, 0);
    const PlaneD z5(PV3(0, 0, 5), PV3(0, 0, 1));

    PlaneD out;
    ASSERT_TRUE(transformPlane(shift, z5, out));
    // z = 5 moved by 3 is z = 8, and z = 9 must still be on the positive side, so the orientation
    // survives too.
    EXPECT_DOUBLE_EQ(out.evaluate(PV3(4, -2, 8)), 0.0);
    EXPECT_GT(out.evaluate(PV3(0, 0, 9)), 0.0);

    ASSERT_TRUE(transformPlane(scale, z5, out));
    EXPECT_NEAR(out.evaluate(PV3(1, 1, 10)), 0.0, 1e-12);

    // A point on the plane maps onto the image plane for a general matrix.
    PMat general(2, -1, 0.5, 3, 0.25, 1.5, -2, -1, 1, 0.75, 3, 4, 0.1, -0.2, 0.05, 1.25);
    const PlaneD tilted(PV3(1, 2, 3), PV3(0.3, -0.4, 1));
    ASSERT_TRUE(transformPlane(general, tilted, out));
    // The offset (0.4, 0.3, 0) is perpendicular to the normal (0.3, -0.4, 1), as 0.12 - 0.12 = 0,
    // so this point stays on the plane.
    const PV3 on = tilted.point + PV3(0.4, 0.3, 0) * 2.0;
    // Dividing by the normal's length gives a distance, so the tolerance does not depend on how
    // the result is scaled.
    EXPECT_NEAR(out.evaluate(general.transform(on)) / out.normal.length(), 0.0, 1e-9);

    // In place.
    PlaneD same = z5;
    // Input and output are the same object, so the result must not be written before the input has
    // been read.
    ASSERT_TRUE(transformPlane(shift, same, same));
    EXPECT_DOUBLE_EQ(same.evaluate(PV3(0, 0, 8)), 0.0);

    // No inverse: false and the output untouched.
    PlaneD untouched(PV3(1, 2, 3), PV3(4, 5, 6));
    EXPECT_FALSE(transformPlane(flat, z5, untouched));
    EXPECT_EQ(untouched, PlaneD(PV3(1, 2, 3), PV3(4, 5, 6)));

    // A projective map that sends the plane to infinity reports failure.
    PMat proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    PlaneD w0(PV3(0, 0, 0), PV3(0, 0, 1));
    PlaneD before = untouched;
    EXPECT_FALSE(transformPlane(proj, w0, untouched));
    EXPECT_EQ(untouched, before);
}

TEST(KWPlane, zIntersectionZeroSetIsTheEqualDepthLine)
{
    // z = x and z = 2 − x meet where x = 1.
    const PV4 a(1, 0, -1, 0), b(-1, 0, -1, 2);
    // The result is a 2D line x*X + y*Y + w = 0 in the xy plane, with z unused. Its scale is left
    // open, so the checks only ask where it is zero.
    const PV4 line = zIntersection(a, b);
    EXPECT_EQ(line.z, 0.0);
    for (double y : {-3.0, 0.0, 7.5}) {
        EXPECT_DOUBLE_EQ(line.x * 1 + line.y * y + line.w, 0.0);
        // x = 3 is off the line, which rules out a result of all zeros.
        EXPECT_NE(line.x * 3 + line.y * y + line.w, 0.0);
    }
    // A tilted pair: check the depths agree on the line.
    const PV4 p(0.2, -0.5, 1, -4), q(-0.3, 0.1, 2, 1);
    const PV4 l = zIntersection(p, q);
    // Solves the plane equation for z, so e.z must not be 0.
    const auto depth = [](const PV4& e, double x, double y) { return -(e.x * x + e.y * y + e.w) / e.z; };
    for (double x : {-2.0, 0.5, 4.0}) {
        // Needs l.y other than 0. Eliminating z from p and q gives a multiple of (0.7, -1.1, -9),
        // so it holds for this pair.
        const double y = -(l.x * x + l.w) / l.y;
        EXPECT_NEAR(depth(p, x, y), depth(q, x, y), 1e-12);
    }
    // Planes parallel along z: no line.
    EXPECT_EQ(zIntersection(PV4(0, 0, 1, -1), PV4(0, 0, 2, -2)), PV4(0, 0, 0, 0));
}

TEST(KWPlane, clipPointAndLines)
{
    const PlaneD keepXAbove1(PV3(1, 0, 0), PV3(1, 0, 0));
    // A point exactly on the plane counts as kept.
    EXPECT_TRUE(KWClipPointToPlane(keepXAbove1, PV3(1, 5, 5)));
    EXPECT_TRUE(KWClipPointToPlane(keepXAbove1, PV3(2, 0, 0)));
    EXPECT_FALSE(KWClipPointToPlane(keepXAbove1, PV3(0.5, 0, 0)));

    using V2 = KWVector2<double>;
    const V2 square[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::vector<V2> segs;
    std::vector<bool> vis;
    KWClipLinesToPlane2D(keepXAbove1, square, 4, segs, vis);
    // Each of the four edges, the closing one included, gives two end points, so edge i sits at 2i
    // and 2i + 1.
    ASSERT_EQ(segs.size(), 8u);
    ASSERT_EQ(vis.size(), 4u);
    const bool visible[4] = {true, true, true, false};
    // Edge 0 is cut from (0, 0) to (1, 0) at x = 1. The last edge lies wholly on the removed side,
    // yet its end points are still stored uncut, so readers must check the visibility flag.
    const V2 expected[8] = {{1, 0}, {2, 0}, {2, 0}, {2, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vis[i], visible[i]) << i;
        EXPECT_EQ(segs[2 * i], expected[2 * i]) << i;
        EXPECT_EQ(segs[2 * i + 1], expected[2 * i + 1]) << i;
    }

    const PV3 tri[3] = {{0, 0, -1}, {0, 0, 1}, {3, 0, 1}};
    const PlaneD keepZAbove0(PV3(0, 0, 0), PV3(0, 0, 1));
    std::vector<PV3> segs3;
    KWClipLinesToPlane3D(keepZAbove0, tri, 3, segs3, vis);
    ASSERT_EQ(segs3.size(), 6u);
    EXPECT_EQ(segs3[0], PV3(0, 0, 0));
    EXPECT_EQ(segs3[1], PV3(0, 0, 1));
    EXPECT_TRUE(vis[1]);
    EXPECT_EQ(segs3[4], PV3(3, 0, 1));
    // The closing edge from (3, 0, 1) to (0, 0, -1) crosses z = 0 halfway, at x = 1.5.
    EXPECT_EQ(segs3[5], PV3(1.5, 0, 0));

    // With no points, the results of the earlier calls must be cleared from both vectors.
    KWClipLinesToPlane2D(keepXAbove1, square, 0, segs, vis);
    EXPECT_TRUE(segs.empty());
    EXPECT_TRUE(vis.empty());
}

TEST(KWPlane, comparePlanesCodes)
{
    // new plane, old plane, code; the clip set reads 1/7 as disjoint, 2/4 as
    // new inside old, 6/8 as neither, 0/3/5 as old inside new or equal.
    struct Case {
        const char* name;
        // Each equation stands for the half space it keeps: (-1, 0, 0, 1) is -x + 1 >= 0, so x <=
        // 1. Together with x >= 0 that is a slab in which neither contains the other, hence 6,
        // while (-1, 0, 0, -1) is x <= -1 and shares nothing with it, hence 1.
        PV4 newPlane;
        PV4 oldPlane;
        int code;
    } cases[] = {
        {"same plane", {1, 0, 0, 0}, {1, 0, 0, 0}, 0},
        {"same plane, other scale", {2, 0, 0, -2}, {1, 0, 0, -1}, 0},
        {"x >= 0 and x <= -1 are disjoint", {-1, 0, 0, -1}, {1, 0, 0, 0}, 1},
        {"x >= 1 lies inside x >= 0", {1, 0, 0, -1}, {1, 0, 0, 0}, 2},
        {"x >= 0 holds x >= 1", {1, 0, 0, 0}, {1, 0, 0, -1}, 3},
        {"old keeps all", {1, 0, 0, 0}, {0, 0, 0, 1}, 4},
        {"new keeps all", {0, 0, 0, 1}, {1, 0, 0, 0}, 5},
        {"old keeps nothing", {1, 0, 0, 0}, {0, 0, 0, -1}, 5},
        {"slab 0 <= x <= 1", {-1, 0, 0, 1}, {1, 0, 0, 0}, 6},
        {"x >= 0 and x <= 0 share a plane", {-1, 0, 0, 0}, {1, 0, 0, 0}, 6},
        {"new keeps nothing", {0, 0, 0, -1}, {1, 0, 0, 0}, 7},
        {"NaN keeps nothing", {kPlaneNaN, 0, 0, 0}, {1, 0, 0, 0}, 7},
        {"crossing planes", {0, 1, 0, 0}, {1, 0, 0, 0}, 8},
        {"almost parallel is still crossing", {1, 1e-3, 0, 0}, {1, 0, 0, 0}, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWComparePlanes(c.newPlane, c.oldPlane), c.code) << c.name;
}
