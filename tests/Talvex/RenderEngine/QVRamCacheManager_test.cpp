#include "Talvex/RenderEngine/ImageCacheTestKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheRenderCompletion.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPtr.h>
#include <nimbrel/core/NBRef.h>
#include <runtime/ManualLoop.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

CMTime ramFrame(CMTimeValue n) { return CMTimeMake(n, 1); }

class SilentProgressView : public QVRamCacheProgressView {
public:
    void setWindowTitle(const std::string&) override {}
    void setTitle(const std::string&) override {}
    void setFrameText(const std::string& text) override { frameTexts.push_back(text); }
    void setProgress(double) override {}
    void setElapsedText(const std::string&) override {}
    void setRemainingText(const std::string& text, bool isFailure) override
    {
        remaining = text;
        failed = isFailure;
    }
    void setButtonTitle(const std::string&) override {}
    void setCloseWhenDone(bool on) override { closeWhenDone = on; }
    void setPicture(const std::shared_ptr<KWBitmap>&) override {}
    int pictureWidth() const override { return 320; }
    int pictureHeight() const override { return 240; }
    void setPictureBackground(const KWColor& colour) override { background = colour; }
    std::string remaining;
    KWColor background;
    bool failed = false;
    bool closeWhenDone = false;
    std::vector<std::string> frameTexts;
};

/// A 300-frame scene at one frame per second; the shared manager's builder
/// jobs are kept here.
class RamCacheManagerTest : public ::testing::Test {
protected:
    RamCacheManagerTest()
    {
        rt::MainLoop::install(&loop);
        scene.getSettings().setFrameRate(1.0, false);
        scene.setTimeRange(KWTimeRange(ramFrame(0), ramFrame(300)));
        scene.setPlayRange(KWTimeRange(ramFrame(0), ramFrame(300)));
        QVPlaybackScheduler::JobSink sink{[this](NBRenderJob* job) { jobs.emplace_back(job); }, {}};
        manager->setProgressView(&view);
        manager->setJobSink(sink);
    }
    ~RamCacheManagerTest() override
    {
        // What this test handed the shared manager goes with it.
        manager->stopRamPreview();
        manager->setProgressView(nullptr);
        manager->setJobSink({});
        manager->setDocument(nullptr);
        manager->setClock({});
        manager->setParamsFiller({});
        jobs.clear();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    QVNBBuilderJob& job(std::size_t i) { return *static_cast<QVNBBuilderJob*>(jobs.at(i).get()); }
    CMTime jobTime(std::size_t i) { return job(i).getTime(); }
    /// The answer of job i, as its render node sends it.
    std::shared_ptr<QVRenderResult> resultOf(std::size_t i)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = job(i).getTime();
        result->cacheKey = job(i).getCacheKey();
        result->userData = job(i).userData;
        return result;
    }
    /// The frame at time answered, from a job of the current preview.
    void finish(const CMTime& time)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = time;
        result->userData = job(jobs.size() - 1).userData;
        manager->renderNodeFinished(nullptr, &result);
    }

    // First made, last gone: the frames the manager caches go to the
    // application's own image cache.
    qvtest::OwnImageCache ownCache;
    rt::ManualLoop loop;
    QVScene scene{nullptr};
    SilentProgressView view;
    std::vector<NBRef<NBRenderJob>> jobs;
    QVRamCacheManager* manager = &QVRamCacheManager::sharedInstance();
};

} // namespace

TEST_F(RamCacheManagerTest, TheRangeIsShortenedToWhatFitsTheImageCache)
{
    const struct {
        const char* name;
        std::uint64_t cache, image;
        CMTime end, expected;
    } cases[] = {
        {"125 of 300 fit", 1000000000ull, 8000000ull, ramFrame(300), ramFrame(125)},
        {"all fit", 1000000000ull, 8000000ull, ramFrame(100), ramFrame(100)},
        {"empty region of interest", 1000000000ull, 0, ramFrame(300), ramFrame(300)},
        {"nothing fits", 100, 8000000ull, ramFrame(300), ramFrame(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVRamCacheManager::fitEndTime(ramFrame(0), c.end, &scene, c.cache, c.image), c.expected);
    }
}

TEST_F(RamCacheManagerTest, WithoutADocumentTheRegionOfInterestIsEmptyAndNothingNeedsRoom)
{
    // No document fills the render parameters, before a preview and after.
    const KWRect<int> before = manager->getRenderROI();
    EXPECT_TRUE(before.width <= 0 || before.height <= 0);
    EXPECT_EQ(manager->getImageSize(), 0u);
    manager->renderScene(&scene, ramFrame(5), ramFrame(5));
    const KWRect<int> after = manager->getRenderROI();
    EXPECT_TRUE(after.width <= 0 || after.height <= 0);
    EXPECT_EQ(manager->getImageSize(), 0u);
}

TEST_F(RamCacheManagerTest, AOneFramePreviewOpensAndClosesItsDialog)
{
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(5), ramFrame(5)));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobTime(0), ramFrame(5));
    EXPECT_FALSE(manager->isRendering());
    EXPECT_EQ(view.remaining, "Finished");
    EXPECT_TRUE(manager->ramCacheDone(ramFrame(5)));
    EXPECT_FALSE(manager->ramCacheDone(ramFrame(4)));
}

TEST_F(RamCacheManagerTest, TheDialogShowsThePictureOverTheScenesBackground)
{
    const struct {
        float red, green, blue;
    } cases[] = {{0.25f, 0.5f, 0.75f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.red);
        scene.getSettings().backgroundColor = KWColor(c.red, c.green, c.blue, KWColorSpaceCache::sRGB());
        view.background = KWColor();
        manager->renderScene(&scene, ramFrame(5), ramFrame(5));
        EXPECT_EQ(view.background.getRed(), c.red);
        EXPECT_EQ(view.background.getGreen(), c.green);
        EXPECT_EQ(view.background.getBlue(), c.blue);
        jobs.clear();
    }
}

TEST_F(RamCacheManagerTest, EachFinishedFrameSchedulesOneMoreAndAFailureEndsThePreview)
{
    loop.post([this] {
        ASSERT_EQ(jobs.size(), 2u);
        auto result = resultOf(0);
        manager->renderNodeFinished(nullptr, &result);
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_EQ(jobTime(2), ramFrame(2));
        const CMTime failed = jobTime(1);
        manager->renderNodeCancelled(&failed, job(1).userData);
        EXPECT_FALSE(manager->isRendering());
        // A frame still arriving schedules nothing more.
        result = resultOf(2);
        manager->renderNodeFinished(nullptr, &result);
        EXPECT_EQ(jobs.size(), 3u);
    }, rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(0), ramFrame(9)));
    EXPECT_TRUE(manager->failed());
    EXPECT_TRUE(view.failed);
    EXPECT_EQ(view.remaining, "A frame failed to render");
}

// With close-when-done off the dialog stays open at the end; a frame's
// progress that arrives after it leaves the finished text standing.
TEST_F(RamCacheManagerTest, ProgressArrivingAfterTheEndKeepsTheFinishedText)
{
    loop.post([this] {
        manager->setCloseProgressWhenDone(false);
        ASSERT_EQ(jobs.size(), 2u);
        finish(jobTime(0)); // its progress is on its way to the main loop
        finish(jobTime(1)); // the last frame: done
        EXPECT_EQ(view.remaining, "Finished");
        // Close, once what the frames posted has arrived.
        loop.post([this] { manager->getController().abortRenderPressed(); }, rt::kModalPanelMode);
    }, rt::kModalPanelMode);
    manager->renderScene(&scene, ramFrame(0), ramFrame(1));
    EXPECT_GE(view.frameTexts.size(), 2u);
    EXPECT_EQ(view.remaining, "Finished") << "not a frame's estimate";
}

/// The canvas of the time bars: the test's scene.
class SceneCanvas : public QVCacheDisplayCanvas {
public:
    explicit SceneCanvas(QVScene* scene) : _scene(scene) {}
    QVScene* getCacheDisplayScene() override { return _scene; }
    bool isPlaying() override { return false; }
    bool getCacheDisplayRenderParams(QVRenderParams*, const CMTime&) override { return false; }

private:
    QVScene* _scene;
};

// The time bars mark exactly the frames that finished: each its own frame,
// nothing for the failed one or those not rendered, also when a frame
// finishes after the failure.
TEST_F(RamCacheManagerTest, TheTimeBarsMarkOnlyTheFramesThatFinished)
{
    SceneCanvas canvas(&scene);
    QVCacheDisplayManager displays(&canvas);
    displays.setWorkClock([] { return 0.0; });
    loop.post([this] {
        ASSERT_EQ(jobs.size(), 2u);
        finish(jobTime(0)); // frame 0; frame 2 is scheduled
        const CMTime failed = jobTime(1);
        manager->renderNodeCancelled(&failed, job(1).userData);
        finish(jobTime(2)); // frame 2 arrives after the failure
    }, rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, &displays, ramFrame(0), ramFrame(9)));
    loop.runUntilIdle();
    ASSERT_NE(displays.getFrames(), nullptr);
    const std::vector<KWTimeRange> ranges = displays.getFrames()->getRanges();
    // Frames 0 and 2 (the set bridges the one-frame gap of the failed
    // frame 1), and nothing past frame 2.
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], KWTimeRange(ramFrame(0), ramFrame(3)));
    displays.clearCached();
}

TEST(QVRamCacheRenderCompletion, StartsEmptyAndKeepsWhatItIsGiven)
{
    QVRamCacheRenderCompletion completion;
    EXPECT_EQ(completion.getImage(), nullptr);
    EXPECT_EQ(completion.getTime(), kCMTimeZero);
    EXPECT_EQ(completion.getRenderTime(), 0u);
    EXPECT_FALSE(completion.getRamCacheManager());
    auto image = std::make_shared<KWBitmap>(2, 2, KWPixelFormat::kGray8, KWColorSpaceHandle());
    completion.setImage(image);
    completion.setTime(ramFrame(7));
    EXPECT_EQ(completion.getImage(), image);
    EXPECT_EQ(completion.getTime(), ramFrame(7));
}

TEST_F(RamCacheManagerTest, TheOpenDialogIsUpdatedAtMostEveryTenthOfASecond)
{
    double now = 0.0;
    manager->setClock([&now] { return now; });
    loop.post(
        [this, &now] {
            view.frameTexts.clear();
            finish(jobTime(0)); // sent
            now = 0.05;
            finish(jobTime(1)); // too soon
            now = 0.2;
            finish(jobTime(2)); // sent
            // After the updates posted above.
            loop.post(
                [this] {
                    EXPECT_EQ(view.frameTexts.size(), 2u);
                    manager->abortRender();
                    manager->getController().closeDialog();
                },
                rt::kModalPanelMode);
        },
        rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(0), ramFrame(9)));
    // A closed dialog takes no update.
    auto completion = std::make_shared<QVRamCacheRenderCompletion>();
    completion->setTime(ramFrame(3));
    const std::size_t before = view.frameTexts.size();
    manager->updateProgressDialog(completion);
    EXPECT_EQ(view.frameTexts.size(), before);
}

TEST_F(RamCacheManagerTest, TheWindowsDocumentIsProcessingUntilAFrameFinishes)
{
    QVObjCDocument document;
    manager->setDocument(&document);
    bool processing = false;
    loop.post(
        [&] {
            processing = document.isProcessing();
            finish(jobTime(0));
            EXPECT_FALSE(document.isProcessing());
            manager->abortRender();
            manager->getController().closeDialog();
        },
        rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(0), ramFrame(9)));
    EXPECT_TRUE(processing);
    // The frames' rate of the whole preview is kept for the report.
    EXPECT_GT(manager->getLastFrameRate(), 0.0);
}

TEST_F(RamCacheManagerTest, RamCacheDoneFromTheEndOn)
{
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(7), ramFrame(7)));
    const struct {
        CMTime time;
        bool done;
    } cases[] = {{ramFrame(0), false}, {ramFrame(6), false}, {ramFrame(7), true},
                 {ramFrame(8), true},  {ramFrame(300), true}, {CMTimeMake(15, 2), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CMTimeGetSeconds(c.time));
        EXPECT_EQ(manager->ramCacheDone(c.time), c.done);
    }
}

// The one manager serves every preview: the time strategy stays (an
// identity one made at the first start when none is set), the clock and
// the footage scheduler are the new start's.
TEST_F(RamCacheManagerTest, ASecondPreviewKeepsTheTimeStrategyAndMakesANewClockAndFootageScheduler)
{
    EXPECT_EQ(&QVRamCacheManager::sharedInstance(), manager) << "one manager";
    manager->setTimeStrategy(nullptr);
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(5), ramFrame(5)));
    EXPECT_EQ(view.remaining, "Finished");
    const std::shared_ptr<QVTimeStrategy> strategy = manager->getTimeStrategy();
    const std::shared_ptr<QVEveryFramePlaybackClock> clock = manager->getPlaybackClock();
    const std::shared_ptr<QVFootageScheduler> footage = manager->getFootageScheduler();
    ASSERT_NE(strategy, nullptr);
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(footage, nullptr);
    EXPECT_EQ((*strategy)(ramFrame(12)), ramFrame(12)) << "an identity strategy";
    manager->stopRamPreview();
    jobs.clear();
    view.remaining.clear();

    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(20), ramFrame(20)));
    EXPECT_EQ(view.remaining, "Finished");
    EXPECT_EQ(manager->getTimeStrategy(), strategy);
    // The first ones are still held here, so a new one cannot share an address.
    EXPECT_NE(manager->getPlaybackClock(), clock);
    EXPECT_NE(manager->getFootageScheduler(), footage);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobTime(0), ramFrame(20)) << "the new clock starts at the new range";
}

// A preview whose close-when-done was turned off, and whose dialog was
// asked to close once more after it had ended (its render finishing as its
// window closed): the next one shows the box checked, stays open while it
// renders and closes itself when done.
TEST_F(RamCacheManagerTest, EachStartClosesWhenDoneAndForgetsTheLastDialogsLateClose)
{
    loop.post([this] {
        manager->setCloseProgressWhenDone(false);
        ASSERT_EQ(jobs.size(), 2u);
        finish(jobTime(0));
        finish(jobTime(1));
        EXPECT_EQ(view.remaining, "Finished");
        loop.post([this] { manager->getController().abortRenderPressed(); }, rt::kModalPanelMode);
    }, rt::kModalPanelMode);
    manager->renderScene(&scene, ramFrame(0), ramFrame(1));
    manager->stopRamPreview();
    manager->getController().closeDialog();
    jobs.clear();
    view.closeWhenDone = false;

    bool ran = false;
    bool openWhileRendering = false;
    // Once the dialog's loop runs (after what the opening posts).
    loop.post([&] {
        loop.post([&] {
            ran = true;
            openWhileRendering = manager->getController().isOpen();
            EXPECT_TRUE(manager->closeProgressWhenDone());
            ASSERT_EQ(jobs.size(), 2u);
            finish(jobTime(0));
            finish(jobTime(1));
        }, rt::kModalPanelMode);
    }, rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, ramFrame(10), ramFrame(11)));
    EXPECT_TRUE(view.closeWhenDone) << "the box is checked from the opening on";
    EXPECT_TRUE(ran) << "the dialog ran";
    EXPECT_TRUE(openWhileRendering);
    EXPECT_EQ(view.remaining, "Finished");
    EXPECT_FALSE(manager->getController().isOpen()) << "closed by itself when done";
}

namespace {

std::shared_ptr<KWBitmap> ramTestBitmap()
{
    return std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kGray8, KWColorSpaceHandle());
}

} // namespace

// A frame of an earlier preview that arrives while the next one renders is
// stored in the image cache, and schedules, shows and marks nothing; that
// preview's late cancellation fails nothing of the next one.
TEST_F(RamCacheManagerTest, AnEarlierPreviewsFrameIsOnlyStoredAndItsCancellationFailsNothing)
{
    const std::uint64_t cacheBefore = QVCacheManager::Instance()->getImageCacheLimit();
    QVCacheManager::Instance()->setImageCache(std::uint64_t(64) << 20);
    SceneCanvas canvas(&scene);
    QVCacheDisplayManager displays(&canvas);
    displays.setWorkClock([] { return 0.0; });
    // The first preview is cancelled with both its jobs still rendering.
    loop.post([this] {
        ASSERT_EQ(jobs.size(), 2u);
        manager->getController().abortRenderPressed();
    }, rt::kModalPanelMode);
    manager->renderScene(&scene, &displays, ramFrame(0), ramFrame(9));
    manager->stopRamPreview();
    loop.runUntilIdle();
    ASSERT_EQ(jobs.size(), 2u);
    std::shared_ptr<QVRenderResult> late = resultOf(0);
    late->image = ramTestBitmap();
    late->cacheKey = KWHash128(0x5a11, 1, 2, 3);
    const CMTime cancelledTime = jobTime(1);
    void* const cancelledTag = job(1).userData;
    jobs.clear();

    loop.post([&] {
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobTime(0), ramFrame(20));
        view.frameTexts.clear();
        manager->renderNodeFinished(nullptr, &late);
        EXPECT_EQ(jobs.size(), 2u) << "the earlier frame schedules nothing";
        EXPECT_TRUE(QVCacheManager::Instance()->isImageCachedForKey(late->cacheKey)) << "it is stored";
        manager->renderNodeCancelled(&cancelledTime, cancelledTag);
        EXPECT_TRUE(manager->isRendering()) << "the earlier cancellation ends nothing";
        EXPECT_FALSE(manager->failed());
        // The current preview's own frame goes on as ever.
        finish(jobTime(0));
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_EQ(jobTime(2), ramFrame(22));
        loop.post([this] {
            EXPECT_EQ(view.frameTexts.size(), 1u) << "only the current frame reached the dialog";
            manager->getController().abortRenderPressed();
        }, rt::kModalPanelMode);
    }, rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, &displays, ramFrame(20), ramFrame(29)));
    EXPECT_FALSE(manager->failed());
    EXPECT_FALSE(view.failed);
    loop.runUntilIdle();
    ASSERT_NE(displays.getFrames(), nullptr);
    const std::vector<KWTimeRange> ranges = displays.getFrames()->getRanges();
    ASSERT_EQ(ranges.size(), 1u) << "frame 0 of the earlier preview is not marked";
    EXPECT_EQ(ranges[0], KWTimeRange(ramFrame(20), ramFrame(1)));
    displays.clearCached();
    QVCacheManager::Instance()->clearImageCache();
    QVCacheManager::Instance()->setImageCache(cacheBefore);
}

// Cancel in the dialog: no job is scheduled after it, and a frame whose job
// was already rendering still arrives, is cached and is marked.
TEST_F(RamCacheManagerTest, CancellingStopsSchedulingAtOnceAndRunningFramesAreStillCached)
{
    const std::uint64_t cacheBefore = QVCacheManager::Instance()->getImageCacheLimit();
    QVCacheManager::Instance()->setImageCache(std::uint64_t(64) << 20);
    SceneCanvas canvas(&scene);
    QVCacheDisplayManager displays(&canvas);
    displays.setWorkClock([] { return 0.0; });
    const KWHash128 key(0xca7c, 4, 5, 6);
    loop.post([&] {
        ASSERT_EQ(jobs.size(), 2u);
        manager->getController().abortRenderPressed();
        EXPECT_TRUE(manager->aborted());
        EXPECT_FALSE(manager->isRendering());
        std::shared_ptr<QVRenderResult> running = resultOf(1);
        running->image = ramTestBitmap();
        running->cacheKey = key;
        manager->renderNodeFinished(nullptr, &running);
        EXPECT_EQ(jobs.size(), 2u) << "nothing scheduled after the cancel";
        EXPECT_TRUE(QVCacheManager::Instance()->isImageCachedForKey(key));
        // The other one is cancelled by the abort: nothing is reported.
        const CMTime cancelled = jobTime(0);
        manager->renderNodeCancelled(&cancelled, job(0).userData);
    }, rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, &displays, ramFrame(0), ramFrame(9)));
    EXPECT_FALSE(manager->failed());
    EXPECT_FALSE(view.failed);
    loop.runUntilIdle();
    ASSERT_NE(displays.getFrames(), nullptr);
    const std::vector<KWTimeRange> ranges = displays.getFrames()->getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], KWTimeRange(ramFrame(1), ramFrame(1)));
    displays.clearCached();
    QVCacheManager::Instance()->clearImageCache();
    QVCacheManager::Instance()->setImageCache(cacheBefore);
}

// Time bars that go while a frame of their preview is still rendering: the
// manager lets go of them, and the frame, when it arrives, is still stored
// in the image cache.
TEST_F(RamCacheManagerTest, AFrameArrivingAfterItsTimeBarsWentIsStillCached)
{
    const std::uint64_t cacheBefore = QVCacheManager::Instance()->getImageCacheLimit();
    QVCacheManager::Instance()->setImageCache(std::uint64_t(64) << 20);
    SceneCanvas canvas(&scene);
    auto displays = std::make_unique<QVCacheDisplayManager>(&canvas);
    displays->setWorkClock([] { return 0.0; });
    loop.post([this] {
        ASSERT_EQ(jobs.size(), 2u);
        finish(jobTime(0));
        manager->getController().abortRenderPressed();
    }, rt::kModalPanelMode);
    EXPECT_FALSE(manager->renderScene(&scene, displays.get(), ramFrame(0), ramFrame(9)));
    manager->stopRamPreview();
    loop.runUntilIdle();
    EXPECT_EQ(manager->getCacheDisplayManager(), displays.get());
    ASSERT_NE(displays->getFrames(), nullptr);
    EXPECT_EQ(displays->getFrames()->getRanges(), std::vector<KWTimeRange>{KWTimeRange(ramFrame(0), ramFrame(1))});

    displays.reset();
    EXPECT_EQ(manager->getCacheDisplayManager(), nullptr);
    std::shared_ptr<QVRenderResult> late = resultOf(1);
    late->image = ramTestBitmap();
    late->cacheKey = KWHash128(0x90e, 7, 8, 9);
    manager->renderNodeFinished(nullptr, &late);
    loop.runUntilIdle();
    EXPECT_TRUE(QVCacheManager::Instance()->isImageCachedForKey(late->cacheKey));
    QVCacheManager::Instance()->clearImageCache();
    QVCacheManager::Instance()->setImageCache(cacheBefore);
}
