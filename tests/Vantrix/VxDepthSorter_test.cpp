// Back-to-front ordering of drawers, stack order, and group blend modes.

#include <Vantrix/VxDepthSorter.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGeometryUtil.h>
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

TEST(VxDepthSorter, AStraddlingLayerIsCutIntoABackAndAFrontPiece)
{
    // As in eye space, z grows towards the viewer. A is flat at z = 5; B
    // tilts from z = 0 (x = 0) to 10 (x = 10), so it crosses A at x = 5.
    VxDrawerCollector collector;
    TestDrawer a(makePolygon({{0, 0, 5}, {0, 10, 5}, {10, 10, 5}, {10, 0, 5}}), "A");
    TestDrawer b(makePolygon({{0, 2, 0}, {0, 8, 0}, {10, 8, 10}, {10, 2, 10}}), "B");
    for (int pivotIsA = 0; pivotIsA < 2; ++pivotIsA) {
        VxDepthSorter sorter;
        sorter.collector = &collector;
        sorter.input.append(pivotIsA ? &b : &a);
        sorter.input.append(pivotIsA ? &a : &b);
        sorter.sort();
        ASSERT_EQ(sorter.output.count(), 3);
        EXPECT_EQ(sorter.output[1], pivotIsA ? static_cast<VxDrawer*>(&a) : &b);
        // The piece drawn first lies behind the pivot (smaller z), the last
        // in front.
        const auto meanDepth = [](VxDrawer* d) {
            double z = 0;
            for (int i = 0; i < d->getBounds()->size(); ++i)
                z += d->getBounds()->pos()[i].z;
            return z / d->getBounds()->size();
        };
        const auto pivotDepthUnder = [&](VxDrawer* piece) {
            KWRect<double> r;
            bounds(piece->getBounds()->pos(), r);
            const double x = r.x + r.width / 2;
            return pivotIsA ? 5.0 : x; // B's z is its x
        };
        EXPECT_LT(meanDepth(sorter.output[0]), pivotDepthUnder(sorter.output[0])) << pivotIsA;
        EXPECT_GT(meanDepth(sorter.output[2]), pivotDepthUnder(sorter.output[2])) << pivotIsA;
    }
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
