/*
 * Feeds lists of painter's items, ordered back to front, to the pass planner and checks the plan
 * that comes back: the indices before which a batch is flushed, the box of each batch and the box
 * around the whole pass. A helper builds the items, and a table supplies the overlaps, depths,
 * pass numbers and fractional edges to try. The empty list has a test of its own because it yields
 * no batch at all.
 */
#include <Vantrix/VxSceneDrawer.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Item = VxSceneDrawer::PaintersItem;
using Box = std::array<int, 4>;

Item item(double depth, double x, double y, double w, double h, bool drawn)
{
    Item i;
    i.depth = depth;
    i.rect[0] = x;
    i.rect[1] = y;
    i.rect[2] = w;
    i.rect[3] = h;
    i.drawn = drawn;
    return i;
}

} // namespace

// The translucent pass of painter's mode composites a depth that overlaps
// what the batch already holds in a batch of its own; a depth beside it
// shares the batch. Each batch is composited under the box its depths reach.
TEST(VxSceneDrawer, TranslucentDepthsOverWhatABatchHoldsStartANewBatch)
{
    // Boxes hold x, y, width and height like the item rectangles. In the third case the last item
    // ends at y = 8 + 4 = 12, so the pass box is 12 high though the first batch is only 10.
    struct Case {
        std::string what;
        std::vector<Item> items; // back to front
        int pass;
        std::vector<std::size_t> flushes;
        std::vector<Box> boxes;
        Box passBox;
    };
    const std::vector<Case> cases = {
        {"two translucent solids, the front one over the back one",
         {item(5, 0, 0, 10, 10, true), item(3, 5, 5, 10, 10, true)},
         1,
         {1},
         {{0, 0, 10, 10}, {5, 5, 10, 10}},
         {0, 0, 15, 15}},
        {"two translucent solids side by side",
         {item(5, 0, 0, 10, 10, true), item(3, 20, 0, 10, 10, true)},
         1,
         {},
         {{0, 0, 30, 10}},
         {0, 0, 30, 10}},
        {"the front one over the first of two: the batch breaks before it",
         {item(9, 0, 0, 10, 10, true), item(6, 20, 0, 10, 10, true), item(2, 8, 8, 4, 4, true)},
         1,
         {2},
         {{0, 0, 30, 10}, {8, 8, 4, 4}},
         {0, 0, 30, 12}},
        {"solids of one depth never break a batch",
         {item(4, 0, 0, 10, 10, true), item(4, 2, 2, 10, 10, true)},
         1,
         {},
         {{0, 0, 12, 12}},
         {0, 0, 12, 12}},
        {"the opaque pass is one batch however the solids overlap",
         {item(5, 0, 0, 10, 10, true), item(3, 5, 5, 10, 10, true)},
         0,
         {},
         {{0, 0, 15, 15}},
         {0, 0, 15, 15}},
        {"boxes are truncated to whole pixels",
         {item(1, 1.7, 2.2, 10.9, 3.5, true)},
         1,
         {},
         {{1, 2, 10, 3}},
         {1, 2, 10, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VxSceneDrawer::PaintersBatches plan = VxSceneDrawer::planPaintersPass(c.items, c.pass);
        EXPECT_EQ(plan.flushBefore, c.flushes);
        // The four numbers of a rectangle are truncated one by one, not its edges: 1.7 + 10.9 ends
        // at 12.6, yet the expected box starts at 1, is 10 wide and ends at 11.
        EXPECT_EQ(plan.batchBoxes, c.boxes);
        // A flush closes one batch and opens the next, so a plan for a list with items has one
        // more box than it has flushes.
        EXPECT_EQ(plan.batchBoxes.size(), plan.flushBefore.size() + 1);
        EXPECT_EQ(plan.passBox, c.passBox);
    }
}

TEST(VxSceneDrawer, AnEmptyPainterPassHasNoBatchToPlan)
{
    const VxSceneDrawer::PaintersBatches plan = VxSceneDrawer::planPaintersPass({}, 1);
    EXPECT_TRUE(plan.flushBefore.empty());
    // The rule of one more box than flushes stops here: code that reads the first box must check
    // for an empty plan.
    EXPECT_TRUE(plan.batchBoxes.empty());
}
