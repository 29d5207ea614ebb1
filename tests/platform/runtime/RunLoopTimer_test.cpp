#include <runtime/ManualLoop.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace rt;

namespace {

TEST(RunLoopTimer, FireNowFiresOnTheNextPassAndKeepsTheInterval)
{
    // The backstop pattern: a 2-second repeating timer in the three modes
    // whose date is set to now so that the loop runs once more.
    ManualLoop loop;
    std::vector<double> firings;
    auto backstop = RunLoopTimer::create(2.0, true, [&](RunLoopTimer&) { firings.push_back(loop.now()); });
    loop.addTimer(backstop, kDefaultMode | kEventTrackingMode | kModalPanelMode);
    EXPECT_EQ(backstop->fireDate(), 2.0);

    loop.post([&] { backstop->fireNow(); });
    loop.runOnePass(); // the timer phase of this pass is already over
    EXPECT_TRUE(firings.empty());
    EXPECT_EQ(backstop->fireDate(), 0.0);
    loop.runOnePass();
    EXPECT_EQ(firings, std::vector<double>{0.0});
    EXPECT_EQ(backstop->fireDate(), 2.0);

    loop.advance(2.0);
    EXPECT_EQ(firings, (std::vector<double>{0.0, 2.0}));
}

TEST(RunLoopTimer, RepeatingTimerSkipsMissedIntervals)
{
    struct Case {
        double interval;
        double lateBy; // how far past the first date the loop looks
        double nextDate;
    };
    const Case cases[] = {
        {1.0, 0.0, 2.0},  // on time
        {1.0, 0.5, 2.0},  // late within the interval
        {1.0, 2.5, 4.0},  // two intervals missed: one firing, then the next future slot
        {1.0, 3.0, 5.0},  // exactly on a later slot: that slot is the firing itself
        {0.25, 1.1, 2.25},
    };
    for (const Case& c : cases) {
        ManualLoop loop;
        std::vector<double> firings;
        auto timer = RunLoopTimer::create(c.interval, true, [&](RunLoopTimer&) { firings.push_back(loop.now()); });
        timer->setFireDate(1.0);
        loop.addTimer(timer, kDefaultMode);
        // Leave the loop in a mode the timer is not in while the clock moves on.
        loop.setMode(kEventTrackingMode);
        loop.advance(1.0 + c.lateBy);
        loop.setMode(kDefaultMode);
        loop.runOnePass();
        EXPECT_EQ(firings.size(), 1u) << "interval " << c.interval << " late by " << c.lateBy;
        EXPECT_DOUBLE_EQ(timer->fireDate(), c.nextDate) << "interval " << c.interval << " late by " << c.lateBy;
    }
}

TEST(RunLoopTimer, DateSetInsideTheCallbackWins)
{
    ManualLoop loop;
    std::vector<double> firings;
    auto oneShot = RunLoopTimer::create(1.0, false, [&](RunLoopTimer& self) {
        firings.push_back(loop.now());
        if (firings.size() == 1)
            self.setFireDate(loop.now() + 0.5); // re-armed: not invalidated
    });
    loop.addTimer(oneShot, kDefaultMode);
    loop.advance(5);
    EXPECT_EQ(firings, (std::vector<double>{1.0, 1.5}));
    EXPECT_FALSE(oneShot->isValid());

    // Set from outside, the date replaces the next firing of a repeating timer.
    std::vector<double> repeats;
    auto repeating = RunLoopTimer::create(1.0, true, [&](RunLoopTimer&) { repeats.push_back(loop.now()); });
    loop.addTimer(repeating, kDefaultMode);
    repeating->setFireDate(loop.now() + 10);
    loop.advance(9.5);
    EXPECT_TRUE(repeats.empty());
    loop.advance(1.5);
    EXPECT_EQ(repeats, (std::vector<double>{15.0, 16.0}));
}

TEST(RunLoopTimer, InvalidatedTimerNeverFiresAgainAndIsReleased)
{
    ManualLoop loop;
    int count = 0;
    std::weak_ptr<RunLoopTimer> weak;
    {
        auto timer = RunLoopTimer::create(1.0, true, [&](RunLoopTimer& self) {
            if (++count == 2)
                self.invalidate();
        });
        weak = timer;
        loop.addTimer(timer, kCommonModes);
    }
    EXPECT_FALSE(weak.expired()); // the loop holds it
    loop.advance(5);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(weak.expired());

    // A one-shot timer is spent and released after its firing.
    auto oneShot = RunLoopTimer::create(0.5, false, [](RunLoopTimer&) {});
    weak = oneShot;
    loop.addTimer(oneShot, kDefaultMode);
    oneShot.reset();
    loop.advance(1);
    EXPECT_TRUE(weak.expired());
}

TEST(RunLoopTimer, InvalidateAndFireNowFromAnotherThread)
{
    ManualLoop loop;
    int fired = 0;
    auto timer = RunLoopTimer::create(100, true, [&](RunLoopTimer&) { ++fired; });
    loop.addTimer(timer, kDefaultMode);

    std::thread([&] { timer->fireNow(); }).join();
    EXPECT_TRUE(loop.hasDueWork());
    loop.runOnePass();
    EXPECT_EQ(fired, 1);

    std::thread([&] { timer->invalidate(); }).join();
    EXPECT_EQ(timer.use_count(), 1);
    EXPECT_EQ(timer->loop(), nullptr);
    timer->fireNow(); // nothing: invalid
    loop.advance(200);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopTimer, FireNowBeforeAddingFiresOnTheFirstPass)
{
    ManualLoop loop;
    loop.advance(3);
    int fired = 0;
    auto timer = RunLoopTimer::create(2, true, [&](RunLoopTimer&) { ++fired; });
    timer->fireNow();
    loop.addTimer(timer, kDefaultMode);
    EXPECT_EQ(timer->fireDate(), 3.0);
    loop.runOnePass();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer->fireDate(), 5.0);
}

TEST(RunLoopTimer, BelongsToOneLoopOnly)
{
    ManualLoop first;
    ManualLoop second;
    auto timer = RunLoopTimer::create(1, false, [](RunLoopTimer&) {});
    first.addTimer(timer, kDefaultMode);
    first.addTimer(timer, kEventTrackingMode); // more modes of the same loop are fine
    LogCapture log;
    second.addTimer(timer, kDefaultMode);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"MainLoop::addTimer: the timer already belongs to another loop"});
    EXPECT_EQ(timer->loop(), &first);
    EXPECT_EQ(second.nextTimerDate(), std::numeric_limits<double>::infinity());
    first.setMode(kEventTrackingMode);
    EXPECT_EQ(first.nextTimerDate(), 1.0);
}

TEST(RunLoopTimer, ZeroIntervalRepeatingTimerCannotSpinThePass)
{
    ManualLoop loop;
    int fired = 0;
    auto timer = RunLoopTimer::create(0, true, [&](RunLoopTimer&) { ++fired; });
    EXPECT_EQ(timer->interval(), RunLoopTimer::kMinimumRepeatInterval);
    loop.addTimer(timer, kDefaultMode);
    loop.advance(0.00095);
    EXPECT_EQ(fired, 9);
}

} // namespace
