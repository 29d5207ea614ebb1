#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPtr.h>
#include <nimbrel/core/NBRef.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

CMTime displayFrame(CMTimeValue n) { return CMTimeMake(n, 1); }

/// A canvas on a 10-frame scene at one frame per second.
class TestCanvas : public QVCacheDisplayCanvas {
public:
    QVScene* getCacheDisplayScene() override { return scene; }
    bool isPlaying() override { return playing; }
    bool getCacheDisplayRenderParams(QVRenderParams* params, const CMTime& time) override
    {
        fill(params, time);
        return true;
    }
    /// Every frame of this scene renders alike: a size per frame gives each
    /// its own key. The height is new for every test of the process, so
    /// pictures an earlier test left in the cache never share a key with
    /// this test's frames.
    static void fill(QVRenderParams* params, const CMTime& time)
    {
        params->setWidth(7919 + static_cast<int>(CMTimeGetSeconds(time)));
        params->setHeight(6733 + testNumber);
    }
    static inline int testNumber = 0;
    void addCacheDisplayObserver(QVCacheDisplayManager*) override { ++observed; }
    void removeCacheDisplayObserver(QVCacheDisplayManager*) override { --observed; }
    QVScene* scene = nullptr;
    bool playing = false;
    int observed = 0;
};

class CountingDisplay : public QVCacheDisplay {
public:
    void setCacheDisplayManager(QVCacheDisplayManager* manager) override
    {
        if (_manager)
            _manager->removeDisplay(this);
        _manager = manager;
        if (_manager)
            _manager->addDisplay(this);
    }
    void updateCacheDisplay() override { ++updates; }
    int updates = 0;

private:
    QVCacheDisplayManager* _manager = nullptr;
};

class CacheDisplayManagerTest : public ::testing::Test {
protected:
    CacheDisplayManagerTest()
    {
        ++TestCanvas::testNumber;
        rt::MainLoop::install(&loop);
        scene.getSettings().setFrameRate(1.0, false);
        scene.setTimeRange(KWTimeRange(displayFrame(0), displayFrame(10)));
        scene.setPlayRange(KWTimeRange(displayFrame(0), displayFrame(10)));
        canvas.scene = &scene;
        QVCacheManager::Instance()->setImageCache(std::uint64_t(64) << 20);
        QVCacheManager::Instance()->clearImageCache();
        manager = std::make_unique<QVCacheDisplayManager>(&canvas);
        display.setCacheDisplayManager(manager.get());
    }
    ~CacheDisplayManagerTest() override
    {
        manager.reset();
        QVCacheManager::Instance()->clearImageCache();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    /// Caches a picture under the key the canvas's frame at `time` has.
    KWNSRef cacheFrame(const CMTime& time)
    {
        QVRenderParams params;
        TestCanvas::fill(&params, time);
        params.setTime(time);
        params.clearHashes();
        return QVCacheManager::Instance()->addImage(
            std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kGray8, KWColorSpaceHandle()),
            QVGetRAMCacheKey(params, &scene), 200, time);
    }

    rt::ManualLoop loop;
    QVScene scene{nullptr};
    TestCanvas canvas;
    CountingDisplay display;
    std::unique_ptr<QVCacheDisplayManager> manager;
};

} // namespace

TEST_F(CacheDisplayManagerTest, IsCachedTakesLocksOnlyWhileGrabbing)
{
    cacheFrame(displayFrame(3)).reset();
    EXPECT_TRUE(manager->isCached(displayFrame(3)));
    EXPECT_EQ(manager->getBitmapLockCount(), 1u);
    EXPECT_FALSE(manager->isCached(displayFrame(4)));
    EXPECT_EQ(manager->getBitmapLockCount(), 1u);

    manager->surrenderCacheLocks();
    EXPECT_EQ(manager->getBitmapLockCount(), 0u);
    EXPECT_TRUE(manager->isCached(displayFrame(3)));
    EXPECT_FALSE(manager->isCached(displayFrame(4)));
    EXPECT_EQ(manager->getBitmapLockCount(), 0u);

    // Locks handed in are kept in both states; an empty one drops the time.
    manager->addBitmapLock(displayFrame(3), KWHash128(1, 2, 3, 4), cacheFrame(displayFrame(3)));
    EXPECT_EQ(manager->getBitmapLockCount(), 1u);
    manager->addBitmapLock(displayFrame(3), KWHash128(1, 2, 3, 4), KWNSRef());
    EXPECT_EQ(manager->getBitmapLockCount(), 0u);
    manager->reacquireCacheLocks();
    EXPECT_TRUE(manager->isGrabbingLocks());
}

TEST_F(CacheDisplayManagerTest, AddedFramesMakeTheSetObserveAndRedrawAndClearingUndoesIt)
{
    EXPECT_EQ(manager->getFrames(), nullptr);
    manager->addCachedStart(displayFrame(2), displayFrame(4));
    ASSERT_NE(manager->getFrames(), nullptr);
    const std::vector<KWTimeRange> ranges = manager->getFrames()->getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(CMTimeCompare(ranges[0].start, displayFrame(2)), 0);
    EXPECT_EQ(CMTimeCompare(ranges[0].duration, displayFrame(3)), 0);
    EXPECT_EQ(display.updates, 1);
    EXPECT_EQ(canvas.observed, 1);
    manager->addCachedStart(displayFrame(5), displayFrame(5));
    EXPECT_EQ(canvas.observed, 1);

    manager->clearCached();
    EXPECT_EQ(manager->getFrames(), nullptr);
    EXPECT_EQ(canvas.observed, 0);
    EXPECT_EQ(display.updates, 3);
}

TEST_F(CacheDisplayManagerTest, PollingOnTheLastFrameGoesOnAtTheSceneStartAndCorrectsTheSet)
{
    manager->addCachedStart(displayFrame(0), displayFrame(9));
    const KWNSRef held = cacheFrame(displayFrame(0));
    // Frame 9 is not cached: it is cut off.
    manager->setCheckTime(displayFrame(9));
    manager->checkSomeFrames(false);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(10));
    std::vector<KWTimeRange> ranges = manager->getFrames()->getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(CMTimeCompare(ranges[0].duration, displayFrame(9)), 0);
    // Past the last frame: the scene's start, which is cached.
    manager->checkSomeFrames(false);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(1));
    EXPECT_EQ(manager->getBitmapLockCount(), 1u);

    // A timed pass wraps round the scene until its time is up: what is left
    // is frame 0 alone. The work clock moves 1/256 s a reading (exact in
    // binary), so every frame looked at costs that much and the 0.05 s budget
    // ends the pass after 13 frames (1 to 9, 0, 1 to 3), however loaded the
    // machine is.
    double clock = 0.0;
    manager->setWorkClock([&clock] { return clock += 1.0 / 256.0; });
    manager->checkSomeFrames(true);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(4));
    ranges = manager->getFrames()->getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(CMTimeCompare(ranges[0].start, displayFrame(0)), 0);
    EXPECT_EQ(CMTimeCompare(ranges[0].duration, displayFrame(1)), 0);
}

TEST_F(CacheDisplayManagerTest, NotificationsRecheckTheCurrentFrameAndStartPolling)
{
    manager->addCachedStart(displayFrame(0), displayFrame(5));
    scene.setCurrentTime(displayFrame(4));
    // Without a timer a change is not looked at.
    manager->notify(0x1);
    EXPECT_FALSE(manager->hasTimer());
    EXPECT_EQ(manager->getFrames()->getRanges().size(), 1u);

    manager->notify(0x8000);
    ASSERT_TRUE(manager->hasTimer());
    // It polls once a second, for as long as it is not stopped.
    EXPECT_EQ(manager->getTimer()->interval(), 1.0);
    EXPECT_TRUE(manager->getTimer()->repeats());
    EXPECT_EQ(manager->getCheckTime(), displayFrame(0));
    manager->notify(0x2);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(5));
    EXPECT_EQ(manager->getFrames()->getRanges().size(), 2u);

    // The timer looks only while the canvas does not play.
    canvas.playing = true;
    manager->setCheckTime(displayFrame(0));
    manager->timerAction();
    EXPECT_EQ(manager->getCheckTime(), displayFrame(0));
    manager->stopTimer();
    EXPECT_FALSE(manager->hasTimer());
}

TEST_F(CacheDisplayManagerTest, ThePollLooksOnTheMainLoopOnceASecondUntilItIsStopped)
{
    manager->addCachedStart(displayFrame(0), displayFrame(5));
    // Each reading of the work clock is a second later, so every pass is over
    // its budget after one frame: the check time counts the passes.
    double clock = 0.0;
    manager->setWorkClock([&clock] { return clock += 1.0; });
    manager->startTimer();
    ASSERT_TRUE(manager->hasTimer());
    EXPECT_EQ(manager->getCheckTime(), displayFrame(0));
    loop.advance(0.75);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(0)) << "no pass before the first second";
    loop.advance(0.25);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(1)) << "one pass at one second";
    loop.advance(1.0);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(2)) << "and one a second after";
    loop.advance(0.5);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(2));
    // While the canvas plays the ticks look at nothing.
    canvas.playing = true;
    loop.advance(0.5);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(2));
    canvas.playing = false;
    loop.advance(1.0);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(3));
    manager->stopTimer();
    loop.advance(5.0);
    EXPECT_EQ(manager->getCheckTime(), displayFrame(3)) << "a stopped poll looks no more";
}

TEST_F(CacheDisplayManagerTest, TheRamPreviewLendsItsLocksAndMarksEveryFrame)
{
    std::vector<NBRef<NBRenderJob>> jobs;
    QVPlaybackScheduler::JobSink sink{[&jobs](NBRenderJob* job) { jobs.emplace_back(job); }, {}};
    QVRamCacheSilentProgressView view(320, 240);
    QVRamCacheManager* ram = &QVRamCacheManager::sharedInstance();
    ram->setProgressView(&view);
    ram->setJobSink(sink);
    cacheFrame(displayFrame(8)).reset();
    EXPECT_TRUE(manager->isCached(displayFrame(8)));
    bool grabbing = true;
    loop.post(
        [&] {
            grabbing = manager->isGrabbingLocks();
            EXPECT_EQ(manager->getBitmapLockCount(), 0u);
            auto result = std::make_shared<QVRenderResult>();
            result->time = static_cast<QVNBBuilderJob*>(jobs.at(0).get())->getTime();
            result->image = std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kGray8, KWColorSpaceHandle());
            result->cacheKey = KWHash128(7, 7, 7, 7);
            result->userData = static_cast<QVNBBuilderJob*>(jobs.at(0).get())->userData;
            ram->renderNodeFinished(nullptr, &result);
            EXPECT_EQ(manager->getBitmapLockCount(), 1u);
            ram->abortRender();
            ram->getController().closeDialog();
        },
        rt::kModalPanelMode);
    ram->renderScene(&scene, manager.get(), displayFrame(0), displayFrame(5));
    EXPECT_FALSE(grabbing);
    EXPECT_TRUE(manager->isGrabbingLocks());
    loop.runUntilIdle();
    // The frame shows as cached, and no frame after it (none was rendered).
    ASSERT_NE(manager->getFrames(), nullptr);
    const std::vector<KWTimeRange> ranges = manager->getFrames()->getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(CMTimeCompare(ranges[0].start, displayFrame(0)), 0);
    EXPECT_EQ(CMTimeCompare(ranges[0].duration, displayFrame(1)), 0);
    ram->stopRamPreview();
    ram->setProgressView(nullptr);
    ram->setJobSink({});
    jobs.clear();
    loop.runUntilIdle();
}
