/*
 * Exercises a polygon that keeps one edge kind per vertex: copying, clipping by a plane, a
 * rectangle or another polygon, growth by edge kind, and the whole-pixel domain it covers. The
 * copy, clip and dilate tests build their squares through one helper, run an operation, then
 * compare bounds and edge kinds. The edges of such a square run left, top, right, bottom, with y
 * upwards, and the expected kind lists depend on that order.
 */
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vximagepolygon_test {

using IV3 = KWVector3<double>;
using IRect = KWRect<double>;

VxImagePolygon imageSquare(double x, double y, double size, VxImagePolygon::EdgeType kind = VxImagePolygon::kSoftEdge)
{
    VxImagePolygon p;
    p.set(IRect(x, y, size, size), kind);
    // The plane comes from the vertices, so this has to follow set.
    p.computePlane();
    return p;
}

std::vector<int> kindsOf(const VxImagePolygon& p)
{
    std::vector<int> k;
    for (int i = 0; i < p.size(); ++i)
        k.push_back(p.edges()[i]);
    return k;
}

} // namespace vximagepolygon_test

using namespace vximagepolygon_test;

// A new polygon (as every agent makes for its crop) holds nothing and
// allocates nothing; its facets are bound to its own vertices, also in a
// copy of an empty one.
TEST(VxImagePolygon, newPolygonsAreEmptyAndBoundToTheirVertices)
{
    VxImagePolygon made;
    const VxImagePolygon empty;
    VxImagePolygon copied(empty);
    VxImagePolygon assigned;
    assigned.set(KWRect<double>(0, 0, 2, 2), VxImagePolygon::kHardEdge);
    assigned = empty;
    for (VxImagePolygon* p : {&made, &copied, &assigned}) {
        EXPECT_TRUE(p->isEmpty());
        EXPECT_FALSE(p->isAll());
        EXPECT_EQ(p->size(), 0);
        EXPECT_EQ(p->edges().size(), 0);
        EXPECT_EQ(p->pos().size(), 0);
        // The assigned polygon held four vertices before, so it is left out of the check for
        // unallocated storage.
        if (p != &assigned) {
            EXPECT_EQ(p->getPlaneID(), -1);
            EXPECT_EQ(p->vertices().capacity(), 0u);
        }
        // Facets still bound to the source would show size 0 after this, because the const source
        // never grows.
        p->append(KWVector3<double>(1, 2, 0), VxImagePolygon::kHardEdge);
        EXPECT_EQ(p->edges().size(), 1);
        EXPECT_EQ(p->edges()[0], VxImagePolygon::kHardEdge);
        EXPECT_EQ(p->pos()[0].y, 2.0);
    }
}

TEST(VxImagePolygon, copiesTakeOnlyVerticesAndPlane)
{
    VxImagePolygon a = imageSquare(0, 0, 2, VxImagePolygon::kHardEdge);
    a.setPlaneID(4);
    a.setBoundaryWorldSpace(VxChannelT<IV3>{IV3(1, 1, 1)});
    VxImagePolygon copy(a);
    EXPECT_EQ(copy.getPlaneID(), -1);
    EXPECT_TRUE(copy.getBoundaryWorldSpace().empty());
    EXPECT_EQ(copy.size(), 4);
    EXPECT_EQ(copy.edges()[2], 1);
    EXPECT_EQ(copy.getPlane().normal, a.getPlane().normal);
    // Writing through the copy's facet must leave the source's kind at 1, which proves that the
    // vertices are not shared.
    copy.edges()[0] = 9;
    EXPECT_EQ(a.edges()[0], 1);

    VxImagePolygon target;
    // Assignment keeps the target's own plane ID and its "all" flag; only the vertices are
    // replaced.
    target.setPlaneID(8);
    target.setAll();
    target = a;
    EXPECT_EQ(target.getPlaneID(), 8);
    EXPECT_TRUE(target.isAll());
    EXPECT_EQ(target.size(), 4);

    VxImagePolygon full;
    // Unlike a copy, set also takes the plane ID and the world-space boundary, while the given
    // kind replaces the kind of every edge.
    full.set(a, VxImagePolygon::kSoftEdge);
    EXPECT_EQ(full.getPlaneID(), 4);
    EXPECT_EQ(full.getBoundaryWorldSpace().size(), 1u);
    EXPECT_EQ(kindsOf(full), (std::vector<int>{0, 0, 0, 0}));
}

TEST(VxImagePolygon, clipKindsAroundTheCut)
{
    VxImagePolygon p = imageSquare(0, 0, 2);
    // The plane keeps -x - y + 3 >= 0, so the corner (2, 2) goes and the cut from (1, 2) to (2, 1)
    // gets kind 2.
    EXPECT_TRUE(p.clip(KWVector4<double>(-1, -1, 0, 3), 2));
    EXPECT_EQ(kindsOf(p), (std::vector<int>{0, 0, 2, 0, 0}));

    // The new vertex takes the kind of the edge it lies on.
    VxImagePolygon q = imageSquare(0, 0, 2);
    for (int i = 0; i < 4; ++i)
        q.edges()[i] = 10 + i;
    q.clip(KWVector4<double>(-1, -1, 0, 3), 2);
    EXPECT_EQ(kindsOf(q), (std::vector<int>{10, 11, 2, 12, 13}));

    VxImagePolygon r = imageSquare(0, 0, 4);
    EXPECT_TRUE(r.clip(IRect(1, 1, 2, 2), 1));
    IRect b;
    bounds(r.pos(), b);
    EXPECT_EQ(b, IRect(1, 1, 2, 2));
    EXPECT_EQ(kindsOf(r), (std::vector<int>{1, 1, 1, 1}));
    // The polygon already lies inside this rectangle, so nothing is cut and clip answers false.
    EXPECT_FALSE(r.clip(IRect(0, 0, 10, 10), 3));
}

TEST(VxImagePolygon, intersectionWithAnotherPolygon)
{
    VxImagePolygon other = imageSquare(1, 1, 4);
    for (int i = 0; i < 4; ++i)
        other.edges()[i] = 20 + i;
    VxImagePolygon a = imageSquare(0, 0, 2);
    // [0, 2] and [1, 5] overlap in [1, 2] on both axes, hence a unit square at (1, 1).
    a &= other;
    IRect b;
    bounds(a.pos(), b);
    EXPECT_EQ(b, IRect(1, 1, 1, 1));
    EXPECT_EQ(a.size(), 4);

    // clip with the identity agrees; a matrix moves the other polygon.
    VxImagePolygon c = imageSquare(0, 0, 2);
    EXPECT_TRUE(c.clip(other, KWMatrix44Tmpl<double>()));
    bounds(c.pos(), b);
    EXPECT_EQ(b, IRect(1, 1, 1, 1));

    // Wound the other way round, other still keeps its inside.
    VxImagePolygon reversed;
    for (int i = 3; i >= 0; --i)
        reversed.append(other.pos()[i], 1);
    reversed.computePlane();
    VxImagePolygon d = imageSquare(0, 0, 2);
    d &= reversed;
    bounds(d.pos(), b);
    EXPECT_EQ(b, IRect(1, 1, 1, 1));

    VxImagePolygon e = imageSquare(0, 0, 2);
    KWMatrix44Tmpl<double> shift;
    shift.rightTranslate(1, 1, 0); // this space carried into other's: [0, 4] x [0, 4] is kept
    // The shifted square spans [1, 3], well within other's [1, 5], so it stays whole.
    EXPECT_FALSE(e.clip(other, shift));
    EXPECT_EQ(e.size(), 4);
}

TEST(VxImagePolygon, dilateTypeMovesOnlyThatKind)
{
    VxImagePolygon p = imageSquare(0, 0, 2);
    p.edges()[2] = 1; // the top-right to bottom-right edge (x = 2) stays
    // The left, top and bottom edges move out by 1: x runs from -1 to 2 and y from -1 to 3.
    // Afterwards every edge reads kind 1, including those that moved.
    p.dilateType(VxImagePolygon::kSoftEdge, 1);
    IRect b;
    bounds(p.pos(), b);
    EXPECT_EQ(b, IRect(-1, -1, 3, 4));
    EXPECT_EQ(kindsOf(p), (std::vector<int>{1, 1, 1, 1}));
}

TEST(VxImagePolygon, domainOfDefinitionCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        IRect r;
        double width;
        KWRect<int> dod;
    } cases[] = {
        {"half-pixel square", {0.5, 0.5, 2, 2}, 0, {0, 0, 3, 3}},
        {"dilated by one", {0.5, 0.5, 2, 2}, 1, {-1, -1, 5, 5}},
        {"negative width ignored", {0.5, 0.5, 2, 2}, -3, {0, 0, 3, 3}},
        {"just below a whole pixel", {2.99999995, 0, 1, 1}, 0, {3, 0, 1, 1}},
        {"clamped to the image graph's limits", {-1e12, -1e12, 2e12, 2e12}, 0,
         {-1073741823, -1073741823, 2147483645, 2147483645}},
        {"far beyond the limits", {5e9, 5e9, 1, 1}, 0, {1073741822, 1073741822, 0, 0}},
        {"empty", {0, 0, -1, -1}, 0, {0, 0, -1, -1}},
        {"not a number", {nan, 0, 1, 1}, 0, {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        VxImagePolygon p;
        p.set(c.r, VxImagePolygon::kSoftEdge);
        // The low corner rounds down and the high corner up: 0.5 to 2.5 gives 0 to 3, and a width
        // of 1 makes it -0.5 to 3.5, so -1 to 4. A corner 5e-8 short of 3 counts as 3. Ends are
        // clamped to -1073741823 and 1073741822, so the widest span still fits an int and a square
        // beyond the limit collapses to size 0.
        const KWRect<int> d = p.getDOD(c.width);
        EXPECT_EQ(d, c.dod) << c.name << ": " << d.x << " " << d.y << " " << d.width << " " << d.height;
    }
}
