// An analysis in the real project window: samples/tracking/disc.plxn with
// an Analyze Motion on the disc (its track on the disc's centre), the
// tracker's session started as the tracker controls start it. The canvas
// module's viewer plays the clip and hands each frame it shows to the
// tracker through its delegate, while the analysis sheet runs modally in
// front of the window; the sheet's Stop button, clicked with QTest, ends the
// modal run, the viewer pauses at its next frame and the session ends. The
// sheet is compared with its golden; the frames analysed lie on the disc's
// path. Played to the end, the pause at the last frame ends the session and
// removes the sheet; a backward session plays the canvas backward from the
// last frame to the first.

#include "HelloWindowFixture.h"
#include "support/StoredHUDPlace.h"
#include "support/GoldenImage.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVQuenvarTracker.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/UI/QVMatchMoveHUDController.h>
#include <Behaviors/Tracking/UI/QVStabilizeHUDController.h>
#include <Behaviors/Tracking/UI/QVTrackerControlsCtrl.h>
#include <Behaviors/Tracking/UI/QVMatchMovePositionHUDController.h>
#include <Behaviors/Tracking/UI/QVTrackerHUDController.h>
#include <Behaviors/Tracking/UI/QVTrackControlsCtrl.h>
#include <Behaviors/Tracking/UI/QVTrackHeadingController.h>
#include <Behaviors/Tracking/UI/QVTrackEnableButton.h>
#include <Behaviors/Tracking/UI/QVTrackFolderController.h>
#include <Behaviors/Tracking/UI/QVTrackPreviewCtrl.h>
#include <Behaviors/Tracking/UI/QVTrackerOnscreenControl.h>
#include <Behaviors/Tracking/UI/QVTrackerPlexaSpecific.h>
#include <Behaviors/Tracking/UI/QVTrackerPlexaViewerDelegate.h>
#include <Behaviors/Tracking/UI/QVTrackerSheetController.h>

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVChanProgressController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSegmentedControl.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trackeranalysiswindow_test {

class TrackerAnalysisWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/tracking/disc.plxn"; }
    void beforeReading() override
    {
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setLimitFrameRate(false);
        prefs->setPlayMode(0);
        prefs->setRecordWhilePlayback(false);
    }
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        settle();
        for (int i = 0; i < 50 && viewer->displayedFrameCount() == 0; ++i)
            settle();
        ASSERT_GT(viewer->displayedFrameCount(), 0u) << "the canvas never showed its first frame";
    }
    void beforeClosing() override
    {
        if (viewer)
            viewer->setFrameDisplayedHook({});
        if (canvas && canvas->isPlaying())
            canvas->pause(nullptr);
    }
    /// One display tick after the frames ahead were rendered.
    void tick()
    {
        if (QVPlaybackSession* session = viewer->getPlaybackSession())
            session->getScheduler()->waitUntilIdle();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.advance(0.001);
        ui::qt::processEvents();
    }
    QVImageElement* disc() const
    {
        for (QVSceneNode* root : scene->getRootNodes())
            for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
                if (auto* element = dynamic_cast<QVImageElement*>(*it))
                    if (element->getName().toUTF8().rfind("disc", 0) == 0)
                        return element;
        return nullptr;
    }
    std::int64_t frameOf(const CMTime& t) const
    {
        const CMTime fd = scene->getFrameDuration();
        return CMTimeConvertScale(t, fd.timescale, kCMTimeRoundingMethod_Default).value / fd.value;
    }

    /// An Analyze Motion on the disc, its track on the disc's centre at
    /// frame 0 ((40, 40) in tracker coordinates of the 128 × 96 frames) with
    /// a pattern inside the disc; answers its point tracker.
    QVTracewiseTracker* analyseTheDisc()
    {
        QVImageElement* element = disc();
        EXPECT_NE(element, nullptr);
        if (!element)
            return nullptr;
        auto* factory = QVAnalyseMotionBehavior_Factory::_instance;
        auto* analyse = dynamic_cast<QVAnalyseMotionBehavior*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(analyse, nullptr);
        if (!analyse)
            return nullptr;
        element->addBehavior(analyse, nullptr);
        analyse->getRootChannel()->setTimeExtent(element->getTimeExtent());
        QVTracewiseTracker* tracker = analyse->getTracewiseTracker();
        EXPECT_EQ(analyse->getTrackerBase(), tracker);
        EXPECT_EQ(tracker->getNumberOfTracks(), 1);
        KWVector2<double> centre(-24, 8);
        tracker->setTrackPosition(tracker->getTrack(0), kCMTimeZero, centre, false, true);
        tracker->setTrackPatternSize(tracker->getTrack(0), kCMTimeZero, 16);
        settle();
        return tracker;
    }
    /// The track's results at frames first to last: on the disc's path,
    /// (1.5, −0.5) a frame in tracker coordinates, keyed on those frames only.
    void expectOnTheDiscsPath(QVTracewiseTracker& tracker, int last, int first = 0)
    {
        QVChannelPosition3D* result = tracker.getTrack(0)->result();
        EXPECT_EQ(result->getX().getNumberOfKeyframes(), std::size_t(last - first + 1));
        const CMTime fd = scene->getFrameDuration();
        for (int f = first; f <= last; ++f) {
            SCOPED_TRACE(f);
            const CMTime t = CMTimeMultiply(fd, f);
            EXPECT_NEAR(result->getX().getValueAsDouble(t), -24 + 1.5 * f, 0.2);
            EXPECT_NEAR(result->getY().getValueAsDouble(t), 8 - 0.5 * f, 0.2);
        }
    }
    /// Ticks until the canvas no longer plays.
    void untilPaused()
    {
        for (int i = 0; i < 500 && canvas->isPlaying(); ++i)
            tick();
        settle();
    }

    /// The Analyze Motion's page in the inspector's Behaviors tab, the disc
    /// and its behaviour selected.
    QVInspectorModule* openTrackerPage()
    {
        QVImageElement* element = disc();
        QVBehavior* behavior = nullptr;
        if (element)
            for (QVBehavior* b : element->getBehaviors())
                if (dynamic_cast<QVAnalyseMotionBehavior*>(b))
                    behavior = b;
        EXPECT_NE(behavior, nullptr);
        if (!behavior)
            return nullptr;
        if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVInspectorModule* inspector = controller->mainInspectorModule();
        EXPECT_NE(inspector, nullptr);
        if (!inspector)
            return nullptr;
        scene->selectObject(element, false, false);
        behavior->select();
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kBehaviorsTab, false, true);
        settle();
        EXPECT_NE(inspector->currentTabController(), nullptr) << "the inspector shows the behaviour's page";
        return inspector;
    }
    /// Every controller of kind C on the inspector's page.
    template <class C>
    static std::vector<C*> rowsOf(QVInspectorModule& inspector)
    {
        std::vector<C*> found;
        std::vector<QVViewController*> stack{inspector.currentTabController()};
        while (!stack.empty()) {
            QVViewController* c = stack.back();
            stack.pop_back();
            if (!c)
                continue;
            // (A folder's group is also among its controllers.)
            if (auto* row = dynamic_cast<C*>(c); row && std::find(found.begin(), found.end(), row) == found.end())
                found.push_back(row);
            if (auto* folder = dynamic_cast<QVFolderGroupController*>(c); folder && folder->group())
                stack.push_back(folder->group());
            for (const auto& k : c->controllers())
                stack.push_back(k.get());
        }
        return found;
    }
    /// Scrolls the inspector until `view` lies wholly in its sight; answers
    /// the view's frame in the window.
    ui::Rect bringIntoSight(QVInspectorModule& inspector, ui::View& view)
    {
        const ui::Rect inside = inspector.view()->convertRectToWindow(inspector.view()->bounds());
        ui::Rect frame = view.convertRectToWindow(view.bounds());
        const auto inSight = [&](const ui::Rect& r) {
            const ui::Rect common = r.intersection(inside);
            return common.width() == r.width() && common.height() == r.height();
        };
        for (ui::View* v = view.superview(); v && !inSight(frame); v = v->superview())
            if (auto* scroll = dynamic_cast<WGScrollView*>(v)) {
                ui::View* doc = scroll->documentView();
                const ui::Rect docFrame = doc->convertRectFromWindow(frame);
                const ui::Rect visible = scroll->documentVisibleRect();
                const double y = doc->isFlipped() ? docFrame.minY() - 20 : docFrame.maxY() + 20 - visible.height();
                scroll->contentView()->scrollPoint(ui::Point{visible.minX(), std::max(0.0, y)});
                settle();
                frame = view.convertRectToWindow(view.bounds());
            }
        EXPECT_TRUE(inSight(frame)) << "the view lies inside the inspector";
        return frame;
    }

    std::unique_ptr<BHBehaviorsBundle> bundle;
    QVCanvasModule* canvas = nullptr;
    QVGLViewer* viewer = nullptr;
};

TEST_F(TrackerAnalysisWindowTest, TheSheetShowsWhileTheCanvasPlaysTheAnalysisAndItsStopButtonEndsIt)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);

    // The frame at which Stop is clicked: the tenth the tracker is handed.
    constexpr std::int64_t kStopFrame = 9;
    std::vector<std::int64_t> analysed;
    bool sheetShown = false, clicked = false, delegateOnViewer = false;
    ui::Image shot;
    ui::Rect bar;
    double sheetWidth = 1;
    viewer->setFrameDisplayedHook([&](const CMTime& t) {
        if (!viewer->isPlaying() || !viewer->viewerDelegate())
            return;
        delegateOnViewer = dynamic_cast<QVTrackerPlexaViewerDelegate*>(viewer->viewerDelegate()) != nullptr;
        auto* delegate = dynamic_cast<QVTrackerPlexaViewerDelegate*>(viewer->viewerDelegate());
        if (!delegate || clicked)
            return;
        analysed.push_back(frameOf(t));
        QVTrackerSheetController* sheet = delegate->sheet();
        if (frameOf(t) != kStopFrame || !sheet || !sheet->window())
            return;
        sheetShown = sheet->window()->isVisible();
        sheetWidth = sheet->window()->frame().width();
        sheet->window()->displayIfNeeded();
        ui::qt::waitUntilDrawn(*sheet->window());
        shot = ui::qt::grabWindow(*sheet->window());
        bar = sheet->progressIndicator()->convertRectToWindow(sheet->progressIndicator()->bounds());
        QWidget* panel = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != widget && w->width() == int(sheet->window()->frame().width()))
                panel = w;
        ASSERT_NE(panel, nullptr) << "no toolkit window for the sheet";
        const ui::Rect button = sheet->stopButton()->convertRectToWindow(sheet->stopButton()->bounds());
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(button.minX() + button.width() / 2), int(button.minY() + button.height() / 2)));
        clicked = true;
    });

    // Analyze: the session starts playback in the window; the sheet's modal
    // run returns once Stop is clicked.
    ASSERT_TRUE(tracker->beginTrackingSession(kCMTimeZero));
    EXPECT_TRUE(clicked) << "frames analysed: " << analysed.size();
    EXPECT_TRUE(delegateOnViewer);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(tracker->isStopped());
    // The viewer pauses at its next frame, which ends the session.
    untilPaused();
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_EQ(viewer->viewerDelegate(), nullptr);
    viewer->setFrameDisplayedHook({});

    // Frames 0 to 9 in order, each analysed once.
    ASSERT_EQ(analysed.size(), std::size_t(kStopFrame + 1));
    for (std::size_t i = 0; i < analysed.size(); ++i)
        EXPECT_EQ(analysed[i], std::int64_t(i));
    expectOnTheDiscsPath(*tracker, kStopFrame);

    ASSERT_GT(shot.pixelWidth(), 0);
    // The bar is filled to the progress of frame 9 of the 24-frame range,
    // 37.5 %: its blue fill ends that far along it.
    const double scale = shot.pixelWidth() / sheetWidth;
    const int row = int((bar.minY() + bar.height() / 2) * scale);
    int firstBlue = -1, lastBlue = -1;
    for (int x = 0; x < shot.pixelWidth(); ++x) {
        const std::uint32_t p = shot.pixel(x, row);
        const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
        if (b > 200 && r < 100 && g > 90 && g < 160) {
            if (firstBlue < 0)
                firstBlue = x;
            lastBlue = x;
        }
    }
    EXPECT_NEAR(firstBlue / scale, bar.minX(), 2.0);
    EXPECT_NEAR((lastBlue + 1) / scale, bar.minX() + 0.375 * bar.width(), 3.0);
    auto bitmap = std::make_shared<KWBitmap>(shot.pixelWidth(), shot.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < shot.pixelHeight(); ++y)
        std::copy_n(shot.row(y), 4 * shot.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/tracker-sheet.png"),
                                   "the analysis sheet at frame 9 of 24");
}

TEST_F(TrackerAnalysisWindowTest, PlayingToTheEndAnalysesEveryFrameAndRemovesTheSheet)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    std::vector<std::int64_t> analysed;
    QVTrackerSheetController* sheet = nullptr;
    viewer->setFrameDisplayedHook([&](const CMTime& t) {
        if (auto* delegate = dynamic_cast<QVTrackerPlexaViewerDelegate*>(viewer->viewerDelegate());
            delegate && viewer->isPlaying()) {
            analysed.push_back(frameOf(t));
            sheet = delegate->sheet();
        }
    });
    // The viewer pauses at the range's last frame inside the sheet's modal
    // run: the pause ends the session and the sheet, and the delegate is let
    // go while its own message runs.
    ASSERT_TRUE(tracker->beginTrackingSession(kCMTimeZero));
    EXPECT_NE(sheet, nullptr);
    untilPaused();
    viewer->setFrameDisplayedHook({});
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_TRUE(tracker->isStopped());
    EXPECT_EQ(viewer->viewerDelegate(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w != widget) << "a window besides the project window is left open";
    ASSERT_EQ(analysed.size(), 24u);
    for (std::size_t i = 0; i < analysed.size(); ++i)
        EXPECT_EQ(analysed[i], std::int64_t(i));
    expectOnTheDiscsPath(*tracker, 23);
}

TEST_F(TrackerAnalysisWindowTest, ABackwardSessionPlaysTheCanvasBackwardFromTheLastFrame)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    // The track on the disc's centre at frame 23, (74.5, 51.5).
    KWVector2<double> end(10.5, -3.5);
    tracker->setTrackPosition(tracker->getTrack(0), kCMTimeZero, end, false, true);
    tracker->setForward(false);
    settle();
    ASSERT_TRUE(canvas->isPlayingForward());
    std::vector<std::int64_t> analysed;
    viewer->setFrameDisplayedHook([&](const CMTime& t) {
        if (dynamic_cast<QVTrackerPlexaViewerDelegate*>(viewer->viewerDelegate()) && viewer->isPlaying())
            analysed.push_back(frameOf(t));
    });
    const CMTime last = CMTimeMultiply(scene->getFrameDuration(), 23);
    ASSERT_TRUE(tracker->beginTrackingSession(last));
    untilPaused();
    viewer->setFrameDisplayedHook({});
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_TRUE(tracker->isStopped());
    // The canvas showed frames 23 down, each once (the last, frame 0, may be
    // shown after the pause it causes); the results cover frames 0 to 23 and
    // the canvas plays forward again.
    ASSERT_GE(analysed.size(), 23u);
    for (std::size_t i = 0; i < analysed.size(); ++i)
        EXPECT_EQ(analysed[i], std::int64_t(23 - i));
    EXPECT_TRUE(canvas->isPlayingForward());
    expectOnTheDiscsPath(*tracker, 23);
}

// A forward session on a canvas set to play backwards and to loop: the
// canvas plays the analysis forwards without looping, and afterwards plays
// forwards and loops again.
TEST_F(TrackerAnalysisWindowTest, AfterAnAnalysisTheCanvasPlaysForwardsAndLoopsAgainWhenItLoopedBefore)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setPlayMode(1);
    canvas->setPlayForward(false);
    settle();
    ASSERT_FALSE(canvas->isPlayingForward());
    std::vector<std::int64_t> analysed;
    int loopingFrames = 0;
    viewer->setFrameDisplayedHook([&](const CMTime& t) {
        if (dynamic_cast<QVTrackerPlexaViewerDelegate*>(viewer->viewerDelegate()) && viewer->isPlaying()) {
            analysed.push_back(frameOf(t));
            loopingFrames += prefs->getPlayMode() == 1 ? 1 : 0;
        }
    });
    ASSERT_TRUE(tracker->beginTrackingSession(kCMTimeZero));
    untilPaused();
    viewer->setFrameDisplayedHook({});
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_TRUE(tracker->isStopped());
    ASSERT_EQ(analysed.size(), 24u);
    for (std::size_t i = 0; i < analysed.size(); ++i)
        EXPECT_EQ(analysed[i], std::int64_t(i));
    EXPECT_EQ(loopingFrames, 0) << "the analysis plays without looping";
    expectOnTheDiscsPath(*tracker, 23);
    EXPECT_TRUE(canvas->isPlayingForward());
    EXPECT_EQ(prefs->getPlayMode(), 1);

    // Without looping before, none after; a backward session ends forwards.
    prefs->setPlayMode(0);
    tracker->setForward(false);
    canvas->setPlayForward(false);
    settle();
    ASSERT_TRUE(tracker->beginTrackingSession(CMTimeMultiply(scene->getFrameDuration(), 23)));
    untilPaused();
    EXPECT_TRUE(canvas->isPlayingForward());
    EXPECT_EQ(prefs->getPlayMode(), 0);
}

// The application glue pins a corner of the object that owns a behaviour
// onto a point of the tracker's source, through the canvas's camera: codes
// 2 to 5 set the bottom-left, bottom-right, top-right and top-left corner;
// any other code sets none; each call posts 0x0C to the document.
TEST_F(TrackerAnalysisWindowTest, TheGluePinsTheCornerItIsToldOntoATrackedPointAndNothingForOtherCodes)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVImageElement* square = nullptr;
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* e = dynamic_cast<QVImageElement*>(*it))
                if (e->getName().toUTF8().rfind("square", 0) == 0)
                    square = e;
    ASSERT_NE(square, nullptr);
    auto* factory = QVMatchMoveBehavior_Factory::_instance;
    auto* owner = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(owner, nullptr);
    square->addBehavior(owner, nullptr);
    settle();
    QVChannelFolder* folder = owner->getRootChannel();
    QVTrackerPlexaSpecific glue;
    QVChannelQuad& quad = square->getFourCornerChannel();
    // Corner IDs 1 to 4: bottom left, bottom right, top right, top left.
    const auto corners = [&] {
        std::array<std::array<double, 2>, 4> c{};
        for (std::uint32_t i = 0; i < 4; ++i) {
            c[i][0] = quad.getCorner(i).getX().getValueAsDouble(kCMTimeZero);
            c[i][1] = quad.getCorner(i).getY().getValueAsDouble(kCMTimeZero);
        }
        return c;
    };
    QVDocument* doc = document->getDocument();
    for (int code : {1, 6, 2, 3, 4, 5}) {
        SCOPED_TRACE(code);
        settle();
        const auto before = corners();
        ASSERT_FALSE(doc->isNotificationPending(0x0C));
        glue.moveObject4Corner(folder, tracker->getSourceChannel(), kCMTimeZero, code, 10.0 + code, -5.0);
        EXPECT_TRUE(doc->isNotificationPending(0x0C));
        const auto after = corners();
        for (int i = 0; i < 4; ++i) {
            const bool pinned = code >= 2 && code <= 5 && i == code - 2;
            if (pinned) {
                EXPECT_TRUE(after[i] != before[i]) << "corner " << i + 1 << " pinned";
            } else {
                EXPECT_EQ(after[i], before[i]) << "corner " << i + 1 << " left alone";
            }
        }
    }
}

// While the canvas plays, the glue reads an interlaced source as whole
// frames: the render it makes of the source carries the field-order
// override 0 (no fields) when the trackers asked for interlaced tracking;
// paused, or without that flag, the source's own field order (lower field
// first here) is read. The source is an element switched off, so that the
// canvas's own playback never asks its clip for a frame: each frame request
// the clip records is the glue's.
TEST_F(TrackerAnalysisWindowTest, WhileTheCanvasPlaysTheGlueReadsAnInterlacedSourceAsWholeFrames)
{
    KWUUID imageClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVImageElement_Factory")
            imageClass = row.classID;
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/fields.mov")));
    clip->setVideo(32, 24, 24, scene->getFrameDuration());
    clip->setFieldDominance(2);
    auto* footage = new QVFootage(nullptr, "fields", 0);
    scene->addRootNodeBefore(footage, nullptr);
    footage->setClip(clip);
    ASSERT_EQ(footage->getFieldDominance(), 2);
    auto* element = dynamic_cast<QVImageElement*>(app.createSceneNode(imageClass, KWString("Fields"), 0));
    ASSERT_NE(element, nullptr);
    scene->addRootNodeAfter(element, nullptr);
    element->setFootage(footage, false, 0);
    element->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(scene->getFrameDuration(), 24)));
    element->getRootChannel()->enable(false, false);
    auto* factory = QVAnalyseMotionBehavior_Factory::_instance;
    auto* analyse = dynamic_cast<QVAnalyseMotionBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(analyse, nullptr);
    element->addBehavior(analyse, nullptr);
    settle();
    QVChanSceneNodeRef* source = analyse->getTracewiseTracker()->getSourceChannel();
    ASSERT_EQ(source->getNode(), element);

    QVTrackerPlexaSpecific glue;
    // The field order of the frame each render of the glue asked for; each
    // asks at a time of its own, so none answers from the glue's cache.
    int f = 0;
    const auto fieldOrderRead = [&]() -> int {
        const std::size_t before = clip->getFrameRequests().size();
        KWRect<double> bounds, visible;
        const KWRect<double> region(-16, -12, 32, 24);
        const std::shared_ptr<KWBitmap> frame =
            glue.getImage(CMTimeMultiply(scene->getFrameDuration(), f++), source, bounds, region, visible,
                          KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
        EXPECT_TRUE(frame) << "the glue rendered the source";
        const std::vector<FLFrameRequest> requests = clip->getFrameRequests();
        EXPECT_GT(requests.size(), before) << "the render read the clip";
        return requests.size() > before ? requests.back().fieldOrder : -1;
    };
    ASSERT_FALSE(viewer->isPlaying());
    glue.setSupportInterlacedTracking(true);
    EXPECT_EQ(fieldOrderRead(), 2) << "paused: the source's own field order";
    canvas->play(canvas);
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_EQ(fieldOrderRead(), 0) << "playing, interlaced tracking: whole frames";
    glue.setSupportInterlacedTracking(false);
    EXPECT_EQ(fieldOrderRead(), 2) << "playing without interlaced tracking";
    glue.setSupportInterlacedTracking(true);
    EXPECT_EQ(fieldOrderRead(), 0);
    canvas->pause(nullptr);
    settle();
    ASSERT_FALSE(viewer->isPlaying());
    EXPECT_EQ(fieldOrderRead(), 2) << "paused again";
}

// The tracking control in the window: with the Analyze Motion selected its
// track is drawn on the canvas; a QTest drag of the track's centre moves its
// pattern by the drag taken back through the viewer's film-to-view and the
// clip's transform; the analysis then follows the disc from there, and the
// track's path appears through its results, each drawn within a pixel of
// where the viewer's transform puts it. The canvas is compared with its
// golden.
TEST_F(TrackerAnalysisWindowTest, ADraggedTrackIsAnalysedAndItsPathIsDrawnThroughItsResults)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVTrack* track = tracker->getTrack(0);
    // The track starts 6 pixels left of and 4 above the disc's centre.
    KWVector2<double> start(-30, 12);
    tracker->setTrackPosition(track, kCMTimeZero, start, false, true);
    QVImageElement* element = disc();
    ASSERT_NE(element, nullptr);
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
    scene->selectObject(element, false, false);
    QVBehavior* behavior = nullptr;
    for (QVBehavior* b : element->getBehaviors())
        if (dynamic_cast<QVAnalyseMotionBehavior*>(b))
            behavior = b;
    ASSERT_NE(behavior, nullptr);
    behavior->select();
    viewer->onScreenControlsSelectionChanged();
    settle();
    QVTrackerOnscreenControl* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* t = dynamic_cast<QVTrackerOnscreenControl*>(c))
            control = t;
    ASSERT_NE(control, nullptr) << "the canvas made the behaviour's tracking control";

    // The sample's white square moved out of the frame, so that the path
    // (in the track's colour, white) crosses only the disc's clip.
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* square = dynamic_cast<QVImageElement*>(*it))
                if (square->getName().toUTF8().rfind("square", 0) == 0)
                    square->offsetTranslation(4000, 0, kCMTimeZero);
    // Four view pixels a source pixel, the clip in the middle of the canvas.
    viewer->setZoom(4.0, KWVector2<float>(0.0f, 0.0f));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));

    // Source point → view pixel (y up) → window point.
    const auto viewOf = [&](double x, double y) {
        KWMatrix44Tmpl<double> w, local;
        viewer->getWorldToView(w);
        element->getTransformMatrix(&local, *viewer->renderState());
        const KWVector3<double> p = (w * local).transform(KWVector3<double>(x, y, 0.0));
        return KWVector2<double>(p.x, p.y);
    };
    const double scale = viewer->backingScale();
    const ui::Rect frame = viewer->convertRectToWindow(viewer->bounds());
    const auto windowOf = [&](const KWVector2<double>& v) {
        return QPoint(int(std::lround(frame.minX() + v.x / scale)), int(std::lround(frame.maxY() - v.y / scale)));
    };
    const KWVector2<double> startView = viewOf(start.x, start.y), targetView = viewOf(-24, 8);
    const double unit = viewOf(1, 0).x - viewOf(0, 0).x; // view pixels a source pixel
    ASSERT_GT(unit, 0.5);
    const QPoint from = windowOf(startView), to = windowOf(targetView);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + QPoint(1, 0), from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        settle();
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    // The pattern moved by the window drag, in source pixels.
    const KWRect<double> pattern = tracker->getTrackPatternRect(track, kCMTimeZero);
    const KWVector2<double> landed(pattern.x + pattern.width / 2, pattern.y + pattern.height / 2);
    const double dx = double(to.x() - from.x()) * scale / unit, dy = -double(to.y() - from.y()) * scale / unit;
    EXPECT_NEAR(landed.x, start.x + dx, 0.5 / unit + 1e-6);
    EXPECT_NEAR(landed.y, start.y + dy, 0.5 / unit + 1e-6);
    ASSERT_LT(std::hypot(landed.x + 24, landed.y - 8), 1.0) << "the drag left the track off the disc's centre";

    // The canvas before the analysis: the track at frame 0 and no path.
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image before = ui::qt::grabWindow(*window);
    ASSERT_FALSE(before.isNull());

    // Analyze, to the end of the clip.
    ASSERT_TRUE(tracker->beginTrackingSession(kCMTimeZero));
    untilPaused();
    ASSERT_TRUE(tracker->isStopped());
    QVChannelPosition3D* result = track->result();
    ASSERT_EQ(result->getX().getNumberOfKeyframes(), 24u);
    const CMTime fd = scene->getFrameDuration();
    std::vector<KWVector2<double>> results;
    for (int f = 0; f < 24; ++f) {
        const CMTime t = CMTimeMultiply(fd, f);
        results.emplace_back(result->getX().getValueAsDouble(t), result->getY().getValueAsDouble(t));
        EXPECT_NEAR(results.back().x, landed.x + 1.5 * f, 0.3) << f;
        EXPECT_NEAR(results.back().y, landed.y - 0.5 * f, 0.3) << f;
    }

    // Back at frame 0 the path runs through the results.
    canvas->setCurrentTime(kCMTimeZero);
    for (int i = 0; i < 100 && CMTimeCompare(viewer->getCurrentTime(), kCMTimeZero) != 0; ++i)
        tick();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(shot.pixelHeight(), before.pixelHeight());
    const double px = shot.pixelWidth() / window->frame().width();
    // What the analysis added to the canvas: the path, and the result marker
    // over the track at frame 0.
    const auto changed = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= shot.pixelWidth() || y >= shot.pixelHeight())
            return false;
        const std::uint8_t* a = shot.row(y) + 4 * x;
        const std::uint8_t* b = before.row(y) + 4 * x;
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    };
    std::vector<KWVector2<double>> drawn; // the results in the grab's pixels
    for (const KWVector2<double>& r : results) {
        const KWVector2<double> v = viewOf(r.x, r.y);
        drawn.emplace_back((frame.minX() + v.x / scale) * px, (frame.maxY() - v.y / scale) * px);
    }
    // Every result from frame 4 on (away from the track's own marks) has a
    // changed pixel within one pixel of it, but where the clip's position
    // control, at the clip's centre, is drawn over the path.
    const KWVector2<double> centreView = viewOf(0, 0);
    const KWVector2<double> centre((frame.minX() + centreView.x / scale) * px, (frame.maxY() - centreView.y / scale) * px);
    int checked = 0;
    for (int f = 4; f < 24; ++f) {
        SCOPED_TRACE(f);
        const int cx = int(std::floor(drawn[std::size_t(f)].x)), cy = int(std::floor(drawn[std::size_t(f)].y));
        if (std::max(std::fabs(drawn[std::size_t(f)].x - centre.x), std::fabs(drawn[std::size_t(f)].y - centre.y)) <
            4 * px)
            continue;
        ++checked;
        bool found = false;
        for (int oy = -1; oy <= 1 && !found; ++oy)
            for (int ox = -1; ox <= 1 && !found; ++ox)
                found = changed(cx + ox, cy + oy);
        EXPECT_TRUE(found) << "no path drawn within a pixel of (" << drawn[std::size_t(f)].x << ", "
                           << drawn[std::size_t(f)].y << ")";
    }
    EXPECT_GE(checked, 18);
    // And nothing changed away from the path and the handles of its keys (4
    // pixels about it), but the result marker at frame 0 (an image of at
    // most 24 pixels about it).
    const auto toPath = [&](double x, double y) {
        double best = 1e30;
        for (std::size_t k = 0; k + 1 < drawn.size(); ++k) {
            const KWVector2<double> a = drawn[k], b = drawn[k + 1];
            const double ux = b.x - a.x, uy = b.y - a.y, len = ux * ux + uy * uy;
            const double t = len > 0 ? std::clamp(((x - a.x) * ux + (y - a.y) * uy) / len, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x - (a.x + t * ux), y - (a.y + t * uy)));
        }
        return best;
    };
    int stray = 0, onPath = 0;
    int strayBox[4] = {1 << 30, 1 << 30, -1, -1};
    for (int y = int(frame.minY() * px); y < int(frame.maxY() * px); ++y)
        for (int x = int(frame.minX() * px); x < int(frame.maxX() * px); ++x) {
            if (!changed(x, y))
                continue;
            if (std::max(std::fabs(x + 0.5 - drawn[0].x), std::fabs(y + 0.5 - drawn[0].y)) <= 12 * px)
                continue;
            if (toPath(x + 0.5, y + 0.5) <= 4.5 * px)
                ++onPath;
            else {
                ++stray;
                strayBox[0] = std::min(strayBox[0], x);
                strayBox[1] = std::min(strayBox[1], y);
                strayBox[2] = std::max(strayBox[2], x);
                strayBox[3] = std::max(strayBox[3], y);
            }
        }
    EXPECT_GT(onPath, 20);
    EXPECT_EQ(stray, 0) << "changed pixels off the path between (" << strayBox[0] << ", " << strayBox[1] << ") and ("
                        << strayBox[2] << ", " << strayBox[3] << ")";
    // The canvas's picture.
    const int x0 = int(frame.minX() * px), y0 = int(frame.minY() * px);
    const int w = int(frame.width() * px), h = int(frame.height() * px);
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < h; ++y)
        std::copy_n(shot.row(y0 + y) + 4 * x0, 4 * w, bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/tracker-canvas-path.png"),
                                   "the canvas with the analysed track and its path");
}

// The dominant-motion mask in the window: a Stabilize on the disc with its
// mask switch on; with the behaviour selected, a QTest drag on empty canvas
// draws a new mask spanning the drag, the canvas shows its handles in the
// mask colour, and an Option drag of its right edge widens it about its
// centre in one undo step.
TEST_F(TrackerAnalysisWindowTest, ADragOnTheCanvasDrawsTheStabilizesMaskAndAnOptionDragOfItsEdgeWidensIt)
{
    QVImageElement* element = disc();
    ASSERT_NE(element, nullptr);
    auto* factory = QVStabilizeBehavior_Factory::_instance;
    auto* stabilize = dynamic_cast<QVStabilizeBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(stabilize, nullptr);
    element->addBehavior(stabilize, nullptr);
    stabilize->getRootChannel()->setTimeExtent(element->getTimeExtent());
    stabilize->getUseMaskChannel()->setValue(kCMTimeZero, 1);
    stabilize->updateTrackerFlags();
    QVQuenvarTracker* tracker = stabilize->getQuenvarTracker();
    ASSERT_EQ(stabilize->getTrackerBase(), tracker);
    ASSERT_TRUE(tracker->isMaskEnabled());
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
    scene->selectObject(element, false, false);
    stabilize->select();
    viewer->onScreenControlsSelectionChanged();
    settle();
    QVTrackerOnscreenControl* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* t = dynamic_cast<QVTrackerOnscreenControl*>(c))
            control = t;
    ASSERT_NE(control, nullptr) << "the canvas made the behaviour's tracking control";
    EXPECT_TRUE(control->needsOSC());
    // The square out of the frame, four view pixels a source pixel.
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* square = dynamic_cast<QVImageElement*>(*it))
                if (square->getName().toUTF8().rfind("square", 0) == 0)
                    square->offsetTranslation(4000, 0, kCMTimeZero);
    viewer->setZoom(4.0, KWVector2<float>(0.0f, 0.0f));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));

    const auto viewOf = [&](double x, double y) {
        KWMatrix44Tmpl<double> w, local;
        viewer->getWorldToView(w);
        element->getTransformMatrix(&local, *viewer->renderState());
        const KWVector3<double> p = (w * local).transform(KWVector3<double>(x, y, 0.0));
        return KWVector2<double>(p.x, p.y);
    };
    const double scale = viewer->backingScale();
    const ui::Rect frame = viewer->convertRectToWindow(viewer->bounds());
    const auto windowOf = [&](double x, double y) {
        const KWVector2<double> v = viewOf(x, y);
        return QPoint(int(std::lround(frame.minX() + v.x / scale)), int(std::lround(frame.maxY() - v.y / scale)));
    };
    const double unit = viewOf(1, 0).x - viewOf(0, 0).x;
    ASSERT_GT(unit, 0.5);
    // The window point taken back to the source, as the control takes it.
    const auto sourceOf = [&](const QPoint& at) {
        const KWVector2<double> o = viewOf(0, 0);
        return KWVector2<double>(((at.x() - frame.minX()) * scale - o.x) / unit,
                                 ((frame.maxY() - at.y()) * scale - o.y) / unit);
    };
    const auto drag = [&](const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
        for (const QPoint& at : {from + (to - from) / 3, from + 2 * (to - from) / 3, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget, &move);
            settle();
        }
        QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
        settle();
    };

    // A drag from (−40, 30) to (0, −10) on the disc's clip draws the mask
    // between the two points.
    const QPoint a = windowOf(-40, 30), b = windowOf(0, -10);
    const KWVector2<double> sa = sourceOf(a), sb = sourceOf(b);
    drag(a, b, Qt::NoModifier);
    KWVector2<double> centre, size;
    double angle = 1;
    tracker->getMask(kCMTimeZero, centre, size, angle);
    EXPECT_NEAR(centre.x, (sa.x + sb.x) / 2, 1e-6);
    EXPECT_NEAR(centre.y, (sa.y + sb.y) / 2, 1e-6);
    EXPECT_NEAR(size.x, std::fabs(sb.x - sa.x), 1e-6);
    EXPECT_NEAR(size.y, std::fabs(sb.y - sa.y), 1e-6);
    EXPECT_EQ(angle, 0.0);
    ASSERT_TRUE(tracker->isValidMask(kCMTimeZero));

    // The canvas shows the mask's handles in the mask colour, the system
    // red: the middles of the top, left-edge and bottom-right handles (the
    // rotation handle lies under the layer's move arrows).
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/stabilize-mask.png");
    const double px = shot.pixelWidth() / window->frame().width();
    const auto pixelAt = [&](double x, double y) {
        const KWVector2<double> v = viewOf(x, y);
        const int ix = int((frame.minX() + v.x / scale) * px), iy = int((frame.maxY() - v.y / scale) * px);
        return shot.pixel(ix, iy);
    };
    for (const KWVector2<double>& handle :
         {KWVector2<double>(centre.x, centre.y + size.y / 2), KWVector2<double>(centre.x - size.x / 2, centre.y),
          KWVector2<double>(centre.x + size.x / 2, centre.y - size.y / 2)}) {
        SCOPED_TRACE(testing::Message() << "handle at " << handle.x << ", " << handle.y);
        const std::uint32_t p = pixelAt(handle.x, handle.y);
        EXPECT_GT(int(p >> 24), 230);
        EXPECT_LT(int((p >> 16) & 0xFF), 40);
        EXPECT_LT(int((p >> 8) & 0xFF), 40);
    }

    // Option-dragging the right edge 10 source pixels out widens the mask
    // by 20 about its centre, as one undo step.
    const QPoint edge = windowOf(centre.x + size.x / 2, centre.y);
    const QPoint out = edge + QPoint(int(std::lround(10 * unit / scale)), 0);
    const double moved = sourceOf(out).x - sourceOf(edge).x;
    drag(edge, out, Qt::AltModifier);
    KWVector2<double> centre2, size2;
    tracker->getMask(kCMTimeZero, centre2, size2, angle);
    EXPECT_NEAR(centre2.x, centre.x, 1e-6) << "the centre stays";
    EXPECT_NEAR(centre2.y, centre.y, 1e-6);
    EXPECT_NEAR(size2.x, size.x + 2 * moved, 1.0 / unit + 1e-6);
    EXPECT_NEAR(size2.y, size.y, 1e-6);
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Tracker Set Track Region").toUTF8());
    undo->undo();
    settle();
    tracker->getMask(kCMTimeZero, centre2, size2, angle);
    EXPECT_NEAR(size2.x, size.x, 1e-6) << "undone";

    // Delete (the edit menu's, from the keyboard) takes the drawn mask back
    // to the default one: centred, half the source's size.
    application->setMainMenu(QVMakeMainMenu());
    settle();
    QTest::keyClick(widget, Qt::Key_Delete, Qt::NoModifier);
    settle();
    tracker->getMask(kCMTimeZero, centre2, size2, angle);
    EXPECT_EQ(centre2.x, 0.0);
    EXPECT_EQ(centre2.y, 0.0);
    EXPECT_EQ(size2.x, 64.0);
    EXPECT_EQ(size2.y, 48.0);
    EXPECT_EQ(angle, 0.0);
}

// The tracks' context menu on the canvas: a right click on a track's centre
// in the window shows the menu; "Hide Track" hides the track in one undo
// step, and the next menu, on the other track, offers "Show All Tracks".
TEST_F(TrackerAnalysisWindowTest, ARightClickOnATracksCentreShowsTheMenuThatHidesAndShowsTracks)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVTrack* first = tracker->getTrack(0);
    QVTrack* second = tracker->addTrack();
    KWVector2<double> there(20, -10);
    tracker->setTrackPosition(second, kCMTimeZero, there, false, true);
    QVImageElement* element = disc();
    ASSERT_NE(element, nullptr);
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
    scene->selectObject(element, false, false);
    QVBehavior* behavior = nullptr;
    for (QVBehavior* b : element->getBehaviors())
        if (dynamic_cast<QVAnalyseMotionBehavior*>(b))
            behavior = b;
    ASSERT_NE(behavior, nullptr);
    behavior->select();
    viewer->onScreenControlsSelectionChanged();
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* square = dynamic_cast<QVImageElement*>(*it))
                if (square->getName().toUTF8().rfind("square", 0) == 0)
                    square->offsetTranslation(4000, 0, kCMTimeZero);
    viewer->setZoom(4.0, KWVector2<float>(0.0f, 0.0f));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const double scale = viewer->backingScale();
    const ui::Rect frame = viewer->convertRectToWindow(viewer->bounds());
    const auto windowOf = [&](const KWVector2<double>& p) {
        KWMatrix44Tmpl<double> w, local;
        viewer->getWorldToView(w);
        element->getTransformMatrix(&local, *viewer->renderState());
        const KWVector3<double> v = (w * local).transform(KWVector3<double>(p.x, p.y, 0.0));
        return QPoint(int(std::lround(frame.minX() + v.x / scale)), int(std::lround(frame.maxY() - v.y / scale)));
    };
    struct Shown {
        std::vector<std::string> items;
        std::string shot;
    };
    const auto rightClick = [&](QPoint at, const std::string& choose) {
        Shown shown;
        QTimer::singleShot(0, widget, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            const std::string written = (std::filesystem::temp_directory_path() / "tracker-canvas-menu.png").string();
            if (popup->grab().save(QString::fromStdString(written)))
                shown.shot = written;
            QAction* chosen = nullptr;
            for (QAction* a : popup->actions()) {
                if (a->isSeparator())
                    continue;
                const std::string title = a->text().remove('&').toStdString();
                shown.items.push_back(title);
                if (title == choose)
                    chosen = a;
            }
            if (chosen)
                QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(chosen).center());
            else
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
        for (int i = 0; i < 5; ++i)
            settle();
        return shown;
    };
    const std::string hide = QVLocalizedString("Tracker On Screen Control Hide Track").toUTF8();
    const std::string hideOther = QVLocalizedString("Tracker On Screen Control Hide Other Track").toUTF8();
    const std::string showAll = QVLocalizedString("Tracker On Screen Control Show All Tracks").toUTF8();
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();

    const Shown menu = rightClick(windowOf(tracker->getTrackPosition(second, kCMTimeZero)), hide);
    std::printf("tracker canvas menu screenshot: %s\n", menu.shot.c_str());
    EXPECT_EQ(menu.items, (std::vector<std::string>{hide, hideOther})) << "no track hidden: no Show All";
    EXPECT_FALSE(tracker->isTrackEnabled(second)) << "Hide Track hid the clicked track";
    EXPECT_TRUE(tracker->isTrackEnabled(first));
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Tracker Hide Track").toUTF8());

    const Shown next = rightClick(windowOf(tracker->getTrackPosition(first, kCMTimeZero)), showAll);
    EXPECT_EQ(next.items, (std::vector<std::string>{hide, hideOther, showAll}));
    EXPECT_TRUE(tracker->isTrackEnabled(second)) << "Show All Tracks";
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Tracker Show All Tracks").toUTF8());
}

// The canvas's Delete key on an analysed track: after a click on the track's
// centre at frame 10, each press of Backspace (the Delete character) removes
// the track's result and score keys at the current frame and steps the
// canvas one frame back, so presses take the keys away one frame after
// another, backwards.
TEST_F(TrackerAnalysisWindowTest, DeleteOnTheCanvasRemovesTheTracksKeysOneFrameAfterAnotherBackwards)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(tracker->beginTrackingSession(kCMTimeZero));
    untilPaused();
    QVTrack* track = tracker->getTrack(0);
    expectOnTheDiscsPath(*tracker, 23);
    QVImageElement* element = disc();
    ASSERT_NE(element, nullptr);
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
    const CMTime fd = scene->getFrameDuration();
    canvas->setCurrentTime(CMTimeMultiply(fd, 10));
    scene->selectObject(element, false, false);
    QVBehavior* behavior = nullptr;
    for (QVBehavior* b : element->getBehaviors())
        if (dynamic_cast<QVAnalyseMotionBehavior*>(b))
            behavior = b;
    ASSERT_NE(behavior, nullptr);
    behavior->select();
    viewer->onScreenControlsSelectionChanged();
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* square = dynamic_cast<QVImageElement*>(*it))
                if (square->getName().toUTF8().rfind("square", 0) == 0)
                    square->offsetTranslation(4000, 0, kCMTimeZero);
    viewer->setZoom(4.0, KWVector2<float>(0.0f, 0.0f));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ASSERT_EQ(frameOf(scene->getCurrentTime()), 10);
    const double scale = viewer->backingScale();
    const ui::Rect frame = viewer->convertRectToWindow(viewer->bounds());
    KWMatrix44Tmpl<double> w, local;
    viewer->getWorldToView(w);
    element->getTransformMatrix(&local, *viewer->renderState());
    const KWVector2<double> centre = tracker->getTrackPosition(track, scene->getCurrentTime());
    const KWVector3<double> v = (w * local).transform(KWVector3<double>(centre.x, centre.y, 0.0));
    const QPoint at(int(std::lround(frame.minX() + v.x / scale)), int(std::lround(frame.maxY() - v.y / scale)));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    ASSERT_TRUE(tracker->isTrackSelected(track)) << "the click on the centre selects the track";

    QVChannelPosition3D* result = tracker->getTrackResultChan(track);
    ASSERT_EQ(result->getX().getNumberOfKeyframes(), 24u);
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        const CMTime now = scene->getCurrentTime();
        ASSERT_EQ(frameOf(now), 10 - press);
        ASSERT_TRUE(result->getX().hasKeypointAt(now));
        QTest::keyClick(widget, Qt::Key_Backspace, Qt::NoModifier);
        loop.advance(0.1);
        settle();
        EXPECT_FALSE(result->getX().hasKeypointAt(now)) << "the result's key at the frame goes";
        EXPECT_FALSE(tracker->getTrackResultScoreChan(track)->getCurve()->hasKeypointAt(now)) << "and the score's";
        EXPECT_EQ(result->getX().getNumberOfKeyframes(), std::size_t(23 - press));
        EXPECT_EQ(frameOf(scene->getCurrentTime()), 9 - press) << "the canvas steps back a frame";
    }
}

// The track preview in the inspector: with the Analyze Motion's track
// selected, its page shows the preview row, whose OpenGL view draws the
// search area under the red cross in the window; a QTest drag across it
// moves the track the other way by the drag in source pixels (the picture
// follows the pointer), in one undo step, and the view draws again.
TEST_F(TrackerAnalysisWindowTest, TheInspectorsTrackPreviewDrawsTheSearchAreaAndADragInItMovesTheTrack)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVTrack* track = tracker->getTrack(0);
    tracker->selectAllTracks(false);
    tracker->selectTrack(track, true);
    document->getDocument()->setUndoRegistered(true);
    QVInspectorModule* inspector = openTrackerPage();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->currentTabController(), nullptr);

    // The preview row of the page.
    const std::vector<QVTrackPreviewCtrl*> rows = rowsOf<QVTrackPreviewCtrl>(*inspector);
    ASSERT_EQ(rows.size(), 1u) << "the Analyze Motion page has its track preview row";
    QVTrackPreviewCtrl* row = rows.front();
    ASSERT_EQ(row->track(), track);
    QVTrackPreview* view = row->imageView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window(), nullptr) << "the preview's view is in the project window";
    ASSERT_NE(row->borderView(), nullptr);

    // Bring the row into the inspector's sight and let it draw.
    const ui::Rect frame = bringIntoSight(*inspector, *view);
    for (int i = 0; i < 50 && (view->framesDrawn() == 0 || !row->bitmap()); ++i)
        settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ASSERT_GT(view->framesDrawn(), 0) << "the preview's OpenGL view drew in the window";
    ASSERT_TRUE(row->bitmap());
    const ui::Image shot = ui::qt::grabWindow(*window);
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/tracker-preview.png");
    const double px = shot.pixelWidth() / window->frame().width();
    const auto rgb = [&](double x, double y) {
        const std::uint8_t* p = shot.row(int(y * px)) + 4 * int(x * px);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The cross, red, at the view's centre; the disc's pixels around it
    // (the pattern sits on the disc: bright, not the preview's clear grey).
    const double cx = frame.minX() + frame.width() / 2, cy = frame.minY() + frame.height() / 2;
    const std::array<int, 3> bar = rgb(cx + 3, cy);
    EXPECT_GT(bar[0], 150);
    EXPECT_LT(bar[1], 110);
    EXPECT_LT(bar[2], 110);
    int differing = 0;
    const std::array<int, 3> corner = rgb(frame.minX() + 2, frame.minY() + 2);
    for (double y = frame.minY() + 4; y < frame.maxY() - 4; y += 4)
        for (double x = frame.minX() + 4; x < frame.maxX() - 4; x += 4)
            differing += rgb(x, y) != corner;
    EXPECT_GT(differing, 10) << "the search area has more than one colour";

    // A drag right by six texels' widths: the track moves six pixels left.
    const KWRect<double> box = row->getTrackBox();
    const double zx = view->bounds().width() / (box.width - 2.0);
    ASSERT_GT(zx, 1.0);
    const KWRect<double> before = tracker->getTrackPatternRect(track, kCMTimeZero);
    const int drawnBefore = view->framesDrawn();
    const QPoint from(int(std::lround(cx)), int(std::lround(cy)));
    const QPoint to(int(std::lround(cx + 6 * zx)), from.y());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + QPoint(1, 0), from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        settle();
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    const KWRect<double> after = tracker->getTrackPatternRect(track, kCMTimeZero);
    const double moved = double(to.x() - from.x()) / zx;
    EXPECT_NEAR(after.x - before.x, -moved, 1.0) << "the track moved against the drag";
    EXPECT_NEAR(after.y, before.y, 1e-9);
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedUTF8("Undo Tracker Set Position"));
    for (int i = 0; i < 50 && view->framesDrawn() == drawnBefore; ++i)
        settle();
    EXPECT_GT(view->framesDrawn(), drawnBefore) << "the preview drew again after the drag";
}

// Option-click on a track's box in the inspector solos it: every other track
// is switched off and this one on, in one undo step; a plain click after it
// switches that track alone.
TEST_F(TrackerAnalysisWindowTest, AnOptionClickOnATracksBoxInTheInspectorSolosIt)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    tracker->addTrack();
    tracker->addTrack();
    ASSERT_EQ(tracker->getNumberOfTracks(), 3);
    document->getDocument()->setUndoRegistered(true);
    QVInspectorModule* inspector = openTrackerPage();
    ASSERT_NE(inspector, nullptr);
    QVTrackFolderController* second = nullptr;
    for (QVTrackFolderController* row : rowsOf<QVTrackFolderController>(*inspector))
        if (row->associatedChannel() == tracker->getTrack(1)->getFolder())
            second = row;
    ASSERT_NE(second, nullptr) << "the page has a folder for the second track";
    WGButton* box = second->enableButton();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(dynamic_cast<QVTrackEnableButton*>(box), nullptr) << "the track's box remembers its click's keys";
    const ui::Rect frame = bringIntoSight(*inspector, *box);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const QPoint at(int(std::lround(frame.minX() + frame.width() / 2)), int(std::lround(frame.minY() + frame.height() / 2)));

    // Start with only the first track off.
    tracker->enableTrack(tracker->getTrack(0), false);
    settle();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, at);
    settle();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tracker->isTrackEnabled(tracker->getTrack(i)), i == 1) << i;
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedUTF8("Undo Tracker Solo Track"));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/tracker-solo.png");
}

// The track buttons of the tracker's page in the window: a QTest click on
// Add Track adds a track in one undo step and the page shows a folder for
// it; with that track selected, Delete Track removes it again.
TEST_F(TrackerAnalysisWindowTest, ThePagesTrackButtonsAddAndDeleteTracksEachInOneUndoStep)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    ASSERT_EQ(tracker->getNumberOfTracks(), 1);
    document->getDocument()->setUndoRegistered(true);
    QVInspectorModule* inspector = openTrackerPage();
    ASSERT_NE(inspector, nullptr);
    const auto buttons = [&] {
        const std::vector<QVTrackControlsCtrl*> rows = rowsOf<QVTrackControlsCtrl>(*inspector);
        return rows.empty() ? nullptr : rows.front();
    };
    const auto clickOn = [&](WGButton* button) {
        ASSERT_NE(button, nullptr);
        const ui::Rect frame = bringIntoSight(*inspector, *button);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(std::lround(frame.minX() + frame.width() / 2)),
                                 int(std::lround(frame.minY() + frame.height() / 2))));
        loop.advance(0.5);
        for (int i = 0; i < 5; ++i)
            settle();
    };
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(buttons(), nullptr) << "the page has the track buttons";
    EXPECT_EQ(rowsOf<QVTrackFolderController>(*inspector).size(), 1u);

    clickOn(buttons()->addTrackButton());
    ASSERT_EQ(tracker->getNumberOfTracks(), 2) << "Add Track";
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedUTF8("Undo Add Track"));
    // The page is made again with a folder for each track.
    loop.advance(11.0);
    inspector->notify(0x20, true);
    settle();
    EXPECT_EQ(rowsOf<QVTrackFolderController>(*inspector).size(), 2u);
    // Each track's heading row, laid out to the page's width, keeps its
    // reset button at its right edge.
    const std::vector<QVTrackHeadingController*> headings = rowsOf<QVTrackHeadingController>(*inspector);
    ASSERT_EQ(headings.size(), 2u);
    for (QVTrackHeadingController* heading : headings) {
        ASSERT_NE(heading->view(), nullptr);
        ASSERT_NE(heading->resetButton(), nullptr);
        const ui::Rect reset = heading->resetButton()->frame();
        EXPECT_EQ(reset.width(), 18.0);
        EXPECT_DOUBLE_EQ(reset.maxX(), heading->view()->bounds().maxX());
    }

    tracker->selectAllTracks(false);
    tracker->selectTrack(tracker->getTrack(1), true);
    settle();
    ASSERT_NE(buttons(), nullptr);
    clickOn(buttons()->deleteTrackButton());
    EXPECT_EQ(tracker->getNumberOfTracks(), 1) << "Delete Track removes the selected track";
    EXPECT_EQ(tracker->getTrack(0)->getTrackID(), 1);
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedUTF8("Undo Delete Track"));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/tracker-track-buttons.png");
}

// The HUD of a Match Move in the real window (samples/tracking/matchmove.plxn,
// its Match Move on the square taking the Analyze Motion's track): selecting
// the behaviour shows the Match Move HUD in a floating window of its own, with
// Source, Type and Apply To Transform and, for a behaviour Source, no analyse
// row.
class MatchMoveHUDWindowTest : public TrackerAnalysisWindowTest {
protected:
    std::string projectFile() const override { return "samples/tracking/matchmove.plxn"; }
    void afterShown() override
    {
        TrackerAnalysisWindowTest::afterShown();
        hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
        hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 640);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, 640));
        hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
        QVHUDManager::Environment env;
        env.clock = [this] { return loop.now(); };
        hud->setEnvironment(env);
        hud->documentChanged(document->getDocument());
    }
    void beforeClosing() override
    {
        hud.reset();
        TrackerAnalysisWindowTest::beforeClosing();
    }
    rt::UserDefaults hudDefaults{""};
    std::unique_ptr<QVHUDManager> hud;
};

TEST_F(MatchMoveHUDWindowTest, SelectingTheMatchMoveShowsItsHUDInAWindowOfItsOwn)
{
    auto* matchMove = dynamic_cast<QVMatchMoveBehavior*>(scene->getNode(10011));
    QVBehavior* found = nullptr;
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants() && !found; ++it)
            for (QVBehavior* b : (*it)->getBehaviors())
                if (dynamic_cast<QVMatchMoveBehavior*>(b))
                    found = b;
    if (!matchMove)
        matchMove = dynamic_cast<QVMatchMoveBehavior*>(found);
    ASSERT_NE(matchMove, nullptr) << "the sample's Match Move";
    QVSceneNode* square = matchMove->getSceneNode();
    ASSERT_NE(square, nullptr);
    scene->selectObject(square, false, false);
    matchMove->select();
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    for (int i = 0; i < 20; ++i)
        settle();

    auto* matchHUD = dynamic_cast<QVMatchMoveHUDController*>(hud->currentController());
    ASSERT_NE(matchHUD, nullptr) << "the HUD shows the Match Move's controls";
    EXPECT_EQ(matchHUD->matchMove(), matchMove);
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    ASSERT_NE(matchHUD->typeRow(), nullptr);
    ASSERT_NE(matchHUD->transformRow(), nullptr);
    ui::View* type = matchHUD->typeRow()->view();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->window(), panel) << "the Type row is in the floating panel";
    EXPECT_FALSE(type->isHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(matchHUD->transformRow()->view()->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(matchHUD->analyzeRow() == nullptr || matchHUD->analyzeRow()->view()->isHiddenOrHasHiddenAncestor())
        << "a behaviour Source has no analyse row";
    QWidget* floating = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != widget && top->isVisible() && top->windowTitle().toStdString() == panel->title())
            floating = top;
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    const ui::Image shot = ui::qt::grabWindow(*panel);
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/match-move-hud.png");
}


// The Match Move's page on the behaviours tab (samples/tracking/matchmove.plxn):
// its Apply To Transform row is a segmented control in the window; a QTest
// click on a segment switches that part of the transform in one undo step;
// while the channel is locked the row's segments are off and a click on one
// changes nothing.
class MatchMovePageWindowTest : public TrackerAnalysisWindowTest {
protected:
    std::string projectFile() const override { return "samples/tracking/matchmove.plxn"; }
};

TEST_F(MatchMovePageWindowTest, TheApplyToSegmentsSwitchTheTransformPartsAndALockedSwitchTakesNoClick)
{
    QVMatchMoveBehavior* matchMove = nullptr;
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants() && !matchMove; ++it)
            for (QVBehavior* b : (*it)->getBehaviors())
                if (auto* m = dynamic_cast<QVMatchMoveBehavior*>(b))
                    matchMove = m;
    ASSERT_NE(matchMove, nullptr) << "the sample's Match Move";
    QVChannelTransformSwitch* apply = matchMove->getApplyToChannel();
    ASSERT_NE(apply, nullptr);
    document->getDocument()->setUndoRegistered(true);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(matchMove->getSceneNode(), false, false);
    matchMove->select();
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kBehaviorsTab, false, true);
    settle();
    // (The page may be built again after a pass of notifications.)
    const auto rowOnPage = [&] {
        QVChanTransformSwitchController* found = nullptr;
        for (QVChanTransformSwitchController* r : rowsOf<QVChanTransformSwitchController>(*inspector))
            if (r->associatedChannel() == apply)
                found = r;
        return found;
    };
    QVChanTransformSwitchController* row = rowOnPage();
    ASSERT_NE(row, nullptr) << "the page has the Apply To Transform row";
    WGSegmentedControl* segments = row->switchControl();
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->segmentCount(), 3);
    ASSERT_NE(segments->window(), nullptr) << "the switch is in the window";
    bringIntoSight(*inspector, *segments);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/match-move-apply-to.png");

    bool was[3];
    for (int k = 0; k < 3; ++k) {
        was[k] = apply->getSwitchValue(k, kCMTimeZero);
        EXPECT_EQ(segments->isSelectedForSegment(k), was[k]) << k;
    }
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    undo->closeEventGroup();
    const std::size_t steps = undo->undoCount();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*segments, segments->rectForSegment(1)));
    settle();
    undo->closeEventGroup();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(apply->getSwitchValue(k, kCMTimeZero), k == 1 ? !was[k] : was[k]) << k;
    }
    EXPECT_EQ(undo->undoCount(), steps + 1) << "one undo step";

    // Locked: the row's segments are off and take no click.
    apply->lock(true);
    document->getDocument()->postNotification(0x8);
    settle();
    row = rowOnPage();
    ASSERT_NE(row, nullptr);
    row->updateEnableState();
    segments = row->switchControl();
    ASSERT_NE(segments, nullptr);
    bringIntoSight(*inspector, *segments);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(segments->isEnabledForSegment(0));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*segments, segments->rectForSegment(0)));
    settle();
    EXPECT_EQ(apply->getSwitchValue(0, kCMTimeZero), was[0]) << "a locked switch takes no click";
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/match-move-apply-to-locked.png");
    apply->lock(false);
}

// The Stabilize HUD in the window: a Stabilize on the disc, selected, shows
// its HUD in a floating panel with the analyse row (Reverse hidden while its
// point tracker has no tracks) and without the tracker's offset; a QTest
// click on the HUD's Analyze button analyses the disc's dominant motion as
// the canvas plays, in one undo step.
class StabilizeHUDWindowTest : public MatchMoveHUDWindowTest {
protected:
    std::string projectFile() const override { return "samples/tracking/disc.plxn"; }
};

TEST_F(StabilizeHUDWindowTest, TheStabilizeHUDsAnalyzeButtonAnalysesTheDiscsMotion)
{
    QVImageElement* element = disc();
    ASSERT_NE(element, nullptr);
    auto* factory = QVStabilizeBehavior_Factory::_instance;
    auto* stabilize = dynamic_cast<QVStabilizeBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(stabilize, nullptr);
    element->addBehavior(stabilize, nullptr);
    stabilize->getRootChannel()->setTimeExtent(element->getTimeExtent());
    QVQuenvarTracker* tracker = stabilize->getQuenvarTracker();
    ASSERT_EQ(stabilize->getTrackerBase(), tracker);
    scene->selectObject(element, false, false);
    stabilize->select();
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    for (int i = 0; i < 20; ++i)
        settle();

    auto* stabilizeHUD = dynamic_cast<QVStabilizeHUDController*>(hud->currentController());
    ASSERT_NE(stabilizeHUD, nullptr) << "the HUD shows the Stabilize's controls";
    EXPECT_EQ(stabilizeHUD->stabilize(), stabilize);
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    QVTrackerControlsCtrl* controls = stabilizeHUD->controls();
    ASSERT_NE(controls, nullptr) << "a Stabilize of its own footage has the analyse row";
    WGButton* analyze = controls->analyzeButton();
    ASSERT_NE(analyze, nullptr);
    EXPECT_EQ(analyze->window(), panel) << "the Analyze button is in the floating panel";
    EXPECT_FALSE(analyze->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(controls->reverseButton() == nullptr || controls->reverseButton()->isHiddenOrHasHiddenAncestor())
        << "no Reverse without tracks";
    EXPECT_TRUE(stabilizeHUD->offsetRow() == nullptr ||
                stabilizeHUD->offsetRow()->view()->isHiddenOrHasHiddenAncestor())
        << "no offset without tracks";
    // The hidden offset leaves no empty row: each shown row starts where the
    // one above it ends, and the rows fill the HUD's view.
    {
        QVViewCtlrRoot* root = stabilizeHUD->viewController();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->view(), nullptr);
        double y = 0;
        int shown = 0;
        for (const auto& row : root->controllers()) {
            ui::View* v = row->view();
            if (!v || v->superview() != root->view() || v->isHidden())
                continue;
            EXPECT_NEAR(v->frame().minY(), y + row->stackOffsetY(), 0.5) << "row " << shown;
            y += v->frame().height();
            ++shown;
        }
        EXPECT_GE(shown, 3);
        EXPECT_NEAR(root->view()->frame().height(), y, 0.5);
    }
    QWidget* floating = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != widget && top->isVisible() && top->windowTitle().toStdString() == panel->title())
            floating = top;
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    const ui::Image shot = ui::qt::grabWindow(*panel);
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/stabilize-hud.png");

    // Analyze: the session plays the canvas to the end inside the sheet's
    // modal run; the click returns once the sheet has gone.
    ASSERT_FALSE(tracker->hasMotionVectors());
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();
    std::vector<std::int64_t> analysed;
    viewer->setFrameDisplayedHook([&](const CMTime& t) {
        if (dynamic_cast<QVTrackerPlexaViewerDelegate*>(viewer->viewerDelegate()) && viewer->isPlaying())
            analysed.push_back(frameOf(t));
    });
    const ui::Rect button = analyze->convertRectToWindow(analyze->bounds());
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(button.minX() + button.width() / 2), int(button.minY() + button.height() / 2)));
    untilPaused();
    viewer->setFrameDisplayedHook({});
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_TRUE(tracker->isStopped());
    EXPECT_EQ(viewer->viewerDelegate(), nullptr);
    ASSERT_FALSE(analysed.empty()) << "the click started no analysis";
    EXPECT_EQ(analysed.front(), 0);
    EXPECT_EQ(analysed.back(), 23);
    EXPECT_TRUE(tracker->hasMotionVectors()) << "the dominant motion is keyed";
    EXPECT_TRUE(tracker->hasMotionVectorsAt(CMTimeMultiply(scene->getFrameDuration(), 12)));
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Tracker Analyze").toUTF8());
}

// The Match Move Position HUD in the window: on the square's position,
// taking the disc's Analyze Motion as its source, the floating panel shows
// the track-index pop-up and neither the analyse row nor the offset; once
// the source is cleared, the analyse row and the offset are back and the
// pop-up is gone.
TEST_F(StabilizeHUDWindowTest, TheMatchMovePositionHUDSwapsItsAnalyseRowForTheTrackIndexByItsSource)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVBehavior* analyse = nullptr;
    for (QVBehavior* b : disc()->getBehaviors())
        if (dynamic_cast<QVAnalyseMotionBehavior*>(b))
            analyse = b;
    ASSERT_NE(analyse, nullptr);
    QVImageElement* square = nullptr;
    for (QVSceneNode* root : scene->getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* e = dynamic_cast<QVImageElement*>(*it))
                if (e->getName().toUTF8().rfind("square", 0) == 0)
                    square = e;
    ASSERT_NE(square, nullptr);
    auto* factory = QVMatchMovePositionBehavior_Factory::_instance;
    auto* follow = dynamic_cast<QVMatchMovePositionBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(follow, nullptr);
    follow->addToChannel(&square->getPositionChannel());
    square->addBehavior(follow, nullptr);
    follow->getRootChannel()->setTimeExtent(square->getTimeExtent());
    follow->getSourceChannel()->setObject(analyse, false);
    follow->didSetTrackerSource();
    follow->updateTrackerFlags();
    scene->selectObject(square, false, false);
    follow->select();
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    for (int i = 0; i < 20; ++i)
        settle();

    auto* followHUD = dynamic_cast<QVMatchMovePositionHUDController*>(hud->currentController());
    ASSERT_NE(followHUD, nullptr) << "the HUD shows the Match Move Position's controls";
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    ASSERT_NE(followHUD->trackIndexRow(), nullptr);
    ASSERT_NE(followHUD->analyzeRow(), nullptr);
    ASSERT_NE(followHUD->offsetRow(), nullptr);
    const auto shownInPanel = [&](QVViewController* row) {
        ui::View* v = row ? row->view() : nullptr;
        return v && v->window() == panel && !v->isHiddenOrHasHiddenAncestor();
    };
    EXPECT_TRUE(shownInPanel(followHUD->trackIndexRow()));
    EXPECT_FALSE(shownInPanel(followHUD->analyzeRow()));
    EXPECT_FALSE(shownInPanel(followHUD->offsetRow()));
    ui::Image shot = ui::qt::grabWindow(*panel);
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/match-move-position-hud.png");

    const double tall = panel->frame().height();
    // The source cleared, as the picker clears it: the rows swap back.
    QVNotificationManager* manager = document->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    manager->willModifyChannel(follow->getSourceChannel(), 1);
    follow->getSourceChannel()->setObject(nullptr, false);
    follow->didSetTrackerSource();
    follow->updateTrackerFlags();
    document->getDocument()->postNotification(0x8);
    for (int i = 0; i < 10; ++i)
        settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    EXPECT_GT(panel->frame().height(), tall) << "the panel grows for the rows shown again";
    EXPECT_FALSE(shownInPanel(followHUD->trackIndexRow()));
    EXPECT_TRUE(shownInPanel(followHUD->analyzeRow()));
    EXPECT_TRUE(shownInPanel(followHUD->offsetRow()));
    // And within sight: every view that holds the rows grew with them, so
    // the last row ends inside each of them and inside the panel.
    const auto withinEveryHolder = [&](QVViewController* row) {
        ui::View* v = row ? row->view() : nullptr;
        if (!v)
            return false;
        const ui::Rect own = v->bounds();
        for (ui::View* holder = v->superview(); holder; holder = holder->superview()) {
            const ui::Point corner = v->convertTo(ui::Point{own.maxX(), own.maxY()}, holder);
            const ui::Point origin = v->convertTo(ui::Point{own.minX(), own.minY()}, holder);
            const ui::Rect b = holder->bounds();
            if (std::max(corner.y, origin.y) > b.maxY() + 0.5 || std::min(corner.y, origin.y) < b.minY() - 0.5)
                return false;
        }
        const ui::Rect inWindow = v->convertRectToWindow(own);
        return inWindow.maxY() <= panel->frame().height() + 0.5;
    };
    EXPECT_TRUE(withinEveryHolder(followHUD->analyzeRow()));
    EXPECT_TRUE(withinEveryHolder(followHUD->offsetRow()));
    shot = ui::qt::grabWindow(*panel);
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/match-move-position-hud-own.png");
}

// The tracker HUD in the window: the disc's Analyze Motion, following
// points, shows the analyse row with Reverse and the tracker's offset; a
// QTest click on Reverse sets the tracker to analyse backwards in one undo
// step, and a second click forwards again.
TEST_F(StabilizeHUDWindowTest, TheAnalyzeMotionHUDsReverseCheckboxSetsTheDirectionInOneUndoStep)
{
    QVTracewiseTracker* tracker = analyseTheDisc();
    ASSERT_NE(tracker, nullptr);
    QVBehavior* analyse = nullptr;
    for (QVBehavior* b : disc()->getBehaviors())
        if (dynamic_cast<QVAnalyseMotionBehavior*>(b))
            analyse = b;
    ASSERT_NE(analyse, nullptr);
    scene->selectObject(disc(), false, false);
    analyse->select();
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    for (int i = 0; i < 20; ++i)
        settle();

    auto* trackerHUD = dynamic_cast<QVTrackerHUDController*>(hud->currentController());
    ASSERT_NE(trackerHUD, nullptr) << "the HUD shows the Analyze Motion's controls";
    EXPECT_EQ(trackerHUD->behavior(), analyse);
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    QVTrackerControlsCtrl* controls = trackerHUD->controls();
    ASSERT_NE(controls, nullptr);
    WGButton* reverse = controls->reverseButton();
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(reverse->window(), panel);
    EXPECT_FALSE(reverse->isHiddenOrHasHiddenAncestor()) << "Reverse while following points";
    ASSERT_NE(trackerHUD->offsetRow(), nullptr);
    EXPECT_FALSE(trackerHUD->offsetRow()->view()->isHiddenOrHasHiddenAncestor()) << "the tracker's offset";
    QWidget* floating = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != widget && top->isVisible() && top->windowTitle().toStdString() == panel->title())
            floating = top;
    ASSERT_NE(floating, nullptr);
    const ui::Image shot = ui::qt::grabWindow(*panel);
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/analyze-motion-hud.png");

    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();
    ASSERT_TRUE(tracker->isForward());
    const auto click = [&] {
        const ui::Rect box = reverse->convertRectToWindow(reverse->bounds());
        QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(box.minX() + 6), int(box.minY() + box.height() / 2)));
        for (int i = 0; i < 5; ++i)
            settle();
    };
    click();
    EXPECT_FALSE(tracker->isForward()) << "Reverse checked: the analysis goes backwards";
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Tracker Set Reverse").toUTF8());
    click();
    EXPECT_TRUE(tracker->isForward());
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Tracker Set Forward").toUTF8());
    undo->undo();
    settle();
    EXPECT_FALSE(tracker->isForward()) << "undone: backwards again";
}

} // namespace trackeranalysiswindow_test
