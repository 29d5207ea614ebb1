// Straight extrusion: a profile swept along the straight skeleton of an
// outline into one mesh per facet run, closed where the facets meet.

#include <Vantrix/VxExtrusionParameters.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSkeletonBisector.h>
#include <Vantrix/VxStraightExtrusion.h>

#include "VxExtrusionTestSupport.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace vxstraightextrusion_test {

using V2 = KWVector2<double>;
using namespace vxextrusiontestsupport;

void addPolygon(VxOutline& o, const std::vector<V2>& pts)
{
    const int first = o.numPoints();
    for (const V2& p : pts)
        o.addPoint(p);
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < n; ++i)
        o.addLine(first + i, first + (i + 1) % n);
}

// Corners run counter-clockwise with y up. A hole made with this winds the same way as its outer
// square, so it is the loop hierarchy, not the winding, that has to tell them apart.
std::vector<V2> square(double x0, double y0, double size)
{
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

// The shoe set is built on the address of outline, so an Extrusion must stay where it is once
// extruded. Members are destroyed in reverse order, which lets the set go before its outline. The
// mesh pointers own nothing and are good only while group holds its children.
struct Extrusion {
    VxOutline outline;
    std::unique_ptr<VxShoeSet> set;
    VxGroup group;
    std::vector<VxPolyMesh*> meshes;
};

// The order matters: the loops go in first, then the hierarchy is built over them, and only then
// is the shoe set made from the outline. A child that is not a VxPolyMesh is recorded as null.
void extrude(Extrusion& e, const std::vector<std::vector<V2>>& loops, const VxExtrusionParameters& p)
{
    for (const auto& l : loops)
        addPolygon(e.outline, l);
    e.outline.buildLoopHierarchy();
    e.set = std::make_unique<VxShoeSet>(&e.outline);
    vxDoStraightExtrude(e.set.get(), &e.group, p);
    for (int i = 0; i < e.group.numChildren(); ++i)
        e.meshes.push_back(dynamic_cast<VxPolyMesh*>(e.group.child(i).get()));
}

// A 10 by 10 square, 5 deep, with a bevel of 1 on the front. The back is 10 * 10 = 100 and the
// wall 40 * 5 = 200, so the bevel's depth comes on top of the 5. The bevel is the mean perimeter
// (40 + 32) / 2 = 36 times the slant sqrt(2), and the front shrinks to 8 * 8 = 64.
TEST(VxStraightExtrusion, BevelledSquareHasOneMeshPerFacetWithTheExpectedAreas)
{
    VxExtrusionParameters p;
    p.profile.build(1, 0, 1, 0, kVxExtrusionBevel, kVxExtrusionSquare, 5, 0);
    Extrusion e;
    extrude(e, {square(0, 0, 10)}, p);
    ASSERT_EQ(e.meshes.size(), 4u);
    const int facets[] = {4, 2, 1, 0};
    const double areas[] = {100, 200, 36 * std::sqrt(2.0), 64};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(e.meshes[i], nullptr);
        EXPECT_EQ(static_cast<int>(e.meshes[i]->index()), facets[i]);
        double total = 0;
        for (const Tri& t : triangles(*e.meshes[i]))
            total += area(t);
        EXPECT_NEAR(total, areas[i], areas[i] * 1e-5) << "facet " << facets[i];
    }
    double volume = 0;
    EXPECT_TRUE(closedAfterWelding(e.meshes, volume));
    EXPECT_GT(volume, 0) << "faces wind counter-clockwise seen from outside";
}

// Without a bevel, facet 1 yields no mesh and three remain. The side is the perimeter times the
// depth 5: 12 * 5 = 60 for the 3-4-5 triangle. A hole's edges count too: (24 + 8) * 5 = 160, while
// its area leaves the face, 36 - 4 = 32.
TEST(VxStraightExtrusion, SquareOnBothSidesGivesBackSideAndFront)
{
    VxExtrusionParameters p;
    p.profile.build(0, 0, 0, 0, kVxExtrusionSquare, kVxExtrusionSquare, 5, 0);
    struct Case {
        const char* name;
        std::vector<std::vector<V2>> loops;
        double face;
        double side;
    };
    const Case cases[] = {
        {"square", {square(0, 0, 10)}, 100, 200},
        {"triangle", {{{0, 0}, {4, 0}, {0, 3}}}, 6, 60},
        {"L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 3, 40},
        {"square with hole", {square(0, 0, 6), square(2, 2, 2)}, 32, 160},
    };
    for (const Case& c : cases) {
        Extrusion e;
        extrude(e, c.loops, p);
        ASSERT_EQ(e.meshes.size(), 3u) << c.name;
        const int facets[] = {4, 2, 0};
        const double areas[] = {c.face, c.side, c.face};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(static_cast<int>(e.meshes[i]->index()), facets[i]) << c.name;
            double total = 0;
            for (const Tri& t : triangles(*e.meshes[i]))
                total += area(t);
            EXPECT_NEAR(total, areas[i], areas[i] * 1e-5) << c.name << " facet " << facets[i];
        }
        double volume = 0;
        EXPECT_TRUE(closedAfterWelding(e.meshes, volume)) << c.name;
        EXPECT_NEAR(volume, c.face * 5, c.face * 5 * 1e-5) << c.name;
    }
}

// A weight of 0.5 moves the wall out by 0.5 on each side, so the square spans -0.5 to 10.5 and the
// volume is 11 * 11 * 5 = 605. Mesh 1 is the wall, as the meshes come in the order back, side,
// front.
TEST(VxStraightExtrusion, WeightWidensTheWallOutsideTheOutline)
{
    VxExtrusionParameters p;
    p.profile.build(0, 0, 0, 0, kVxExtrusionSquare, kVxExtrusionSquare, 5, 0.5);
    Extrusion e;
    extrude(e, {square(0, 0, 10)}, p);
    ASSERT_EQ(e.meshes.size(), 3u);
    double lo = 1e9, hi = -1e9;
    for (const Tri& t : triangles(*e.meshes[1]))
        for (const auto& q : t.p) {
            lo = std::min(lo, q.x);
            hi = std::max(hi, q.x);
        }
    EXPECT_NEAR(lo, -0.5, 1e-5);
    EXPECT_NEAR(hi, 10.5, 1e-5);
    double volume = 0;
    EXPECT_TRUE(closedAfterWelding(e.meshes, volume));
    EXPECT_NEAR(volume, 11 * 11 * 5, 1e-3);
}

TEST(VxStraightExtrusion, RefusesAMissingShoeSet)
{
    VxGroup group;
    VxExtrusionParameters p;
    try {
        vxDoStraightExtrude(nullptr, &group, p);
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "NULL shoeSet");
    }
    // An outline without loops has no skeleton and gives nothing.
    VxOutline o;
    // The group is the one from the refused call, so finding no children also shows that the
    // refusal left nothing behind.
    VxShoeSet set(&o);
    p.profile.build(0, 0, 0, 0, kVxExtrusionSquare, kVxExtrusionSquare, 5, 0);
    vxDoStraightExtrude(&set, &group, p);
    EXPECT_EQ(group.numChildren(), 0);
}

} // namespace vxstraightextrusion_test

namespace vxstraightextrusion_test {

// The shapes have from one reflex corner (L) to four (plus, E). Their arms are 1 wide, so a bevel
// of 0.2 from both sides leaves 0.6 and opposite bevels do not meet.
TEST(VxStraightExtrusion, BevelledPolygonsWithReflexCornersClose)
{
    VxExtrusionParameters p;
    p.profile.build(0.2, 0, 0.2, 0, kVxExtrusionBevel, kVxExtrusionSquare, 2, 0);
    struct Case {
        const char* name;
        std::vector<std::vector<V2>> loops;
    };
    const Case cases[] = {
        {"L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}},
        {"T", {{{0, 2}, {1, 2}, {1, 0}, {2, 0}, {2, 2}, {3, 2}, {3, 3}, {0, 3}}}},
        {"plus", {{{1, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 2}, {0, 2}, {0, 1}, {1, 1}}}},
        {"E", {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 4}, {3, 4}, {3, 5}, {0, 5}}}},
    };
    for (const Case& c : cases) {
        Extrusion e;
        extrude(e, c.loops, p);
        double volume = 0;
        EXPECT_TRUE(closedAfterWelding(e.meshes, volume)) << c.name;
        EXPECT_GT(volume, 0) << c.name;
    }
}

} // namespace vxstraightextrusion_test
