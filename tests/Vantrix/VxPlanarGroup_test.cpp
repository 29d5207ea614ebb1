/*
 * Checks how drawers lying in one plane are brought together. Sets keyed by a canonical plane go
 * into a herd, and condense() merges them into one set, ordered by plane, in which equal planes
 * share a group. gatherDrawers() then sorts the groups into planar and other lists and wraps a
 * group of several drawers in one stack, which it gives to the collector. A group keeps the order
 * in which its drawers were added; sorting by composite order waits until they are gathered.
 */
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxGroupDrawer.h>
#include <Vantrix/VxPlanarGroup.h>
#include <Vantrix/VxPlaneSplit.h>

#include "VxGeometryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vxplanargroup_test {

using GV4 = KWVector4<double>;
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;

TestDrawer* drawerAt(double z, const std::string& name)
{
    return new TestDrawer(makePolygon({{0, 0, z}, {0, 1, z}, {1, 1, z}, {1, 0, z}}), name);
}

} // namespace vxplanargroup_test

using namespace vxplanargroup_test;

TEST(VxPlanarGroup, canonicalPlanes)
{
    // The plane is divided by the length of all four components, then turned so that d is
    // positive. (0, 0, 1, -5) has length sqrt(26), giving (0, 0, 0.196, -0.981) and, once turned,
    // (-0, -0, -0.196, 0.981); (0, 0, 2, -10) ends there too.
    VxPlanarGroup a(GV4(0, 0, 1, -5), nullptr), b(GV4(0, 0, 2, -10), nullptr);
    EXPECT_EQ(a.plane, GV4(0, 0, -0.19611613513818404, 0.9805806756909202));
    EXPECT_TRUE(std::signbit(a.plane.x));
    EXPECT_TRUE(a == b);
    // With d zero the normal settles the sign: -3 becomes 1, and turning the zeros makes them
    // negative.
    VxPlanarGroup c(GV4(-3, 0, 0, 0), nullptr);
    EXPECT_EQ(c.plane, GV4(1, -0.0, -0.0, -0.0));
    VxPlanarGroup tiny(GV4(0, 0, 5e-8, 0), nullptr);
    EXPECT_EQ(tiny.plane, GV4(0, 0, 5e-8, 0));
    // d is compared first, and z before x: with equal d, 0 against 1 in z outweighs the 9 in x.
    EXPECT_EQ(lexical_compare(GV4(9, 0, 0, 1), GV4(0, 0, 1, 1)), -1);
    EXPECT_EQ(lexical_compare(GV4(0, 0, 0, 2), GV4(9, 9, 9, 1)), 1);
    EXPECT_TRUE(a <= b && a >= b && !(a < b) && !(a > b));

    KWMatrix44Tmpl<double> shift;
    shift.rightTranslate(0, 0, 1);
    // z = 5 moves to z = 6 and is made canonical again: (0, 0, 1, -6) has length sqrt(37).
    a.transform(VxPlaneTransform(shift, true));
    EXPECT_NEAR(a.plane.w, 6 / std::sqrt(37.0), 1e-15);
}

TEST(VxPlanarGroup, mergingSets)
{
    struct Case {
        const char* name;
        double offset;
        int groups;
    } cases[] = {{"5e-11 apart merge", 5e-11, 1}, {"2e-10 apart stay", 2e-10, 2}};
    for (const Case& c : cases) {
        VxPlanarGroupSet a(GV4(0, 0, 1, 0.5), nullptr);
        VxPlanarGroupSet b(GV4(0, 0, 1, 0.5 + c.offset), nullptr);
        // Both are normalised: the offsets shrink a little, not below the tolerance.
        b.group(0)->plane = a.group(0)->plane + GV4(0, 0, 0, c.offset);
        // The tolerance lies between the two offsets. Joined or kept apart, the groups leave b,
        // which ends empty.
        a.mergeFrom(b);
        EXPECT_EQ(a.count(), c.groups) << c.name;
        EXPECT_EQ(b.count(), 0) << c.name;
    }

    // Same d, different normals: an incoming copy of the second joins it.
    VxPlanarGroupSet s(GV4(1, 0, 0, 1), nullptr);
    VxPlanarGroupSet t(GV4(0, 1, 0, 1), nullptr);
    s.mergeFrom(t);
    ASSERT_EQ(s.count(), 2);
    // The search has to go past the first group, whose d is the same. Null drawers count towards
    // size() like real ones.
    VxPlanarGroupSet u(s.group(1)->plane, nullptr);
    const GV4 second = s.group(1)->plane;
    s.mergeFrom(u);
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s.group(1)->plane, second);
    EXPECT_EQ(s.group(1)->size(), 2);
    EXPECT_EQ(s.group(0)->size(), 1);
}

TEST(VxPlanarGroup, condensingAHerd)
{
    VxPlanarGroupHerd empty;
    EXPECT_EQ(empty.condense(), nullptr);

    VxPlanarGroupHerd one;
    auto* set = new VxPlanarGroupSet(GV4(0, 0, 1, 1), nullptr);
    // A lone set comes back as the same object, and the herd lets go of it, so the caller must
    // delete it.
    one.add(set);
    std::unique_ptr<VxPlanarGroupSet> result(one.condense());
    EXPECT_EQ(result.get(), set);
    EXPECT_EQ(one.count(), 0);

    VxPlanarGroupHerd herd;
    for (double d : {3.0, 1.0, 3.0, 2.0})
        herd.add(new VxPlanarGroupSet(GV4(0, 0, 1, d), nullptr));
    std::unique_ptr<VxPlanarGroupSet> all(herd.condense());
    // Canonical d still grows with the given one (0.707, 0.894 and 0.949 for 1, 2 and 3), so the
    // pair at 3 comes last.
    ASSERT_EQ(all->count(), 3);
    EXPECT_LT(all->group(0)->plane.w, all->group(1)->plane.w);
    EXPECT_EQ(all->group(2)->size(), 2);
}

TEST(VxPlanarGroup, gatheringDrawers)
{
    VxDrawerCollector collector;
    std::unique_ptr<TestDrawer> a(drawerAt(0, "a")), b(drawerAt(0, "b")), c(drawerAt(0, "c")), d(drawerAt(2, "d"));
    VxPlanarGroupHerd herd;
    for (TestDrawer* t : {a.get(), d.get(), b.get(), c.get()})
        herd.add(new VxPlanarGroupSet(t->getPlane(), t));
    // No real plane (a canonical plane never keeps nothing: d is made positive).
    herd.add(new VxPlanarGroupSet(GV4(0, 0, 0, -1), nullptr));
    std::unique_ptr<VxPlanarGroupSet> set(herd.condense());
    KWPtrArray<VxDrawer> planar, other;
    set->gatherDrawers(planar, other, &collector);
    // d is alone in its group and passes through as itself, while a, b and c become one stack, the
    // only new drawer to collect. The group without a normal puts its null drawer in the other
    // list.
    ASSERT_EQ(planar.count(), 2);
    EXPECT_EQ(other.count(), 1);
    EXPECT_EQ(other[0], nullptr);
    EXPECT_EQ(collector.count(), 1);
    auto* stack = dynamic_cast<VxGroupDrawer*>(collector.at(0));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->size(), 3);
    EXPECT_EQ(stack->member(0), a.get());
    EXPECT_EQ(stack->member(1), b.get());
    EXPECT_EQ(stack->member(2), c.get());
    EXPECT_EQ(stack->getPlane(), a->getPlane());
    EXPECT_TRUE(planar[0] == d.get() || planar[1] == d.get());
}

namespace vxplanargroup_test {

// A drawer of a scene object with a composite order, which stacking sorts by.
class OrderedDrawer : public TestDrawer {
public:
    OrderedDrawer(std::int32_t order, const std::string& name)
        : TestDrawer(makePolygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}), name)
    {
        _object.compositeOrder = order;
    }
    // The object belongs to the drawer, so this pointer is good only while the drawer lives.
    VxSceneObject* getSceneObject() override { return &_object; }

private:
    VxGroup _object;
};

} // namespace vxplanargroup_test

TEST(VxPlanarGroup, gatheringStackSortsTheGroupDrawer)
{
    // Added in the order 3, 1, 2: the group drawer holds them stack-sorted.
    OrderedDrawer third(3, "third"), first(1, "first"), second(2, "second");
    VxPlanarGroupHerd herd;
    for (OrderedDrawer* d : {&third, &first, &second})
        herd.add(new VxPlanarGroupSet(d->getPlane(), d));
    std::unique_ptr<VxPlanarGroupSet> set(herd.condense());
    ASSERT_EQ(set->count(), 1);
    EXPECT_EQ(set->group(0)->drawers()[0], &third); // the group keeps the added order
    VxDrawerCollector collector;
    KWPtrArray<VxDrawer> planar, other;
    set->gatherDrawers(planar, other, &collector);
    ASSERT_EQ(planar.count(), 1);
    auto* stack = dynamic_cast<VxGroupDrawer*>(planar[0]);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->size(), 3);
    EXPECT_EQ(stack->member(0), &first);
    EXPECT_EQ(stack->member(1), &second);
    EXPECT_EQ(stack->member(2), &third);
}

TEST(VxPlanarGroup, printsToStandardError)
{
    std::unique_ptr<TestDrawer> a(drawerAt(0, "A")), b(drawerAt(0, "B"));
    VxPlanarGroupSet set(GV4(0, 0, 1, -5), a.get());
    VxPlanarGroupSet other(GV4(0, 0, 1, -5), b.get());
    set.mergeFrom(other);
    ::testing::internal::CaptureStderr();
    // A row gives the group's index, its size, the canonical plane with its negative zeros, and
    // the drawers' names.
    set.print();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "  0 VxPlanarGroup[2] [-0,-0,-0.196116,0.980581] A, B\n\n");
}
