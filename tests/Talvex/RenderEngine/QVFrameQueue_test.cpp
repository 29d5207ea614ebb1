/*
 * Takes the slots of a frame queue from free to placeholder to rendered frame and back to free. A
 * producer reserves a time with insertPlaceholder and delivers with insertFrame; pullFrame then
 * hands out the latest due frame in the playing direction and frees the slots it has passed. The
 * last pulled time holds back frames that arrive too late. The epoch of a time numbers the
 * playback pass, which keeps the order right across a loop.
 */
#include <Talvex/RenderEngine/QVFrameQueue.h>

#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWConditionVariable.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

CMTime fqFrame(int n, CMTimeEpoch epoch = 0) { return CMTimeMakeWithEpoch(n, 30, epoch); }

// The result's own time has epoch 0 even when its slot belongs to a later pass, so tests that care
// about the pass look at the queue's last pulled time.
std::shared_ptr<QVRenderResult> fqResult(int n)
{
    auto r = std::make_shared<QVRenderResult>();
    r->time = fqFrame(n);
    return r;
}

class FrameQueueTest : public ::testing::Test {
protected:
    FrameQueueTest() { queue.setSchedulerCondition(&condition); }

    // Reserves and delivers each frame in turn. A failed ASSERT_TRUE leaves only this helper, not
    // the test that called it.
    void fill(const std::vector<int>& frames)
    {
        for (int n : frames) {
            ASSERT_TRUE(queue.insertPlaceholder(fqFrame(n)));
            queue.insertFrame(fqResult(n), fqFrame(n));
        }
    }

    // Lists the frame numbers in slot order, not time order, and includes placeholders. A free
    // slot is known by its invalid time.
    std::vector<int> heldFrames()
    {
        std::vector<int> held;
        for (const auto& slot : queue.getSlots())
            if (CMTIME_IS_VALID(slot.time))
                held.push_back(static_cast<int>(slot.time.value));
        return held;
    }

    // Declared before the queue so that it outlives the queue, which keeps a pointer to it.
    KWConditionVariable condition;
    QVFrameQueue queue{30.0, 4};
};

} // namespace

TEST(QVFrameQueue, HasTwoSlotsPerGraphicsProcessor)
{
    QVFrameQueue queue(30.0);
    EXPECT_EQ(queue.getSlotCount(), 2u);
}

// Each row: direction, rendered frames, last pulled fqFrame (none: as set by
// setForward), display fqFrame, fqFrame expected, frames left, signals.
TEST_F(FrameQueueTest, PullsTheLatestDueFrameAndFreesThePassedSlots)
{
    struct Case {
        const char* name;
        bool forward;
        std::vector<int> rendered;
        int lastPulled; // -1: none
        int display;
        int expected; // -1: nothing
        std::vector<int> left;
        std::uint64_t signals;
        // A negative value means nothing was pulled, so the last pulled time must still have the
        // epoch -1 that setForward(true) gave it.
        int lastAfter;
    };
    // In the first row frame 1 is passed and frame 2 pulled, which frees two slots and signals
    // twice while 3 waits. In the second, frame 1 is older than the last pulled 2, so it is freed
    // with one signal but not shown. Backward, 5 comes before 4, so a display time of 4 passes 5.
    const Case cases[] = {
        {"forward 1 2 3 at 2", true, {1, 2, 3}, -1, 2, 2, {3}, 2, 2},
        {"stale fqFrame after 2", true, {2}, 2, 4, -1, {}, 1, 2},
        {"backward 5 4 at 4", false, {5, 4}, -1, 4, 4, {}, 2, 4},
        {"nothing due yet", true, {7, 8}, -1, 6, -1, {7, 8}, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVFrameQueue q(30.0, 4);
        q.setSchedulerCondition(&condition);
        q.setForward(c.forward);
        for (int n : c.rendered) {
            ASSERT_TRUE(q.insertPlaceholder(fqFrame(n)));
            q.insertFrame(fqResult(n), fqFrame(n));
        }
        if (c.lastPulled >= 0) {
            // Shows the fqFrame first so that it becomes the last pulled one.
            ASSERT_EQ(q.pullFrame(fqFrame(c.lastPulled))->time.value, c.lastPulled);
            // Frame 1 arrives late, in the slot that the pull just freed.
            q.insertPlaceholder(fqFrame(1));
            q.insertFrame(fqResult(1), fqFrame(1));
        }
        // Counted after the setup, so the signal from the pull above does not enter the
        // difference.
        const std::uint64_t before = q.getSignalCount();
        auto pulled = q.pullFrame(fqFrame(c.display));
        if (c.expected < 0)
            EXPECT_EQ(pulled, nullptr);
        else if (pulled == nullptr)
            ADD_FAILURE() << "no fqFrame pulled";
        else
            EXPECT_EQ(pulled->time.value, c.expected);
        std::vector<int> left;
        for (const auto& slot : q.getSlots())
            if (CMTIME_IS_VALID(slot.time))
                left.push_back(static_cast<int>(slot.time.value));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(q.getSignalCount() - before, c.signals);
        if (c.lastAfter >= 0)
            EXPECT_EQ(q.getLastPulledTime(), fqFrame(c.lastAfter));
        else
            EXPECT_EQ(q.getLastPulledTime().epoch, -1);
    }
}

TEST_F(FrameQueueTest, SetForwardLetsTheFirstFrameOfAnyPassThrough)
{
    // Epoch -1 lies before any frame of pass 0, so even frame 0 counts as later than the last
    // pulled one. Backward needs the opposite end, hence the largest epoch.
    queue.setForward(true);
    EXPECT_EQ(queue.getLastPulledTime(), CMTimeMakeWithEpoch(0, 1, -1));
    fill({0});
    EXPECT_NE(queue.pullFrame(fqFrame(0)), nullptr);

    queue.setForward(false);
    EXPECT_EQ(queue.getLastPulledTime().epoch, std::numeric_limits<CMTimeEpoch>::max());
    fill({9});
    // A fqFrame of a later pass, pulled backward with a display time before it.
    queue.insertPlaceholder(fqFrame(3, 5));
    queue.insertFrame(fqResult(3), fqFrame(3, 5));
    // Backward, frame 3 comes before frame 2 and is therefore due. Frame 9 of pass 0 lies further
    // on in that direction and is not.
    auto pulled = queue.pullFrame(fqFrame(2, 5));
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(queue.getLastPulledTime(), fqFrame(3, 5));
}

TEST_F(FrameQueueTest, AFrameAfterALoopWrapIsLaterThanEveryFrameBeforeIt)
{
    fill({29});
    queue.insertPlaceholder(fqFrame(0, 1));
    queue.insertFrame(fqResult(0), fqFrame(0, 1));
    // Frame 0 of the next pass is later than frame 29 of this one.
    auto pulled = queue.pullFrame(fqFrame(29));
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(queue.getLastPulledTime(), fqFrame(29));
    // By value alone frame 0 would count as passed at display time 29 and be freed; its epoch 1
    // keeps it.
    EXPECT_EQ(heldFrames(), std::vector<int>{0});
    pulled = queue.pullFrame(fqFrame(0, 1));
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(queue.getLastPulledTime(), fqFrame(0, 1));
}

TEST_F(FrameQueueTest, ClearKeepsMarkedFramesAndDropsTheirMarks)
{
    fill({4});
    ASSERT_TRUE(queue.insertPlaceholder(fqFrame(5)));
    queue.markFrame(fqFrame(5)); // a placeholder cannot be marked
    queue.markFrame(fqFrame(4));
    const std::uint64_t before = queue.getSignalCount();
    queue.clear();
    // One signal, although the slot freed held only a placeholder; removePlaceholder frees without
    // signalling.
    EXPECT_EQ(queue.getSignalCount() - before, 1u);
    EXPECT_EQ(heldFrames(), std::vector<int>{4});
    EXPECT_TRUE(queue.hasFrame(fqFrame(4)));
    for (const auto& slot : queue.getSlots())
        EXPECT_FALSE(slot.marked);
    EXPECT_EQ(queue.getLastPulledTime(), kCMTimeZero);
    // The mark lasted for one clear, so this second one drops frame 4.
    queue.clear();
    EXPECT_EQ(heldFrames(), std::vector<int>{});
    // Backward, a clear lets any frame come next (a zero would hold back
    // every later one).
    queue.setForward(false);
    queue.clear();
    EXPECT_EQ(queue.getLastPulledTime().epoch, std::numeric_limits<CMTimeEpoch>::max());
}

TEST_F(FrameQueueTest, PlaceholdersFillAndFreeWithoutSignals)
{
    // The repeated frame 1 takes a slot of its own, so these four calls fill all four slots.
    // Removing its placeholder below frees both.
    for (int n : {1, 1, 2, 3})
        EXPECT_TRUE(queue.insertPlaceholder(fqFrame(n)));
    EXPECT_FALSE(queue.hasAvailableSlot());
    EXPECT_FALSE(queue.insertPlaceholder(fqFrame(9)));
    // A reserved time does not count as a frame until its result is delivered.
    EXPECT_FALSE(queue.hasFrame(fqFrame(2)));

    queue.removePlaceholder(fqFrame(1));
    EXPECT_EQ(heldFrames(), (std::vector<int>{2, 3}));
    EXPECT_EQ(queue.getSignalCount(), 0u);

    // A fqResult for a removed placeholder is dropped.
    queue.insertFrame(fqResult(1), fqFrame(1));
    EXPECT_FALSE(queue.hasFrame(fqFrame(1)));
    queue.insertFrame(fqResult(2), fqFrame(2));
    EXPECT_TRUE(queue.hasFrame(fqFrame(2)));

    // Only frame 2 has a result by now, so it alone is marked; frame 3 is still a placeholder and
    // goes with the clear.
    queue.markRenderedFrames();
    queue.clear();
    EXPECT_EQ(heldFrames(), std::vector<int>{2});
}

TEST(QVFrameQueueDetached, FreeingSlotsWithoutASchedulerSignalsNobody)
{
    // No scheduler condition is set, so the pull frees its slot but the signal count stays at
    // zero.
    QVFrameQueue queue(30.0, 2);
    queue.insertPlaceholder(fqFrame(1));
    queue.insertFrame(fqResult(1), fqFrame(1));
    EXPECT_NE(queue.pullFrame(fqFrame(1)), nullptr);
    EXPECT_EQ(queue.getSignalCount(), 0u);
}
