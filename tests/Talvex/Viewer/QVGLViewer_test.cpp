// The canvas viewer without a window: the one-slot display queue, the frame
// rate, the region anticipation on an injected clock, the request
// parameters, the notification table, a cancelled newest request asked
// again, and the services' counters.

#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGLViewerRenderClient.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVNBRenderNode.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMetric.h>
#include <kernwell/KWRenderModel.h>
#include <runtime/ManualLoop.h>

#include <ui/Event.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace qvglviewer_test {

/// A viewer bound to a document of a given frame size, looking through a
/// simple camera whose filmback is the frame, with its queue switched off.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override { make(1920, 1080); }

    void make(int width, int height)
    {
        viewer.reset();
        document = std::make_unique<QVDocument>(false);
        QVSceneSettings& settings = scene()->getSettings();
        settings.width = width;
        settings.height = height;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(width, height));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.get());
        viewer->setViewerState(state());
        viewer->updateRenderManager();
        viewer->setupRenderableArea();
    }

    QVScene* scene() const { return document->getScene(); }
    QVViewerState* state() const { return document->getViewerState(0); }

    static std::shared_ptr<QVRenderResult> result(int tag)
    {
        auto r = std::make_shared<QVRenderResult>();
        r->image = std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        r->roi = KWRect<int>(tag, 0, 4, 4);
        r->time = kCMTimeZero;
        return r;
    }

    std::unique_ptr<QVDocument> document;
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<QVGLViewer> viewer;
};

// A viewer as made, before it renders: the empty rectangle (0, 0, −1, −1)
// for its region, bounds and gate, the identity pixel transform, no render
// result, a proxy count and rate of 0, and no borrowed font or window.
TEST(ViewerConstructionTest, TheMembersHeldByValueStartEmptyAndTheTransformAtIdentity)
{
    QVGLViewer viewer(ui::Rect(0, 0, 320, 240));
    EXPECT_EQ(viewer.roi(), KWRect<int>(0, 0, -1, -1));
    EXPECT_EQ(viewer.renderBounds(), KWRect<int>(0, 0, -1, -1));
    const KWRect<double> gate = viewer.renderGate();
    EXPECT_EQ(gate.x, 0.0);
    EXPECT_EQ(gate.y, 0.0);
    EXPECT_EQ(gate.width, -1.0);
    EXPECT_EQ(gate.height, -1.0);
    const KWMatrix44Tmpl<double> m = viewer.renderPixelTransform();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(m(r, c), r == c ? 1.0 : 0.0) << r << ", " << c;
        }
    }
    EXPECT_EQ(viewer.getRenderTexture(), nullptr);
    EXPECT_EQ(viewer.getRenderBitmap(), nullptr);
    EXPECT_EQ(viewer.proxyRendCount(), 0);
    EXPECT_EQ(viewer.getRate(), 0.0);
    // It lends the system font of size 12 until another is set.
    ASSERT_NE(viewer.tmpFont(), nullptr);
    EXPECT_EQ(viewer.tmpFont()->family, "DejaVu Sans");
    EXPECT_EQ(viewer.tmpFont()->size, 12.0);
    EXPECT_EQ(viewer.cachedWindowPtr(), nullptr);
    EXPECT_FALSE(viewer.isVideoOutputEnabled());
    EXPECT_TRUE(viewer.displayQueueEmpty());
}

// A colour is handed back in the window's colour space (sRGB here): linear
// mid grey becomes sRGB 0.7354; an sRGB colour stays as it is.
TEST(ViewerConstructionTest, AColourIsCorrectedIntoTheWindowsColourSpace)
{
    QVGLViewer viewer(ui::Rect(0, 0, 320, 240));
    const KWColor linear(0.5f, 0.5f, 0.5f, 0.25f, KWColorSpaceCache::linearRec709());
    const KWColor shown = viewer.correctColorForDisplay(linear);
    EXPECT_EQ(shown.getColorSpace().getColorSpaceID(), KWColorSpaceCache::sRGB().getColorSpaceID());
    EXPECT_NEAR(shown.getRed(), 0.7354f, 2e-3f);
    EXPECT_NEAR(shown.getGreen(), 0.7354f, 2e-3f);
    EXPECT_NEAR(shown.getBlue(), 0.7354f, 2e-3f);
    EXPECT_FLOAT_EQ(shown.getAlpha(), 0.25f);
    const KWColor already(0.2f, 0.4f, 0.6f, 1.0f, KWColorSpaceCache::sRGB());
    const KWColor same = viewer.correctColorForDisplay(already);
    EXPECT_NEAR(same.getRed(), 0.2f, 1e-4f);
    EXPECT_NEAR(same.getGreen(), 0.4f, 1e-4f);
    EXPECT_NEAR(same.getBlue(), 0.6f, 1e-4f);
}

// The host answers of a viewer without a document, and the notification
// questions, which read only the flags.
TEST(ViewerConstructionTest, WithoutADocumentTheHostAnswersTheDefaults)
{
    QVGLViewer viewer(ui::Rect(0, 0, 320, 240));
    EXPECT_EQ(viewer.getSceneWidth(), 0.0);
    EXPECT_EQ(viewer.getSceneHeight(), 0.0);
    EXPECT_EQ(viewer.scenePixelAspectRatio(), 1.0);
    EXPECT_FALSE(viewer.has3DObjects());
    EXPECT_EQ(CMTimeCompare(viewer.getFrameDuration(), kCMTimeZero), 0);
    EXPECT_EQ(viewer.workingColorSpace().getColorSpaceID(),
              KWGetDefaultRenderModel().getWorkingColorSpace().getColorSpaceID());
    EXPECT_EQ(viewer.workingColorSpace().getColorSpaceID(), KWColorSpaceCache::linearRec709().getColorSpaceID())
        << "the default model's linear space";
    EXPECT_EQ(viewer.blendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    EXPECT_FALSE(viewer.isInTemporaryUndo());
    EXPECT_TRUE(viewer.isPlexa());
    EXPECT_TRUE(viewer.proUI());
    struct Row {
        std::uint32_t flags;
        bool channel, sceneList;
    };
    const Row rows[] = {{0x4, true, false}, {0x8, true, false}, {0x10, false, true}, {0x2, false, false},
                        {0x1C, true, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(viewer.channelChanged(r.flags), r.channel) << r.flags;
        EXPECT_EQ(viewer.sceneListChanged(r.flags), r.sceneList) << r.flags;
        EXPECT_FALSE(viewer.timeRangeChanged(r.flags)) << r.flags;
        EXPECT_FALSE(viewer.objectEnableChanged(r.flags)) << r.flags;
    }
}

TEST_F(ViewerTest, TheMailboxKeepsOnlyTheNewestResultAndOneDisplayShowsIt)
{
    std::weak_ptr<QVRenderResult> first;
    {
        auto a = result(1);
        first = a;
        viewer->addRender(a);
    }
    viewer->addRender(result(2));
    EXPECT_TRUE(first.expired()) << "the unshown result is released by the newer one";
    EXPECT_FALSE(viewer->displayQueueEmpty());

    viewer->updateDisplayFromMainThread();
    EXPECT_EQ(viewer->displayedFrameCount(), 1u);
    EXPECT_EQ(viewer->roi().x, 2);
    EXPECT_TRUE(viewer->getRenderBitmap());
    EXPECT_FALSE(viewer->getRenderTexture());

    // An empty queue shows nothing and changes nothing.
    viewer->updateDisplayFromMainThread();
    EXPECT_EQ(viewer->displayedFrameCount(), 1u);
    EXPECT_EQ(viewer->roi().x, 2);

    // Invalidating drops the queue and the held picture.
    viewer->addRender(result(3));
    viewer->invalidatePendingRenders();
    EXPECT_TRUE(viewer->displayQueueEmpty());
    EXPECT_FALSE(viewer->getRenderBitmap());
}

// Render threads finish out of order: a request made before the view was
// resized (here: a pane of a fresh quad, shrunk as the layout settles) may
// finish after the one made for the new size. Its region covers the old
// view only, so it must neither replace nor follow the newer result.
TEST_F(ViewerTest, AResultOfAnOlderRequestNeverReplacesANewerOne)
{
    camera->setCrop(false); // the region is the view itself, as in the side views
    std::vector<NBRef<QVNBBuilderJob>> jobs;
    viewer->setPostedJobHook([&](QVNBBuilderJob& job) { jobs.emplace_back(&job); });
    viewer->postRenderInstruction();
    viewer->setFrame(ui::Rect(0, 0, 490, 260));
    viewer->postRenderInstruction();
    ASSERT_EQ(jobs.size(), 2u);
    const QVRenderParams& before = jobs[0]->getParams();
    const QVRenderParams& after = jobs[1]->getParams();
    ASSERT_EQ(before.getROI().width, 800);
    ASSERT_EQ(after.getROI().width, 490);
    ASSERT_EQ(after.getROI().height, 260);

    auto deliver = [&](const NBRef<QVNBBuilderJob>& job) {
        const QVRenderParams& params = job->getParams();
        auto image = std::make_shared<KWBitmap>(params.getROI().width, params.getROI().height, KWPixelFormat::kRGBA8,
                                                KWColorSpaceCache::sRGB());
        QVNBRenderNode::sendResultToRenderClient(viewer->renderClient().get(), image, kCMTimeZero, params,
                                                 KWHash128(), job->userData, false, 25.0);
    };
    struct Case {
        const char* what;
        std::vector<int> order;   // jobs delivered, -1: display between them
        std::uint64_t displayed;  // displays that showed something
    };
    const Case cases[] = {
        {"in order, one display", {0, 1, -1}, 1},
        {"the newer first, one display", {1, 0, -1}, 1},
        {"the newer shown, then the older arrives", {1, -1, 0, -1}, 1},
        {"the older shown, then the newer", {0, -1, 1, -1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh requests for the same two sizes each round.
        jobs.clear();
        viewer->setFrame(ui::Rect(0, 0, 800, 600));
        viewer->postRenderInstruction();
        viewer->setFrame(ui::Rect(0, 0, 490, 260));
        viewer->postRenderInstruction();
        ASSERT_EQ(jobs.size(), 2u);
        const std::uint64_t shown = viewer->displayedFrameCount();
        for (int step : c.order) {
            if (step < 0)
                viewer->updateDisplayFromMainThread();
            else
                deliver(jobs[static_cast<std::size_t>(step)]);
        }
        EXPECT_EQ(viewer->displayedFrameCount() - shown, c.displayed);
        EXPECT_TRUE(viewer->displayQueueEmpty());
        EXPECT_EQ(viewer->roi().width, 490);
        EXPECT_EQ(viewer->roi().height, 260);
    }
}

TEST_F(ViewerTest, APlaybackFrameArrivingWhileNotPlayingIsDropped)
{
    auto r = result(7);
    r->isPlaybackFrame = true;
    viewer->updateDisplayFromDisplayLink(r.get());
    EXPECT_EQ(viewer->displayedFrameCount(), 0u);
    EXPECT_NE(viewer->roi().x, 7);
}

TEST_F(ViewerTest, TheFrameRateIsSamplesOverTheirSumPlusATenth)
{
    EXPECT_EQ(viewer->getPlaybackFrameRate(), 0.0);
    viewer->updateTimes().fill(1.0 / 25.0);
    EXPECT_NEAR(viewer->getPlaybackFrameRate(), 25.1, 1e-9);
    viewer->lockFrameRate(false);
    EXPECT_EQ(viewer->getPlaybackFrameRate(), 0.0) << "locking the rate restarts the measurement";
}

TEST_F(ViewerTest, TheAnticipatedRegionGrowsAMarginAroundAMovingRegion)
{
    double now = 0.0;
    viewer->setROIChangedClock([&] { return now; });
    const KWRect<int> R(0, 0, 100, 100);
    KWMatrix44Tmpl<double> T;
    // The first request after a reset only records.
    EXPECT_EQ(viewer->anticipateROI(R, T), R);
    viewer->layoutOccurred();
    EXPECT_EQ(viewer->anticipateROI(R, T), R) << "the same region and transform twice";

    struct Case {
        const char* what;
        double shift;
        double at;
        KWRect<int> expect;
    };
    // The displayed picture's transform is the identity: a shift of the
    // request by s pixels moves the picture by -s.
    const Case cases[] = {
        {"50 px: 200 on every side", 50, 0.5, KWRect<int>(-200, -200, 500, 500)},
        {"1000 px: 400 on one side, 200 on the other", 1000, 1.0, KWRect<int>(-400, -200, 700, 500)},
        {"after three seconds the minimum is 0", 50, 4.0, KWRect<int>(-50, 0, 150, 100)},
    };
    for (const Case& c : cases) {
        now = c.at;
        KWMatrix44Tmpl<double> moved;
        moved(0, 3) = c.shift;
        EXPECT_EQ(viewer->anticipateROI(R, moved), c.expect) << c.what;
        // Back to the start for the next case (a change of its own).
        viewer->anticipateROI(R, T);
    }
}

TEST_F(ViewerTest, RequestParametersFollowTheViewWhenTheFrameDoesNotFitOrCropIsOff)
{
    struct Case {
        const char* what;
        int width;
        bool crop;
        bool hmd;
        KWRect<int> expect;
    };
    const Case cases[] = {
        {"a fitting cropped frame renders whole", 1920, true, false, KWRect<int>(0, 0, 1920, 1080)},
        {"4000 px exceeds the 3547 limit: the view", 4000, true, false, KWRect<int>(0, 0, 800, 600)},
        {"crop off: the view", 1920, false, false, KWRect<int>(0, 0, 800, 600)},
        {"a headset request never follows the view", 4000, true, true, KWRect<int>(0, 0, 4000, 1080)},
    };
    for (const Case& c : cases) {
        make(c.width, 1080);
        camera->setCrop(c.crop);
        viewer->publishRenderInputs();
        QVRenderParams params;
        ASSERT_TRUE(c.hmd ? viewer->getHMDRequestRenderParams(params, kCMTimeZero)
                          : viewer->getRenderRequestRenderParams(params, kCMTimeZero))
            << c.what;
        EXPECT_EQ(params.getROI(), c.expect) << c.what;
    }
}

TEST_F(ViewerTest, ReducedResolutionMediaStaysOffWhilePaused)
{
    state()->setDynamicResolution(true);
    viewer->publishRenderInputs();
    QVRenderParams params;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(params, kCMTimeZero));
    EXPECT_FALSE(params.getReducedResolutionMedia());
}

// Scrubbing reaches the requests through the published inputs: the
// qualities drop to the scrub values while the time bar scrubs, and the
// job carries the viewer's playing state.
TEST_F(ViewerTest, ScrubbingIsReadFromThePublishedInputsAndJobsCarryThePlayingState)
{
    EXPECT_FALSE(viewer->proxyScrub());
    viewer->setScrubbing(true);
    EXPECT_FALSE(viewer->proxyScrub()) << "not published yet";
    viewer->publishRenderInputs();
    EXPECT_TRUE(viewer->isSomeoneScrubbing());
    EXPECT_TRUE(viewer->proxyScrub());
    EXPECT_EQ(viewer->getScrubQuality(3), 0);
    EXPECT_EQ(viewer->getScrubTextQuality(2), 0);
    EXPECT_FALSE(viewer->getScrubShapeAntialiasing(true));
    viewer->setScrubbing(false);
    viewer->publishRenderInputs();
    EXPECT_FALSE(viewer->proxyScrub());
    EXPECT_EQ(viewer->getScrubQuality(3), 3);

    std::vector<NBRef<QVNBBuilderJob>> jobs;
    viewer->setPostedJobHook([&](QVNBBuilderJob& job) { jobs.emplace_back(&job); });
    viewer->postRenderInstruction();
    viewer->setPostedJobHook({});
    ASSERT_EQ(jobs.size(), 1u) << "no headset renders: one job, the viewer's";
    EXPECT_FALSE(jobs[0]->isPlaybackFrame);
    EXPECT_FALSE(jobs[0]->getParams().getShareEquirectWithHMD());
}

// While the camera moves from one view to another, a request asked at the
// best quality comes back at quality 2 (text too), without high-quality
// resampling or 3-D intersection smoothing but with smoothed shapes, for
// the static and the dynamic values alike; when it stands, quality 3 is kept.
// (With dynamic resolution on, the move renders as a proxy at the scrub
// quality, below 2 already; here it is off, so the request asks quality 3.)
TEST_F(ViewerTest, WhileTheCameraAnimatesQualityThreeIsAskedAtTwo)
{
    state()->setDynamicResolution(false);
    state()->setRenderQuality(3);
    state()->setTextRenderQuality(3);
    viewer->publishRenderInputs();
    QVRenderParams still;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(still, kCMTimeZero));
    EXPECT_EQ(still.getRenderQuality(), 3);

    viewer->selectCamera(4, true);
    ASSERT_TRUE(viewer->isAnimatingCamera());
    viewer->publishRenderInputs();
    QVRenderParams moving;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(moving, kCMTimeZero));
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic" : "static");
        if (dynamic)
            moving.enableDynamic();
        else
            moving.disableDynamic();
        EXPECT_EQ(moving.getRenderQuality(), 2);
        EXPECT_EQ(moving.getTextRenderQuality(), 2);
        EXPECT_FALSE(moving.getDoHighQualityResampling());
        EXPECT_TRUE(moving.getDoShapeAntialiasing());
        EXPECT_FALSE(moving.getDo3DIntersectionAntialiasing());
    }
}

// The render jobs read the camera of their request while the main thread
// moves a camera switch on at every display tick: a request keeps a copy
// standing where the switch stood when the inputs were published, which
// still answers that it animates and crops by the same fraction.
TEST_F(ViewerTest, ARequestDuringACameraSwitchKeepsACopyOfTheSwitch)
{
    viewer->selectCamera(4, true);
    ASSERT_TRUE(viewer->isAnimatingCamera());
    const KWPtr<VxCamera> live = state()->getCurrentCamera();
    ASSERT_TRUE(live && live->isAnimating());
    viewer->publishRenderInputs();
    QVRenderParams params;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(params, kCMTimeZero));
    const KWPtr<VxCamera> kept = params.getCamera();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept.get(), live.get()) << "the request must not share the switch the main thread moves";
    EXPECT_TRUE(kept->isAnimating());
    EXPECT_DOUBLE_EQ(kept->getCropFraction(), live->getCropFraction());
}

TEST_F(ViewerTest, WithoutARenderManagerNothingIsFilled)
{
    auto lone = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 100, 100));
    QVRenderParams params;
    EXPECT_FALSE(lone->getRenderRequestRenderParams(params, kCMTimeZero));
    lone->postRenderInstruction();
    EXPECT_EQ(lone->postCounts().renders, 0);
}

/// notify needs a superview: the viewer sits in a plain parent view.
class NotifyTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        parent = std::make_shared<ui::View>(ui::Rect(0, 0, 800, 600));
        parent->addSubview(viewer);
    }
    std::shared_ptr<ui::View> parent;
};

TEST_F(NotifyTest, ANotificationTableOfAbortsRendersAndTheImageCache)
{
    QVCacheManager* cache = QVCacheManager::Instance();
    QVRenderManager* manager = scene()->getRenderManager();
    ASSERT_NE(manager, nullptr);
    struct Case {
        const char* what;
        std::uint32_t flags;
        int renders;
        int aborts;
        bool inhibited;
    };
    const Case cases[] = {
        {"time change aborts queued renders and renders", 0x2, 1, 1, false},
        {"interactive change renders with the cache inhibited", 0x4, 1, 0, true},
        {"interactive change that is also a value change keeps the cache", 0x4 | 0x8, 1, 0, false},
        {"structure change renders with the cache", 0x10, 1, 0, false},
        {"selection change only redraws", 0x20, 0, 0, false},
    };
    for (const Case& c : cases) {
        cache->inhibit(false);
        const int renders = viewer->postCounts().renders;
        const std::uint64_t aborts = manager->getAbortCount();
        viewer->notify(c.flags);
        EXPECT_EQ(viewer->postCounts().renders - renders, c.renders) << c.what;
        EXPECT_EQ(static_cast<int>(manager->getAbortCount() - aborts), c.aborts) << c.what;
        EXPECT_EQ(cache->isInhibited(), c.inhibited) << c.what;
    }
    cache->inhibit(false);
}

TEST_F(NotifyTest, ACancelledNewestRequestIsPostedAgainAndNoOtherIs)
{
    // An edit's abort may cancel the request the canvas posted last, after
    // the notification that made it: no later request would draw the scene
    // as it now stands, so the canvas asks again. An older request's
    // cancellation, or one overtaken by a newer request, asks nothing.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    std::vector<NBRef<QVNBBuilderJob>> jobs;
    viewer->setPostedJobHook([&](QVNBBuilderJob& job) { jobs.emplace_back(&job); });
    struct Case {
        const char* what;
        std::size_t cancelled;  // of the two requests posted
        bool newerPosted;       // before the loop runs
        int posted;             // requests posted from the loop
    };
    const Case cases[] = {
        {"the newest", 1, false, 1},
        {"the older", 0, false, 0},
        {"the newest, overtaken by a newer one", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jobs.clear();
        viewer->postRenderInstruction();
        viewer->postRenderInstruction();
        ASSERT_EQ(jobs.size(), 2u);
        QVNBRenderNode::sendCancellation(viewer->renderClient().get(), nullptr, kCMTimeZero,
                                         jobs[c.cancelled]->userData);
        if (c.newerPosted)
            viewer->postRenderInstruction();
        const int renders = viewer->postCounts().renders;
        loop.runUntilIdle();
        EXPECT_EQ(viewer->postCounts().renders - renders, c.posted);
    }
    // A viewer taken out of its view asks nothing.
    jobs.clear();
    viewer->postRenderInstruction();
    QVNBRenderNode::sendCancellation(viewer->renderClient().get(), nullptr, kCMTimeZero, jobs.back()->userData);
    viewer->removeFromSuperview();
    const int renders = viewer->postCounts().renders;
    loop.runUntilIdle();
    EXPECT_EQ(viewer->postCounts().renders, renders);
    viewer->setPostedJobHook({});
    rt::MainLoop::install(nullptr);
}

// A structure change takes the viewer back to the active camera, at once,
// when the camera node it looks through is gone or when the scene keeps no
// 3-D object; a camera it can still use stays.
TEST_F(NotifyTest, AStructureChangeFallsBackToTheActiveCameraWhenTheViewedCameraIsGone)
{
    struct Case {
        const char* what;
        bool viewThroughRemoved; // else the top view
        bool keepAnother;        // a second camera stays in the scene
        bool fallsBack;
    };
    const Case cases[] = {
        {"the camera looked through is deleted", true, true, true},
        {"the last 3-D object is removed", false, false, true},
        {"another camera is removed, one stays", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* removed = new QVCamera(nullptr, "Removed", 0);
        scene()->addRootNodeBefore(removed, nullptr);
        QVCamera* kept = nullptr;
        if (c.keepAnother) {
            kept = new QVCamera(nullptr, "Kept", 0);
            scene()->addRootNodeBefore(kept, nullptr);
        }
        const int viewed = c.viewThroughRemoved ? static_cast<int>(removed->getInstanceID()) : 4;
        viewer->selectCamera(viewed, false);
        ASSERT_EQ(state()->getCameraType(), static_cast<std::uint32_t>(viewed));
        scene()->removeRootNode(removed);
        delete removed;
        viewer->notify(0x10);
        EXPECT_EQ(state()->getCameraType(), c.fallsBack ? 0u : 4u);
        EXPECT_FALSE(viewer->isAnimatingCamera()) << "the switch does not animate";
        if (kept) {
            scene()->removeRootNode(kept);
            delete kept;
        }
        viewer->selectCamera(1, false);
    }
}

TEST_F(NotifyTest, AViewerOutsideAViewIgnoresEveryNotification)
{
    parent->subviews(); // keep the parent
    viewer->removeFromSuperview();
    const int renders = viewer->postCounts().renders;
    viewer->notify(0x2 | 0x10);
    EXPECT_EQ(viewer->postCounts().renders, renders);
}

TEST_F(ViewerTest, TheScrollWheelPansByTheDeltasTimesTheZoom)
{
    QVViewPanZoomSettings& pz = state()->getPanZoomSettings(state()->getCameraType());
    pz.zoom = 2.0;
    pz.panX = 10.0;
    pz.panY = 20.0;
    ui::Event wheel;
    wheel.type = ui::EventType::scrollWheel;
    wheel.deltaX = 3.0;
    wheel.deltaY = 4.0;
    viewer->scrollWheel(wheel);
    EXPECT_EQ(viewer->getPanX(), 16.0);
    EXPECT_EQ(viewer->getPanY(), 12.0);
    EXPECT_FALSE(state()->getPanZoomSettings(state()->getCameraType()).keepCentered);
}

TEST_F(ViewerTest, ProxyRenderingCountsNeverGoBelowZero)
{
    viewer->decProxyRend();
    EXPECT_EQ(viewer->proxyRendCount(), 0);
    viewer->incProxyRend();
    viewer->incProxyRend();
    viewer->decProxyRend();
    EXPECT_EQ(viewer->proxyRendCount(), 1);
    viewer->decProxyRend();
    viewer->decProxyRend();
    EXPECT_EQ(viewer->proxyRendCount(), 0);
}

TEST_F(ViewerTest, TheViewGateCompensatesThePixelAspect)
{
    make(720, 480);
    camera->setPixelAspectRatio(0.9);
    state()->setCompensateAspectRatio(true);
    QVViewPanZoomSettings& pz = state()->getPanZoomSettings(state()->getCameraType());
    pz.zoom = 1.0;
    pz.panX = 0.0;
    pz.panY = 0.0;
    const KWRect<double> gate = viewer->getViewGate();
    EXPECT_NEAR(gate.x, 36.0, 1e-9);
    EXPECT_EQ(gate.y, 0.0);
    EXPECT_NEAR(gate.width, 648.0, 1e-9);
    EXPECT_EQ(gate.height, 480.0);
    // Crop off renders the full view.
    EXPECT_FALSE(viewer->fullView());
    camera->setCrop(false);
    EXPECT_TRUE(viewer->fullView());
}

TEST(QVGLView, BoundsRoundToNearestAndPixelBoundsTruncate)
{
    EXPECT_EQ(QVGLView::nearest(100.5), 101.0);
    EXPECT_EQ(QVGLView::nearest(50.4), 50.0);
    EXPECT_EQ(QVGLView::nearest(0.49999995), 1.0) << "the 1e-7 nudge";
    QVGLView view(ui::Rect(0, 0, 300.7, 200.2));
    const KWRect<double> pixels = view.getPixelBounds();
    EXPECT_EQ(pixels.width, 300.0);
    EXPECT_EQ(pixels.height, 200.0);
}

} // namespace qvglviewer_test

namespace qvglviewer_test {

// Results delivered on other threads (through the render client, as the
// render queue's workers do) while the main thread moves the time, drops
// pending renders and shows what arrived; a scheduler thread fills request
// parameters from the published snapshot meanwhile. Run under the thread
// sanitizer this checks the hand-over; here it checks that nothing is lost
// or shown twice.
TEST_F(ViewerTest, ResultsFromRenderThreadsMeetTheMainThreadOnlyThroughTheMailboxAndTheSnapshot)
{
    constexpr int kResults = 400;
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    KWPtr<QVRenderClient> client(viewer->renderClient().get());
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kResults / 2; ++i) {
                const std::shared_ptr<QVRenderResult> r = result(w * 1000 + i);
                r->renderRate = 10.0 + i;
                client->renderNodeFinished(nullptr, &r);
                ++delivered;
            }
        });
    std::thread scheduler([&] {
        while (!stop.load()) {
            QVRenderParams params;
            client->getRenderRequestRenderParams(&params, kCMTimeZero);
        }
    });
    std::uint64_t shown = 0;
    for (int i = 0; delivered.load() < kResults || !viewer->displayQueueEmpty(); ++i) {
        viewer->setCurrentTime(CMTimeMake(i % 30, 30));
        QVViewPanZoomSettings& pz = state()->getPanZoomSettings(state()->getCameraType());
        pz.zoom = 1.0 + (i % 5) * 0.25;
        state()->setRenderQuality(static_cast<std::uint32_t>(i % 3) * 2);
        viewer->publishRenderInputs();
        if (i % 7 == 0)
            viewer->invalidatePendingRenders();
        viewer->updateDisplayFromMainThread();
        shown = viewer->displayedFrameCount();
    }
    for (std::thread& t : workers)
        t.join();
    stop.store(true);
    scheduler.join();
    viewer->updateDisplayFromMainThread();
    EXPECT_TRUE(viewer->displayQueueEmpty());
    EXPECT_LE(viewer->displayedFrameCount(), static_cast<std::uint64_t>(kResults));
    EXPECT_GE(viewer->displayedFrameCount(), shown);
}

// A scheduler thread fills request parameters while the main thread edits
// the live viewer state, publishing a snapshot only after each whole edit
// of two settings that belong together: every fill sees one published
// whole (never half of an edit, nor the live state between publications).
// Under the thread sanitizer this also shows that the fill reads nothing
// the main thread writes.
TEST_F(ViewerTest, FillsOnAnotherThreadSeeOnlyWholePublishedEdits)
{
    struct Setting {
        std::uint32_t quality;
        std::uint32_t resolutionMode;
        double resolution;
    };
    const Setting settings[] = {{0, 0, 1.0}, {6, 1, 0.5}};
    auto apply = [&](const Setting& s) {
        state()->setRenderQuality(s.quality);
        state()->setResolutionMode(s.resolutionMode);
    };
    apply(settings[0]);
    viewer->publishRenderInputs();
    std::atomic<bool> stop{false};
    std::atomic<int> fills{0}, torn{0};
    KWPtr<QVRenderClient> client(viewer->renderClient().get());
    std::thread scheduler([&] {
        while (!stop.load() || fills.load() < 100) {
            QVRenderParams params;
            if (!client->getRenderRequestRenderParams(&params, kCMTimeZero))
                continue;
            ++fills;
            bool whole = false;
            for (const Setting& s : settings)
                whole = whole || (params.getRenderQuality() == static_cast<QVQuality>(s.quality) &&
                                  params.getResolution().x == s.resolution && params.getResolution().y == s.resolution);
            if (!whole)
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const Setting& s = settings[i % 2];
        apply(s);
        // A live edit that is never published: no fill may see it.
        state()->setRenderQuality(4);
        state()->setRenderQuality(s.quality);
        QVViewPanZoomSettings& pz = state()->getPanZoomSettings(state()->getCameraType());
        pz.zoom = 1.0 + (i % 3) * 0.5;
        viewer->publishRenderInputs();
    }
    stop.store(true);
    scheduler.join();
    EXPECT_GE(fills.load(), 100);
    EXPECT_EQ(torn.load(), 0);
}

// The renderer sets switches on the camera a request carries, and the
// main thread orbits the viewer's own camera: every request renders through
// a copy of it, with the same settings.
TEST_F(ViewerTest, EachRequestCarriesACopyOfTheViewersOwnCamera)
{
    camera->setAperture(2.5);
    viewer->publishRenderInputs();
    QVRenderParams a, b;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(a, kCMTimeZero));
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(b, kCMTimeZero));
    ASSERT_TRUE(a.getCamera() && b.getCamera());
    EXPECT_NE(a.getCamera().get(), static_cast<VxCamera*>(camera.get()));
    EXPECT_NE(a.getCamera().get(), b.getCamera().get());
    EXPECT_EQ(a.getCamera()->getAperture(), 2.5);
    EXPECT_EQ(a.getCamera()->worldToFilmMatrix(), camera->worldToFilmMatrix());
    // A change after the request leaves the request's camera as it was.
    camera->setAperture(4.0);
    EXPECT_EQ(a.getCamera()->getAperture(), 2.5);
}

} // namespace qvglviewer_test
