// Back-to-front ordering of drawers, stack order, and group blend modes.

#include <Vantrix/VxDepthSorter.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroupDrawer.h>

#include "VxGeometryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;

// A test drawer with a scene object (for composite orders) and a blend mode.
class OrderedDrawer : public TestDrawer {
public:
    OrderedDrawer(const VxImagePolygon& bounds, std::string name, int order = 0, int mode = 0)
        : TestDrawer(bounds, std::move(name)), _mode(mode)
    {
        _object.compositeOrder = order;
    }
    VxSceneObject* getSceneObject() override { return &_object; }
    KWBlendMode getBlendMode() override { return static_cast<KWBlendMode>(_mode); }

private:
    VxGeode _object;
    int _mode;
};

// A square of side 2 at depth z (plane z = const).
VxImagePolygon square(double x, double z)
{
    return makePolygon({{x, 0, z}, {x, 2, z}, {x + 2, 2, z}, {x + 2, 0, z}});
}

std::vector<std::string> names(const KWPtrArray<VxDrawer>& drawers)
{
    std::vector<std::string> out;
    for (VxDrawer* d : drawers)
        out.push_back(d->name().str());
    return out;
}

TEST(VxDepthSorter, OneDrawer)
{
    OrderedDrawer a(square(0, 1), "a");
    VxDepthSorter sorter;
    sorter.input.append(&a);
    sorter.sort();
    EXPECT_EQ(names(sorter.output), std::vector<std::string>{"a"});
    VxDepthSorter empty;
    empty.sort();
    EXPECT_EQ(empty.output.count(), 0);
}

TEST(VxDepthSorter, ParallelLayersComeOutOnePerSide)
{
    OrderedDrawer near(square(0, 1), "near"), far(square(0, 5), "far");
    for (int swap = 0; swap < 2; ++swap) {
        VxDepthSorter sorter;
        sorter.input.append(swap ? &far : &near);
        sorter.input.append(swap ? &near : &far);
        sorter.sort();
        ASSERT_EQ(sorter.output.count(), 2);
        // Whichever is the pivot, both orders agree.
        static std::vector<std::string> first;
        if (swap == 0)
            first = names(sorter.output);
        else
            EXPECT_EQ(names(sorter.output), first);
    }
}

TEST(VxDepthSorter, CoplanarLayersComeOutInStackOrder)
{
    OrderedDrawer a(square(0, 1), "a", 3), b(square(1, 1), "b", 1), c(square(2, 1), "c", 2);
    // Equal composite orders fall back to the collection index (c has 0).
    OrderedDrawer tieLow(square(3, 1), "tieLow", 2), tieHigh(square(4, 1), "tieHigh", 2);
    tieLow.index = 1;
    tieHigh.index = 2;
    VxDepthSorter sorter;
    for (VxDrawer* d : std::initializer_list<VxDrawer*>{&a, &tieHigh, &b, &tieLow, &c})
        sorter.input.append(d);
    sorter.sort();
    EXPECT_EQ(names(sorter.output), (std::vector<std::string>{"b", "c", "tieLow", "tieHigh", "a"}));
}

TEST(VxDepthSorter, StackOrderReversesForLayersSeenFromBehind)
{
    OrderedDrawer a(square(0, 1), "a", 1), b(square(1, 1), "b", 2);
    a.frontFacing = b.frontFacing = false;
    KWPtrArray<VxDrawer> list;
    list.append(&a);
    list.append(&b);
    VxDepthSorter::stackSort(list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"b", "a"}));
    // Drawers without composite orders compare equal to everything.
    TestDrawer plain(square(0, 0), "plain");
    EXPECT_EQ(VxDepthSorter::stackOrder(&a, &plain), 0);
}

TEST(VxDepthSorter, RecursionIsBounded)
{
    OrderedDrawer a(square(0, 1), "a"), b(square(0, 2), "b"), c(square(0, 3), "c");
    VxDepthSorter top;
    top.depth = VxDepthSorter::kMaxDepth;
    for (VxDrawer* d : std::initializer_list<VxDrawer*>{&a, &b, &c})
        top.input.append(d);
    // The pivot is b; the lists of one drawer each are emitted as they are.
    top.sort();
    EXPECT_EQ(top.output.count(), 3);
    EXPECT_EQ(top.output[1], &b);
}

TEST(VxGroupDrawer, CommonBlendMode)
{
    struct Case {
        std::vector<int> modes;
        int expected;
    } cases[] = {
        {{48, 0}, 0}, {{0, 2}, 34}, {{}, 48}, {{4, 4}, 4}, {{48, 48}, 48},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<OrderedDrawer>> members;
        VxGroupDrawer g;
        for (int m : c.modes) {
            members.push_back(std::make_unique<OrderedDrawer>(square(0, 0), "m", 0, m));
            g.add(members.back().get());
        }
        EXPECT_EQ(g.getBlendMode(), c.expected);
    }
}

} // namespace
