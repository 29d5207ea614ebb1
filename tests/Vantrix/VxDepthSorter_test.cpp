// Back-to-front ordering of drawers, stack order, and group blend modes.

#include <Vantrix/VxDepthSorter.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxGroupDrawer.h>
#include <Vantrix/VxSeam.h>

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
    // As in eye space, z grows towards the viewer: the layer at z = 1 lies
    // behind the one at z = 5 and is drawn first, whichever is the pivot.
    OrderedDrawer behind(square(0, 1), "behind"), inFront(square(0, 5), "inFront");
    for (int swap = 0; swap < 2; ++swap) {
        VxDepthSorter sorter;
        sorter.input.append(swap ? &inFront : &behind);
        sorter.input.append(swap ? &behind : &inFront);
        sorter.sort();
        EXPECT_EQ(names(sorter.output), (std::vector<std::string>{"behind", "inFront"})) << "pivot " << swap;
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
    // The pivot (input 2) is the frontmost layer, so the other three make
    // its back list in input order: z = 2, 1, 3. A sorter above the depth
    // limit sorts that list once more (its pivot z = 1 puts 2 and 3 in
    // front, in splitter order); at the limit the list stays as it is.
    OrderedDrawer z1(square(0, 1), "z1"), z2(square(0, 2), "z2"), z3(square(0, 3), "z3"),
        pivot(square(0, 9), "pivot");
    struct Case {
        int depth;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {0, {"z1", "z2", "z3", "pivot"}},
        {VxDepthSorter::kMaxDepth - 1, {"z1", "z2", "z3", "pivot"}},
        {VxDepthSorter::kMaxDepth, {"z2", "z1", "z3", "pivot"}},
    };
    for (const Case& c : cases) {
        VxDepthSorter top;
        top.depth = c.depth;
        for (VxDrawer* d : std::initializer_list<VxDrawer*>{&z2, &z1, &pivot, &z3})
            top.input.append(d);
        top.sort();
        EXPECT_EQ(names(top.output), c.want) << "depth " << c.depth;
    }
    EXPECT_EQ(VxDepthSorter::kMaxDepth, 300);
}

TEST(VxDepthSorter, IntersectingLayersGiveTheBackPieceTheSeamTheHeldOutPivotAndTheFrontPiece)
{
    // A is flat at z = 5; B tilts from z = 0 (x = 0) to 10 (x = 10) and
    // is the pivot (input 1). A is cut along x = 5, where they cross.
    VxDrawerCollector collector;
    TestDrawer a(makePolygon({{0, 0, 5}, {0, 10, 5}, {10, 10, 5}, {10, 0, 5}}), "A");
    TestDrawer b(makePolygon({{0, 2, 0}, {0, 8, 0}, {10, 8, 10}, {10, 2, 10}}), "B");
    VxDepthSorter sorter;
    sorter.makeSeams = true;
    sorter.collector = &collector;
    sorter.input.append(&a);
    sorter.input.append(&b);
    sorter.sort();
    ASSERT_EQ(sorter.output.count(), 4) << ::testing::PrintToString(names(sorter.output));
    auto* seam = dynamic_cast<VxSeam*>(sorter.output[1]);
    ASSERT_NE(seam, nullptr) << "the seam follows the back piece";
    EXPECT_EQ(sorter.output[2], &b) << "then the pivot";
    EXPECT_EQ(b.heldOut, 1) << "held out along that seam";
    // The back piece is A where it lies behind B (x > 5: B is nearer), the
    // front piece A where B lies behind it.
    KWRect<double> backBox, frontBox;
    bounds(sorter.output[0]->getBounds()->pos(), backBox);
    bounds(sorter.output[3]->getBounds()->pos(), frontBox);
    EXPECT_NEAR(backBox.x, 5, 1e-9);
    EXPECT_NEAR(frontBox.x + frontBox.width, 5, 1e-9);
    EXPECT_EQ(sorter.output[0]->parent(), &a);
    EXPECT_EQ(sorter.output[3]->parent(), &a);

    // Without seams the same sort makes no seam and holds nothing out.
    TestDrawer a2(makePolygon({{0, 0, 5}, {0, 10, 5}, {10, 10, 5}, {10, 0, 5}}), "A");
    TestDrawer b2(makePolygon({{0, 2, 0}, {0, 8, 0}, {10, 8, 10}, {10, 2, 10}}), "B");
    VxDepthSorter plain;
    plain.collector = &collector;
    plain.input.append(&a2);
    plain.input.append(&b2);
    plain.sort();
    EXPECT_EQ(plain.output.count(), 3);
    EXPECT_EQ(b2.heldOut, 0);
}

TEST(VxDepthSorter, RepivotingStopsAfterTenAttempts)
{
    // A lies in z = 0 and B in z = x; both cross the line x = z = 0, A for
    // y in [0, 10] and B for y in [20, 30]. Each straddles the other's plane
    // without a usable intersection, so every pivot hands over to the
    // other: the sorter gives up after ten re-pivots and files them as
    // they are.
    VxDrawerCollector collector;
    TestDrawer a(makePolygon({{-5, 0, 0}, {-5, 10, 0}, {5, 10, 0}, {5, 0, 0}}), "A");
    TestDrawer b(makePolygon({{-5, 20, -5}, {-5, 30, -5}, {5, 30, 5}, {5, 20, 5}}), "B");
    VxDepthSorter sorter;
    sorter.makeSeams = true;
    sorter.collector = &collector;
    sorter.input.append(&a);
    sorter.input.append(&b);
    sorter.sort();
    EXPECT_EQ(sorter.lastRetries, 10);
    EXPECT_GE(sorter.output.count(), 2) << "every drawer is still drawn";

    // A straddler whose intersection the pivot does not reach hands over
    // once: the new pivot lies wholly on one side of it.
    TestDrawer flat(makePolygon({{0, 0, 5}, {0, 10, 5}, {10, 10, 5}, {10, 0, 5}}), "flat");
    TestDrawer far(makePolygon({{40, 2, -5}, {40, 8, -5}, {60, 8, 15}, {60, 2, 15}}), "far");
    VxDepthSorter once;
    once.collector = &collector;
    once.input.append(&far);
    once.input.append(&flat);
    once.sort();
    EXPECT_EQ(once.lastRetries, 1);
    EXPECT_EQ(once.output.count(), 2);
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
