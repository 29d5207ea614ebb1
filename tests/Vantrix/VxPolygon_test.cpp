/*
 * Checks polygon geometry on small shapes whose results can be worked out by hand: building, plane
 * queries, clipping, containment, dilation, projection and transformation. Many cases start from
 * an axis-aligned square whose plane is already computed, apply one operation and compare the
 * vertices left. That comparison goes index by index, so the starting vertex and the winding are
 * part of what is pinned down, not just the outline. Clipping and dilation are also run on the
 * image polygon, which carries a value per edge. Each test builds its own polygons, so the tests
 * can run in any order.
 */
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace vxpolygon_test {

using PV3 = KWVector3<double>;
using PRect = KWRect<double>;

// The plane is computed here because callers query it straight away. The vertices run (x, y), (x,
// y + size), (x + size, y + size), (x + size, y).
VxPolygon square(double x, double y, double size)
{
    VxPolygon p;
    p.set(PRect(x, y, size, size));
    p.computePlane();
    return p;
}

::testing::AssertionResult sameVertices(const VxPolygon& p, std::initializer_list<PV3> expected, double tol = 1e-12)
{
    // The count has to match before the loop, which indexes p by the length of the expected list.
    if (p.size() != static_cast<int>(expected.size()))
        return ::testing::AssertionFailure() << "vertex count " << p.size() << " vs " << expected.size() << ": "
                                             << p.repr().c_str();
    int i = 0;
    for (const PV3& e : expected) {
        const PV3& v = p.pos()[i];
        // Written as a negated "within tolerance" so that a NaN coordinate, for which every
        // comparison is false, fails the check.
        if (!(std::abs(v.x - e.x) <= tol && std::abs(v.y - e.y) <= tol && std::abs(v.z - e.z) <= tol))
            return ::testing::AssertionFailure() << "vertex " << i << " of " << p.repr().c_str();
        ++i;
    }
    return ::testing::AssertionSuccess();
}

} // namespace vxpolygon_test

using namespace vxpolygon_test;

TEST(VxPolygon, newPolygonAndState)
{
    VxPolygon p;
    EXPECT_EQ(p.getPlaneID(), -1);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(p.isBounded());
    // With no vertices a polygon is bounded yet not finite, so the two queries are not
    // interchangeable.
    EXPECT_FALSE(p.isFinite());
    p.setAll();
    EXPECT_TRUE(p.isAll());
    EXPECT_TRUE(p.isInfinite());
    EXPECT_FALSE(p.isEmpty());
    p.set(PRect(0, 0, 1, 1));
    p.setEmpty();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.size(), 0);
}

TEST(VxPolygon, setRectangleCases)
{
    struct Case {
        // A negative side gives no vertices, but a zero-sized rectangle still gives four
        // coincident ones.
        PRect r;
        int count;
    } cases[] = {{{0, 0, -1, 3}, 0}, {{0, 0, 3, -1}, 0}, {{1, 2, 0, 0}, 4}, {{1, 2, 3, 4}, 4}};
    for (const Case& c : cases) {
        VxPolygon p;
        // Set before the rectangle to show that set() leaves the identifier alone, even when it
        // produces no vertices.
        p.setPlaneID(3);
        p.set(c.r);
        EXPECT_EQ(p.size(), c.count);
        EXPECT_EQ(p.getPlaneID(), 3);
    }
    VxPolygon p;
    p.set(PRect(1, 2, 3, 4));
    EXPECT_TRUE(sameVertices(p, {{1, 2, 0}, {1, 6, 0}, {4, 6, 0}, {4, 2, 0}}));
    EXPECT_EQ(p.repr(), VxString("VxPolygon([1,2,0],[1,6,0],[4,6,0],[4,2,0])"));
}

TEST(VxPolygon, planeAndShapeQueries)
{
    VxPolygon p = square(0, 0, 2);
    // This winding is clockwise with y up, and its normal is +z, the opposite of what the
    // right-hand rule gives.
    EXPECT_EQ(p.getPlane().normal, PV3(0, 0, 1));
    EXPECT_EQ(p.getPlane().point, PV3(0, 0, 0));
    EXPECT_EQ(p.getPlaneEq(), KWVector4<double>(0, 0, 1, 0));
    EXPECT_EQ(p.howPlanar(), 0.0);
    EXPECT_TRUE(p.seemsPlanar());
    EXPECT_TRUE(p.isConvex());
    EXPECT_TRUE(p.isClockwise());

    VxPolygon bent = p;
    // A fourth vertex is needed for this: any three points lie in one plane.
    bent.pos()[2].z = 1;
    EXPECT_GT(bent.howPlanar(), 0.1);
    EXPECT_FALSE(bent.seemsPlanar());

    VxPolygon none;
    EXPECT_EQ(none.computePlane().normal, PV3());
    EXPECT_TRUE(none.isClockwise());

    VxPolygon all;
    // An unbounded polygon has no vertices to derive a plane from, so computePlane() answers with
    // the plane that was set.
    all.setAll();
    all.setPlane(KWPlane<double>(PV3(1, 1, 1), PV3(0, 1, 0)));
    EXPECT_EQ(all.computePlane().point, PV3(1, 1, 1));
}

TEST(VxPolygon, coplanarByIdentifierOrPlane)
{
    VxPolygon a = square(0, 0, 1), b = square(0, 0, 1);
    b.pos()[0].z = 5;
    b.computePlane();
    // Both identifiers are still -1 here, and that shared value does not count as a match; the
    // planes decide.
    EXPECT_FALSE(a.isCoplanar(b));
    a.setPlaneID(7);
    b.setPlaneID(7);
    // Equal identifiers settle the question although the planes still differ.
    EXPECT_TRUE(a.isCoplanar(b));
    VxPolygon c = square(5, 5, 3);
    EXPECT_TRUE(square(0, 0, 1).isCoplanar(c));
}

TEST(VxPolygon, copiesRebindTheirFacets)
{
    VxPolygon a = square(0, 0, 1);
    VxPolygon b(a);
    b.pos()[0] = PV3(9, 9, 9);
    EXPECT_EQ(a.pos()[0], PV3(0, 0, 0));
    VxPolygon c;
    c = a;
    c.pos().append(PV3(3, 3, 3));
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(c.size(), 5);
}

TEST(VxPolygon, clipCases)
{
    struct Case {
        const char* name;
        // A point is kept where a·x + b·y + c·z + d is not below zero, within a small tolerance.
        // For the corner cut, 3 - x - y is -1 at (2, 2) and 1 at its two neighbours, so that
        // corner gives way to the midpoints (1, 2) and (2, 1).
        KWVector4<double> plane;
        bool changed;
        int count;
    } cases[] = {
        {"corner cut gives five", {-1, -1, 0, 3}, true, 5},
        {"two adjacent corners give four", {-1, 0, 0, 1}, true, 4},
        {"lowest vertex at -5e-8 changes nothing", {0, 1, 0, -5e-8}, false, 4},
        {"all outside", {1, 0, 0, -10}, true, 0},
        {"keeps everything", {0, 0, 0, 1}, false, 4},
        {"keeps nothing", {0, 0, 0, -1}, true, 0},
    };
    for (const Case& c : cases) {
        VxPolygon p = square(0, 0, 2);
        EXPECT_EQ(p.clip(c.plane), c.changed) << c.name;
        EXPECT_EQ(p.size(), c.count) << c.name;
    }
    VxPolygon corner = square(0, 0, 2);
    corner.clip(KWVector4<double>(-1, -1, 0, 3));
    EXPECT_TRUE(sameVertices(corner, {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {2, 1, 0}, {2, 0, 0}}));
    VxPolygon half = square(0, 0, 2);
    half.clip(KWPlane<double>(PV3(1, 0, 0), PV3(-1, 0, 0)));
    // The closing edge from (2, 0) to (0, 0) is cut too, and its cut point comes out first, ahead
    // of the original first vertex.
    EXPECT_TRUE(sameVertices(half, {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}, {1, 2, 0}}));

    // The plane form is clipped as its equation: a normal too short to be a
    // plane keeps everything or nothing by the sign of -normal . point.
    struct PlaneCase {
        const char* name;
        // The offset is -normal · point: 1e-13 and 5 give -5e-13, which empties the polygon,
        // though a vertex at -5e-8 from a proper plane is kept.
        KWPlane<double> plane;
        bool changed;
        int count;
    } planeCases[] = {
        {"tiny normal, offset below zero keeps nothing", KWPlane<double>(PV3(5, 0, 0), PV3(1e-13, 0, 0)), true, 0},
        {"tiny normal, offset above zero keeps all", KWPlane<double>(PV3(-5, 0, 0), PV3(1e-13, 0, 0)), false, 4},
        {"zero normal keeps all", KWPlane<double>(PV3(5, 0, 0), PV3(0, 0, 0)), false, 4},
        {"unit normal through the middle", KWPlane<double>(PV3(1, 0, 0), PV3(1, 0, 0)), true, 4},
    };
    for (const PlaneCase& c : planeCases) {
        VxPolygon p = square(0, 0, 2);
        EXPECT_EQ(p.clip(c.plane), c.changed) << c.name;
        EXPECT_EQ(p.size(), c.count) << c.name;
        VxImagePolygon ip;
        ip.set(PRect(0, 0, 2, 2), VxImagePolygon::kSoftEdge);
        EXPECT_EQ(ip.clip(c.plane, 2), c.changed) << c.name << " (image polygon)";
        EXPECT_EQ(ip.size(), c.count) << c.name << " (image polygon)";
    }

    VxPolygon two;
    two.append(PV3(0, 0, 0));
    two.append(PV3(1, 0, 0));
    // Fewer than three vertices are discarded whatever the plane, and the answer is still false,
    // so false alone does not mean the vertices remain.
    EXPECT_FALSE(two.clip(KWVector4<double>(1, 0, 0, -5)));
    EXPECT_EQ(two.size(), 0);
}

TEST(VxPolygon, getBoundaryFillsTheXYBoundsAndClearsTheFlags)
{
    VxPolygon p;
    p.append(PV3(1, 2, 5));
    p.append(PV3(-3, 4, -1));
    p.append(PV3(2, -1, 0));
    // Starts with a wrong rectangle and all flag bits set, so that merging into the old value or
    // leaving the flags would show.
    VxBoundingRectangle<double> r(9, 9, 9, 9, 0xff);
    p.getBoundary(r);
    EXPECT_EQ(static_cast<const KWRect<double>&>(r), PRect(-3, -1, 5, 5));
    EXPECT_EQ(r.flags, 0);

    VxPolygon none;
    VxBoundingRectangle<double> e(1, 1, 1, 1, 3);
    none.getBoundary(e);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.flags, 0);
}

TEST(VxPolygon, boundariesAreStoredAndReturnedUnchanged)
{
    // The two boundaries differ in length and content, so swapping them would be noticed.
    VxChannelT<PV3> world;
    world.append(PV3(1, 2, 3));
    world.append(PV3(4, 5, 6));
    VxChannelT<PV3> eye;
    eye.append(PV3(-1, 0, 1));
    VxPolygon p;
    p.setBoundaryWorldSpace(world);
    p.setBoundaryEyeSpace(eye);
    ASSERT_EQ(p.getBoundaryWorldSpace().size(), 2u);
    EXPECT_EQ(p.getBoundaryWorldSpace()[1], PV3(4, 5, 6));
    ASSERT_EQ(p.getBoundaryEyeSpace().size(), 1u);
    EXPECT_EQ(p.getBoundaryEyeSpace()[0], PV3(-1, 0, 1));
    VxPolygon copy(p);
    EXPECT_EQ(copy.getBoundaryWorldSpace()[0], PV3(1, 2, 3));
}

TEST(VxPolygon, containsCases)
{
    const VxPolygon p = square(0, 0, 2);
    struct Case {
        double x, y;
        // Corners and edges count as inside. (2.5, 2) lies on the top edge's line but past its
        // end, so it is outside.
        bool inside;
    } cases[] = {
        {1, 1, true},    {3, 1, false},  {-1, 1, false}, {0, 0, true},  {2, 2, true},  {1, 2, true},
        {1, 0, true},    {0, 1, true},   {2, 1, true},   {1, 3, false}, {2.5, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.contains(KWVector2<double>(c.x, c.y)), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(VxPolygon().contains(KWVector2<double>(0, 0)));
    EXPECT_TRUE(p.contains(PRect(0.5, 0.5, 1, 1)));
    EXPECT_FALSE(p.contains(PRect(1, 1, 2, 2)));
}

TEST(VxPolygon, dilateCases)
{
    VxPolygon unit = square(0, 0, 1);
    unit.dilate(1);
    // Corners stay sharp: each is where the two shifted edges meet, so (0, 0) goes to (-1, -1).
    EXPECT_TRUE(sameVertices(unit, {{-1, -1, 0}, {-1, 2, 0}, {2, 2, 0}, {2, -1, 0}}));

    VxPolygon shrink = square(0, 0, 4);
    shrink.dilate(-1);
    EXPECT_TRUE(sameVertices(shrink, {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}}));

    // A very sharp tip is bevelled: one vertex more, nothing beyond twice
    // the distance from it.
    VxImagePolygon sharp;
    sharp.append(PV3(0, 0, 0), 5);
    sharp.append(PV3(0, 1, 0), 6);
    // Without a bevel the shifted edges would meet about 20 beyond this tip, 0.5 divided by the
    // sine of half its angle, near x = 40.
    sharp.append(PV3(20, 0.5, 0), 7);
    sharp.dilate(0.5);
    ASSERT_EQ(sharp.size(), 4);
    for (int i = 0; i < sharp.size(); ++i)
        EXPECT_LE(sharp.pos()[i].x, 20 + 1.0 + 1e-9);
    EXPECT_EQ(sharp.edges()[3], 0); // the bevel's second vertex

    // Only one edge moves.
    VxPolygon one = square(0, 0, 2);
    // Entry i moves the edge that leaves vertex i, so entry 2 shifts the side from (2, 2) to (2,
    // 0) out to x = 3.
    VxChannelT<double> d{0, 0, 1, 0};
    one.dilate(d);
    EXPECT_TRUE(sameVertices(one, {{0, 0, 0}, {0, 2, 0}, {3, 2, 0}, {3, 0, 0}}));

    // Duplicates are dropped; two distinct vertices leave nothing.
    VxPolygon dup = square(0, 0, 2);
    dup.pos().vertices().insert(dup.pos().vertices().begin() + 1, VxPolygon::PosEdge(PV3(0, 0, 5e-8)));
    dup.dilate(1);
    EXPECT_EQ(dup.size(), 4);
    VxPolygon line;
    line.append(PV3(0, 0, 0));
    line.append(PV3(1, 0, 0));
    // The repeat brings the count to three, so the line is rejected only once duplicates have been
    // dropped.
    line.append(PV3(1, 0, 0));
    line.dilate(1);
    EXPECT_EQ(line.size(), 0);

    // Shrinking past the middle collapses the outline without hanging.
    VxPolygon thin;
    thin.set(PRect(0, 0, 4, 1));
    // Both long sides move in by 1 across a height of 1 and pass each other; only the vertex count
    // is bounded here, not the shape.
    thin.dilate(-1);
    EXPECT_LE(thin.size(), 4);
}

TEST(VxPolygon, projectToPlane)
{
    VxPolygon p = square(0, 0, 2);
    // Moves each vertex along z onto the plane x - z = 0, so (2, 2, 0) lands on (2, 2, 2).
    p.projectToPlane(KWVector4<double>(1, 0, -1, 0), PV3(0, 0, 1));
    for (int i = 0; i < p.size(); ++i)
        EXPECT_NEAR(p.pos()[i].z, p.pos()[i].x, 1e-12);
    EXPECT_EQ(p.getPlane().normal, PV3(1, 0, -1));

    VxPolygon parallel = square(0, 0, 2);
    // The direction runs within the plane, so there is no single meeting point and the polygon is
    // emptied, even though its vertices already lie on that plane.
    parallel.projectToPlane(KWVector4<double>(0, 0, 1, 0), PV3(1, 0, 0));
    EXPECT_EQ(parallel.size(), 0);
    VxPolygon none = square(0, 0, 2);
    none.projectToPlane(KWVector4<double>(0, 0, 0, 1), PV3(0, 0, 1));
    EXPECT_EQ(none.size(), 0);
}

TEST(VxPolygon, transformAnswersWhetherWStaysOnOneSide)
{
    VxPolygon p = square(0, 0, 2);
    KWMatrix44Tmpl<double> shift;
    shift.rightTranslate(1, 2, 3);
    EXPECT_TRUE(transform(shift, p));
    EXPECT_EQ(p.pos()[0], PV3(1, 2, 3));
    EXPECT_EQ(p.getPlane().point, PV3(1, 2, 3));

    VxPolygon q = square(0, 0, 2);
    // Makes w = x - 1, which is -1 at x = 0 and 1 at x = 2, so the square straddles w = 0.
    const KWMatrix44Tmpl<double> crossing(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, -1);
    EXPECT_FALSE(transform(crossing, q));
    VxPolygon empty;
    // No vertices also answers false, so false does not by itself mean that w changed sign.
    EXPECT_FALSE(transform(shift, empty));
}
