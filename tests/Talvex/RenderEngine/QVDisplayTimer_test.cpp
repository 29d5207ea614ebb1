/*
 * Steps a display timer through simulated time and checks which queued frames reach the viewer,
 * with and without the frame rate limit. A manual loop is installed as the main loop, so the tests
 * decide when time passes by calling advance. The viewer points back at the timer to clear its
 * abort pause. The limit lives in a shared preference manager, so it is set before each start and
 * reset in the fixture's destructor.
 */
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVDisplayTimer.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

/// Records the frames shown and the resumes asked.
class RecordingViewer : public QVPlaybackViewer {
public:
    double frameDuration() const override { return 0.04; }
    void updateDisplayFromDisplayLink(QVRenderResult* frame) override { shown.push_back(frame->time.value); }
    // Counts the request and clears the pause flag, so that the abort test can expect one resume
    // over two ticks.
    void resumePlaybackAfterAbort() override
    {
        ++resumes;
        if (timer)
            timer->pausedDuringAbort.exchange(false);
    }

    std::vector<CMTimeValue> shown;
    int resumes = 0;
    QVDisplayTimer* timer = nullptr;
};

/// A 25 frames-per-second scene whose frames 0-9 are rendered in a queue,
/// shown by a display timer on a manual main loop.
class DisplayTimerTest : public ::testing::Test {
protected:
    DisplayTimerTest()
    {
        rt::MainLoop::install(&loop);
        scene.getSettings().setFrameRate(25.0, false);
        scene.setTimeRange(KWTimeRange(CMTimeMake(0, 25), CMTimeMake(250, 25)));
        scene.setPlayRange(KWTimeRange(CMTimeMake(0, 25), CMTimeMake(250, 25)));
        viewer.timer = &timer;
        for (int n = 0; n < 10; ++n) {
            const CMTime t = scene.getSettings().getTimeForFrame(n);
            queue.insertPlaceholder(t);
            auto r = std::make_shared<QVRenderResult>();
            r->time = CMTimeMake(n, 1);
            queue.insertFrame(r, t);
        }
        queue.setForward(true);
    }
    ~DisplayTimerTest() override
    {
        // The timer stops while its loop is still installed, and the loop is uninstalled before
        // the member itself is destroyed.
        timer.stop();
        QVPreferenceManager::Instance()->setLimitFrameRate(false);
        rt::MainLoop::install(nullptr);
    }

    void start(bool limit)
    {
        QVPreferenceManager::Instance()->setLimitFrameRate(limit);
        timer.start(std::make_shared<QVEveryFramePlaybackClock>(&scene, kCMTimeZero, true));
    }

    // Members are destroyed in reverse order, so the timer goes before the viewer and queue it
    // points to, and the loop goes last.
    rt::ManualLoop loop;
    QVScene scene{nullptr};
    QVFrameQueue queue{25.0, 10};
    RecordingViewer viewer;
    QVDisplayTimer timer{&viewer, &queue};
};

} // namespace

TEST_F(DisplayTimerTest, TheLimitShowsAtMostOneFramePerFrameDuration)
{
    start(true);
    loop.advance(0.001);
    EXPECT_EQ(viewer.shown, std::vector<CMTimeValue>{0}); // the first tick pulls
    // Time is now 0.039 s, 38 ms after the first frame and short of the 40 ms duration; the next
    // step makes it 41 ms and frame 1 appears.
    loop.advance(0.038);
    EXPECT_EQ(viewer.shown, std::vector<CMTimeValue>{0});
    loop.advance(0.003);
    EXPECT_EQ(viewer.shown, (std::vector<CMTimeValue>{0, 1}));
}

TEST_F(DisplayTimerTest, WithoutTheLimitEveryTickPullsTheFrameDue)
{
    start(false);
    // The clock moves on by a frame for each pull, so five ticks of 1 ms show five frames although
    // less than one frame duration has passed.
    for (int tick = 0; tick < 5; ++tick)
        loop.advance(0.001);
    EXPECT_EQ(viewer.shown, (std::vector<CMTimeValue>{0, 1, 2, 3, 4}));
    timer.stop();
    EXPECT_FALSE(timer.isTicking());
    // Frames 5 to 9 are still queued, so a timer that kept ticking would add to the list here.
    loop.advance(0.01);
    EXPECT_EQ(viewer.shown.size(), 5u);
}

TEST_F(DisplayTimerTest, ATickPausedForAnAbortResumesAndStillPulls)
{
    start(true);
    timer.pausedDuringAbort.exchange(true);
    loop.advance(0.001);
    EXPECT_EQ(viewer.resumes, 1);
    EXPECT_EQ(viewer.shown, std::vector<CMTimeValue>{0});
    // The flag is clear by now, so this second tick asks for no further resume.
    loop.advance(0.001);
    EXPECT_EQ(viewer.resumes, 1);
}

TEST(QVDisplayCallback, WithoutAClockNothingIsPulled)
{
    QVFrameQueue queue(25.0, 2);
    QVDisplayCallback callback(nullptr, &queue);
    EXPECT_EQ(callback.pullFrame(), nullptr);
    EXPECT_FALSE(callback.hasClock());
}
