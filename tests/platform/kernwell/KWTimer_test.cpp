/*
 * Checks a pausable stopwatch against real sleeps. Time adds up between start or resume and pause
 * or stop, resume acts on a paused timer but not on a new or stopped one, and reset clears both
 * the state and the total.
 */
#include <kernwell/KWTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(KWTimerTest, AccumulatesOnlyWhileRunning)
{
    KWTimer timer;
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.elapsedSeconds(), 0.0);
    timer.start();
    sleepMs(20);
    timer.pause();
    EXPECT_TRUE(timer.isPaused());
    const double paused = timer.elapsedSeconds();
    // One millisecond of slack below the 20 ms sleep.
    EXPECT_GE(paused, 0.019);
    sleepMs(20);
    EXPECT_EQ(timer.elapsedSeconds(), paused) << "a paused timer does not advance";
    timer.resume();
    EXPECT_TRUE(timer.isRunning());
    sleepMs(10);
    EXPECT_GT(timer.elapsedSeconds(), paused);
    timer.reset();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(timer.isPaused());
    EXPECT_EQ(timer.elapsedSeconds(), 0.0);
}

TEST(KWTimerTest, ResumeWithoutPauseAndDoubleStartChangeNothing)
{
    KWTimer timer;
    timer.resume();
    EXPECT_FALSE(timer.isRunning());
    timer.start();
    sleepMs(5);
    const double before = timer.elapsedSeconds();
    timer.start(); // already running: keeps its start
    // A restart would drop the reading from about 5 ms back to nearly zero.
    EXPECT_GE(timer.elapsedSeconds(), before);
    timer.stop();
    EXPECT_FALSE(timer.isPaused());
    timer.resume(); // stopped, not paused
    EXPECT_FALSE(timer.isRunning());
}

} // namespace
