/*
 * Drives a playback session with nothing rendered: the jobs its scheduler submits land in a deque,
 * and each test answers them by hand as finished or cancelled. A run goes from start, through the
 * scheduler filling two frame slots and nextJob taking the oldest job, to finish or cancel, after
 * which a tick of the manual main loop shows the frame or passes over it. Time moves only through
 * loop.advance, so the tests can count ticks. The deque is shared with the scheduler, which is why
 * nextJob waits for it to go idle before looking.
 */
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVDisplayTimer.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPtr.h>
#include <nimbrel/core/NBRef.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace {

// The timescale is 1, so n is both a number of seconds and, at one frame per second, a frame
// number: sessionFrame(3) is frame 3 at 3 s.
CMTime sessionFrame(CMTimeValue n, CMTimeEpoch epoch = 0) { return CMTimeMakeWithEpoch(n, 1, epoch); }

/// Playback of a 1 frame-per-second scene whose builder jobs are kept here
/// instead of rendering; the test answers them as the render queue would.
class PlaybackSessionTest : public ::testing::Test {
protected:
    PlaybackSessionTest()
    {
        // Installed before the session is built and taken away only after the fixture has dropped
        // it, so whatever the session posts to the main loop lands here.
        rt::MainLoop::install(&loop);
        // The tests tick 1 ms at a time but expect a new one-second frame per tick, which needs
        // playback not held to the scene's rate.
        QVPreferenceManager::Instance()->setLimitFrameRate(false);
        scene.getSettings().setFrameRate(1.0, false);
        scene.setTimeRange(KWTimeRange(sessionFrame(0), sessionFrame(100)));
        scene.setPlayRange(KWTimeRange(sessionFrame(0), sessionFrame(100)));
        QVPlaybackScheduler::JobSink sink{[this](NBRenderJob* job) {
                                              std::lock_guard<std::mutex> guard(mutex);
                                              // nextJob dereferences what is stored here, so this
                                              // relies on each render job of the scheduler being a
                                              // builder job; the cast gives null for another type.
                                              jobs.emplace_back(dynamic_cast<QVNBBuilderJob*>(job));
                                          },
                                          [](NBUserJob*) {}};
        session = KWPtr<QVPlaybackSession>(new QVPlaybackSession(&scene, nullptr, sink));
    }
    ~PlaybackSessionTest() override
    {
        // The session is stopped first because the jobs are cleared without the lock, which counts
        // on nothing more being submitted.
        session->stop();
        jobs.clear();
        session = nullptr;
        // Runs what the session's release left on the loop while that loop is still installed.
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// Waits for the scheduler to fill the queue, then takes the oldest job.
    CMTime nextJob()
    {
        // The wait comes before the lock: the sink takes the same mutex, so waiting with it held
        // could block the scheduler for good.
        session->getScheduler()->waitUntilIdle();
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_FALSE(jobs.empty());
        // EXPECT_FALSE records the failure but goes on, and front() on an empty deque is
        // undefined.
        if (jobs.empty())
            return kCMTimeInvalid;
        const CMTime time = jobs.front()->getTime();
        jobs.pop_front();
        return time;
    }
    void finish(const CMTime& time)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = time;
        result->isPlaybackFrame = true;
        result->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
        // The session gets the address of a local shared pointer, so to keep the frame it must
        // take its own share during this call.
        session->renderNodeFinished(nullptr, &result);
    }
    // Passes no run with the cancellation, unlike the late one below that carries the run of its
    // job.
    void cancel(const CMTime& time) { session->renderNodeCancelled(&time, nullptr); }

    rt::ManualLoop loop;
    QVScene scene{nullptr};
    std::mutex mutex;
    std::deque<NBRef<QVNBBuilderJob>> jobs;
    KWPtr<QVPlaybackSession> session;
};

} // namespace

TEST_F(PlaybackSessionTest, ACancelledFrameIsCountedMissedAndPlaybackGoesOn)
{
    session->start(sessionFrame(0));
    // Frames 0 and 1 fill the two slots.
    finish(nextJob());
    // No abort is under way, so this cancellation makes frame 1 a missed frame instead of one to
    // render again.
    cancel(nextJob());
    loop.advance(0.001);
    loop.advance(0.001);
    // The freed slots brought frames 2 and 3.
    finish(nextJob());
    finish(nextJob());
    // Only frames 2 and 3 are left to show; the two spare ticks check that the counts stay put
    // when no further frame was answered.
    for (int tick = 0; tick < 4; ++tick)
        loop.advance(0.001);
    const auto counts = session->getCounts();
    EXPECT_EQ(counts.shown, 3u);
    EXPECT_EQ(counts.missed, 1u);
    // The missed frame 1 has its place in the shown times too, so four times stand against three
    // shown and one missed.
    EXPECT_EQ(session->getShownTimes(),
              (std::vector<CMTime>{sessionFrame(0), sessionFrame(1), sessionFrame(2), sessionFrame(3)}));
}

TEST_F(PlaybackSessionTest, ACancellationDuringAnAbortOnlyRemovesThePlaceholderAndResumeKeepsRenderedFrames)
{
    session->start(sessionFrame(0));
    const CMTime first = nextJob();
    const CMTime second = nextJob();
    finish(first);
    // Must come before the cancellation: the same call without the pause would count frame 1 as
    // missed, as in the test above.
    session->pausePlaybackDuringAbort();
    cancel(second);
    EXPECT_TRUE(session->getFrameQueue()->hasAvailableSlot());
    // The next tick resumes: frame 0 is kept and shown, frame 1 is rendered anew.
    loop.advance(0.001);
    EXPECT_EQ(session->getShownTimes(), std::vector<CMTime>{sessionFrame(0)});
    const CMTime again = nextJob();
    EXPECT_EQ(again, sessionFrame(1));
    finish(again);
    loop.advance(0.001);
    EXPECT_EQ(session->getShownTimes(), (std::vector<CMTime>{sessionFrame(0), sessionFrame(1)}));
    EXPECT_EQ(session->getCounts().missed, 0u);
}

TEST_F(PlaybackSessionTest, ACancellationOfAnEarlierRunArrivingAfterTheResumeIsDropped)
{
    session->start(sessionFrame(0));
    session->getScheduler()->waitUntilIdle();
    void* firstRun = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex);
        ASSERT_EQ(jobs.size(), 2u);
        // Entry 1 is the job for frame 1; its user data is kept because the job itself is taken
        // from the deque below.
        firstRun = jobs[1]->userData;
    }
    EXPECT_EQ(firstRun, reinterpret_cast<void*>(session->getRun()));
    const CMTime first = nextJob();
    const CMTime second = nextJob();
    finish(first);
    session->pausePlaybackDuringAbort();
    loop.advance(0.001); // resumes: frame 1 is sent again
    // Both runs now have a job for frame 1 with the same time, so only the run can tell their
    // answers apart.
    EXPECT_EQ(nextJob(), second);
    // The aborted job's cancellation comes late: the new job's slot stays.
    session->renderNodeCancelled(&second, firstRun);
    // Either slot may hold the frame, as the test does not depend on which one the resumed run
    // picked.
    EXPECT_TRUE(session->getFrameQueue()->getSlots()[0].time == second ||
                session->getFrameQueue()->getSlots()[1].time == second);
    finish(second);
    loop.advance(0.001);
    EXPECT_EQ(session->getShownTimes(), (std::vector<CMTime>{sessionFrame(0), sessionFrame(1)}));
    EXPECT_EQ(session->getCounts().missed, 0u);
}

// The scheduler thread, a worker thread answering frames and the main loop
// through start, abort-and-resume and stop, many times over; run under
// ThreadSanitizer by scripts/test-sanitizer.
TEST_F(PlaybackSessionTest, StartAbortResumeAndStopRepeatCleanly)
{
    for (int round = 0; round < 1000; ++round) {
        session->start(sessionFrame(0));
        const CMTime first = nextJob();
        const CMTime second = nextJob();
        std::thread worker([&] {
            finish(first);
            session->pausePlaybackDuringAbort();
            cancel(second);
        });
        // The tick has to come after all three calls; an earlier one could find frame 0 unfinished
        // and the total would fall short of 1000.
        worker.join();
        loop.advance(0.001);
        session->stop();
        {
            std::lock_guard<std::mutex> guard(mutex);
            // The resume sent new jobs that nobody answers; left here, they would be what nextJob
            // returns in the next round.
            jobs.clear();
        }
        loop.runUntilIdle();
    }
    EXPECT_EQ(session->getCounts().missed, 0u);
    // The counts add up across restarts: each round shows frame 0 and has frame 1 cancelled during
    // the abort, so 1000 rounds give 1000 shown and none missed.
    EXPECT_EQ(session->getCounts().shown, 1000u);
}
