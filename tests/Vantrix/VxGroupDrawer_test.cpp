/*
 * Checks how a group of drawers reports one outline, plane and box for its members, and how seams
 * recorded on a drawer travel up to its topmost parent. Members and seams are stack objects passed
 * by pointer, so the group and the drawers must not delete them. The polygons lie at z = 0 with
 * small whole coordinates, which lets bounds be compared exactly.
 */
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxGroupDrawer.h>
#include <Vantrix/VxSeam.h>

#include "VxGeometryTestSupport.h"

#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

namespace vxgroupdrawer_test {
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;
} // namespace vxgroupdrawer_test

using namespace vxgroupdrawer_test;

TEST(VxGroupDrawer, boundsAreTheMembersUnionInThePlane)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}), "a", 1);
    TestDrawer b(makePolygon({{5, 1, 0}, {5, 3, 0}, {6, 3, 0}, {6, 1, 0}}), "b", 3);
    VxGroupDrawer g;
    EXPECT_FALSE(g.isPlanar());
    KWPtrArray<VxDrawer> members;
    members.append(&a);
    members.append(&b);
    g.add(members);
    EXPECT_EQ(g.size(), 2);
    EXPECT_EQ(g.getFilterIntersections(), 3);
    EXPECT_EQ(g.name(), VxString("group [2]"));
    KWRect<double> r;
    bounds(g.getBounds()->pos(), r);
    EXPECT_EQ(r, KWRect<double>(0, 0, 6, 3));
    // The plane z - 4 = 0 lifts the outline from z = 0 to z = 4; x and y stay, since the normal is
    // the z axis.
    g.setPlane(KWVector4<double>(0, 0, 1, -4));
    EXPECT_TRUE(g.isPlanar());
    EXPECT_EQ(g.getBounds()->pos()[2].z, 4.0);
    EXPECT_EQ(g.getPlane(), KWVector4<double>(0, 0, 1, -4));
    const KWBox<double> box = g.getBox();
    EXPECT_EQ(box.minX, 0.0);
    EXPECT_EQ(box.maxY, 3.0);
    EXPECT_EQ(box.minZ, 4.0);
    EXPECT_FALSE(g.defocus(nullptr, nullptr));
    g.stackSort();
    EXPECT_EQ(g.member(0), &a);

    ::testing::internal::CaptureStderr();
    g.dump(VxString("- "));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "- group [2]\n-   a\n-   b\n");
}

TEST(VxGroupDrawer, seamsAreRecordedAtTheTopOfTheParentChain)
{
    TestDrawer top(makePolygon({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}}), "top");
    TestDrawer piece(makePolygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}), "piece");
    piece.setParent(&top);
    VxSeam s1(KWVector2<double>(0, 0), KWVector2<double>(1, 0), &top, &top, KWVector4<double>());
    VxSeam s2(KWVector2<double>(0, 0), KWVector2<double>(0, 1), &top, &top, KWVector4<double>());
    piece.addIntersection(&s1);
    top.addIntersection(&s2);
    // One seam came through the piece and one went in directly, so the parent holds two.
    EXPECT_EQ(top.getIntersections().count(), 2);
    // Comparing addresses shows that the piece hands out its parent's own list and not a copy.
    EXPECT_EQ(&piece.getIntersections(), &top.getIntersections());
    EXPECT_TRUE(piece.filterIntersectionsWithDrawer(&top));
}
