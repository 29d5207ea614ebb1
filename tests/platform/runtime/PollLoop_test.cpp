/*
 * Drives a run loop on the test's own thread through timers, posted work, observers and modal
 * runs, and checks what ends a run. The usual pattern is to queue work first and then block in
 * runFor, which answers true when something stopped the loop and false when the time ran out. Work
 * from a second thread is started inside the run, and that thread is joined once the run has
 * ended. Callbacks capture the test's locals by reference, so the run and the join must both
 * finish before those locals go out of scope.
 */
#include <runtime/PollLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace rt;

namespace {

// Generous: a run that reaches this has missed its wake-up.
constexpr double kPatience = 30;

TEST(PollLoop, TimerFiresAndStopEndsTheRun)
{
    PollLoop loop;
    std::vector<double> firings;
    // Read before the timer is created, so slot i cannot lie before start + 0.01 * (i + 1); the
    // third firing is checked against start + 0.03.
    const double start = loop.now();
    auto timer = RunLoopTimer::create(0.01, true, [&](RunLoopTimer& self) {
        firings.push_back(loop.now());
        // A repeating timer would go on firing; invalidating it here fixes the count at three and
        // makes the isValid check below meaningful.
        if (firings.size() == 3) {
            self.invalidate();
            loop.stop();
        }
    });
    loop.addTimer(timer, kDefaultMode);
    EXPECT_TRUE(loop.runFor(kPatience));
    ASSERT_EQ(firings.size(), 3u);
    // Never early: each firing at or after its slot.
    for (std::size_t i = 0; i < firings.size(); ++i)
        EXPECT_GE(firings[i], start + 0.01 * double(i + 1) - 1e-9);
    EXPECT_FALSE(timer->isValid());
}

TEST(PollLoop, PostFromAnotherThreadWakesTheLoop)
{
    PollLoop loop;
    // A default-constructed id matches no running thread, so the final comparison fails if the
    // inner post never ran.
    std::thread::id ranOn;
    std::thread worker;
    // Start the worker from inside the run, so that the loop is certainly
    // asleep (or about to be) when the post arrives.
    loop.post([&] {
        worker = std::thread([&] {
            loop.post([&] {
                ranOn = std::this_thread::get_id();
                loop.stop();
            });
        });
    });
    EXPECT_TRUE(loop.runFor(kPatience));
    // Joining before the locals die is required: destroying a joinable std::thread terminates the
    // program.
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(PollLoop, PostAndWaitFromAnotherThread)
{
    PollLoop loop;
    int value = 0;
    bool workerSawValue = false;
    std::thread worker;
    loop.post([&] {
        worker = std::thread([&] {
            // The wait orders the two threads: value is written on the loop's thread before
            // postAndWait returns, so the plain int needs no lock when the worker reads it next.
            loop.postAndWait([&] { value = 7; });
            workerSawValue = value == 7;
            loop.stop();
        });
    });
    EXPECT_TRUE(loop.runFor(kPatience));
    worker.join();
    EXPECT_TRUE(workerSawValue);
}

TEST(PollLoop, StopBeforeTheRunStartsEndsItAfterOnePass)
{
    PollLoop loop;
    int passes = 0;
    auto observer = RunLoopObserver::create(kActivityBeforeWaiting, true, 0,
                                            [&](RunLoopObserver&, RunLoopActivities) { ++passes; });
    loop.addObserver(observer, kCommonModes);
    // The join guarantees that the stop request is already in place when run begins. As run has no
    // time limit, a forgotten request would hang the test rather than fail it.
    std::thread([&] { loop.stop(); }).join();
    loop.run();
    EXPECT_EQ(passes, 1);
}

TEST(PollLoop, RunForReturnsWhenTheTimeIsUp)
{
    PollLoop loop;
    const double start = loop.now();
    EXPECT_FALSE(loop.runFor(0.02));
    EXPECT_GE(loop.now(), start + 0.02);
}

TEST(PollLoop, NestedModalRunsAnswerTheirCodesAndExitTheirModes)
{
    PollLoop loop;
    std::vector<std::pair<RunLoopActivities, RunLoopModes>> transitions;
    // Records each entry and exit with the mode current at that moment, which gives the nesting of
    // the three runs as a flat list.
    auto observer = RunLoopObserver::create(kActivityEntry | kActivityExit, true, 0,
                                            [&](RunLoopObserver&, RunLoopActivities activity) {
                                                transitions.emplace_back(activity, loop.currentMode());
                                            });
    loop.addObserver(observer, kCommonModes);

    std::vector<int> codes;
    bool defaultTimerFiredInModal = false;
    bool inModal = false;
    // The zero delay makes the timer due at once. It copies inModal when it fires, so firing
    // during either modal run would leave true behind.
    auto defaultTimer = RunLoopTimer::create(0, false, [&](RunLoopTimer&) { defaultTimerFiredInModal = inModal; });
    loop.post([&] {
        inModal = true;
        // A timer of the default mode becomes due but must wait for the modal run to end.
        loop.addTimer(defaultTimer, kDefaultMode);
        // Queued for the modal panel mode before that mode runs, so the block is carried out
        // inside the runModal call further down.
        loop.post(
            [&] {
                auto tracking = RunLoopTimer::create(0.005, false, [&](RunLoopTimer&) { loop.stopModal(2); });
                loop.addTimer(tracking, kEventTrackingMode);
                // Blocks until the tracking timer calls stopModal(2), so 2 is stored first. The
                // stopModal(1) after it then ends the panel run, whose code 1 is stored second.
                codes.push_back(loop.runModal(kEventTrackingMode));
                loop.stopModal(1);
            },
            kModalPanelMode);
        codes.push_back(loop.runModal(kModalPanelMode));
        inModal = false;
        // Posting the stop instead of calling it lets the loop return to the default mode, where
        // the waiting timer can fire.
        loop.post([&] { loop.stop(); });
    });
    EXPECT_TRUE(loop.runFor(kPatience));

    EXPECT_EQ(codes, (std::vector<int>{2, 1}));
    EXPECT_FALSE(defaultTimer->isValid()); // it fired, after the modal run
    EXPECT_FALSE(defaultTimerFiredInModal);
    const std::vector<std::pair<RunLoopActivities, RunLoopModes>> expected = {
        {kActivityEntry, kDefaultMode},       {kActivityEntry, kModalPanelMode},
        {kActivityEntry, kEventTrackingMode}, {kActivityExit, kEventTrackingMode},
        {kActivityExit, kModalPanelMode},     {kActivityExit, kDefaultMode}};
    EXPECT_EQ(transitions, expected);
    EXPECT_EQ(loop.currentMode(), kDefaultMode);
}

TEST(PollLoop, FireNowFromAnotherThreadWakesTheLoop)
{
    PollLoop loop;
    std::thread worker;
    // An hour is far beyond kPatience, so a run that ends in time was ended by fireNow and not by
    // the timer's own schedule.
    auto backstop = RunLoopTimer::create(3600, true, [&](RunLoopTimer&) { loop.stop(); });
    loop.addTimer(backstop, kCommonModes);
    loop.post([&] { worker = std::thread([&] { backstop->fireNow(); }); });
    EXPECT_TRUE(loop.runFor(kPatience));
    worker.join();
    backstop->invalidate();
}

} // namespace
