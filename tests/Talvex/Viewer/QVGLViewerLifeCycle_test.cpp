// The canvas viewer's life cycle in an offscreen window: attaching to a 360
// project's headset renderer, following the window's resizes, a move to a
// display of another scale, the full-screen offset kept in the viewer's
// state, and the time statistic of one draw.

#include <Talvex/Viewer/QVGLView.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/state/QVViewerState.h>

#include "Talvex/Document/DocumentTestSupport.h"

#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMetric.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace qvglviewerlifecycle_test {

class LifeCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 640;
        settings.height = 360;
        settings.pixelAspectRatio = 1.0;
        auto camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(640, 360));
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 400, 300));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(state());
    }
    void TearDown() override
    {
        if (viewer->superview())
            viewer->removeFromSuperview();
        viewer.reset();
        rt::MainLoop::install(nullptr);
    }
    QVViewerState* state() { return document.getViewerState(0); }

    doctest::ScratchPreferences preferences;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 400, 300)};
    QVDocument document{false};
    std::shared_ptr<QVGLViewer> viewer;
};

// A 360 project asks for headset output on attach when the preference is
// on; without a headset here that fails and the preference is turned off.
// A state that was mirroring the headset mirrors again at once.
TEST_F(LifeCycleTest, AttachingInA360ProjectAppliesTheHeadsetPreferenceAndResumesMirroring)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setOutputToHMD(true);
    window.contentView()->addSubview(viewer);
    EXPECT_TRUE(prefs->getOutputToHMD()) << "not a 360 project: the preference is left alone";
    viewer->removeFromSuperview();

    document.getScene()->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    state()->setMirroringHMD(true);
    window.contentView()->addSubview(viewer);
    EXPECT_FALSE(prefs->getOutputToHMD()) << "no headset could be started: the preference goes off";
    EXPECT_FALSE(viewer->hmdIsActive());
    EXPECT_TRUE(viewer->hmdIsMirroring());
    EXPECT_TRUE(viewer->hmdMirrorTimerRuns()) << "mirroring resumed on attach";
    viewer->disableMirrorHMD();
}

// The viewer watches its window's size: a window that grows past the size
// last rendered asks for a render; one that shrinks does not, and a
// detached viewer hears nothing.
TEST_F(LifeCycleTest, AWindowGrowingPastTheLastRenderedSizeAsksForARender)
{
    window.contentView()->addSubview(viewer);
    viewer->postRenderInstruction();
    const auto rendered = viewer->postCounts().renders;

    viewer->setFrame(ui::Rect(0, 0, 300, 200));
    window.setFrame(ui::Rect(0, 0, 300, 200));
    EXPECT_EQ(viewer->postCounts().renders, rendered) << "smaller than the last render";

    viewer->setFrame(ui::Rect(0, 0, 500, 300));
    window.setFrame(ui::Rect(0, 0, 500, 320));
    EXPECT_EQ(viewer->postCounts().renders, rendered + 1) << "wider than the last render";

    viewer->removeFromSuperview();
    viewer->setFrame(ui::Rect(0, 0, 800, 600));
    window.setFrame(ui::Rect(0, 0, 800, 600));
    EXPECT_EQ(viewer->postCounts().renders, rendered + 1) << "a detached viewer does not observe the window";
}

// Moving the window from a 1x to a 2x display doubles the zoom and both pan
// components of the current camera's settings.
TEST_F(LifeCycleTest, MovingToADisplayOfTwiceTheScaleDoublesZoomAndPan)
{
    window.contentView()->addSubview(viewer);
    QVViewPanZoomSettings& pz = state()->getPanZoomSettings(state()->getCameraType());
    pz.keepCentered = false;
    pz.zoomMode = 1;
    state()->setZoom(0.5);
    state()->setPan(10.0, -6.0);
    ui::offscreen::moveToScreenOfScale(window, 2.0);
    viewer->reshape(800, 600);
    EXPECT_DOUBLE_EQ(pz.zoom, 1.0);
    EXPECT_DOUBLE_EQ(pz.panX, 20.0);
    EXPECT_DOUBLE_EQ(pz.panY, -12.0);
    viewer->reshape(800, 600);
    EXPECT_DOUBLE_EQ(pz.zoom, 1.0) << "the same scale again changes nothing";
}

// The full-screen offset lives in the viewer's state: stored and added to
// the pan going full screen, taken off and reset coming back unless the
// view keeps itself centred.
TEST_F(LifeCycleTest, TheFullScreenOffsetIsKeptInTheViewerState)
{
    QVViewPanZoomSettings& pz = state()->getPanZoomSettings(state()->getCameraType());
    pz.keepCentered = false;
    pz.panX = 10.0;
    pz.panY = 20.0;
    viewer->setupRenderableArea();
    viewer->adjustProjectView(true);
    EXPECT_EQ(state()->getFullscreenViewOffset(), KWVector2<int>(0, 0)) << "whole pixel bounds: no offset";
    EXPECT_EQ(pz.panX, 10.0);

    state()->setFullscreenViewOffset(KWVector2<int>(3, -4));
    pz.keepCentered = true;
    viewer->adjustProjectView(false);
    EXPECT_EQ(pz.panX, 10.0) << "kept centred: nothing changes";
    EXPECT_EQ(state()->getFullscreenViewOffset(), KWVector2<int>(3, -4));

    pz.keepCentered = false;
    viewer->adjustProjectView(false);
    EXPECT_EQ(pz.panX, 7.0);
    EXPECT_EQ(pz.panY, 24.0);
    EXPECT_EQ(state()->getFullscreenViewOffset(), KWVector2<int>(0, 0));
}

// Every draw is timed once under "QVGLViewer::drawRect" and the statistic
// is stopped when the draw ends; a draw skipped for want of a new image is
// not timed.
TEST_F(LifeCycleTest, EachDrawIsTimedOnceByTheProfiler)
{
    std::string why;
    if (!Rasterine::contextsAvailable(&why))
        FAIL() << "no OpenGL context can be made: " << why;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    VxRenderingTechnology technology = prefs->getRenderingTechnology();
    technology.setVSync(true); // with it off, a draw without a new image is skipped
    prefs->setRenderingTechnology(technology);
    window.contentView()->addSubview(viewer);
    QVProfiler* profiler = QVProfiler::getInstance();
    profiler->setActive(true);
    profiler->getStat("QVGLViewer::drawRect")->setEnabled(true);
    QVProfilerTimeStat* draw = profiler->getTimeStat("QVGLViewer::drawRect");
    const auto calls = draw->getNumCalls();
    (void)ui::offscreen::renderToImage(window);
    (void)ui::offscreen::renderToImage(window);
    EXPECT_EQ(draw->getNumCalls(), calls + 2);
    EXPECT_FALSE(draw->getTimer().isRunning());

    // Without vertical sync a draw with no new image does nothing at all,
    // not even time itself.
    technology.setVSync(false);
    prefs->setRenderingTechnology(technology);
    viewer->setVSync();
    ASSERT_FALSE(viewer->isVSyncOn());
    (void)ui::offscreen::renderToImage(window);
    EXPECT_EQ(draw->getNumCalls(), calls + 2);
    profiler->setActive(false);
}

// A drawn frame with freeze-node identifiers left to refresh asks the
// document for a value-change pass (flag 8); one without asks for nothing.
TEST_F(LifeCycleTest, ADrawWithInvalidFreezeNodesPostsAValueChange)
{
    std::string why;
    if (!Rasterine::contextsAvailable(&why))
        FAIL() << "no OpenGL context can be made: " << why;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    VxRenderingTechnology technology = prefs->getRenderingTechnology();
    technology.setVSync(true); // every draw is a whole draw
    prefs->setRenderingTechnology(technology);
    // A document that delivers notifications (an application takes them),
    // set up as the fixture's.
    QVApplication app{nullptr};
    app.noUI = true;
    QVApplication* const previousApp = theApp;
    theApp = &app;
    struct Restore {
        QVApplication* previous;
        ~Restore() { theApp = previous; }
    } restore{previousApp};
    QVDocument noticed{true};
    QVSceneSettings& settings = noticed.getScene()->getSettings();
    settings.width = 640;
    settings.height = 360;
    settings.pixelAspectRatio = 1.0;
    auto camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
    camera->setFilmback(KWVector2<double>(640, 360));
    noticed.getViewerState(0)->setCurrentCamera(KWPtr<VxCamera>(camera));
    noticed.getViewerState(0)->setCameraType(1);
    viewer->setDocument(&noticed);
    viewer->setViewerState(noticed.getViewerState(0));
    window.contentView()->addSubview(viewer);
    viewer->setVSync();
    ASSERT_TRUE(viewer->isVSyncOn());
    QVNotificationManager* manager = noticed.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    auto draws = [] { return KWMetric::metric("spf").sampleCount; };

    loop.runUntilIdle();
    ASSERT_EQ(manager->getPendingFlags() & 0x8u, 0u);
    auto before = draws();
    (void)ui::offscreen::renderToImage(window);
    ASSERT_GT(draws(), before) << "the frame is drawn";
    EXPECT_EQ(manager->getPendingFlags() & 0x8u, 0u) << "nothing to refresh: no value change";

    noticed.getScene()->addInvalidFreezeNodeID(42);
    loop.runUntilIdle();
    ASSERT_EQ(manager->getPendingFlags() & 0x8u, 0u);
    before = draws();
    (void)ui::offscreen::renderToImage(window);
    ASSERT_GT(draws(), before) << "the frame is drawn";
    EXPECT_EQ(manager->getPendingFlags() & 0x8u, 0x8u) << "the frozen nodes are refreshed in the next pass";
    viewer->removeFromSuperview();
    viewer->setDocument(&document);
    viewer->setViewerState(state());
}

// Once told to ignore the next display (a stroke tool drops what is
// pending at the end of its stroke), the viewer skips every draw while it
// holds no picture, and the flag stays; the first result shown clears it
// and is drawn.
TEST_F(LifeCycleTest, IgnoringTheNextDisplaySkipsDrawsUntilAResultIsShown)
{
    std::string why;
    if (!Rasterine::contextsAvailable(&why))
        FAIL() << "no OpenGL context can be made: " << why;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    VxRenderingTechnology technology = prefs->getRenderingTechnology();
    technology.setVSync(true); // every draw would draw: only the flag skips it
    prefs->setRenderingTechnology(technology);
    window.contentView()->addSubview(viewer);
    viewer->setVSync();
    ASSERT_TRUE(viewer->isVSyncOn());
    auto draws = [] { return KWMetric::metric("spf").sampleCount; };
    (void)ui::offscreen::renderToImage(window);
    const auto before = draws();
    ASSERT_GT(before, 0u) << "a draw with vertical sync on is a whole draw";

    viewer->invalidatePendingRenders();
    viewer->ignoreNextDisplay();
    (void)ui::offscreen::renderToImage(window);
    (void)ui::offscreen::renderToImage(window);
    EXPECT_EQ(draws(), before) << "no picture held: nothing drawn";
    EXPECT_TRUE(viewer->isIgnoreNextDisplay()) << "the flag waits for a picture";

    auto result = std::make_shared<QVRenderResult>();
    result->image = std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    result->roi = KWRect<int>(0, 0, 4, 4);
    viewer->addRender(result);
    viewer->updateDisplayFromMainThread();
    (void)ui::offscreen::renderToImage(window);
    EXPECT_GE(draws(), before + 1) << "the result shown is drawn";
    EXPECT_FALSE(viewer->isIgnoreNextDisplay());
}

// A viewer put in a pane of a new layout with 3-D objects in the scene
// looks through the active camera (pane 0), the right (1), top (2) and left
// (3) cameras; without 3-D objects every pane shows the active camera.
TEST_F(LifeCycleTest, TheFourPanesOfANewQuadLayoutShowTheActiveRightTopAndLeftCameras)
{
    struct Case {
        const char* what;
        bool threeD;
        std::uint32_t types[4];
    };
    const Case cases[] = {
        {"a camera in the scene", true, {0, 3, 4, 2}},
        {"no 3-D objects", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument project{false};
        project.getScene()->getSettings().width = 640;
        project.getScene()->getSettings().height = 360;
        if (c.threeD)
            project.getScene()->addRootNodeBefore(new QVCamera(nullptr, "Camera", 0), nullptr);
        for (std::uint32_t pane = 0; pane < 4; ++pane) {
            SCOPED_TRACE(pane);
            QVViewerState* paneState = project.getViewerState(pane);
            paneState->setSubview(pane);
            paneState->setShownInViewer(false);
            paneState->setCameraType(1);
            auto paneViewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 200, 150));
            paneViewer->setRenderQueueEnabled(false);
            paneViewer->setDocument(&project);
            paneViewer->setViewerState(paneState);
            window.contentView()->addSubview(paneViewer);
            EXPECT_EQ(paneState->getCameraType(), c.types[pane]);
            EXPECT_TRUE(paneState->isShownInViewer());
            paneViewer->removeFromSuperview();
        }
    }
}

// PLEXA_DISABLE_VSYNC: unset or "0" leaves vertical sync as the preference
// says; "1" turns it off for every viewer made afterwards. (Vertical sync is
// not among the keys the rendering preference writes to the user defaults,
// so those stay as they were.)
TEST_F(LifeCycleTest, PlexaDisableVSyncOfOneTurnsVerticalSyncOffForNewViewers)
{
    struct Case {
        const char* value; // null: unset
        bool vSync;
    };
    const Case cases[] = {{nullptr, true}, {"0", true}, {"1", false}};
    const char* old = std::getenv("PLEXA_DISABLE_VSYNC");
    const std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("PLEXA_DISABLE_VSYNC", c.value, 1);
        else
            unsetenv("PLEXA_DISABLE_VSYNC");
        VxRenderingTechnology technology = prefs->getRenderingTechnology();
        technology.setVSync(true);
        prefs->setRenderingTechnology(technology);
        auto made = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 100, 100));
        EXPECT_EQ(prefs->getRenderingTechnology().getVSync(), c.vSync);
        made->setVSync();
        EXPECT_EQ(made->isVSyncOn(), c.vSync);
    }
    if (previous)
        setenv("PLEXA_DISABLE_VSYNC", previous->c_str(), 1);
    else
        unsetenv("PLEXA_DISABLE_VSYNC");
}

// At a backing scale of 2 a view of 300 x 200 points has 600 x 400 pixels;
// its reshape takes that size and sets the viewport and an orthographic
// projection over it (0..w, 0..h, -1000..1000).
TEST_F(LifeCycleTest, AtTwiceTheScaleAViewReshapesToItsPixelBounds)
{
    std::string why;
    if (!Rasterine::contextsAvailable(&why))
        FAIL() << "no OpenGL context can be made: " << why;
    ui::offscreen::moveToScreenOfScale(window, 2.0);
    auto view = std::make_shared<QVGLView>(ui::Rect(0, 0, 300, 200));
    window.contentView()->addSubview(view);
    const KWRect<double> pixels = view->getPixelBounds();
    EXPECT_EQ(pixels, KWRect<double>(0, 0, 600, 400));
    {
        ui::GLView::CurrentSentry current(*view);
        ASSERT_TRUE(Rasterine::currentContext()) << "the view's context could not be made current";
        view->reshape(600, 400);
        EXPECT_EQ(view->getWidth(), 600.0f);
        EXPECT_EQ(view->getHeight(), 400.0f);
        Rasterine::GL gl;
        int viewport[4] = {};
        gl.getIntegerv(Rasterine::GLenums::kViewport, viewport);
        EXPECT_EQ(viewport[2], 600);
        EXPECT_EQ(viewport[3], 400);
        double projection[16] = {};
        gl.getDoublev(Rasterine::GLenums::kProjectionMatrix, projection);
        // glOrtho(0, 600, 0, 400, -1000, 1000), column major, kept in
        // single precision by the GL.
        EXPECT_NEAR(projection[0], 2.0 / 600, 1e-9);
        EXPECT_NEAR(projection[5], 2.0 / 400, 1e-9);
        EXPECT_NEAR(projection[10], -2.0 / 2000, 1e-9);
        EXPECT_NEAR(projection[12], -1.0, 1e-7);
        EXPECT_NEAR(projection[13], -1.0, 1e-7);
        EXPECT_NEAR(projection[14], 0.0, 1e-7);
    }
    view->removeFromSuperview();
}

// Showing a delivered result draws the view once under the statistic
// "QVGLViewer::display"; the statistic "Display Timer" runs on from it.
TEST_F(LifeCycleTest, ShowingAResultTimesTheDrawAndRestartsTheDisplayTimer)
{
    window.contentView()->addSubview(viewer);
    QVProfiler* profiler = QVProfiler::getInstance();
    profiler->setActive(true);
    for (const char* name : {"QVGLViewer::display", "Display Timer"})
        profiler->getStat(name)->setEnabled(true);
    QVProfilerTimeStat* display = profiler->getTimeStat("QVGLViewer::display");
    QVProfilerTimeStat* between = profiler->getTimeStat("Display Timer");
    const auto calls = display->getNumCalls();
    auto result = std::make_shared<QVRenderResult>();
    result->image = std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    result->roi = KWRect<int>(0, 0, 4, 4);
    result->time = kCMTimeZero;
    viewer->addRender(result);
    viewer->updateDisplayFromMainThread();
    EXPECT_EQ(viewer->displayedFrameCount(), 1u);
    EXPECT_EQ(display->getNumCalls(), calls + 1);
    EXPECT_FALSE(display->getTimer().isRunning());
    EXPECT_TRUE(between->getTimer().isRunning()) << "the time to the next display runs";
    profiler->stopStat("Display Timer");
    profiler->setActive(false);
}

} // namespace qvglviewerlifecycle_test
