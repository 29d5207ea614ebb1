/*
 * Checks a counter that lets one thread wait until everyone who entered has left. Entering raises
 * the pending count, leaving lowers it, and a wait ends when it is zero. A leave without an enter
 * is counted apart and does not touch the pending count.
 */
#include <reelbase/RBPrerollSync.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(RBPrerollSync, NobodyEnteredMeansFinished)
{
    RBPrerollSync sync;
    EXPECT_EQ(sync.getPending(), 0u);
    EXPECT_TRUE(sync.waitFor(0));
    sync.wait(); // returns at once
}

TEST(RBPrerollSync, WaitsForEveryParticipant)
{
    RBPrerollSync sync;
    constexpr int kParticipants = 4;
    // Everyone enters before a worker starts; otherwise an early leave could bring the count to
    // zero while others were still to come.
    for (int i = 0; i < kParticipants; ++i)
        sync.enter();
    EXPECT_EQ(sync.getPending(), 4u);
    EXPECT_FALSE(sync.waitFor(0));

    std::vector<std::thread> workers;
    for (int i = 0; i < kParticipants; ++i)
        workers.emplace_back([&] { sync.leave(); });
    sync.wait();
    // The wait ends with the last leave, not with the threads, which still have to be joined
    // before they are destroyed.
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(sync.getPending(), 0u);
    EXPECT_EQ(sync.getUnmatchedLeaves(), 0u);
}

TEST(RBPrerollSync, AnUnmatchedLeaveDoesNotReleaseSomeoneElsesWork)
{
    RBPrerollSync sync;
    sync.leave(); // nobody entered: ignored, counted
    EXPECT_EQ(sync.getUnmatchedLeaves(), 1u);
    sync.enter();
    // Had the early leave been taken as -1, this enter would give 0 and the wait would succeed.
    EXPECT_FALSE(sync.waitFor(0.01));
    sync.leave();
    EXPECT_TRUE(sync.waitFor(0));
    EXPECT_EQ(sync.getUnmatchedLeaves(), 1u);
}

} // namespace
