#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheRenderCompletion.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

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
    void setCloseWhenDone(bool) override {}
    void setPicture(const std::shared_ptr<KWBitmap>&) override {}
    int pictureWidth() const override { return 320; }
    int pictureHeight() const override { return 240; }
    void setPictureBackground(const KWColor& colour) override { background = colour; }
    std::string remaining;
    KWColor background;
    bool failed = false;
    std::vector<std::string> frameTexts;
};

/// A 300-frame scene at one frame per second; builder jobs are kept here.
class RamCacheManagerTest : public ::testing::Test {
protected:
    RamCacheManagerTest()
    {
        rt::MainLoop::install(&loop);
        scene.getSettings().setFrameRate(1.0, false);
        scene.setTimeRange(KWTimeRange(ramFrame(0), ramFrame(300)));
        scene.setPlayRange(KWTimeRange(ramFrame(0), ramFrame(300)));
        QVPlaybackScheduler::JobSink sink{[this](NBRenderJob* job) { jobs.emplace_back(job); }, {}};
        manager = KWPtr<QVRamCacheManager>(new QVRamCacheManager(nullptr, &view, sink));
    }
    ~RamCacheManagerTest() override
    {
        jobs.clear();
        manager = nullptr;
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    CMTime jobTime(std::size_t i) { return static_cast<QVNBBuilderJob*>(jobs.at(i).get())->getTime(); }
    void finish(const CMTime& time)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = time;
        manager->renderNodeFinished(nullptr, &result);
    }

    rt::ManualLoop loop;
    QVScene scene{nullptr};
    SilentProgressView view;
    std::vector<NBRef<NBRenderJob>> jobs;
    KWPtr<QVRamCacheManager> manager;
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
        auto result = std::make_shared<QVRenderResult>();
        result->time = jobTime(0);
        manager->renderNodeFinished(nullptr, &result);
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_EQ(jobTime(2), ramFrame(2));
        const CMTime failed = jobTime(1);
        manager->renderNodeCancelled(&failed, nullptr);
        EXPECT_FALSE(manager->isRendering());
        // A frame still arriving schedules nothing more.
        result = std::make_shared<QVRenderResult>();
        result->time = jobTime(2);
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
        manager->renderNodeCancelled(&failed, nullptr);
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
