// Playback on the real render queue: the scheduler's thread, the queue's
// workers rendering a small scene on the processor and the main loop's
// display timer, through start, abort-and-resume, stop and destruction, a
// thousand times over; run under ThreadSanitizer by scripts/test-sanitizer.

#include "RenderJobTestKit.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVDisplayTimer.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWPtr.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace playbacksessionrender_test {

using namespace renderjobtest;

class PlaybackSessionRenderTest : public RenderJobFixture {
protected:
    PlaybackSessionRenderTest()
    {
        rt::MainLoop::install(&loop);
        QVPreferenceManager::Instance()->setLimitFrameRate(false);
        scene().setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(100, 30)));
        scene().setPlayRange(KWTimeRange(kCMTimeZero, CMTimeMake(100, 30)));
    }
    ~PlaybackSessionRenderTest() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// Ticks the display until `count` frames were shown in all.
    void showUntil(QVPlaybackSession& session, std::uint64_t count)
    {
        while (session.getCounts().shown + session.getCounts().missed < count) {
            loop.advance(0.001);
            std::this_thread::yield();
        }
    }

    rt::ManualLoop loop;
};

} // namespace playbacksessionrender_test

using namespace playbacksessionrender_test;

TEST_F(PlaybackSessionRenderTest, StartAbortResumeStopAndDestructionRepeatCleanly)
{
    std::uint64_t shown = 0;
    for (int round = 0; round < 1000; ++round) {
        KWPtr<QVPlaybackSession> session(new QVPlaybackSession(&scene(), [this](QVRenderParams* params, const CMTime& time) {
            *params = frameParams(true, 0);
            params->state.time = time;
            params->clearHashes();
            return true;
        }));
        session->setLooping(true);
        session->start(kCMTimeZero);
        showUntil(*session, 1);
        // Renders are aborted while playing: the display's next tick resumes.
        session->pausePlaybackDuringAbort();
        scene().abortRenders(true);
        loop.advance(0.001);
        EXPECT_FALSE(session->getDisplayTimer()->pausedDuringAbort.load());
        showUntil(*session, 2);
        session->stop();
        scene().abortRenders(true);
        shown += session->getCounts().shown;
        EXPECT_EQ(session->getCounts().missed, 0u) << "round " << round;
        // The last reference goes on the main loop once the jobs let go.
        session = nullptr;
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
    }
    EXPECT_GE(shown, 2000u);
}
