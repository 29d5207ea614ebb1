// The canvas module: its layouts and active viewer, the notification table,
// the frame number's throttle while playing, the zoom pop-up, render
// quality, menu validation and positioning the playhead.

#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerTimeStat.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Viewer/OnScreenControls/QVSelectedOSC.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVCanvasInfoBarView.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/UI/QVTimebarView.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <paneline/QVUIComponents.h>
#include <handlewick/HKOnScreenControl.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/QVInfoBarStatusText.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <support/GoldenImage.h>
#include <Vantrix/VxAnimCamera.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGColor.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/UI/QVBorderedView.h>
#include <Talvex/UI/QVCanvasInactiveRangeView.h>
#include <Talvex/UI/QVCanvasTimingContainerView.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include "ProjectWindowFixture.h"
#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Viewer/QVViewerDelegate.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>

#include <atomic>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvcanvasmodule_test {

// Adds one helper to the shared window fixture, whose members the tests use directly: the canvas,
// its controller, the document, the scene and a manual loop. Posted notifications wait until
// loop.runUntilIdle() delivers them, and the recorder then holds their flags in recorder.words,
// which is why checks on it come after a loop run. A call to canvas->notify() reaches the module
// at once and needs no loop run. Tests mask recorder.words with the flag they ask about, so other
// bits set by the same step do no harm.
class QVCanvasModuleTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    /// The active view bound to the document as a window binds it (drawing
    /// nothing of its own accord) and the canvas's cached-frame display.
    void bindCacheDisplay(QVGLViewer*& viewer, QVCacheDisplayManager*& cache)
    {
        viewer = canvas->activeView();
        // A failed ASSERT returns from this helper and not from the test, so callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE; without that the test would go on with a null viewer or
        // cache.
        ASSERT_NE(viewer, nullptr);
        // Switched off before the document is bound, so that the binding already happens with the
        // queue disabled.
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(doc);
        cache = canvas->cacheDisplayManager();
        ASSERT_NE(cache, nullptr);
    }
};

// The info bar's parts as the strip draws them: labels and values, values
// in the warning colour when out of the view's gamut, a control's status in
// its runs' colours (text no run covers in the strip's colour).
TEST(QVCanvasInfoBarViewTest, EachPartShowsItsLabelsAndValuesInTheirColours)
{
    using Part = QVCanvasModule::InfoBarPart;
    using S = QVCanvasInfoBarView::Stretch;
    // The expected colours are read from the view itself, so the table below checks which colour
    // goes where and holds for any palette.
    const ui::Color text = QVCanvasInfoBarView::textColor(), warn = QVCanvasInfoBarView::warningColor();
    const ui::Color unit = JXColor::playerStatusTextUnit();
    // One content serves all the cases; the loop changes nothing in it but the gamut flag. The
    // red, green and blue strings are shown as they stand for every colour format, so "50" gives
    // "R: 50%" as a percentage and "H: 50" as a hue.
    QVCanvasModule::InfoBarContent c;
    c.red = "50", c.green = "25", c.blue = "0", c.alpha = "100";
    c.x = "12", c.y = "-3", c.fps = "24";
    const double position[2] = {12, -3};
    // Built by the same function that the position control's text comes from, with its colour
    // runs. For 12 and -3 the whole text reads "X: 12 px  Y: -3 px", where the runs set the two
    // "px" apart.
    const QVInfoBarStatusText status = QVTransformOSC::allocInfoBarTextWithPosition(position);
    c.status = status.text;
    c.statusRuns = status.runs;
    struct Case {
        Part part;
        bool outOfGamut;
        std::vector<S> want;
    };
    // Neighbouring text of one colour is expected as a single stretch, so in gamut the whole strip
    // is one piece. Out of gamut the two colour formats differ: a percentage warns with label and
    // value together, "R: 50%", and leaves the two spaces between in the text colour, while a
    // float warns with the bare value, so "  G: " joins the gap and the label into one plain
    // stretch.
    const Case cases[] = {
        {Part::position, false, {{"X: 12  Y: -3", text}}},
        {Part::fps, false, {{"24 fps", text}}},
        {Part::rgbPercent, false, {{"R: 50%  G: 25%  B: 0%  A: 100%", text}}},
        {Part::rgbPercent, true, {{"R: 50%", warn}, {"  ", text}, {"G: 25%", warn}, {"  ", text}, {"B: 0%", warn},
                                  {"  ", text}, {"A: 100%", warn}}},
        {Part::rgbFloat, true, {{"R: ", text}, {"50", warn}, {"  G: ", text}, {"25", warn}, {"  B: ", text},
                                {"0", warn}, {"  A: ", text}, {"100", warn}}},
        {Part::hsv, false, {{"H: 50  S: 25  V: 0  A: 100", text}}},
        {Part::objectStatus, false, {{"X: 12 ", text}, {"px", unit}, {"  Y: -3 ", text}, {"px", unit}}},
    };
    for (const Case& k : cases) {
        // Set for each case because the content is shared; a flag left over from the case before
        // would change the colours expected here.
        c.outOfGamut = k.outOfGamut;
        EXPECT_EQ(QVCanvasInfoBarView::stretchesOf(k.part, c), k.want) << static_cast<int>(k.part) << k.outOfGamut;
    }
    // A status with text but no runs: nothing covers any of it, so the whole text must come out as
    // one stretch.
    QVCanvasModule::InfoBarContent plain;
    plain.status = "Distance: 5";
    EXPECT_EQ(QVCanvasInfoBarView::stretchesOf(Part::objectStatus, plain), (std::vector<S>{{"Distance: 5", text}}))
        << "a plain status in the strip's colour";
    EXPECT_TRUE(QVCanvasInfoBarView::hasSwatch(Part::hsv));
    EXPECT_FALSE(QVCanvasInfoBarView::hasSwatch(Part::objectStatus));
}

// A control's status shows in the info bar, which goes when the status is
// hidden; drawn, the status stands in its colours on the strip's ground
// (golden canvas-info-bar-status.png).
TEST_F(QVCanvasModuleTest, TheInfoBarDrawsAControlsStatusAlongTheFootOfTheCanvas)
{
    QVCanvasInfoBarView* strip = canvas->infoBarView();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isHidden()) << "empty until something is shown";
    const double position[2] = {12, -3};
    canvas->updateInfoBarObjectStatus(QVTransformOSC::allocInfoBarTextWithPosition(position));
    EXPECT_FALSE(strip->isHidden());

    // The strip drawn alone.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    constexpr double kWidth = 300;
    ui::Window window{application, ui::Rect(0, 0, kWidth, QVCanvasInfoBarView::kHeight)};
    // A second strip on the same canvas, so it shows the status set above, but placed in a window
    // of exactly its own size. The picture then holds the strip and nothing of the canvas around
    // it.
    auto alone = std::make_shared<QVCanvasInfoBarView>(canvas);
    alone->setFrame(ui::Rect(0, 0, kWidth, QVCanvasInfoBarView::kHeight));
    window.contentView()->addSubview(alone);
    const ui::Image drawn = ui::offscreen::renderToImage(window);
    // The drawn image is copied into a bitmap because the golden comparison takes one. It goes row
    // by row through each image's own row address, four bytes a pixel, so the two need not have
    // the same row length in memory.
    auto picture = std::make_shared<KWBitmap>(drawn.pixelWidth(), drawn.pixelHeight(), KWPixelFormat::kRGBA8,
                                              KWColorSpaceCache::sRGB());
    for (int y = 0; y < drawn.pixelHeight(); ++y)
        std::copy_n(drawn.row(y), 4 * drawn.pixelWidth(), picture->getRowAddress(y));
    // Without the golden: bright status text at the left, the units' grey
    // after it, nothing but the ground past the text.
    auto brightest = [&](int x0, int x1) {
        // Looks at the first channel alone, over the full height and the columns from x0 up to but
        // not including x1. Columns are bitmap pixels while kWidth is in window units, so the
        // ranges used below count on one pixel per unit.
        int best = 0;
        for (int y = 0; y < picture->getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                best = std::max<int>(best, picture->getRowAddress(y)[4 * x]);
        return best;
    };
    EXPECT_GT(brightest(6, 40), 180) << "\"X: 12\" in the status colour";
    EXPECT_LT(brightest(200, static_cast<int>(kWidth)), 40) << "only the ground past the text";
    // Two pixels of the same row near the top, at columns 290 and 250, both in the stretch past
    // 200 found dark above. Equal values there show that the ground does not shade off towards the
    // end of the strip.
    const std::uint8_t* ground = picture->getRowAddress(2) + 4 * 290;
    const std::uint8_t* before = picture->getRowAddress(2) + 4 * 250;
    EXPECT_LT(ground[0], 40) << "the strip's dark ground";
    EXPECT_EQ(ground[0], before[0]) << "one ground along the strip";
    plexa::test::expectGoldenImage(picture, std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/canvas-info-bar-status.png"),
                                   "the info bar with a control's status");
    alone->removeFromSuperview();

    canvas->hideInfoBarObjectStatus();
    EXPECT_TRUE(strip->isHidden());
}

// The layout number is not the number of viewers: 1 gives one viewer, 2 gives two and 7 gives
// four. The test starts from layout 1, asks for it again, and then goes to 7.
TEST_F(QVCanvasModuleTest, InstallingBuildsTheSavedLayoutAndTheSameLayoutChangesNothing)
{
    ASSERT_NE(canvas->canvasView(), nullptr);
    EXPECT_EQ(canvas->getSubViewLayout(), 1);
    ASSERT_EQ(canvas->viewers().size(), 1u);
    EXPECT_EQ(canvas->activeView(), canvas->viewers()[0]);
    EXPECT_EQ(canvas->activeViewerState(), doc->getViewerState(0));
    EXPECT_EQ(canvas->viewers()[0]->getViewerState(), doc->getViewerState(0));
    const ui::Size module = canvas->view()->frame().size;
    // The origin's y is the header bar's height and the canvas loses just that height, so y runs
    // downward from the module's top edge and the two parts leave no gap.
    EXPECT_EQ(canvas->canvasView()->frame(),
              ui::Rect(0, QVCanvasModule::kHeaderBarHeight, module.width, module.height - QVCanvasModule::kHeaderBarHeight))
        << "the canvas fills the module under the header bar";

    // Setting the layout already shown must keep the very same viewer object and post no 0x40.
    // Rebuilding would hand out a new viewer and leave pointers held elsewhere behind.
    QVGLViewer* before = canvas->activeView();
    canvas->setSubViewLayout(1);
    loop.runUntilIdle();
    EXPECT_EQ(canvas->activeView(), before);
    EXPECT_EQ(recorder.words & 0x40u, 0u);

    // A real change builds four viewers, stores 7 in the document's canvas state and posts 0x40.
    // The recorder is not cleared in between, so the missing bit above is what makes its presence
    // here mean something. Viewer i is tied to the document's viewer state i.
    canvas->setSubViewLayout(7);
    loop.runUntilIdle();
    ASSERT_EQ(canvas->viewers().size(), 4u);
    EXPECT_EQ(doc->getCanvasState()->getLayout(), 7u);
    EXPECT_EQ(recorder.words & 0x40u, 0x40u);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(canvas->viewers()[i]->getViewerState(), doc->getViewerState(i));
}

// A curve being drawn does not survive a new layout: the four curve tools
// give way to the edit tool; any other tool stays current.
TEST_F(QVCanvasModuleTest, ANewLayoutEndsTheCurveToolsButKeepsTheOthers)
{
    const struct {
        const char* tool;
        const char* after;
    } cases[] = {
        {"QVBezierTool", "QVEditTool"},     {"QVBSplineTool", "QVEditTool"}, {"QVBezierMaskTool", "QVEditTool"},
        {"QVBSplineMaskTool", "QVEditTool"}, {"QVPanTool", "QVPanTool"},     {"QVRectTool", "QVRectTool"},
    };
    // Switches between layouts 1 and 2 so that each case is a real change: 1 to 2, then 2 to 1,
    // and so on. Setting the layout already shown does nothing, and the tool would then stay for
    // the wrong reason.
    int layout = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // The tool is set anew for each case, because the case before may have left the edit tool
        // behind. The check after it makes sure that the tool really was current before the layout
        // changed.
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID(c.tool), nullptr, false));
        ASSERT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID(c.tool));
        layout = layout == 1 ? 2 : 1;
        canvas->setSubViewLayout(layout);
        ASSERT_EQ(canvas->getSubViewLayout(), layout);
        ASSERT_NE(canvas->getCurrentTool(), nullptr);
        EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID(c.after));
        EXPECT_EQ(canvas->getCurrentTool()->viewerView(), canvas->activeView()) << "handed to the new viewer";
    }
}

// The active sub-view outlives the change to a single view: with sub-view 3 active in the quad,
// layout 1 shows viewer state 3 and not state 0. So in the single layout the viewer at index 0 can
// stand on any of the four states, and a viewer's index must not be taken for its state's number.
TEST_F(QVCanvasModuleTest, TheSingleLayoutShowsTheActiveViewerStateWithItsCamera)
{
    canvas->setSubViewLayout(7);
    doc->getViewerState(3)->setCameraType(4); // the top camera
    canvas->setActiveView(canvas->viewers()[3]);
    EXPECT_EQ(doc->getCanvasState()->getActiveView(), 3u);
    EXPECT_EQ(canvas->activeViewerState(), doc->getViewerState(3));

    canvas->setSubViewLayout(1);
    ASSERT_EQ(canvas->viewers().size(), 1u);
    EXPECT_EQ(canvas->activeViewerState(), doc->getViewerState(3));
    EXPECT_EQ(canvas->activeView()->getViewerState(), doc->getViewerState(3));
    EXPECT_EQ(doc->getViewerState(3)->getCameraType(), 4u);

    // Back in the quad the same viewer is active.
    canvas->setSubViews(item(canvas->subviewMenu(), "setSubViews:", 7));
    ASSERT_EQ(canvas->viewers().size(), 4u);
    EXPECT_EQ(canvas->activeView(), canvas->viewers()[3]);
    // Brings the menu's check marks up to date before they are read; exactly the current layout,
    // 7, may carry one of the two looked at.
    canvas->updateViewOptions();
    EXPECT_EQ(item(canvas->subviewMenu(), "setSubViews:", 7)->state(), ui::ControlState::on);
    EXPECT_EQ(item(canvas->subviewMenu(), "setSubViews:", 1)->state(), ui::ControlState::off);
}

// A project read before its window shows (its viewer states reset, none
// shown yet): each viewer placed in the window chooses its camera by its
// sub-view when the scene has 3-D objects, and installing the canvas keeps
// that choice rather than the states' reset perspective camera. A 3-D scene
// without a camera of its own thus opens on its frame through the active
// camera.
TEST_F(QVCanvasModuleTest, ViewersShownFirstInAWindowKeepTheCameraTheyChoseBySubview)
{
    struct Case {
        const char* what;
        bool light;
        int layout;
        std::vector<std::uint32_t> cameras; // by sub-view index
    };
    // The cameras are listed by sub-view, so in the quad with a light sub-view 0 expects 0,
    // sub-view 1 expects 3, sub-view 2 expects 4 and sub-view 3 expects 2. The single 3-D case
    // expects 0 as the 2-D one does, which tells it from the perspective camera, type 1, that a
    // reset state would otherwise show.
    const std::vector<Case> cases = {
        {"2-D, single", false, 1, {0}},
        {"3-D, single", true, 1, {0}},
        {"2-D, quad", false, 7, {0, 0, 0, 0}},
        {"3-D, quad: active, right, top, left", true, 7, {0, 3, 4, 2}},
    };
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is made for the document read, as opening one does.
        controller.reset();
        // Both are plain pointers into the controller just destroyed, so they are cleared with it.
        // The loop then runs once to deliver what was still waiting before the next window is
        // made.
        canvas = nullptr;
        toolbar = nullptr;
        loop.runUntilIdle();
        // The identifiers are collected first and deleted afterwards, because deleting nodes
        // changes the very set the iterator walks. The step is needed since an earlier case with a
        // light leaves it in the scene, and the 2-D quad comes right after one.
        std::vector<std::uint32_t> lights;
        for (auto it = scene->begin_t<QVLight>(); it != scene->end_t<QVLight>(); ++it)
            lights.push_back((*it)->getInstanceID());
        for (const std::uint32_t id : lights)
            scene->deleteNodes({id}, 0, KWString("Delete"), 0, false);
        if (c.light) {
            auto* light = dynamic_cast<QVSceneNode*>(app.createSceneNode(qvChanRefClassID::kLight, KWString("Light"), 0));
            ASSERT_NE(light, nullptr);
            scene->addRootNodeBefore(light, nullptr);
        }
        // Passing true counts the scene's objects afresh, where false answers from the cached
        // flag. The cases depend on the scene being 3-D or not, so this is settled before the
        // window is made.
        ASSERT_EQ(scene->has3DObjects(true), c.light);
        // Layout, active view and reset cameras go into the document before the controller exists,
        // since the canvas reads them while it is built and shown. Set later, they would test a
        // change of layout instead of the opening.
        doc->getCanvasState()->setLayout(static_cast<std::uint32_t>(c.layout));
        doc->getCanvasState()->setActiveView(0);
        for (std::uint32_t i = 0; i < 4; ++i)
            doc->getViewerState(i)->resetCamera(); // as reading a project does
        ui::Window window(application, ui::Rect(0, 0, 1400, 900));
        controller = std::make_unique<QVProjectWindowController>(document.get());
        controller->showInWindow(window);
        loop.runUntilIdle();
        QVCanvasModule* shown = controller->mainCanvasModule();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->viewers().size(), c.cameras.size());
        // The expected camera is looked up by the state's own sub-view and not by the viewer's
        // place in the list. The lookup with at() throws if a sub-view falls outside the case's
        // list, so a wrong index cannot pass unseen.
        for (QVGLViewer* viewer : shown->viewers()) {
            QVViewerState* state = viewer->getViewerState();
            ASSERT_NE(state, nullptr);
            SCOPED_TRACE(state->getSubview());
            EXPECT_EQ(state->getCameraType(), c.cameras.at(state->getSubview()));
            EXPECT_TRUE(state->isShownInViewer());
            EXPECT_NE(state->getCurrentCamera(), nullptr);
        }
        // The window is local to this pass of the loop while the controller belongs to the
        // fixture. The controller is therefore closed and destroyed here, before the window goes,
        // and the loop run clears what the closing posted.
        controller->close();
        controller.reset();
        loop.runUntilIdle();
    }
}

// A tool that keeps the modifier events its view passes on.
class FlagsHeardTool : public QVTool {
public:
    FlagsHeardTool() : QVTool(nullptr, nullptr, nullptr, nullptr) {}
    // Answers with the edit tool's class ID, so code that asks the current tool for its ID takes
    // this one for the edit tool.
    KWUUID getClassID() const override { return QVToolClassID("QVEditTool"); }
    // Keeps a copy of each event and reports it as handled. The test reads the copies afterwards,
    // both their number and the place they carry.
    bool oscFlagsChanged(const ui::Event& e) override
    {
        heard.push_back(e);
        return true;
    }
    std::vector<ui::Event> heard;
};

// Showing or hiding the tool info tells the view under the pointer at once,
// as a pointer move at the pointer's place; with the pointer over no view
// nothing is told.
TEST_F(QVCanvasModuleTest, TheDocumentWindowTimesItsDisplayPassesWhileItHoldsTheProject)
{
    // The fixture's controller has no window, so the test drops it and makes a new one for the
    // same document in a real off-screen window. The application and window are locals, which is
    // why the controller must be gone again before the test ends.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    controller.reset();
    canvas = nullptr;
    toolbar = nullptr;
    loop.runUntilIdle();
    ui::Window window(application, ui::Rect(0, 0, 1400, 900));
    controller = std::make_unique<QVProjectWindowController>(document.get());
    controller->showInWindow(window);
    loop.runUntilIdle();
    QVProfiler* profiler = QVProfiler::getInstance();
    // The profiler as a whole has to be active and each of the two statistics enabled by itself
    // for the counts below to move.
    profiler->setActive(true);
    profiler->getStat("documentWindowDisplay")->setEnabled(true);
    profiler->getStat("drawTimeline")->setEnabled(true);
    QVProfilerTimeStat* display = profiler->getTimeStat("documentWindowDisplay");
    QVProfilerTimeStat* timeline = profiler->getTimeStat("drawTimeline");
    // Read after the window has been shown, so display passes made while opening are already in
    // the count. Rendering the window to an image is one pass, hence exactly one more call
    // afterwards.
    const auto calls = display->getNumCalls();
    (void)ui::offscreen::renderToImage(window);
    EXPECT_EQ(display->getNumCalls(), calls + 1);
    EXPECT_FALSE(display->getTimer().isRunning());
    EXPECT_FALSE(timeline->getTimer().isRunning()) << "a timeline drawn in the pass ends with it";
    // Nothing may be left pending once the pass is over; a time still open here would run on into
    // the next display pass.
    EXPECT_EQ(timeline->getPending(), 0);
    // The profiler is a single shared instance, so it is switched off again for the tests that
    // follow.
    profiler->setActive(false);
    controller.reset();
    loop.runUntilIdle();
    // The window outlives its controller here. Both display hooks must be empty by now, because a
    // hook left behind would call into a controller that no longer exists at the next display
    // pass.
    EXPECT_FALSE(window.willDisplay);
    EXPECT_FALSE(window.didDisplay);
}

// After a drop the canvas takes the keyboard only for the project of the
// main window, told by that window's project controller: with a window of
// the viewer's project main (the viewer's own or another one) the viewer
// becomes key and first responder; with the window of another project main
// it does not.
TEST_F(QVCanvasModuleTest, AfterADropTheCanvasTakesTheKeyboardOnlyForTheMainWindowsProject)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    controller.reset();
    canvas = nullptr;
    toolbar = nullptr;
    loop.runUntilIdle();
    ui::Window window(application, ui::Rect(0, 0, 1400, 900));
    ui::Window otherWindow(application, ui::Rect(0, 0, 1400, 900));
    // Three windows are needed to tell the cases apart: one holding the viewer, one of another
    // document, and a second one on the viewer's own document. Two controllers may stand on one
    // document, so "same project" cannot be decided by comparing windows or controllers.
    controller = std::make_unique<QVProjectWindowController>(document.get());
    controller->showInWindow(window);
    auto otherDocument = std::make_unique<QVObjCDocument>();
    auto otherController = std::make_unique<QVProjectWindowController>(otherDocument.get());
    otherController->showInWindow(otherWindow);
    // A second window of the viewer's own project.
    ui::Window sameProjectWindow(application, ui::Rect(0, 0, 1400, 900));
    auto sameProjectController = std::make_unique<QVProjectWindowController>(document.get());
    sameProjectController->showInWindow(sameProjectWindow);
    loop.runUntilIdle();
    canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(canvas->viewers().empty());
    QVGLViewer* viewer = canvas->viewers()[0];
    ASSERT_EQ(viewer->window(), &window);
    // The lookup from a window to its project controller is what the decision after a drop rests
    // on, so it is checked before the cases use it.
    ASSERT_EQ(QVProjectWindowController::controllerOfWindow(&otherWindow), otherController.get());
    rt::Pasteboard board("conclude-through-controller");
    // Stands in for the dragging side of a finished drop. It holds a pointer to the pasteboard, so
    // the board is declared before it and lives as long.
    QVCanvasDragSender sender;
    sender.locationInWindow = ui::Point{400, 300};
    sender.sourceOperationMask = 1;
    sender.pasteboard = &board;
    struct Case {
        const char* what;
        ui::Window* main;
        bool takesKeyboard;
    };
    const Case cases[] = {
        {"another project's window is main", &otherWindow, false},
        {"the viewer's own project window is main", &window, true},
        {"another window of the viewer's project is main", &sameProjectWindow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own main window and with no first responder. Without the reset
        // the viewer, made first responder in the second case, would still be it in the third, and
        // that case would pass even if the drop did nothing.
        application.makeKey(c.main);
        window.makeFirstResponder(nullptr);
        ASSERT_EQ(application.mainWindow(), c.main);
        // When the viewer's own window is main it is already key before the drop, so in that case
        // the first responder is the telling check. In the third case both must change: another
        // window of the same project was key, and the viewer's window takes over.
        viewer->concludeDragOperation(sender);
        EXPECT_EQ(application.keyWindow() == &window, c.takesKeyboard);
        EXPECT_EQ(window.firstResponder() == viewer, c.takesKeyboard);
    }
    // The controllers go before the windows and documents they work on, which are locals and
    // disappear at the end of the test.
    sameProjectController.reset();
    otherController.reset();
    controller.reset();
    canvas = nullptr;
    loop.runUntilIdle();
}

// The event is a real pointer-moved event that reaches the current tool through the view. No loop
// run stands between the command and the checks, so the view must be told within the call itself.
TEST_F(QVCanvasModuleTest, ShowingToolInfoTellsTheViewUnderThePointerAtOnce)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    controller.reset();
    canvas = nullptr;
    toolbar = nullptr;
    loop.runUntilIdle();
    // An origin other than zero keeps screen and window coordinates apart. A mix-up of the two
    // would be off by 40 and 30 and show in the location checked below.
    const ui::Point origin{40, 30};
    ui::Window window(application, ui::Rect(origin.x, origin.y, 1400, 900));
    controller = std::make_unique<QVProjectWindowController>(document.get());
    controller->showInWindow(window);
    loop.runUntilIdle();
    QVCanvasModule* shown = controller->mainCanvasModule();
    ASSERT_NE(shown, nullptr);
    QVGLViewer* viewer = shown->activeView();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->window(), &window);
    // The recording tool takes the place of the current tool, so what the view passes on ends up
    // in its list.
    auto tool = std::make_shared<FlagsHeardTool>();
    shown->setCurrentTool(tool, nullptr, false);
    // The centre of the view is worked out in the view's own coordinates and turned into window
    // coordinates. The pointer is then placed in screen coordinates, which adds the window's
    // origin; the event must come back in window coordinates.
    const ui::Point middle = viewer->convertToWindow(
        {viewer->bounds().minX() + viewer->bounds().width() / 2, viewer->bounds().minY() + viewer->bounds().height() / 2});
    backend.setPointerLocation({origin.x + middle.x, origin.y + middle.y});
    ui::MenuItem item("Show Tool Info", "showToolInfo:");
    // The command takes over the item's state as it is: on shows the tool info and off hides it.
    // It does not flip the state, unlike the motion blur command.
    item.setState(ui::ControlState::on);
    shown->showToolInfo(&item);
    EXPECT_TRUE(shown->activeViewerState()->getShowToolInfo());
    ASSERT_EQ(tool->heard.size(), 1u);
    EXPECT_EQ(tool->heard[0].type, ui::EventType::mouseMoved);
    EXPECT_DOUBLE_EQ(tool->heard[0].locationInWindow.x, middle.x);
    EXPECT_DOUBLE_EQ(tool->heard[0].locationInWindow.y, middle.y);
    // Over the window's top left corner (the tool bar) no view is told.
    backend.setPointerLocation({origin.x + 1, origin.y + 1});
    item.setState(ui::ControlState::off);
    shown->showToolInfo(&item);
    EXPECT_FALSE(shown->activeViewerState()->getShowToolInfo());
    // The setting has changed all the same; the count stays at one because the pointer is over no
    // view that could be told.
    EXPECT_EQ(tool->heard.size(), 1u);
    controller->close();
    controller.reset();
    loop.runUntilIdle();
}

TEST_F(QVCanvasModuleTest, NotificationsFollowTheTable)
{
    // The first notification a module gets runs the document's post-load
    // step.
    {
        // A separate module is used because the step belongs to a module's first notification, and
        // the fixture's canvas may have had its first one already.
        QVCanvasModule fresh;
        fresh.setNSDocument(document.get());
        doc->setPostLoadDone(false);
        fresh.notify(0x100);
        EXPECT_TRUE(doc->isPostLoadDone());
        // The flag is cleared again by hand before the second notification. The document now looks
        // as it did before the first one, so it must be the module that remembers having done the
        // step.
        doc->setPostLoadDone(false);
        fresh.notify(0x100);
        EXPECT_FALSE(doc->isPostLoadDone()) << "once only";
    }

    // Time changes show the scene's frame in the toolbar.
    scene->setCurrentTime(frames(12));
    // The module is notified directly here. Frame 12 shows as "00:00:00:12", the last field being
    // the frames within the second.
    canvas->notify(0x2);
    EXPECT_EQ(frameText(), "00:00:00:12");

    // A selection change posted without resetting the tool suppresses the
    // reset for one notification.
    canvas->postNotification(0x20, false);
    // The suppression starts with the post and lasts until the notification has been delivered. It
    // is seen here between the two; after the loop has run, the reset is allowed again.
    EXPECT_FALSE(canvas->updateToolOnSelectionChanged());
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 0x20u, 0x20u);
    EXPECT_TRUE(canvas->updateToolOnSelectionChanged());

    // Structure changes recount the scene's 3-D objects.
    EXPECT_FALSE(scene->has3DObjects(false));
    doc->addDefaultCamera();
    // The cached answer is forced to false after the camera has been added. If the structure flag
    // 0x10 did not cause a new count, the cache would still say that there are no 3-D objects.
    scene->setHas3DObjectsCache(false);
    canvas->notify(0x10);
    EXPECT_TRUE(scene->has3DObjects(false));
}

// The tool bar follows every flag of its list, the onscreen controls' own
// (0x80000) among them: a walk tool in a scene without 3-D objects gives way
// to the edit tool on the next update.
TEST_F(QVCanvasModuleTest, TheToolBarFollowsTheControlsOwnFlagToo)
{
    ASSERT_FALSE(scene->has3DObjects(false));
    // The walk tool is set again for every flag because the pass before has replaced it. Setting
    // it works even in a scene without 3-D objects; it is the later tool-bar update that takes it
    // away.
    for (const std::uint32_t flag : {0x8u, 0x10u, 0x20u, 0x40u, 0x80u, 0x8000u, 0x80000u}) {
        SCOPED_TRACE(flag);
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVWalkCameraTool"), nullptr, false));
        canvas->notify(flag);
        ASSERT_NE(canvas->getCurrentTool(), nullptr);
        EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVEditTool"));
    }
    // The counter-check: these flags are not on the tool bar's list, so the walk tool has to
    // survive them although the scene still has no 3-D objects.
    for (const std::uint32_t flag : {0x4u, 0x200u, 0x400u, 0x800u, 0x1000u, 0x800000u}) {
        SCOPED_TRACE(flag);
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVWalkCameraTool"), nullptr, false));
        canvas->notify(flag);
        EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVWalkCameraTool")) << "not a tool-bar flag";
    }
}

// Scrubbing the canvas's time bar with Option held is heard: the active
// viewer's mixer scrubs while the time moves, and stops once released.
TEST_F(QVCanvasModuleTest, AnOptionScrubOfTheTimeBarPlaysTheSoundThroughTheActiveViewer)
{
    QVTimebarView* bar = canvas->timebar();
    ASSERT_NE(bar, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(doc); // as a window binds it
    QVSceneNode* track = app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString("Voice"), 0);
    ASSERT_NE(track, nullptr);
    scene->addNode(track, KWString(), 0, true, nullptr);
    // Builds a press or release 60 units from the bar's left edge at half its height. Events carry
    // window coordinates, so the point is converted from the bar's own.
    auto mouse = [&](ui::EventType type, ui::ModifierFlags flags) {
        ui::Event e;
        e.type = type;
        e.modifierFlags = flags;
        e.clickCount = 1;
        e.locationInWindow = bar->convertToWindow(ui::Point{bar->bounds().minX() + 60, bar->bounds().minY() + bar->bounds().height() / 2});
        return e;
    };
    // A time notification without a scrub must not even create the mixer; it comes into being when
    // it is first needed.
    canvas->notify(0x1);
    EXPECT_EQ(viewer->getAudioMixer(), nullptr) << "no scrub, no mixer";
    bar->mouseDown(mouse(ui::EventType::leftMouseDown, ui::kOptionKeyMask));
    ASSERT_TRUE(bar->scrubbingAudio());
    // Pressing with Option marks the bar as scrubbing, and the following time notification is
    // where the test expects the canvas to pass this on to the mixer. Checking before that
    // notification would be too early.
    canvas->notify(0x2);
    ASSERT_NE(viewer->getAudioMixer(), nullptr);
    EXPECT_TRUE(viewer->getAudioMixer()->isScrubbing());
    bar->mouseUp(mouse(ui::EventType::leftMouseUp, ui::kOptionKeyMask));
    ASSERT_FALSE(bar->scrubbingAudio());
    // The release clears the bar's mark and the next time notification ends the scrub. The mixer
    // itself stays, which is why it can be asked here without another null check.
    canvas->notify(0x2);
    EXPECT_FALSE(viewer->getAudioMixer()->isScrubbing());
}

// The mini timeline follows the scene: a change of the selection or of the
// objects makes it take the scene's selection again, which empties its own
// selection of bars; other flags leave that selection alone.
TEST_F(QVCanvasModuleTest, TheMiniTimelinesBarSelectionGoesWithTheScenesSelectionOrObjects)
{
    auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(qvcommandtest::kLayerClass, KWString("Layer"), 0));
    ASSERT_NE(layer, nullptr);
    scene->addRootNode(layer);
    QVTimelineViewForViewer* mini = canvas->miniTimeline();
    ASSERT_NE(mini, nullptr);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(layer->getRootChannel());
    ASSERT_NE(root, nullptr);
    // Flags 0x10 and 0x20 each empty the bar selection, and 0x30 is both of them in one
    // notification. The four other flags are tested alone and must leave it.
    const struct {
        std::uint32_t flags;
        bool kept;
    } cases[] = {{0x4, true}, {0x8, true}, {0x800, true}, {0x1000, true}, {0x10, false}, {0x20, false}, {0x30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Selected afresh in every pass, since a pass that empties the selection would leave the
        // next one nothing to lose.
        mini->selectRoot(root, false);
        ASSERT_TRUE(mini->isRootSelected(root));
        canvas->notify(c.flags);
        EXPECT_EQ(mini->isRootSelected(root), c.kept);
    }
}

// An overlay switched for all views: every viewer shown switches it, and all
// four viewer states keep the bit.
TEST_F(QVCanvasModuleTest, AnOverlayForAllViewsReachesEveryViewerShownAndEveryState)
{
    // Layout 2 shows two viewers while the document has four viewer states. States 2 and 3
    // therefore have no viewer, and the bit must reach them directly.
    canvas->setSubViewLayout(2);
    ASSERT_EQ(canvas->viewers().size(), 2u);
    // The option's number is a bit position: option 4 is the mask 1 << 4, or 0x10. It is cleared
    // in all four states first, so a bit found later was set by the call under test.
    for (std::uint32_t i = 0; i < 4; ++i)
        doc->getViewerState(i)->setOverlayOptions(doc->getViewerState(i)->getOverlayOptions() & ~(1u << 4));
    for (QVGLViewer* viewer : canvas->viewers()) {
        ASSERT_EQ(viewer->rulers(), nullptr);
    }
    canvas->setOverlayOptionForAllViews(4, true);
    for (QVGLViewer* viewer : canvas->viewers()) {
        EXPECT_NE(viewer->rulers(), nullptr) << "the rulers show in every viewer";
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(doc->getViewerState(i)->getOverlayOptions() & (1u << 4)) << i;
    }
    canvas->setOverlayOptionForAllViews(4, false);
    for (QVGLViewer* viewer : canvas->viewers()) {
        EXPECT_EQ(viewer->rulers(), nullptr);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(doc->getViewerState(i)->getOverlayOptions() & (1u << 4)) << i;
    }
}

// Play around loops the selection's time: one object from 1 s to its last
// frame at 3 s plays 1 s for 2 s with the loop on; pausing gives the user's
// loop setting and the normal play range back.
TEST_F(QVCanvasModuleTest, PlayAroundLoopsTheSelectionsTimeAndPauseRestoresTheLoopSetting)
{
    QVGLViewer* viewer = nullptr;
    QVCacheDisplayManager* cache = nullptr;
    ASSERT_NO_FATAL_FAILURE(bindCacheDisplay(viewer, cache));
    auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(qvcommandtest::kLayerClass, KWString("Layer"), 0));
    ASSERT_NE(layer, nullptr);
    scene->addRootNode(layer);
    layer->setTimeExtent(KWTimeRange(frames(30), frames(61))); // frames 30 to 90
    scene->clearSelection();
    scene->selectObject(layer, false, false);
    // Kept to compare with after the pause, when the play range must have gone back to these
    // values.
    const KWTimeRange normal = scene->getPlayRange();
    // The loop is off at first, both in the preferences and in the viewer. The value 1 seen while
    // playing around can then come from play around alone.
    QVPreferenceManager::Instance()->setPlayMode(0);
    canvas->setPlayMode(0);

    canvas->playAround(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    EXPECT_EQ(CMTimeCompare(scene->getPlayAroundRange().start, frames(30)), 0);
    // The layer covers 61 frames, 30 to 90, and the loop runs from the start of its first frame to
    // the start of its last one: 90 - 30 = 60 frames, or two seconds. The two lengths differ by
    // one frame on purpose.
    EXPECT_EQ(CMTimeCompare(scene->getPlayAroundRange().duration, frames(60)), 0);
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().start, frames(30)), 0) << "the play range is the play-around range";
    // The scene keeps the user's setting, here 0, while the loop is forced on. After the pause it
    // reads -1, which stands for nothing saved, so 0 remains a setting that can be saved.
    EXPECT_EQ(scene->getSavedPlayMode(), 0);
    EXPECT_EQ(QVPreferenceManager::Instance()->getPlayMode(), 1) << "the loop is on while playing around";
    EXPECT_EQ(viewer->getPlayMode(), 1);

    canvas->pause(nullptr);
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_EQ(scene->getSavedPlayMode(), -1);
    EXPECT_EQ(QVPreferenceManager::Instance()->getPlayMode(), 0) << "the user's setting is back";
    EXPECT_EQ(viewer->getPlayMode(), 0);
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().start, normal.start), 0);
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().duration, normal.duration), 0);
    // The preference manager is shared by the whole test program, so the loop is left switched on
    // for the tests after this one.
    QVPreferenceManager::Instance()->setPlayMode(1);
    canvas->setPlayMode(1);
}

// Removing the canvas from its window ends its tools: the current tool ends
// with the document, and neither tool keeps the viewer it acted for.
TEST_F(QVCanvasModuleTest, RemovingTheCanvasLetsItsToolsGo)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVPanTool"), nullptr, false));
    // The shared pointers keep both tools alive after the canvas has let go of them. That makes it
    // possible to look into the tools afterwards and see that their pointers to the viewer were
    // cleared.
    std::shared_ptr<QVTool> current = canvas->getCurrentToolShared();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVMagnifyTool"), nullptr, false));
    // The pan tool is made the last tool by hand, so that the canvas holds two different tools
    // when it is removed and both paths are exercised.
    canvas->setLastTool(current);
    current = canvas->getCurrentToolShared();
    std::shared_ptr<QVTool> last = canvas->getLastToolShared();
    ASSERT_NE(current->viewerView(), nullptr);
    ASSERT_NE(last->viewerView(), nullptr);

    canvas->moduleViewWillBeRemoved(*canvas);
    EXPECT_EQ(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getLastTool(), nullptr);
    EXPECT_FALSE(canvas->toolTimerRunning());
    for (const std::shared_ptr<QVTool>& tool : {current, last}) {
        // All three ways a tool reaches its viewer must be empty. A tool may be held elsewhere for
        // longer than the viewer lives, and any pointer left set would then lead to a view that is
        // gone.
        EXPECT_EQ(tool->viewerView(), nullptr);
        EXPECT_EQ(tool->viewDelegate(), nullptr);
        EXPECT_EQ(tool->hostDelegate(), nullptr);
    }
    EXPECT_EQ(canvas->activeView(), nullptr);
}

TEST_F(QVCanvasModuleTest, WhilePlayingTheFrameNumberFollowsAtMostEveryFifthOfASecond)
{
    double now = 1000;
    // The canvas asks this function for the time, so the test moves the clock by hand and does not
    // depend on real time.
    canvas->setClock([&] { return now; });
    canvas->play(nullptr);
    struct Step {
        double clock;
        int frame;
        const char* shown;
    };
    // The wait counts from the last number shown, not from the last update. Frame 5 shows at
    // 1000.0; 1000.1 and 1000.19 are less than 0.2 s later and leave it standing; 1000.35 is 0.35
    // s later and shows frame 8. The scene's time itself moves at every step, shown or not.
    const Step playing[] = {
        {1000.0, 5, "00:00:00:05"}, {1000.1, 6, "00:00:00:05"}, {1000.19, 7, "00:00:00:05"}, {1000.35, 8, "00:00:00:08"}};
    for (const Step& s : playing) {
        now = s.clock;
        canvas->setCurrentTime(frames(s.frame));
        EXPECT_TRUE(at(frames(s.frame)));
        EXPECT_EQ(frameText(), s.shown) << "at " << s.clock;
    }
    canvas->pause(nullptr);
    // These updates are 0.01 s apart, far inside the limit, and still each one shows: the limit
    // holds during playback alone.
    const Step paused[] = {{1000.36, 9, "00:00:00:09"}, {1000.37, 10, "00:00:00:10"}};
    for (const Step& s : paused) {
        now = s.clock;
        canvas->setCurrentTime(frames(s.frame));
        EXPECT_EQ(frameText(), s.shown) << "at " << s.clock;
    }
    // The time already shown changes nothing.
    loop.runUntilIdle();
    // Cleared after the loop has delivered everything pending, so a time flag found afterwards can
    // come from the repeated call alone.
    recorder.words = 0;
    canvas->setCurrentTime(frames(10));
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 0x2u, 0u);
}

TEST_F(QVCanvasModuleTest, PausingShowsTheFrameAThrottledUpdateLeftOut)
{
    double now = 1000;
    canvas->setClock([&] { return now; });
    canvas->play(nullptr);
    canvas->setCurrentTime(frames(5));
    EXPECT_EQ(frameText(), "00:00:00:05");
    now = 1000.1;
    canvas->setCurrentTime(frames(6));
    EXPECT_EQ(frameText(), "00:00:00:05") << "within a fifth of a second";
    // Frame 6 was set 0.1 s after frame 5 and so was not shown. Pausing has to catch up on it, as
    // no further update would come to replace the old number.
    canvas->pause(nullptr);
    EXPECT_TRUE(at(frames(6)));
    EXPECT_EQ(frameText(), "00:00:00:06") << "the paused frame is shown";
    // Each frame shows as itself, also where its time over the frame
    // duration falls a hair short of the whole number.
    for (int frame : {1, 3, 7, 9, 11, 12, 14, 17, 19, 6}) {
        canvas->setCurrentTime(frames(frame));
        char expected[16];
        std::snprintf(expected, sizeof expected, "00:00:00:%02d", frame);
        EXPECT_EQ(frameText(), expected);
    }
}

TEST_F(QVCanvasModuleTest, TheZoomPopUpSelectsItsItemOrShowsTheCustomPercentage)
{
    QVViewerState* state = canvas->activeViewerState();
    ASSERT_NE(state, nullptr);
    // Writes the zoom straight into the settings kept for the state's current camera type and then
    // refreshes the pop-up. No viewer takes part, so the test sees how the pop-up reads the state.
    auto zoomTo = [&](double z) {
        state->getPanZoomSettings(state->getCameraType()).zoom = z;
        canvas->updateZoomPopup();
    };
    zoomTo(0.3333);
    EXPECT_TRUE(canvas->isZoomCustomItemShown());
    ui::MenuItem* custom = canvas->zoomMenu()->itemWithTag(QVCanvasModule::kZoomCustomTag);
    EXPECT_EQ(custom->title(), "33%");
    EXPECT_EQ(canvas->zoomPopUpSelection(), custom);

    zoomTo(0.5);
    EXPECT_FALSE(canvas->isZoomCustomItemShown());
    ASSERT_NE(canvas->zoomPopUpSelection(), nullptr);
    EXPECT_EQ(canvas->zoomPopUpSelection()->tag(), 50);

    // A display of backing scale 2: base 12 becomes 25, 100 becomes 200.
    canvas->updateZoomPopupTags(2);
    EXPECT_EQ(canvas->zoomMenu()->itemWithTag(25)->title(), "25%");
    EXPECT_EQ(canvas->zoomMenu()->itemWithTag(200)->title(), "200%");
    // The items' tags are rewritten for the new scale and no items are added, so the old tag 12 is
    // no longer found.
    EXPECT_EQ(canvas->zoomMenu()->itemWithTag(12), nullptr);
    EXPECT_EQ(QVCanvasModule::zoomTagForScale(50, 2), 100);
    // 33 times 1.5 is 49.5, and the fraction is dropped: 49.
    EXPECT_EQ(QVCanvasModule::zoomTagForScale(33, 1.5), 49);
    zoomTo(2.0);
    EXPECT_EQ(canvas->zoomPopUpSelection()->tag(), 200);

    // Fitted to the window at a zoom no item has: the fit item is selected
    // and shows the value after its title.
    canvas->updateZoomPopupTags(1);
    ui::MenuItem* fit = canvas->zoomMenu()->itemWithTag(QVCanvasModule::kZoomFitTag);
    canvas->setZoom(fit);
    ASSERT_TRUE(canvas->activeView()->isFitInWindow());
    // Changes the zoom while the viewer stays in its fit mode. No item has the tag 37, yet the
    // selection remains on the fit item, because the mode decides before the value does.
    zoomTo(0.37);
    EXPECT_EQ(canvas->zoomPopUpSelection(), fit);
    EXPECT_EQ(fit->title(), "Fit (37%)");
    // The first four characters of "Fit (37%)", the word and the space after it, are the part that
    // does not change. What follows is the value.
    EXPECT_EQ(canvas->zoomFitTitleRegularLength(), 4u);
    EXPECT_TRUE(canvas->isZoomCustomItemShown());
    EXPECT_EQ(custom->title(), "37%");

    // Choosing 50 % zooms the active viewer to a half about the frame's centre.
    canvas->setZoom(canvas->zoomMenu()->itemWithTag(50));
    // The chosen tag is a percentage, so 50 gives a zoom of 0.5. Leaving the fit also shows in the
    // state, as zoom mode 1 with the frame kept centred.
    EXPECT_DOUBLE_EQ(canvas->getZoom(), 0.5);
    EXPECT_EQ(state->getZoomMode(), 1u);
    EXPECT_TRUE(state->getKeepCentered());
}

TEST_F(QVCanvasModuleTest, AQualityGoesToAllFourStatesAndTheMenuMarksItOrCustom)
{
    struct Case {
        int quality;
        bool resampling, shapes, intersections;
    };
    // A quality sets three switches along with the two quality numbers: at 0 all are off, at 2
    // shape anti-aliasing alone is on, at 6 all three are on. Going through them in this order,
    // the last pass leaves quality 6 for the menu checks below.
    const Case cases[] = {{0, false, false, false}, {2, false, true, false}, {6, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        canvas->setRenderQVQuality(c.quality);
        // The canvas shows a single viewer here, but the document's other three states must get
        // the same values, so that a later change of layout shows no view in another quality.
        for (std::uint32_t i = 0; i < 4; ++i) {
            const QVViewerState* s = doc->getViewerState(i);
            EXPECT_EQ(s->getRenderQuality(), static_cast<std::uint32_t>(c.quality));
            EXPECT_EQ(s->getTextRenderQuality(), static_cast<std::uint32_t>(c.quality));
            EXPECT_EQ(s->getHighQualityResampling(), c.resampling);
            EXPECT_EQ(s->getShapeAntialiasing(), c.shapes);
            EXPECT_EQ(s->get3DIntersectionAntialiasing(), c.intersections);
        }
    }
    ui::MenuItem* best = item(canvas->viewMenu(), "setRenderQuality:", 6);
    ui::MenuItem* custom = canvas->viewMenu()->itemWithCommand("setCustomRenderQuality:");
    ASSERT_TRUE(best && custom);
    // Validating does two jobs: it answers whether the item can be used, and it sets the item's
    // check mark as a side effect. The states read afterwards are those the call has just set.
    EXPECT_TRUE(canvas->validateMenuItem(*best));
    EXPECT_EQ(best->state(), ui::ControlState::on);
    canvas->validateMenuItem(*custom);
    EXPECT_EQ(custom->state(), ui::ControlState::off);
    // Shape anti-aliasing off (the quality dialog): custom instead of best.
    canvas->activeViewerState()->setShapeAntialiasing(false);
    // The quality number is still 6, but one of its three switches no longer fits. The mark
    // therefore goes by the whole set and moves from the best item to the custom one.
    canvas->validateMenuItem(*best);
    canvas->validateMenuItem(*custom);
    EXPECT_EQ(best->state(), ui::ControlState::off);
    EXPECT_EQ(custom->state(), ui::ControlState::on);
}

TEST_F(QVCanvasModuleTest, CameraItemsNeedThreeDObjectsAndTheThreeSixtyItemsAThreeSixtyProject)
{
    // Items made on the spot, since validation goes by command and tag. The same tag means
    // different things under different commands: 9 is the 360 camera under selectCamera: and the
    // compass under setOverlayOption:.
    ui::MenuItem perspective("Perspective", "selectCamera:");
    perspective.setTag(1);
    ui::MenuItem threeSixty("360", "selectCamera:");
    threeSixty.setTag(9);
    ui::MenuItem frameAll("Frame All", "frameAll:");
    ui::MenuItem compass("Compass", "setOverlayOption:");
    compass.setTag(9);
    ui::MenuItem grid("Grid", "setOverlayOption:");
    grid.setTag(1);
    ui::MenuItem dummy("Heading", "dummyToDisableMenuItem:");
    EXPECT_FALSE(canvas->validateMenuItem(perspective));
    EXPECT_FALSE(canvas->validateMenuItem(frameAll));
    EXPECT_FALSE(canvas->validateMenuItem(compass));
    EXPECT_TRUE(canvas->validateMenuItem(grid));
    EXPECT_FALSE(canvas->validateMenuItem(dummy));

    doc->addDefaultCamera();
    // Counted afresh after the camera was added, so that the validations that follow see a 3-D
    // scene.
    scene->has3DObjects(true);
    EXPECT_TRUE(canvas->validateMenuItem(perspective));
    EXPECT_TRUE(canvas->validateMenuItem(frameAll));
    EXPECT_TRUE(canvas->validateMenuItem(compass));
    EXPECT_FALSE(canvas->validateMenuItem(threeSixty)) << "not a 360 project";

    // The camera item of the viewer's camera is marked.
    canvas->activeViewerState()->setCameraType(1);
    // Called for its side effect of setting the check mark; whether the item can be used was
    // checked above.
    canvas->validateMenuItem(perspective);
    EXPECT_EQ(perspective.state(), ui::ControlState::on);
}

// Validating the first item of the View menu's camera menu brings the menu
// up to the scene: its cameras by name after the active camera, each going
// to the canvas, the current camera's item marked; a camera added since
// shows at the next validation, and choosing one looks through it.
TEST_F(QVCanvasModuleTest, TheCameraMenusFirstItemListsTheScenesCamerasAndChoosingOneLooksThroughIt)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    application.setMainMenu(QVMakeMainMenu());
    // Looks two levels down, through each top menu's items, for the submenu with the localized
    // camera title, and keeps that submenu's first item. It is found by title because its place in
    // the menu may change.
    ui::MenuItem* active = nullptr;
    for (const auto& top : application.mainMenu()->items())
        if (top->submenu())
            for (const auto& item : top->submenu()->items())
                if (item->submenu() && item->submenu()->title() == QVLocalizedString("Main Menu Cameras").toUTF8())
                    active = item->submenu()->items().front().get();
    ASSERT_NE(active, nullptr) << "the View menu has its camera menu";
    ASSERT_EQ(active->command(), "selectCamera:");
    ASSERT_EQ(active->tag(), 0);
    // A second walk finds the menu that holds this item, recognised by its first entry being the
    // very same object. It is needed to count and read the entries around the item.
    ui::Menu* cameras = nullptr;
    for (const auto& top : application.mainMenu()->items())
        if (top->submenu())
            for (const auto& item : top->submenu()->items())
                if (item->submenu() && !item->submenu()->items().empty() &&
                    item->submenu()->items().front().get() == active)
                    cameras = item->submenu().get();
    ASSERT_NE(cameras, nullptr);
    // Counted before any camera is added, so the later checks can ask for this number plus one for
    // each camera.
    const std::size_t fixedItems = cameras->items().size();

    auto* first = new QVCamera(nullptr, "Camera One", 0);
    scene->addRootNodeBefore(first, nullptr);
    auto* second = new QVCamera(nullptr, "Camera Two", 0);
    scene->addRootNodeBefore(second, nullptr);
    scene->has3DObjects(true);
    // A scene camera's item carries the node's instance ID as its tag, and the same number serves
    // as the viewer state's camera type when looking through that camera.
    const long one = static_cast<long>(first->getInstanceID()), two = static_cast<long>(second->getInstanceID());
    canvas->activeView()->setDocument(doc);
    canvas->activeViewerState()->setCameraType(static_cast<QVViewCameraType>(two));

    EXPECT_TRUE(canvas->validateMenuItem(*active));
    // The two camera items come in addition to the fixed ones. They stand between the active
    // camera's item and the rest, so the fixed items after them move down by two.
    ASSERT_EQ(cameras->items().size(), fixedItems + 2);
    struct Row {
        std::string title;
        long tag;
        bool on;
    };
    // Reads the menu anew at each call and takes at most the first three rows, stopping earlier in
    // a shorter menu: the active camera and the two scene cameras.
    auto rows = [&] {
        std::vector<Row> r;
        for (std::size_t i = 0; i < 3 && i < cameras->items().size(); ++i)
            r.push_back({cameras->items()[i]->title(), cameras->items()[i]->tag(),
                         cameras->items()[i]->state() == ui::ControlState::on});
        return r;
    };
    std::vector<Row> shown = rows();
    EXPECT_EQ(shown[0].tag, 0);
    EXPECT_FALSE(shown[0].on);
    EXPECT_EQ(shown[1].title, "Camera One");
    EXPECT_EQ(shown[1].tag, one);
    EXPECT_FALSE(shown[1].on);
    EXPECT_EQ(shown[2].title, "Camera Two");
    EXPECT_EQ(shown[2].tag, two);
    EXPECT_TRUE(shown[2].on) << "the current camera's item is marked";
    ui::MenuItem* item = cameras->items()[1].get();
    EXPECT_EQ(item->command(), "selectCamera:");
    EXPECT_EQ(item->target(), canvas->view().get()) << "the scene cameras' items go to the canvas";
    EXPECT_EQ(cameras->items()[3]->isSeparator(), true) << "the fixed items follow";

    // A third camera shows at the next validation, once.
    auto* third = new QVCamera(nullptr, "Camera Three", 0);
    // Validated twice in a row after this, to show that the camera items are replaced each time
    // and not added again: the count is three more than the fixed ones, not six or more.
    scene->addRootNodeBefore(third, nullptr);
    canvas->validateMenuItem(*active);
    canvas->validateMenuItem(*active);
    ASSERT_EQ(cameras->items().size(), fixedItems + 3);
    EXPECT_EQ(cameras->items()[3]->title(), "Camera Three");

    // Choosing Camera One: the active view looks through it.
    ASSERT_TRUE(application.sendAction(item->command(), item->target(), item));
    // The camera type is now the node's ID, the same number the item has as its tag.
    EXPECT_EQ(canvas->activeViewerState()->getCameraType(), static_cast<std::uint32_t>(one));
    KWPtr<VxCamera> current = canvas->activeViewerState()->getCurrentCamera();
    // Right after the choice the current camera can be an animated one that leads from the old
    // view to the new. The camera to be checked is then the one it is moving towards.
    if (auto* transition = dynamic_cast<VxAnimCamera*>(current.get()))
        current = transition->toCamera();
    auto* through = dynamic_cast<QVSceneCamera*>(current.get());
    ASSERT_NE(through, nullptr) << "a scene camera";
    EXPECT_EQ(through->getCameraNode(), first);
    canvas->validateMenuItem(*active);
    EXPECT_TRUE(cameras->items()[1]->state() == ui::ControlState::on);
    EXPECT_TRUE(cameras->items()[2]->state() == ui::ControlState::off);
}

TEST_F(QVCanvasModuleTest, MotionBlurIsLoggedWhenTurnedOnOnly)
{
    // Turns logging on for as long as this object lives, so the messages reach the observer during
    // this test whatever the general setting is.
    QVMsgTracerEnableSentry logging(true);
    int logged = 0;
    // Counts the messages that carry the value "Motion Blur" under any key. The function refers to
    // a local counter, so it is taken out again at the end of the test.
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
        for (const auto& [key, value] : m.pairs)
            if (value == "Motion Blur")
                ++logged;
    });
    ui::MenuItem* blur = canvas->viewMenu()->itemWithCommand("toggleShowMotionBlur:");
    ASSERT_NE(blur, nullptr);
    // A checked item means blur is on, so the first call turns it off and must log nothing. The
    // second call uses the same item without touching it and turns blur on again, which gives the
    // single entry.
    blur->setState(ui::ControlState::on);
    canvas->toggleShowMotionBlur(blur);
    EXPECT_EQ(logged, 0);
    EXPECT_FALSE(canvas->activeViewerState()->getShowMotionBlur());
    canvas->toggleShowMotionBlur(blur);
    EXPECT_EQ(logged, 1);
    EXPECT_TRUE(canvas->activeViewerState()->getShowMotionBlur());
    QVMsgTracerSetMessageObserver({});
}

// The buttons under the canvas log their use by label, in area "Canvas",
// with the state after the click as detail where they have one.
TEST_F(QVCanvasModuleTest, TheCanvasButtonsLogTheirLabelInTheCanvasAreaWithTheirState)
{
    QVMsgTracerEnableSentry logging(true);
    struct Logged {
        std::string label, area, detail;
    };
    std::vector<Logged> logged;
    const std::string prefix = kQVMsgTracerKeyPrefix;
    // Sorts each message's pairs by key into label, area and detail; a pair that is missing leaves
    // its field empty, which is what buttons without a state are checked for.
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
        Logged l;
        for (const auto& [key, value] : m.pairs) {
            if (key == prefix + "signature")
                l.label = value;
            else if (key == prefix + "signature2")
                l.area = value;
            else if (key == prefix + "signature3")
                l.detail = value;
        }
        logged.push_back(l);
    });
    // The mute button needs a master track to act on, so the scene gets one before the clicks.
    auto* master = new QVAudioMasterTrack(
        QVFactories::getInstance().findFactory(qvChanRefClassID::kMasterAudioTrack), KWString("Master"), 0);
    scene->addRootNode(master);
    QVPreferenceManager::Instance()->setPlayMode(1);
    canvas->setPlayMode(1);
    // Read before the clicks, because the record button's detail is the state after the click, the
    // opposite of this one.
    const bool recording = canvas->isRecording();
    // The order of the cases matters. Loop, mute and play are each clicked twice, and each second
    // click undoes the first. The loop was set to 1 before, so its first click logs "0" and its
    // second "1". In the two-part buttons segment 0 goes back and segment 1 forward.
    const struct {
        const char* what;
        std::function<void()> click;
        const char* label;
        std::function<std::string()> detail;
    } cases[] = {
        {"go to start", [&] { canvas->goToStartControlAction(nullptr); }, "Go To Start Button", [] { return std::string(); }},
        {"next frame", [&] { canvas->previousNextFrameSegmentedControlAction(1); }, "Next Frame Button",
         [] { return std::string(); }},
        {"previous frame", [&] { canvas->previousNextFrameSegmentedControlAction(0); }, "Previous Frame Button",
         [] { return std::string(); }},
        {"go to end", [&] { canvas->startEndSegmentedControlAction(1); }, "Go To End Button", [] { return std::string(); }},
        {"start of the pair", [&] { canvas->startEndSegmentedControlAction(0); }, "Go To Start Button",
         [] { return std::string(); }},
        {"loop off", [&] { canvas->loopSegmentedControlAction(nullptr); }, "Loop Button", [] { return std::string("0"); }},
        {"loop on", [&] { canvas->loopSegmentedControlAction(nullptr); }, "Loop Button", [] { return std::string("1"); }},
        {"mute", [&] { canvas->muteSegmentedControlAction(nullptr); }, "Mute Button", [] { return std::string("0"); }},
        {"sound on", [&] { canvas->muteSegmentedControlAction(nullptr); }, "Mute Button", [] { return std::string("1"); }},
        {"record", [&] { canvas->recordControlAction(nullptr); }, "Record Button",
         [&] { return std::string(recording ? "0" : "1"); }},
        {"play", [&] { canvas->playRecordSegmentedControlAction(nullptr); }, "Play Pause Button",
         [] { return std::string(); }},
        {"pause", [&] { canvas->playRecordSegmentedControlAction(nullptr); }, "Play Pause Button",
         [] { return std::string(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each click, so the size check proves one entry for one click and not a
        // sum over the cases.
        logged.clear();
        c.click();
        ASSERT_EQ(logged.size(), 1u) << "one entry per click";
        const Logged& last = logged.back();
        EXPECT_EQ(last.label, c.label);
        EXPECT_EQ(last.area, "Canvas");
        EXPECT_EQ(last.detail, c.detail());
    }
    // Muting and disabling are two separate states of the track; the mute button must not touch
    // the second one.
    EXPECT_TRUE(master->isEnabled()) << "muting leaves the track enabled";
    QVMsgTracerSetMessageObserver({});
}

// The view, view-mode and resolution menus show the keys the user's command
// set binds to their items (action and tag); the other items have none.
TEST_F(QVCanvasModuleTest, TheViewMenusShowTheCommandSetsKeys)
{
    // The module made below reads the keys while it builds its menus, so the command set has to be
    // shared before the module is created.
    WGCommandsController table;
    table.addCommand({"4", ui::kCommandKeyMask, "setOverlayOption:", "", 4}); // the rulers
    table.addCommand({"a", ui::kShiftKeyMask, "setViewMode:", "", 7});          // alpha
    table.addCommand({"h", ui::kControlKeyMask, "setResolution:", "", 1});     // half
    WGCommandsController::setSharedController(&table);
    {
        QVCanvasModule module;
        // Each menu is asked for one item with a key in the command set and one without. The pairs
        // share their command and differ in tag, so a key given out by command alone would show up
        // on the wrong item.
        const struct {
            ui::Menu* menu;
            const char* command;
            long tag;
            const char* key;
        } cases[] = {
            {module.viewMenu(), "setOverlayOption:", 4, "4"},   {module.viewMenu(), "setOverlayOption:", 1, ""},
            {module.viewModeMenu(), "setViewMode:", 7, "a"},    {module.viewModeMenu(), "setViewMode:", 0, ""},
            {module.resolutionMenu(), "setResolution:", 1, "h"}, {module.resolutionMenu(), "setResolution:", 0, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.tag));
            ASSERT_NE(c.menu, nullptr);
            ui::MenuItem* found = nullptr;
            for (const auto& entry : c.menu->items())
                if (entry->command() == c.command && entry->tag() == c.tag)
                    found = entry.get();
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->keyEquivalent(), c.key);
        }
    }
    // The shared controller is a pointer to the local table. It is cleared after the module has
    // gone and before the table does.
    WGCommandsController::setSharedController(nullptr);
}

TEST_F(QVCanvasModuleTest, SteppingLandsOnFramesWithinTheScene)
{
    const CMTime half = KW_CMTimeHalve(fd);
    struct Case {
        const char* name;
        CMTime from;
        double by;
        std::int64_t to;
    };
    // From between two frames a step lands on the neighbouring frame: from 10.5 back by one gives
    // 10, not 9.5, and forward by one gives 11. At the ends the result is held within the scene:
    // frame 2 minus 5 would be -3 and becomes 0, and the last frame plus one stays the last.
    const Case cases[] = {
        {"back from between 10 and 11", CMTimeAdd(frames(10), half), -1, 10},
        {"forward from between 10 and 11", CMTimeAdd(frames(10), half), 1, 11},
        {"back on frame 0", frames(0), -1, 0},
        {"back five from frame 2", frames(2), -5, 0},
        {"forward on the last frame", frames(lastFrame()), 1, lastFrame()},
        {"forward ten", frames(20), 10, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->setCurrentTime(c.from);
        canvas->jogFrameBy(c.by);
        EXPECT_TRUE(at(frames(c.to))) << CMTimeGetSeconds(scene->getCurrentTime());
    }
    // The frame buttons step by one.
    scene->setCurrentTime(frames(20));
    canvas->previousNextFrameSegmentedControlAction(1);
    EXPECT_TRUE(at(frames(21)));
    canvas->previousNextFrameSegmentedControlAction(0);
    EXPECT_TRUE(at(frames(20)));
}

TEST_F(QVCanvasModuleTest, AControlJogsTheTimeThroughItsViewer)
{
    // Controls step the time through their view delegate, the viewer, which
    // hands the step to the canvas module's transport.
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->canvasModule(), canvas);
    scene->setCurrentTime(frames(20));
    viewer->jogFrameBy(1);
    EXPECT_TRUE(at(frames(21))) << CMTimeGetSeconds(scene->getCurrentTime());
    // Steps count from where the last one ended: 20 + 1 = 21, then 21 - 5 = 16.
    viewer->jogFrameBy(-5);
    EXPECT_TRUE(at(frames(16))) << CMTimeGetSeconds(scene->getCurrentTime());
}

TEST_F(QVCanvasModuleTest, OnlyTheActiveViewerHasTheCanvasViewsDelegate)
{
    canvas->setSubViewLayout(7);
    ASSERT_EQ(canvas->viewers().size(), 4u);
    QVCanvasView* view = canvas->canvasView();
    ASSERT_NE(view, nullptr);
    auto delegate = std::make_shared<QVViewerDelegate>();
    // Set on the canvas view, the delegate reaches the active viewer; the other three must answer
    // with none, so that its callbacks come from a single view.
    view->setViewerDelegate(delegate);
    QVGLViewer* active = canvas->activeView();
    ASSERT_NE(active, nullptr);
    for (QVGLViewer* viewer : canvas->viewers())
        EXPECT_EQ(viewer->viewerDelegate(), viewer == active ? delegate.get() : nullptr);

    // After a layout switch the new active viewer has it at once.
    canvas->setSubViewLayout(2);
    // The layout change has made new viewers, so the active one is fetched again. The pointer from
    // the quad layout is not used any more.
    QVGLViewer* next = canvas->activeView();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->viewerDelegate(), delegate.get());

    // Only the active viewer can drop it, and then the canvas view has none.
    for (QVGLViewer* viewer : canvas->viewers())
        if (viewer != next)
            viewer->setViewerDelegate(nullptr);
    // The calls on the viewers that are not active had no effect on the canvas view. Dropping it
    // through the active viewer does, and then both ends are empty.
    EXPECT_EQ(view->viewerDelegate(), delegate);
    next->setViewerDelegate(nullptr);
    EXPECT_EQ(view->viewerDelegate(), nullptr);
    EXPECT_EQ(next->viewerDelegate(), nullptr);

    // The active viewer hands the canvas view a new one; the others cannot.
    auto another = std::make_shared<QVViewerDelegate>();
    // The same rule in the other direction: setting a delegate on a viewer that is not active must
    // not bring it back to the canvas view.
    for (QVGLViewer* viewer : canvas->viewers())
        if (viewer != next)
            viewer->setViewerDelegate(delegate);
    EXPECT_EQ(view->viewerDelegate(), nullptr);
    next->setViewerDelegate(another);
    EXPECT_EQ(view->viewerDelegate(), another);
    EXPECT_EQ(next->viewerDelegate(), another.get());
    canvas->setSubViewLayout(1);
}

// In the quad layout a viewer that is not the active view shows only the
// selection outline of a selected layer, locked as the layer is.
TEST_F(QVCanvasModuleTest, AViewerThatIsNotTheActiveViewShowsOnlyTheSelectionOutline)
{
    canvas->setSubViewLayout(7);
    loop.runUntilIdle();
    QVGLViewer* active = canvas->activeView();
    QVGLViewer* other = nullptr;
    for (QVGLViewer* v : canvas->viewers()) {
        // Each viewer gets the document by hand, as no window does it here, with its queue off
        // first. The loop also leaves the last viewer that is not active in `other`; any of the
        // three would do.
        v->setRenderQueueEnabled(false);
        v->setDocument(doc);
        if (v != active)
            other = v;
    }
    ASSERT_NE(other, nullptr) << "the quad layout has four viewers";
    ASSERT_FALSE(other->isActiveView());
    auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(qvcommandtest::kLayerClass, KWString("Layer"), 0));
    ASSERT_NE(layer, nullptr);
    scene->addRootNode(layer);
    scene->selectObject(layer, false, false);
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        layer->getRootChannel()->lock(locked);
        // The controls are made again after the lock has changed, and the list is fetched anew
        // each time, since the old pointers may belong to controls that have been replaced.
        other->updateOnScreenControls();
        const std::vector<HKOnScreenControl*> controls = other->onScreenControls();
        ASSERT_EQ(controls.size(), 1u);
        auto* outline = dynamic_cast<QVSelectedOSC*>(controls[0]);
        ASSERT_NE(outline, nullptr) << "the selection outline only";
        EXPECT_EQ(outline->isLocked(), locked);
    }
    layer->getRootChannel()->lock(false);
    scene->clearSelection();
}

// What the viewer posts to its document for its controls; lowering the
// proxy count below zero keeps it at zero and still posts 2 each time.
TEST_F(QVCanvasModuleTest, TheViewersNotificationServicesPostTheirFlags)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(doc); // as a window binds it
    // Delivers what binding the document has posted, so that it is not counted for the first case.
    loop.runUntilIdle();
    struct Case {
        const char* what;
        void (*post)(QVGLViewer&);
        unsigned flags;
    };
    // Two pairs look odd and are meant: a path and a shape change post the same flag, and lowering
    // the proxy count when it is already zero posts 2 each time.
    const Case cases[] = {
        {"change delta", [](QVGLViewer& v) { v.notifyChangeDelta(); }, 4},
        {"change done", [](QVGLViewer& v) { v.notifyChangeDone(); }, 8},
        {"scene change", [](QVGLViewer& v) { v.notifySceneChange(); }, 16},
        {"inspector contents", [](QVGLViewer& v) { v.notifyInspectorContentsChanged(); }, 0x80000},
        {"path changed", [](QVGLViewer& v) { v.notifyPathChanged(); }, 0x1000000},
        {"shape changed: the same as a path", [](QVGLViewer& v) { v.notifyShapeChanged(); }, 0x1000000},
        {"object change", [](QVGLViewer& v) { v.notifyObjectChange(false); }, 32},
        {"proxy count lowered at zero", [](QVGLViewer& v) { v.decProxyRend(); }, 2},
        {"and again", [](QVGLViewer& v) { v.decProxyRend(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.words = 0;
        c.post(*viewer);
        loop.runUntilIdle();
        EXPECT_EQ(recorder.words & c.flags, c.flags);
    }
    EXPECT_EQ(viewer->proxyRendCount(), 0);
    // Raised to 2 and lowered twice. The first lowering leaves 1 and posts nothing; the second
    // reaches 0 and posts flag 2. So the flag comes whenever a lowering ends at zero, as it did in
    // the two cases above.
    viewer->incProxyRend();
    viewer->incProxyRend();
    recorder.words = 0;
    viewer->decProxyRend(); // 2 → 1: still proxy, nothing posted
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 2u, 0u);
    viewer->decProxyRend();
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 2u, 2u);
}

TEST_F(QVCanvasModuleTest, APlaySelectorIsPerformedOnTheViewerThatPlays)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    scene->setCurrentTime(frames(20));
    // A viewer without a scene plays nothing: no viewer is answered.
    EXPECT_EQ(canvas->_performPlaySelector(&QVGLViewer::doPlayFromStart), nullptr);
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_TRUE(at(frames(20)));
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(doc); // as a window binds it
    // The answer names the viewer that acted, which tells this call from the one above, made
    // before the viewer had a document. Playing from the start also moves the time from frame 20
    // to the start of the play range.
    EXPECT_EQ(canvas->_performPlaySelector(&QVGLViewer::doPlayFromStart), viewer);
    EXPECT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(at(scene->getPlayRange().start));
    EXPECT_EQ(canvas->_performPlaySelector(&QVGLViewer::doPause), viewer);
    EXPECT_FALSE(viewer->isPlaying());
    // No selector: the viewer is answered and nothing is done.
    EXPECT_EQ(canvas->_performPlaySelector(nullptr), viewer);
    EXPECT_FALSE(viewer->isPlaying());
    canvas->pause(nullptr);
}

TEST_F(QVCanvasModuleTest, TheCachedFrameDisplayStopsPollingWhilePlayingAndResumesOnPause)
{
    QVGLViewer* viewer = nullptr;
    QVCacheDisplayManager* cache = nullptr;
    ASSERT_NO_FATAL_FAILURE(bindCacheDisplay(viewer, cache));
    // The display needs a cached range before its timer is of use, so the range is added first and
    // the timer started by hand.
    cache->addCachedRange(KWTimeRange(frames(0), frames(10)));
    cache->startTimer();
    ASSERT_TRUE(cache->hasTimer());
    // The steps build on each other: every way of starting playback is followed by a pause that
    // must bring the polling back. Playing and polling are opposites at each step, which is why
    // one flag serves both checks.
    const struct {
        const char* what;
        void (*operation)(QVCanvasModule&);
        bool polling;
    } steps[] = {
        {"play", [](QVCanvasModule& c) { c.play(nullptr); }, false},
        {"pause", [](QVCanvasModule& c) { c.pause(nullptr); }, true},
        {"play from the start", [](QVCanvasModule& c) { c.playFromStart(nullptr); }, false},
        {"pause again", [](QVCanvasModule& c) { c.pause(nullptr); }, true},
        {"play around", [](QVCanvasModule& c) { c.playAround(nullptr); }, false},
        {"and pause", [](QVCanvasModule& c) { c.pause(nullptr); }, true},
    };
    for (const auto& step : steps) {
        step.operation(*canvas);
        EXPECT_EQ(viewer->isPlaying(), !step.polling) << step.what;
        EXPECT_EQ(cache->hasTimer(), step.polling) << step.what;
    }
}

TEST_F(QVCanvasModuleTest, TheCachedFrameDisplayHearsTheDocumentOnceItShowsARange)
{
    QVGLViewer* viewer = nullptr;
    QVCacheDisplayManager* cache = nullptr;
    ASSERT_NO_FATAL_FAILURE(bindCacheDisplay(viewer, cache));
    // Nothing cached yet: the display does not observe, an edit starts nothing.
    doc->postNotification(0x8);
    loop.runUntilIdle();
    EXPECT_FALSE(cache->isObserver());
    EXPECT_FALSE(cache->hasTimer());

    // A cached range makes it observe the window's document.
    cache->addCachedRange(KWTimeRange(frames(0), frames(10)));
    EXPECT_TRUE(cache->isObserver());
    struct Step {
        std::uint32_t flags;
        bool polling;
    };
    // Each of the edit words 0x4, 0x8, 0x10, 0x1000 and 0x8000 starts the
    // polling; other words (a selection change) do not.
    const Step steps[] = {{0x20, false}, {0x4, true}, {0x8, true}, {0x10, true}, {0x1000, true}, {0x8000, true}};
    for (const Step& step : steps) {
        // Stopped before each post, so that a running timer can come from this post alone and not
        // from the one before.
        cache->stopTimer();
        doc->postNotification(step.flags);
        loop.runUntilIdle();
        EXPECT_EQ(cache->hasTimer(), step.polling) << std::hex << step.flags;
    }
    // With the polling on, a time change rechecks the current frame: the
    // check goes on at the frame after it.
    ASSERT_TRUE(cache->hasTimer());
    // Either time word (0x1, 0x2) does it.
    const std::pair<std::int64_t, std::uint32_t> moves[] = {{7, 0x1}, {3, 0x1}, {5, 0x2}};
    for (const auto& [frame, word] : moves) {
        scene->setCurrentTime(frames(frame));
        doc->postNotification(word);
        loop.runUntilIdle();
        EXPECT_EQ(CMTimeCompare(cache->getCheckTime(), frames(frame + 1)), 0) << frame << " " << std::hex << word;
    }

    // Cleared, it stops observing: edits no longer start the polling.
    cache->clearCached();
    EXPECT_FALSE(cache->isObserver());
    doc->postNotification(0x8);
    loop.runUntilIdle();
    // The timer was running before the range was cleared, so this also shows that clearing stopped
    // it.
    EXPECT_FALSE(cache->hasTimer());
}

TEST_F(QVCanvasModuleTest, TheHeadsetFollowsTheActiveView)
{
    canvas->setSubViewLayout(7);
    ASSERT_EQ(canvas->viewers().size(), 4u);
    for (QVGLViewer* viewer : canvas->viewers())
        viewer->enableRenderingToHMD(); // each viewer learns the headset renderer
    QVHMDRender* headset = QVHMDRender::instance();
    // The order 1, 3, 0 makes each step a change of the active view, and it ends on the first
    // view, so the headset has to follow in both directions.
    for (std::size_t i : {std::size_t(1), std::size_t(3), std::size_t(0)}) {
        QVGLViewer* viewer = canvas->viewers()[i];
        canvas->setActiveView(viewer);
        // The headset keeps its viewer as a pointer to one of the viewer's base classes. The cast
        // makes the same kind of pointer, because a base may lie at another address than the whole
        // object.
        EXPECT_EQ(headset->getViewer(), static_cast<QVViewPainterViewer*>(viewer)) << i;
    }
    // The headset renderer is a shared instance holding a pointer to one of these viewers.
    // Switching it off and releasing it keeps that pointer from reaching into later tests.
    headset->setRenderingToHMD(false);
    QVHMDRender::releaseInstance();
}

TEST_F(QVCanvasModuleTest, ShiftGoesToThePlayRangesEnds)
{
    // The range starts at frame 15 and is 30 frames long, so its last frame is 15 + 30 - 1 = 44.
    // With Shift the end command goes there; without it, to the scene's last frame.
    scene->setPlayRange(KWTimeRange(frames(15), frames(30)));
    scene->setCurrentTime(frames(20));
    // The module is told the modifier keys directly; no keyboard event is needed, and they stay
    // set until changed below.
    canvas->setCurrentModifierFlags(ui::kShiftKeyMask);
    canvas->goToEnd(nullptr);
    EXPECT_TRUE(at(frames(44)));
    canvas->goToStart(nullptr);
    EXPECT_TRUE(at(frames(15)));
    canvas->setCurrentModifierFlags(0);
    canvas->goToEnd(nullptr);
    EXPECT_TRUE(at(frames(lastFrame())));
    canvas->startEndSegmentedControlAction(0);
    EXPECT_TRUE(at(frames(0)));
    canvas->gotoTailOfProject();
    EXPECT_TRUE(at(frames(lastFrame())));
    canvas->gotoHeadOfProject();
    EXPECT_TRUE(at(frames(0)));
}

TEST_F(QVCanvasModuleTest, TheMaximiseButtonIsSelectedOnlyWhileTheSidePanesAreHidden)
{
    WGSegmentedControl* maximise = canvas->fullscreenControl();
    ASSERT_NE(maximise, nullptr);
    EXPECT_EQ(maximise->segment(0).imageName, "M_Toolbar_MaximizeCanvas");
    // The button is asked in four situations: no pane hidden, both hidden, the timing pane hidden
    // alone and the layers pane hidden alone. Both have to be hidden for it to be selected.
    canvas->setFullScreenControlState();
    EXPECT_FALSE(maximise->isSelectedForSegment(0));
    WGViewModule* layers = controller->mainLayerAudioContainerModule();
    WGViewModule* timing = controller->mainTimingModule();
    layers->hide(nullptr);
    timing->hide(nullptr);
    // The pane-visibility notification updates the button.
    rt::NotificationCenter::defaultCenter().post(kNtfyPaneVisibilityChanged, nullptr);
    loop.runUntilIdle();
    EXPECT_TRUE(maximise->isSelectedForSegment(0));
    layers->show(nullptr);
    canvas->setFullScreenControlState();
    EXPECT_FALSE(maximise->isSelectedForSegment(0));
    layers->hide(nullptr);
    timing->show(nullptr);
    canvas->setFullScreenControlState();
    EXPECT_FALSE(maximise->isSelectedForSegment(0)) << "the timing pane can be collapsed";
}

// The frame rate's update comes with every frame played: the canvas (which
// draws the strip in its GL) is asked to draw again only when the strip's
// content changed, not a second time after each frame.
TEST_F(QVCanvasModuleTest, TheFrameRateRedrawsTheCanvasOnlyWhenTheStripChanges)
{
    QVGLViewer* viewer = canvas->activeView();
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(doc); // as a window binds it
    // A clock moved by hand, 0.01 s a step, keeps the measured rate steady from frame to frame, so
    // the text in the strip does not change by chance.
    double now = 100.0;
    canvas->setInfoBarClock([&now] { return now; });
    struct Case {
        const char* what;
        bool playing;
        bool redraws;
    };
    const Case cases[] = {
        {"playing starts: the rate's part is placed", true, true},
        {"the next frame, the same rate shown", true, false},
        {"and the one after", true, false},
        {"paused: the part goes", false, true},
        {"paused still", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before play or pause is called, not after. Pausing updates the strip itself and
        // thereby asks for the redraw that the fourth case expects; clearing later would wipe it
        // out.
        viewer->clearNeedsDisplay();
        // Pausing updates the strip itself.
        if (c.playing && !viewer->isPlaying())
            canvas->play(nullptr);
        if (!c.playing && viewer->isPlaying())
            canvas->pause(nullptr);
        ASSERT_EQ(viewer->isPlaying(), c.playing);
        canvas->updateInfoBarFrameRate();
        EXPECT_EQ(viewer->needsDisplay(), c.redraws);
        now += 0.01;
    }
}

TEST_F(QVCanvasModuleTest, AViewerDoesNotRenderPlaybackTimeWhileAnotherViewPlays)
{
    canvas->setSubViewLayout(7);
    ASSERT_EQ(canvas->viewers().size(), 4u);
    QVGLViewer* other = canvas->viewers()[1];
    ASSERT_NE(other, canvas->activeView());
    other->setRenderQueueEnabled(false);
    other->setDocument(doc); // as a window binds it
    struct Case {
        const char* what;
        bool canvasPlays;
        int renders;
    };
    const Case cases[] = {
        {"a playback time change while the canvas plays in another view", true, 0},
        {"the same change once the canvas has paused", false, 1},
    };
    for (const Case& c : cases) {
        if (c.canvasPlays)
            canvas->play(nullptr);
        else
            canvas->pause(nullptr);
        ASSERT_FALSE(other->isPlaying());
        // The count keeps growing over the viewer's life, so the cases compare the difference. A
        // render is counted when it is asked for, even with the queue switched off as it is here.
        const int renders = other->postCounts().renders;
        other->notify(0x1);
        EXPECT_EQ(other->postCounts().renders - renders, c.renders) << c.what;
    }
}

TEST_F(QVCanvasModuleTest, AStructureChangeLeavesACameraThatIsGoneOrNeedsThreeDObjects)
{
    QVGLViewer* viewer = canvas->activeView();
    QVViewerState* state = canvas->activeViewerState();
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(doc); // as a window binds it
    doc->addDefaultCamera();
    QVCamera* camera = *scene->begin_t<QVCamera>();
    ASSERT_NE(camera, nullptr);
    const std::uint32_t id = camera->getInstanceID();
    // A state's camera type is either one of the small fixed numbers, such as 0 for the active
    // camera or 1 for perspective, or a scene camera's instance ID. An ID of 11 or more keeps the
    // two kinds from being mixed up.
    ASSERT_GE(id, 11u);
    scene->setHas3DObjectsCache(false);
    ASSERT_TRUE(scene->has3DObjects(true));

    // Looking through the scene camera; a structure change that keeps it
    // keeps the view.
    viewer->selectCamera(static_cast<int>(id), false);
    ASSERT_EQ(state->getCameraType(), id);
    viewer->notify(0x10);
    EXPECT_EQ(state->getCameraType(), id);

    // Deleting the camera looked through falls back to the active camera.
    scene->deleteNodes({id}, 0, KWString("Delete"), 0, false);
    ASSERT_EQ(scene->getNode(id), nullptr);
    // The state still holds the ID of a node that is gone; the structure change is what makes the
    // viewer look again and fall back to 0.
    viewer->notify(0x10);
    EXPECT_EQ(state->getCameraType(), 0u);

    // The perspective view needs a 3-D object: with none left it goes back
    // to the active camera too.
    viewer->selectCamera(1, false);
    ASSERT_EQ(state->getCameraType(), 1u);
    // The cached flag is set to false and the scene counted again after the deletion, so the
    // viewer finds no 3-D object left when it is notified. Selecting the perspective view just
    // before did work; it is the structure change that takes it away.
    scene->setHas3DObjectsCache(false);
    ASSERT_FALSE(scene->has3DObjects(true));
    viewer->notify(0x10);
    EXPECT_EQ(state->getCameraType(), 0u);
}

// Results delivered on render threads to the quad's viewers while the main
// thread switches layouts (dropping and making viewers), moves the time and
// drops pending renders. Run under the thread sanitizer this checks the
// hand-over; here that every result is taken or dropped and the canvas ends
// whole.
// A drop that isolates (one element dragged within its own 3D scene) reaches
// the canvas of the element's window: the window hands the drag manager what
// it asks of it when the window is made.
TEST_F(QVCanvasModuleTest, AnElementDroppedWithinItsOwn3DSceneIsIsolatedInItsWindowsCanvas)
{
    auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(qvcommandtest::kLayerClass, KWString("Layer"), 0));
    ASSERT_NE(layer, nullptr);
    scene->addRootNode(layer);
    auto* element =
        dynamic_cast<QVImageElement*>(app.createSceneNode(qvcommandtest::kImageElementClass, KWString("Picture"), 0));
    ASSERT_NE(element, nullptr);
    layer->addDescendantBefore(element, nullptr);
    // A camera makes the scene 3D (the canvas shows a lone object only there).
    auto* camera = dynamic_cast<QVSceneNode*>(app.createSceneNode(qvChanRefClassID::kCamera, KWString("Camera"), 0));
    ASSERT_NE(camera, nullptr);
    scene->addRootNode(camera);
    loop.runUntilIdle();
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    // (Out of a window the canvas has not taken its document yet.)
    if (!viewer->getDocument())
        viewer->setDocument(doc);
    ASSERT_EQ(viewer->getIsolatedNode(), nullptr);
    // The drop is played by hand: a list with the element's own paste entry, and a target that
    // names the element's scene and says that it has 3-D objects. No drag and no pointer take
    // part.
    QVPasteList list;
    list.append(element->getPasteEntry(element->getRootChannel()));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.scene = scene;
    info.sceneHas3DObjects = true;
    EXPECT_TRUE(QVDragManager::dragManager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, nullptr,
                                                         nullptr));
    // (The canvas's camera moves to the element over a short animation.)
    for (int i = 0; i < 10; ++i) {
        // Ten steps of a quarter second move the manual clock on by 2.5 s, and each step lets the
        // animation do its work before the next.
        loop.advance(0.25);
        loop.runUntilIdle();
    }
    // Isolating makes the element itself the view's camera type by its instance ID, in the same
    // way as a scene camera's.
    EXPECT_EQ(viewer->getViewerState()->getCameraType(), element->getInstanceID());
    EXPECT_EQ(viewer->getIsolatedNode(), element) << "the canvas shows the dropped element alone";
}

// The 3D question of a drop of lights goes through the window's key
// responder, as the window's own Add Light asks it: once, and a cancel
// leaves the scene as it was.
TEST_F(QVCanvasModuleTest, ALightDroppedIntoAWindowsTwoDScenePutsTheWindowsThreeDQuestion)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    // Takes the scripted answers out again on every way out of the test, a failed ASSERT included.
    // It is declared after the interaction and so destroyed before it, which leaves no moment in
    // which a destroyed object is still installed.
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(qvcommandtest::kLayerClass, KWString("Layer"), 0));
    ASSERT_NE(layer, nullptr);
    scene->addRootNode(layer);
    auto* element =
        dynamic_cast<QVImageElement*>(app.createSceneNode(qvcommandtest::kImageElementClass, KWString("Picture"), 0));
    ASSERT_NE(element, nullptr);
    layer->addDescendantBefore(element, nullptr);
    // The question is asked for a scene whose groups are all 2-D, so the layer and picture above
    // must not have made it 3-D.
    ASSERT_FALSE(scene->has3DGroups());
    auto* light = dynamic_cast<QVSceneNode*>(app.createSceneNode(qvChanRefClassID::kLight, KWString("Light"), 0));
    ASSERT_NE(light, nullptr);
    QVPasteList list;
    list.append(new QVPasteEntry(light, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.scene = scene;
    const std::size_t rootsBefore = scene->getRootNodes().size();
    // The answer is queued before the drop, since the question is put and answered inside that
    // call. The drop then reports false, and the count below shows that it asked once.
    interaction.queueQuestionAnswer(rt::kQuestionCancel);
    EXPECT_FALSE(QVDragManager::dragManager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr,
                                                          nullptr, nullptr));
    EXPECT_EQ(interaction.questions().size(), 1u);
    EXPECT_EQ(scene->getRootNodes().size(), rootsBefore) << "cancelled: nothing comes in";
    EXPECT_FALSE(scene->has3DGroups());
}

// Two threads hand in results through the render clients while the main thread changes layouts,
// moves the time and drops pending renders. It passes when all results have been handed in, the
// threads have ended and no viewer has anything left in its display queue; which results were
// shown is left open.
TEST_F(QVCanvasModuleTest, ResultsFromRenderThreadsMeetLayoutSwitchesOnlyThroughTheMailbox)
{
    canvas->setSubViewLayout(7);
    // These references keep the four render clients alive after a layout change has dropped their
    // viewers. The threads go on delivering to them, and a client without a viewer must simply let
    // the result go.
    std::vector<KWPtr<QVRenderClient>> clients;
    for (QVGLViewer* viewer : canvas->viewers()) {
        viewer->setRenderQueueEnabled(false);
        clients.emplace_back(viewer->renderClient().get());
    }
    // Checked before any thread starts: a failed ASSERT leaves the test at once, and destroying a
    // thread that has not been joined ends the whole program.
    ASSERT_EQ(clients.size(), 4u);
    constexpr int kResults = 300;
    std::atomic<int> delivered{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kResults; ++i) {
                // A fresh result for each delivery, so that the threads share no image. The region
                // matches the 4 by 4 picture, and the times go round through frames 0 to 29 as the
                // main thread's do.
                auto r = std::make_shared<QVRenderResult>();
                r->image = std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
                r->roi = KWRect<int>(0, 0, 4, 4);
                r->time = frames(i % 30);
                // The worker's number shifts the target: with i at 0 the first worker delivers to
                // client 0 and the second to client 1. Over the run both go round all four
                // clients.
                clients[static_cast<std::size_t>((i + w) % 4)]->renderNodeFinished(nullptr, &r);
                ++delivered;
            }
        });
    // Neighbours in this list differ, the last and the first included, so every pass makes a real
    // change of layout. The loop goes on for as long as the threads still deliver, 2 times 300
    // results in all.
    const int layouts[] = {1, 7, 4, 7, 2};
    for (int i = 0; delivered.load() < 2 * kResults; ++i) {
        canvas->setSubViewLayout(layouts[i % 5]);
        canvas->setCurrentTime(frames(i % 30));
        if (i % 3 == 0)
            canvas->invalidatePendingRenders();
        // A layout change makes new viewers, and their queues have to be switched off again each
        // time.
        for (QVGLViewer* viewer : canvas->viewers())
            viewer->setRenderQueueEnabled(false);
        loop.runUntilIdle();
    }
    // After the joins no new result can arrive, so the loop run that follows empties everything.
    // Run before the joins, it could miss a late delivery and the queues might not be empty at the
    // end.
    for (std::thread& t : workers)
        t.join();
    loop.runUntilIdle();
    canvas->setSubViewLayout(7);
    loop.runUntilIdle();
    EXPECT_EQ(canvas->viewers().size(), 4u);
    for (QVGLViewer* viewer : canvas->viewers())
        EXPECT_TRUE(viewer->displayQueueEmpty());
}

// A control that records the times it transformed its points at, in the
// order of the calls, and answers whether it can show transform points.
class PointsControl : public HKOnScreenControl {
public:
    // All the controls of a test write into one list that belongs to the test, so the list shows
    // the order across the controls. It is kept by reference and must outlive them.
    PointsControl(int id, bool canTransform, std::vector<std::pair<int, CMTime>>& calls)
        : HKOnScreenControl(nullptr, nullptr, nullptr, nullptr), _id(id), _can(canTransform), _calls(calls)
    {
    }
    bool canEnableTransformPoints() override { return _can; }
    void transformPointsWithTime(const CMTime& time) override { _calls.emplace_back(_id, time); }

private:
    int _id;
    bool _can;
    std::vector<std::pair<int, CMTime>>& _calls;
};

TEST_F(QVCanvasModuleTest, TransformPointsGoesToTheActiveViewersControlsFromTheLastAtTheCurrentTime)
{
    std::vector<std::pair<int, CMTime>> calls;
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    // The viewer's own controls are removed first; otherwise one of them could enable the item or
    // add to the calls.
    viewer->removeAllOnScreenControls();
    ui::MenuItem item("Transform Points", "transformPoints:");
    EXPECT_FALSE(canvas->validateMenuItem("transformPoints:", &item)) << "no control can transform points";

    viewer->addOnScreenControl(std::make_unique<PointsControl>(1, false, calls));
    EXPECT_FALSE(canvas->validateMenuItem("transformPoints:", &item)) << "the only control cannot";
    // One able control between two that are not: an answer taken from just the first or the last
    // control would be wrong here.
    viewer->addOnScreenControl(std::make_unique<PointsControl>(2, true, calls));
    viewer->addOnScreenControl(std::make_unique<PointsControl>(3, false, calls));
    EXPECT_TRUE(canvas->validateMenuItem("transformPoints:", &item)) << "one control of three can";
    EXPECT_EQ(item.state(), ui::ControlState::off) << "the item never shows a check mark";

    canvas->setCurrentTime(frames(12));
    // All three controls get the call, also the two that say they cannot. Whether a control can
    // decides if the menu item is enabled, not who is called.
    canvas->transformPoints(nullptr);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, 3);
    EXPECT_EQ(calls[1].first, 2);
    EXPECT_EQ(calls[2].first, 1);
    for (const auto& call : calls)
        EXPECT_EQ(CMTimeCompare(call.second, frames(12)), 0);
    // Removed while the list is still there, since the controls refer to it.
    viewer->removeAllOnScreenControls();
}

/// A control that says when it goes.
class WatchedControl : public HKOnScreenControl {
public:
    // Clears the flag when the control is made and sets it when it is destroyed, so the test can
    // tell that the viewer has dropped the control. The flag is held by reference and has to
    // outlive the control.
    explicit WatchedControl(bool& gone) : HKOnScreenControl(nullptr, nullptr, nullptr, nullptr), _gone(gone)
    {
        _gone = false;
    }
    ~WatchedControl() override { _gone = true; }

private:
    bool& _gone;
};

// An onscreen-control option of the View menu (its tag a bit number) flips
// that bit of the active viewer state, and the viewer makes its controls
// again for the new options at once.
TEST_F(QVCanvasModuleTest, AnOnScreenControlOptionFlipsItsBitAndTheViewerRemakesItsControls)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    QVViewerState* state = canvas->activeViewerState();
    ASSERT_NE(state, nullptr);
    const std::uint32_t before = state->getOSCOptions();
    ui::MenuItem item("Show Overlays", "setOSCOption:");
    item.setTag(4);
    // Tag 4 stands for the mask 1 << 4, or 0x10. The first pass flips it away from its starting
    // value and the second flips it back, so the state ends as it began whatever it was.
    for (const std::uint32_t expected : {before ^ 0x10u, before}) {
        SCOPED_TRACE(expected);
        // Each pass puts in a new control to watch, for the one before is gone. The flag is local
        // to the pass, and the command destroys the control that refers to it before the pass
        // ends.
        viewer->removeAllOnScreenControls();
        bool gone = false;
        viewer->addOnScreenControl(std::make_unique<WatchedControl>(gone));
        ASSERT_FALSE(gone);
        canvas->setOSCOption(&item);
        EXPECT_EQ(state->getOSCOptions(), expected);
        EXPECT_TRUE(gone) << "the controls are made again";
    }
    viewer->removeAllOnScreenControls();
}

TEST_F(QVCanvasModuleTest, CommandsGoToTheActiveViewerOrToEverySubViewInOrder)
{
    canvas->setSubViewLayout(7);
    ASSERT_EQ(canvas->viewers().size(), 4u);
    canvas->setActiveView(canvas->viewers()[2]);
    std::vector<int> heard;
    // Each viewer writes ten times its index plus the number handed to it, so one value tells who
    // was called and with what: 27 is viewer 2 with the object 7, and 20 is the same viewer
    // without an object.
    for (int i = 0; i < 4; ++i)
        canvas->viewers()[i]->addCommand("recordTestCommand:", [&heard, i](void* object) {
            heard.push_back(i * 10 + (object ? *static_cast<int*>(object) : 0));
        });
    int object = 7;
    EXPECT_TRUE(canvas->activeViewPerformSelector("recordTestCommand:", &object));
    EXPECT_EQ(heard, (std::vector<int>{27}));
    // A command the viewer does not know is answered with false and has no other effect.
    EXPECT_FALSE(canvas->activeViewPerformSelector("noSuchTestCommand:"));

    heard.clear();
    canvas->allViewsPerformSelector("recordTestCommand:");
    EXPECT_EQ(heard, (std::vector<int>{0, 10, 20, 30}));
    heard.clear();
    // The time-based variant reaches all four viewers in order as well and passes the object on:
    // 7, 17, 27, 37.
    canvas->performTimebasedSelector("recordTestCommand:", &object);
    EXPECT_EQ(heard, (std::vector<int>{7, 17, 27, 37}));
    // The commands refer to the test's own list, so they are taken off the viewers before it goes.
    for (QVGLViewer* viewer : canvas->viewers())
        viewer->removeCommand("recordTestCommand:");

    // Without an active view the canvas answers false or null instead of reaching for a viewer.
    canvas->setActiveView(nullptr);
    EXPECT_FALSE(canvas->activeViewPerformSelector("recordTestCommand:"));
    EXPECT_EQ(canvas->getCamera(), nullptr);
    EXPECT_EQ(canvas->createRenderedImage(), nullptr);
    EXPECT_FALSE(canvas->nudgeUp(nullptr));
}

TEST_F(QVCanvasModuleTest, LosingTheKeyboardEndsEveryViewersQuickSwitch)
{
    // The core's tools (the edit and pan tools among them).
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
    // A plain pointer is enough: during the quick switch the canvas keeps this tool as its last
    // tool, so the address stays good for the comparisons.
    QVTool* edit = canvas->getCurrentTool();
    ASSERT_NE(edit, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->quickSwitchToToolID(QVToolClassID("QVPanTool"));
    ASSERT_NE(canvas->getCurrentTool(), edit) << "the space bar switched to the pan tool";
    ASSERT_EQ(canvas->getLastTool(), edit);

    // Once the window loses the keyboard, the release of the space bar may go elsewhere. The
    // switch is therefore ended here: the edit tool is current again, and the last tool is empty,
    // so nothing is left to switch back to.
    canvas->doResignKeyWindow();
    EXPECT_EQ(canvas->getCurrentTool(), edit);
    EXPECT_EQ(canvas->getLastTool(), nullptr);
}

} // namespace qvcanvasmodule_test

namespace qvcanvasmodule_minitimeline_test {

// Adds nothing to the shared fixture; the separate name gives these tests a suite of their own.
class QVCanvasModuleMiniTimelineTest : public projectwindowfixture::ProjectWindowFixture {};

TEST_F(QVCanvasModuleMiniTimelineTest, TheMiniTimelineTakesItsStripUnderTheCanvasWhenShown)
{
    ASSERT_NE(canvas->miniTimeline(), nullptr);
    const ui::Size module = canvas->view()->frame().size;
    EXPECT_TRUE(canvas->miniTimeline()->isHidden()) << "hidden until asked for";
    const double header = QVCanvasModule::kHeaderBarHeight;
    // The footer is the mini timeline and the time bar together. Shown, the module's height
    // divides into header, canvas and footer without a gap, so the canvas gives up exactly this
    // much.
    const double footer = QVCanvasModule::kMiniTimelineHeight + QVTimebarView::kHeight;
    EXPECT_TRUE(canvas->footerControlsView()->isHidden()) << "no footer without the mini timeline";
    canvas->setShowsMiniTimeline(true);
    // The time bar stands between the canvas and the mini timeline, both on
    // the footer's ground.
    EXPECT_EQ(canvas->canvasView()->frame().size.height, module.height - header - footer);
    // The views sit at different depths, and a frame counts from its own superview. Going through
    // window coordinates and back puts any of them into the module's.
    auto inModule = [&](const ui::View& v) {
        const ui::Point a = canvas->view()->convertFromWindow(v.convertToWindow(v.bounds().origin));
        return ui::Rect(a.x, a.y, v.bounds().width(), v.bounds().height());
    };
    EXPECT_EQ(inModule(*canvas->miniTimeline()),
              ui::Rect(0, module.height - QVCanvasModule::kMiniTimelineHeight, module.width,
                       QVCanvasModule::kMiniTimelineHeight));
    EXPECT_EQ(canvas->footerControlsView()->frame(), ui::Rect(0, module.height - footer, module.width, footer));
    // The container fills the footer, so its origin is 0, 0 there, while the footer itself starts
    // at the module's height less the footer's.
    EXPECT_EQ(canvas->timingContainerView()->frame(), ui::Rect(0, 0, module.width, footer));
    EXPECT_EQ(canvas->miniTimeline()->superview(), canvas->timingContainerView());
    EXPECT_EQ(canvas->timebar()->superview(), canvas->timingContainerView());
    EXPECT_EQ(canvas->inactiveRangeView()->frame(), canvas->miniTimeline()->frame()) << "the layer lies over it";
    EXPECT_FALSE(canvas->miniTimeline()->isHidden());
    EXPECT_FALSE(canvas->footerControlsView()->isHidden());
    // Presses over the layer reach the mini timeline.
    const ui::Point middle = canvas->miniTimeline()->frame().origin;
    // The range layer has the same frame as the mini timeline and lies over it, so a point inside
    // must pass through the layer to get there. The point is given in the container's coordinates,
    // as both frames are.
    EXPECT_EQ(canvas->timingContainerView()->hitTest({middle.x + 40, middle.y + 4}), canvas->miniTimeline());
    EXPECT_FALSE(canvas->inactiveRangeView()->isOpaque());
    canvas->setShowsMiniTimeline(false);
    EXPECT_EQ(canvas->canvasView()->frame().size, (ui::Size{module.width, module.height - header}));
    EXPECT_TRUE(canvas->miniTimeline()->isHidden());
    EXPECT_TRUE(canvas->footerControlsView()->isHidden());
}

} // namespace qvcanvasmodule_minitimeline_test

namespace qvcanvasmodule_header_test {

// Drives the header's pop-ups as a user does: find an item by command and tag, choose it through
// the menu's open, choose and close steps, then read the title the button shows. The commands run
// through the same validation as in use.
class QVCanvasModuleHeaderTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    /// Chooses the item as the pop-up's menu does when it is up: opened
    /// (its items validated), the choice, closed.
    static void choose(WGPopUpButton& popUp, ui::MenuItem* item)
    {
        // Catches an item that was not found, since the lookup answers null for it. The check ends
        // this helper, and the case is marked as failed.
        ASSERT_NE(item, nullptr);
        ui::Menu& menu = *popUp.menu();
        menu.opened();
        menu.chosen(item);
        menu.closed();
    }
    static ui::MenuItem* item(WGPopUpButton& popUp, const std::string& command, long tag)
    {
        // Command and tag together identify an item: the command alone is shared by many items of
        // a menu, and the tag alone can turn up under another command.
        for (const auto& it : popUp.menu()->items())
            if (it->command() == command && it->tag() == tag)
                return it.get();
        return nullptr;
    }
    // Read from the cell, as this is what the button displays; it may differ from the selected
    // item's own title.
    static std::string title(const WGPopUpButton& popUp) { return popUp.cell().shownTitle(); }
};

TEST_F(QVCanvasModuleHeaderTest, TheHeaderBarHoldsTheFivePopUpsWithTheModulesMenus)
{
    ui::View* header = canvas->moduleHeaderAccessoryView();
    ASSERT_NE(header, nullptr);
    const ui::Size module = canvas->view()->frame().size;
    EXPECT_EQ(header->frame(), ui::Rect(0, 0, module.width, QVCanvasModule::kHeaderBarHeight));
    EXPECT_FALSE(header->isHidden());
    struct Case {
        WGPopUpButton* popUp;
        ui::Menu* menu;
    };
    // The buttons must hold the module's own menu objects, compared by address. A copy would show
    // the right items but miss the check marks and titles that the module updates.
    const Case cases[] = {
        {canvas->zoomPopUpControl(), canvas->zoomMenu()},
        {canvas->viewModePopUpControl(), canvas->viewModeMenu()},
        {canvas->resolutionPopUpControl(), canvas->resolutionMenu()},
        {canvas->subviewPopUpControl(), canvas->subviewMenu()},
        {canvas->viewPopUpControl(), canvas->viewMenu()},
    };
    // Collects the frames already seen; each new one is compared with all before it, so every pair
    // is tested once.
    std::vector<ui::Rect> frames;
    for (const Case& c : cases) {
        ASSERT_NE(c.popUp, nullptr);
        EXPECT_EQ(c.popUp->menu().get(), c.menu);
        EXPECT_EQ(c.popUp->superview(), header);
        EXPECT_FALSE(c.popUp->cell().isBordered());
        EXPECT_EQ(c.popUp->numberOfItems(), static_cast<int>(c.menu->items().size()));
        const ui::Rect f = c.popUp->frame();
        EXPECT_GE(f.minX(), 0);
        EXPECT_LE(f.maxX(), module.width);
        // One unit above the bar's top edge is allowed, because the zoom button sits one higher
        // than the others.
        EXPECT_GE(f.minY(), -1);
        EXPECT_LE(f.maxY(), QVCanvasModule::kHeaderBarHeight - 1) << "above the bar's border";
        for (const ui::Rect& other : frames)
            EXPECT_TRUE(f.intersection(other).isEmpty()) << "the pop-ups stand side by side";
        frames.push_back(f);
    }
    // The zoom pop-up sits one point higher than the others.
    EXPECT_EQ(canvas->zoomPopUpControl()->frame().minY() + 1, canvas->viewModePopUpControl()->frame().minY());
    // Seven layouts, each titled and carrying its image.
    ASSERT_EQ(canvas->subviewMenu()->items().size(), 7u);
    for (const auto& it : canvas->subviewMenu()->items()) {
        EXPECT_FALSE(it->title().empty()) << it->tag();
        EXPECT_FALSE(it->imageName().empty()) << it->tag();
    }
    // A narrower module keeps the right-hand pop-ups at its right end; the
    // layout pop-up narrows rather than cover the resolution pop-up.
    struct Narrow {
        double width;
        double layoutWidth;
    };
    // All the narrowing comes out of the layout pop-up: from 540 to 500 the module loses 40 and
    // the button goes from 128 to 88, also 40. At 700 there is room for the full 150.
    for (const Narrow n : {Narrow{700, 150}, Narrow{540, 128}, Narrow{500, 88}}) {
        SCOPED_TRACE(n.width);
        canvas->view()->setFrame(
            ui::Rect(canvas->view()->frame().minX(), canvas->view()->frame().minY(), n.width, module.height));
        EXPECT_EQ(canvas->viewPopUpControl()->frame().maxX(), n.width - 8);
        EXPECT_EQ(canvas->subviewPopUpControl()->frame().width(), n.layoutWidth);
        const double gap =
            canvas->subviewPopUpControl()->frame().minX() - canvas->resolutionPopUpControl()->frame().maxX();
        // While the button is being narrowed, the gap to the resolution pop-up stands at its
        // least, 8. At full width the gap may be larger.
        if (n.layoutWidth < 150) {
            EXPECT_EQ(gap, 8);
        } else {
            EXPECT_GE(gap, 8);
        }
        EXPECT_EQ(canvas->canvasView()->frame(), ui::Rect(0, QVCanvasModule::kHeaderBarHeight, n.width,
                                                           module.height - QVCanvasModule::kHeaderBarHeight));
    }
}

TEST_F(QVCanvasModuleHeaderTest, EachPopUpsItemsPerformTheirActionsAndTheTitleShowsTheNewState)
{
    QVViewerState* state = canvas->activeViewerState();
    ASSERT_NE(state, nullptr);
    struct Case {
        const char* what;
        WGPopUpButton* popUp;
        const char* command;
        long tag;
        std::function<bool()> took;
        const char* title; // null: any title starting with `titlePrefix`
        const char* titlePrefix;
    };
    // The cases run in order on one canvas, and some build on the one before: the second grid
    // choice undoes the first, and the layouts go from four views to two to one. The overlay
    // checks ask for the active state anew, since the layout changes before them make new viewers.
    // The lighting case keeps the setting from before the loop to compare with.
    const Case cases[] = {
        {"zoom 50", canvas->zoomPopUpControl(), "setZoom:", 50, [&] { return canvas->getZoom() == 0.5; }, "50%", ""},
        {"zoom 200", canvas->zoomPopUpControl(), "setZoom:", 200, [&] { return canvas->getZoom() == 2.0; }, "200%",
         ""},
        {"zoom fit", canvas->zoomPopUpControl(), "setZoom:", QVCanvasModule::kZoomFitTag,
         [&] { return canvas->activeView()->isFitInWindow(); }, nullptr, "Fit"},
        {"view mode RGB", canvas->viewModePopUpControl(), "setViewMode:", 3,
         [&] { return state->getViewMode() == 3u; }, "RGB Only", ""},
        {"view mode alpha", canvas->viewModePopUpControl(), "setViewMode:", 7,
         [&] { return state->getViewMode() == 7u; }, "Alpha", ""},
        {"resolution half", canvas->resolutionPopUpControl(), "setResolution:", 1,
         [&] { return canvas->getResolutionMode() == 1u; }, "Half", ""},
        {"resolution quarter", canvas->resolutionPopUpControl(), "setResolution:", 2,
         [&] { return canvas->getResolutionMode() == 2u; }, "Quarter", ""},
        {"layout quad", canvas->subviewPopUpControl(), "setSubViews:", 7,
         [&] { return canvas->getSubViewLayout() == 7 && canvas->viewers().size() == 4u; }, "Four Up", ""},
        {"layout side by side", canvas->subviewPopUpControl(), "setSubViews:", 2,
         [&] { return canvas->getSubViewLayout() == 2 && canvas->viewers().size() == 2u; }, "Two Up, Side by Side",
         ""},
        {"layout single", canvas->subviewPopUpControl(), "setSubViews:", 1,
         [&] { return canvas->getSubViewLayout() == 1 && canvas->viewers().size() == 1u; }, "Single", ""},
        {"grid on", canvas->viewPopUpControl(), "setOverlayOption:", 1,
         [&] { return (canvas->activeViewerState()->getOverlayOptions() >> 1 & 1u) == 1u; }, "View", ""},
        {"grid off", canvas->viewPopUpControl(), "setOverlayOption:", 1,
         [&] { return (canvas->activeViewerState()->getOverlayOptions() >> 1 & 1u) == 0u; }, "View", ""},
        {"lighting", canvas->viewPopUpControl(), "toggleShowLighting:", 0,
         [l = canvas->getShowLighting(), this] { return canvas->getShowLighting() != l; }, "View", ""},
        {"draft quality", canvas->viewPopUpControl(), "setRenderQuality:", 0,
         [&] { return canvas->getRenderQuality() == 0u; }, "View", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.popUp, nullptr);
        choose(*c.popUp, item(*c.popUp, c.command, c.tag));
        EXPECT_TRUE(c.took());
        if (c.title) {
            EXPECT_EQ(title(*c.popUp), c.title);
        } else {
            // Searching backward from position 0 can match at the very start alone, so a result of
            // 0 means that the title begins with the prefix. The fit title is tested this way
            // because its percentage depends on the size of the view.
            EXPECT_EQ(title(*c.popUp).rfind(c.titlePrefix, 0), 0u) << title(*c.popUp);
        }
    }
}

TEST_F(QVCanvasModuleHeaderTest, TheTitlesFollowChangesMadeElsewhere)
{
    QVViewerState* state = canvas->activeViewerState();
    ASSERT_NE(state, nullptr);
    WGPopUpButton& zoom = *canvas->zoomPopUpControl();
    ui::MenuItem* custom = canvas->zoomMenu()->itemWithTag(QVCanvasModule::kZoomCustomTag);
    // The custom percentage has a separator of its own, told from the others by its tag. The two
    // must appear and go together, or an empty line would be left in the menu.
    ui::MenuItem* separator = nullptr;
    for (const auto& each : canvas->zoomMenu()->items())
        if (each->isSeparator() && each->tag() == QVCanvasModule::kZoomCustomSeparatorTag)
            separator = each.get();
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(separator, nullptr);
    // The viewer's own zooms (a pinch, the zoom keys, the zoom tool) go
    // through its setZoom, which refreshes the pop-up.
    struct Case {
        double zoom;
        const char* title;
        bool customShown;
    };
    // The percentages 25, 100 and 1600 have items of their own and need no custom one; 33 and 150
    // have none. The cases alternate, so the custom item has to come and go each time.
    const Case cases[] = {{0.25, "25%", false}, {0.3333, "33%", true}, {1.0, "100%", false}, {1.5, "150%", true},
                          {16.0, "1600%", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        canvas->activeView()->setZoom(c.zoom, 0, 0);
        EXPECT_EQ(title(zoom), c.title);
        EXPECT_EQ(custom->isHidden(), !c.customShown);
        EXPECT_EQ(separator->isHidden(), !c.customShown);
    }
    // The keep-centred zoom commands.
    canvas->activeView()->setZoom(1.0, 0, 0);
    canvas->zoomInKeepCentered();
    // The title shows whole per cent, rounded down. The tiny addition covers products that come
    // out just under a whole number: 0.29 * 100 is 28.999999999999996 and would otherwise read 28.
    EXPECT_EQ(title(zoom), std::to_string(static_cast<long>(std::floor(canvas->getZoom() * 100 + 1e-7))) + "%");
    // A hidden item cannot be chosen.
    canvas->activeView()->setZoom(0.5, 0, 0);
    ASSERT_TRUE(custom->isHidden());
    // The choice is made on the hidden item itself, as if it could be hit. The title must stay at
    // 50%.
    choose(zoom, custom);
    EXPECT_EQ(title(zoom), "50%");

    // View mode and resolution changed in the state and announced.
    state->setViewMode(5);
    // Setting the mode in the state alone announces nothing; the canvas refreshes the title when
    // it is notified.
    canvas->notify(8);
    EXPECT_EQ(title(*canvas->viewModePopUpControl()), "Green");
    canvas->toggleCurrentAlphaViewMode(nullptr);
    // The expected title is looked up by the mode the state now has, so the check holds whichever
    // mode the toggle leads to. No notification is needed here, since the command refreshes the
    // title itself.
    EXPECT_EQ(title(*canvas->viewModePopUpControl()),
              canvas->viewModeMenu()->itemWithTag(static_cast<long>(state->getViewMode()))->title());
    canvas->setResolutionMode(2);
    canvas->notify(8);
    EXPECT_EQ(title(*canvas->resolutionPopUpControl()), "Quarter");
    // A layout chosen from the View menu or a key command.
    canvas->setSubViewLayout(3);
    EXPECT_EQ(title(*canvas->subviewPopUpControl()), "Two Up, Stacked");
    // Another viewer becoming active shows its own state.
    ASSERT_EQ(canvas->viewers().size(), 2u);
    QVGLViewer* second = canvas->viewers()[1];
    // Set while the second viewer is not active, so its mode cannot show yet. The title changes
    // when the viewer becomes active, which must refresh it from the new state.
    second->getViewerState()->setViewMode(1);
    canvas->setActiveView(second);
    EXPECT_EQ(title(*canvas->viewModePopUpControl()), "Transparent");
}

TEST_F(QVCanvasModuleHeaderTest, OpeningAPopUpValidatesItsItems)
{
    ui::Menu& view = *canvas->viewMenu();
    QVViewerState* state = canvas->activeViewerState();
    ASSERT_NE(state, nullptr);
    state->setOverlayOptions(state->getOverlayOptions() | (1u << 2));
    // Opening the menu validates its items, and the results stay on them after it is closed, so
    // they can be read at leisure.
    view.opened();
    view.closed();
    struct Case {
        long tag;
        bool enabled;
    };
    // A new project has no 3-D objects: the 3-D overlays are off limits.
    const Case cases[] = {{2, true}, {1, true}, {8, false}, {9, false}, {15, false}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ui::MenuItem* it = nullptr;
        for (const auto& each : view.items())
            if (each->command() == "setOverlayOption:" && each->tag() == c.tag)
                it = each.get();
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->isEnabled(), c.enabled);
        // The check mark is the state's bit (the guides set above).
        const bool on = (state->getOverlayOptions() >> c.tag & 1u) != 0;
        EXPECT_EQ(it->state(), on ? ui::ControlState::on : ui::ControlState::off);
        if (c.tag == 2) {
            EXPECT_TRUE(on);
        }
    }
    // The current layout is marked in the layout pop-up's menu.
    canvas->setSubViewLayout(5);
    for (const auto& each : canvas->subviewMenu()->items())
        EXPECT_EQ(each->state() == ui::ControlState::on, each->tag() == 5) << each->tag();
}

TEST_F(QVCanvasModuleHeaderTest, TheToolsAreHandedToTheViewerThatBecomesActive)
{
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    canvas->setCurrentToolID(QVToolClassID("QVPanTool"), nullptr, false);
    std::shared_ptr<QVTool> pan = canvas->getCurrentToolShared();
    ASSERT_NE(pan, nullptr);
    // With no last tool held, the checks below concern the current tool alone.
    canvas->setLastTool(nullptr);
    canvas->setSubViewLayout(7);
    ASSERT_EQ(canvas->viewers().size(), 4u);
    for (std::size_t i : {std::size_t{2}, std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(i);
        QVGLViewer* viewer = canvas->viewers()[i];
        canvas->setActiveView(viewer);
        EXPECT_EQ(canvas->getCurrentTool(), pan.get()) << "the same tool, handed over";
        // The tool reaches its viewer by three pointers of different types, and all of them must
        // move to the new viewer. One left behind would have the tool draw in one view and act in
        // another. The casts give the base-class pointers the tool holds, whose addresses may
        // differ from the viewer's own.
        EXPECT_EQ(pan->viewDelegate(), static_cast<HKViewDelegate*>(viewer));
        EXPECT_EQ(pan->hostDelegate(), static_cast<HKHostDelegate*>(viewer));
        EXPECT_EQ(pan->viewerView(), viewer);
    }
}

} // namespace qvcanvasmodule_header_test
