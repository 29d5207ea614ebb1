// The abort control of one render request: the grace period, forced aborts,
// the acknowledgement and the renderer's abort option.

#include <Talvex/Application/QVUtilities.h>
#include <Talvex/RenderEngine/QVProcessControl.h>

#include <kernwell/KWSemaphore.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Kept at file level because the handler is a plain function without arguments and has no other
// way to receive the answer.
int g_handlerAnswer = 0;
int progressHandler() { return g_handlerAnswer; }

} // namespace

TEST(QVProcessControl, AbortRequestsInsideTheGracePeriodAreDropped)
{
    // Ages in milliseconds since construction; the clock is moved by moving
    // the control's start, so the test takes no time.
    const struct {
        // The limit itself still counts as young: at 100 ms the request is dropped, at 101 ms it
        // is the first to pass.
        std::uint32_t age;
        bool aborted;
    } cases[] = {{0, false}, {50, false}, {100, false}, {101, true}, {150, true}, {5000, true}};
    for (const auto& c : cases) {
        // A new control for each age, since an abort once accepted would stay set for the cases
        // after it.
        QVProcessControl control;
        control.setCreationTime(QVGetTime() - c.age);
        control.abort();
        EXPECT_EQ(control.isAborted(), c.aborted) << "age " << c.age;
    }
}

TEST(QVProcessControl, TheGracePeriodSurvivesTheClockWrapping)
{
    // A control made just before the millisecond clock wraps is still young
    // just after it.
    QVProcessControl control;
    // In 32-bit arithmetic, adding 0xFFFFFFFF - 20 equals subtracting 21, so the unsigned
    // difference gives an age of 21 ms, well under the limit of 100.
    control.setCreationTime(QVGetTime() + 0xFFFFFFFFu - 20u);
    control.abort();
    EXPECT_FALSE(control.isAborted());
}

TEST(QVProcessControl, ForcedAbortIgnoresTheGracePeriodAndAcknowledgementSignalsOncePerCall)
{
    QVProcessControl control;
    KWSemaphore done;
    // The control is brand new, so a plain abort() would be dropped here; passing a semaphore is
    // what forces it.
    EXPECT_TRUE(control.abort(&done));
    EXPECT_TRUE(control.isAborted());
    EXPECT_FALSE(done.tryWait()) << "nothing signalled before the acknowledgement";
    control.aborted();
    EXPECT_TRUE(done.tryWait());
    EXPECT_FALSE(done.tryWait()) << "exactly once";
    // The second signal shows that the semaphore stays attached after the first acknowledgement,
    // so it has to outlive any later call of aborted().
    control.aborted();
    EXPECT_TRUE(done.tryWait());
    EXPECT_FALSE(done.tryWait());
    EXPECT_TRUE(control.isAborted()) << "an abort never goes back";
}

TEST(QVProcessControl, AcknowledgementWithoutSemaphoreStillMarksTheAbort)
{
    QVProcessControl control;
    // No abort was requested and the control has no age yet: the acknowledgement sets the state by
    // itself, outside the grace period.
    control.aborted();
    EXPECT_TRUE(control.isAborted());
}

TEST(QVProcessControl, TheProgressHandlerIsAnOutsideAbortTest)
{
    QVProcessControl control;
    control.setProgressHandler(&progressHandler);
    g_handlerAnswer = 0;
    EXPECT_FALSE(control.isAborted());
    g_handlerAnswer = 1;
    EXPECT_TRUE(control.isAborted()) << "no abort requested, the handler says so";
    // The handler is asked afresh on each isAborted(), and its answer is not kept: back at 0, the
    // control counts as running again, unlike after abort().
    g_handlerAnswer = 0;
    EXPECT_FALSE(control.isAborted());
}

TEST(QVProcessControl, TheAttachedRendererIsStoppedAndReleased)
{
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    renderer->SetOption(kNBOptionStatus, 0);
    QVProcessControl control;
    control.setNimbrelRenderer(renderer.get());
    EXPECT_EQ(control.getNimbrelRenderer(), renderer.get());

    control.abort(); // inside the grace period: the renderer runs on
    EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 0);

    // Moves the start back by a second, so the same plain abort() now passes and reaches the
    // renderer.
    control.setCreationTime(QVGetTime() - 1000);
    control.abort();
    EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 1);
    control.aborted();
    EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 0)
        << "the acknowledgement lets the renderer be used again";

    KWSemaphore done;
    // Forcing works again on a control that is already aborted and acknowledged: the option goes
    // from 0 back to 1.
    control.abort(&done);
    EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 1);
}

TEST(QVProcessControl, TheRendererOptionWaitsForTheRenderersOwnMutex)
{
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    renderer->SetOption(kNBOptionStatus, 0);
    QVProcessControl control;
    control.setNimbrelRenderer(renderer.get());
    std::atomic<bool> returned{false};
    std::thread aborter;
    {
        // Stands in for a render in progress, which holds this mutex on its own thread.
        std::lock_guard<std::recursive_mutex> rendering(renderer->GetMutex());
        aborter = std::thread([&] {
            // The semaphore dies with the thread's function, which is fine only because nobody
            // acknowledges this abort afterwards.
            KWSemaphore done;
            control.abort(&done);
            returned = true;
        });
        // Gives the other thread time to reach the mutex, so that the checks look at it while it
        // waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(returned.load()) << "the option changes only under the renderer's mutex";
        EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 0);
    }
    // Joined only after the block has released the mutex; joining inside it would wait forever on
    // a thread that waits for this one.
    aborter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 1);
}
