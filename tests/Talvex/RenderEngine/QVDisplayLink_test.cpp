/*
 * Drives a display link by hand with chosen display times, then once through its own ticker
 * thread. The fixture fills a queue with six rendered frames whose result times carry the frame
 * number, so the viewer's list tells which frames were shown and in what order. A shown frame goes
 * from the queue through the link to the viewer. In the threaded test that last step happens on
 * another thread, so the viewer guards its list with a mutex.
 */
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVDisplayLink.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

/// Records the frames shown, from whichever thread shows them.
class LinkViewer : public QVPlaybackViewer {
public:
    double frameDuration() const override { return 0.5; }
    void updateDisplayFromDisplayLink(QVRenderResult* frame) override
    {
        std::lock_guard guard(mutex);
        shown.push_back(frame->time.value);
        changed.notify_all();
    }
    void resumePlaybackAfterAbort() override {}
    // Returns a copy made under the lock, so a test can compare it while the ticker still appends.
    std::vector<CMTimeValue> getShown()
    {
        std::lock_guard guard(mutex);
        return shown;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CMTimeValue> shown;
};

/// Two frames a second; frames 0-5 rendered in the queue.
class DisplayLinkTest : public ::testing::Test {
protected:
    DisplayLinkTest()
    {
        scene.getSettings().setFrameRate(2.0, false);
        scene.setTimeRange(KWTimeRange(CMTimeMake(0, 2), CMTimeMake(20, 2)));
        scene.setPlayRange(KWTimeRange(CMTimeMake(0, 2), CMTimeMake(20, 2)));
        queue.setForward(true);
        // The queue key is the scene time, but the result carries n: frame 3 is queued at 1.5 s
        // and recorded as 3. The placeholder comes first because a result without a slot is
        // dropped.
        for (int n = 0; n < 6; ++n) {
            const CMTime t = scene.getSettings().getTimeForFrame(n);
            queue.insertPlaceholder(t);
            auto r = std::make_shared<QVRenderResult>();
            r->time = CMTimeMake(n, 1);
            queue.insertFrame(r, t);
        }
    }
    std::shared_ptr<QVPlaybackClock> clock()
    {
        return std::make_shared<QVEveryFramePlaybackClock>(&scene, kCMTimeZero, true);
    }
    static CMTime at(double seconds) { return CMTimeMakeWithSeconds(seconds, 1000000000); }

    QVScene scene{nullptr};
    QVFrameQueue queue{2.0, 6};
    LinkViewer viewer;
};

} // namespace

TEST_F(DisplayLinkTest, EachDueCallbackShowsTwoFramesAndMovesTwoFrameDurationsOn)
{
    QVDisplayLink link(&viewer, &queue);
    // Callbacks made here, without the ticker thread.
    link.QVDisplayCallback::start(clock());
    // The first callback only sets the next display time a frame ahead.
    link.execute(at(10.0));
    EXPECT_EQ(link.getNextDisplayTime(), at(10.5));
    EXPECT_TRUE(viewer.getShown().empty());
    link.execute(at(10.4));
    EXPECT_TRUE(viewer.getShown().empty());
    // Exactly on time counts as due. Two frames of 0.5 s move the next display time from 10.5 to
    // 11.5, so the callback at 11.0 shows nothing.
    link.execute(at(10.5));
    EXPECT_EQ(viewer.getShown(), (std::vector<CMTimeValue>{0, 1}));
    EXPECT_EQ(link.getNextDisplayTime(), at(11.5));
    link.execute(at(11.0));
    EXPECT_EQ(viewer.getShown().size(), 2u);
    link.execute(at(12.0));
    EXPECT_EQ(viewer.getShown(), (std::vector<CMTimeValue>{0, 1, 2, 3}));

    // After stop the next callback stops the link and shows nothing.
    link.stop();
    link.execute(at(20.0));
    EXPECT_FALSE(link.hasClock());
    EXPECT_EQ(viewer.getShown().size(), 4u);
}

TEST_F(DisplayLinkTest, TheTickerThreadShowsFramesUntilStopped)
{
    QVDisplayLink link(&viewer, &queue);
    link.start(clock());
    EXPECT_TRUE(link.isLinkRunning());
    {
        std::unique_lock lock(viewer.mutex);
        // The predicate reads the list directly because the wait already holds the mutex; getShown
        // would lock it a second time. It also covers frames shown before the wait began.
        viewer.changed.wait(lock, [this] { return viewer.shown.size() >= 2; });
    }
    link.stop();
    // The ticker takes the stop at its next callback; the destructor joins it.
    EXPECT_GE(viewer.getShown().size(), 2u);
    EXPECT_EQ(viewer.getShown()[0], 0);
    EXPECT_EQ(viewer.getShown()[1], 1);
}
