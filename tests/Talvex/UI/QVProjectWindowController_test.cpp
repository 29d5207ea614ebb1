/*
 * Builds a QVProjectWindowController over a real document and checks where its modules sit, which
 * of them show, and when they observe that document. The fixture makes the document and controller
 * on a manual loop; open() then installs the modules into a 1280 by 800 view, so a test can also
 * look at the state before that. Tests read frames in window coordinates and switch player mode,
 * the inspector pane or single modules. Work posted to the loop runs when a test calls
 * runUntilIdle(). The last test leaves the fixture aside and drives a small module of its own
 * through hide, notify and show.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One row of a layout table: the frame is in window coordinates, and the label names the module in
// a failure message.
struct FrameCase {
    const char* what;
    WGViewModule* module;
    ui::Rect frame;
};

// The order of setup and teardown matters here: the application and loop are in place before the
// document exists and are taken away only after it is gone.
class QVProjectWindowControllerTest : public ::testing::Test {
protected:
    QVProjectWindowControllerTest()
    {
        // The document's notifications ride on the main loop and need the
        // application object: both come first.
        app.noUI = true;
        // The global is saved so that the destructor can put back whatever was there, and no later
        // test sees a pointer to this fixture's member.
        previousApp = theApp;
        theApp = &app;
        rt::MainLoop::install(&loop);
        document = std::make_unique<QVObjCDocument>();
        // The controller gets a bare pointer, so the document has to outlive it.
        controller = std::make_unique<QVProjectWindowController>(document.get());
        // Anything posted during construction runs now, so a test starts with an idle loop.
        loop.runUntilIdle();
    }
    ~QVProjectWindowControllerTest() override
    {
        // The controller goes before the document it points to. The loop is then drained while it
        // is still installed and theApp still points to app, so work left over from the teardown
        // finds both.
        controller.reset();
        document.reset();
        loop.runUntilIdle();
        // The loop is a member and dies after this body, so it must no longer be the main loop by
        // then.
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
    }
    // Separate from the constructor because one test checks that the modules observe nothing
    // before they are installed.
    void open()
    {
        content = std::make_shared<ui::View>(ui::Rect(0, 0, 1280, 800));
        controller->install(*content);
    }
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::ManualLoop loop;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVProjectWindowController> controller;
    // Members are destroyed after the destructor's body, which resets the controller, so this view
    // outlives the controller installed in it.
    std::shared_ptr<ui::View> content;
};

TEST_F(QVProjectWindowControllerTest, TheClassicLayoutHasTheToolbarOnTopTheTabsLeftOfTheCanvasAndTimingBelow)
{
    open();
    // The frames tile the window without gaps: 30 + 520 + 250 = 800 points in height, and 300 +
    // 980 = 1280 in width for the middle row.
    const std::vector<FrameCase> cases = {
        {"toolbar", controller->mainToolbarModule(), ui::Rect(0, 0, 1280, 30)},
        {"layer/audio tabs", controller->mainLayerAudioContainerModule(), ui::Rect(0, 30, 300, 520)},
        {"canvas", controller->mainCanvasModule(), ui::Rect(300, 30, 980, 520)},
        {"timing", controller->mainTimingModule(), ui::Rect(0, 550, 1280, 250)},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // This must be an ASSERT, because the lines below dereference the module.
        ASSERT_NE(c.module, nullptr);
        // The modules are nested at different depths, so their bounds are converted to the window
        // to compare them from one origin.
        const ui::Rect r = c.module->view()->convertRectToWindow(c.module->view()->bounds());
        EXPECT_EQ(r.minX(), c.frame.minX());
        EXPECT_EQ(r.minY(), c.frame.minY());
        EXPECT_EQ(r.width(), c.frame.width());
        EXPECT_EQ(r.height(), c.frame.height());
        EXPECT_TRUE(c.module->isVisible());
        EXPECT_EQ(c.module->windowController(), controller.get());
    }
    EXPECT_EQ(controller->rootModule(), controller->mainContainerModule());
    EXPECT_EQ(controller->document(), document.get());
    EXPECT_EQ(controller->mainToolbarModule()->identifier(), "QVToolbar");
    EXPECT_EQ(controller->rootModule()->moduleWithIdentifier(QVToolbarModuleID), controller->mainToolbarModule());
    // These strings are pinned by their characters, not by address, so changing either constant's
    // text fails here.
    EXPECT_STREQ(QVSecondaryToolbarModuleID, "QVSecondaryToolbar");
    EXPECT_STREQ(kNtfyPaneVisibilityChanged, "QVObserver::PaneVisibilityChanged");
    // The timing area: its control strip, then the timeline over the
    // keyframe editor in their container.
    WGViewModule* timing = controller->mainTimingModule();
    WGViewModule* container = controller->mainTimelineCurveEditorModule();
    EXPECT_EQ(static_cast<WGViewModule*>(controller->mainTimingControlModule())->supermodule(), timing);
    EXPECT_EQ(container->supermodule(), timing);
    EXPECT_EQ(static_cast<WGViewModule*>(controller->mainTimelineModule())->supermodule(), container);
    EXPECT_EQ(static_cast<WGViewModule*>(controller->mainCurveEditorModule())->supermodule(), container);
    EXPECT_FALSE(static_cast<WGViewModule*>(controller->mainCurveEditorModule())->isVisible())
        << "the keyframe editor starts hidden";
    // The library and inspector tabs, the inspector in front, folded away
    // until asked for.
    WGViewModule* library = controller->mainLibraryInspectorContainerModule();
    ASSERT_NE(library, nullptr);
    ASSERT_NE(controller->mainInspectorModule(), nullptr);
    EXPECT_TRUE(library->isAncestorOfModule(controller->mainInspectorModule()));
    // Tab 1 is the inspector. It counts as the visible submodule of its container even though the
    // container itself is hidden, as the next check shows.
    EXPECT_TRUE(controller->mainLibraryInspectorContainerModule()->isSubmoduleVisibleAtIndex(1));
    EXPECT_FALSE(library->isVisible());
    // The modules of later work are not there yet.
    for (WGViewModule* none :
         {static_cast<WGViewModule*>(controller->secondaryToolbarModule()), controller->secondaryWindowModule()})
        EXPECT_EQ(none, nullptr);
}

TEST_F(QVProjectWindowControllerTest, PlayerModeLeavesTheCanvasAloneAndComesBack)
{
    open();
    // The same call enters and leaves the mode, so each test calls it in pairs.
    controller->togglePlayerMode(nullptr);
    EXPECT_TRUE(controller->isInPlayerMode());
    EXPECT_FALSE(controller->mainToolbarModule()->isVisible());
    EXPECT_FALSE(controller->mainTimingModule()->isVisible());
    EXPECT_FALSE(controller->mainLayerAudioContainerModule()->isVisible());
    // The module's own state and its view's hidden flag are checked separately, since both have to
    // change.
    EXPECT_TRUE(controller->mainToolbarModule()->view()->isHidden());
    const ui::Rect alone =
        controller->mainCanvasModule()->view()->convertRectToWindow(controller->mainCanvasModule()->view()->bounds());
    EXPECT_EQ(alone, ui::Rect(0, 0, 1280, 800));
    controller->togglePlayerMode(nullptr);
    EXPECT_FALSE(controller->isInPlayerMode());
    const ui::Rect back =
        controller->mainCanvasModule()->view()->convertRectToWindow(controller->mainCanvasModule()->view()->bounds());
    // The canvas must give back the space it took: from the full 1280 by 800 to its earlier frame,
    // with the toolbar's 30 points above and the tabs' 300 on the left.
    EXPECT_EQ(back, ui::Rect(300, 30, 980, 520));
    EXPECT_TRUE(controller->mainToolbarModule()->isVisible());
}

TEST_F(QVProjectWindowControllerTest, TheInspectorOpensRightOfTheCanvasAndStaysThroughPlayerMode)
{
    open();
    WGViewModule* canvas = controller->mainCanvasModule();
    WGViewModule* library = controller->mainLibraryInspectorContainerModule();
    const auto frameOf = [](WGViewModule* m) { return m->view()->convertRectToWindow(m->view()->bounds()); };
    controller->showLibraryInspector();
    EXPECT_TRUE(library->isVisible());
    EXPECT_TRUE(controller->mainInspectorModule()->isViewInstalled());
    // The column at its smallest width, 399 points (30 % of the window's
    // 1280 would be less).
    EXPECT_EQ(frameOf(canvas), ui::Rect(300, 30, 581, 520));
    // 30 % of 1280 is 384, below the minimum, so 399 is used. The column starts at 1280 - 399 =
    // 881, which leaves the canvas 881 - 300 = 581 points.
    EXPECT_EQ(frameOf(library), ui::Rect(881, 30, 399, 520));
    controller->togglePlayerMode(nullptr);
    EXPECT_FALSE(library->isVisible());
    controller->togglePlayerMode(nullptr);
    EXPECT_TRUE(library->isVisible()) << "shown again as it was";
    EXPECT_EQ(frameOf(library), ui::Rect(881, 30, 399, 520));
    // Hiding the pane returns its 399 points to the canvas: 581 + 399 = 980.
    controller->mainLibraryInspectorContainerModule()->togglePane();
    EXPECT_FALSE(library->isVisible());
    EXPECT_EQ(frameOf(canvas), ui::Rect(300, 30, 980, 520));
    // A round trip through player mode has to bring back what was visible before, not show every
    // pane.
    controller->togglePlayerMode(nullptr);
    controller->togglePlayerMode(nullptr);
    EXPECT_FALSE(library->isVisible()) << "hidden before, hidden after";
}

TEST_F(QVProjectWindowControllerTest, InstalledModulesObserveTheDocumentUntilTheWindowCloses)
{
    QVDocument& core = *document->getDocument();
    std::vector<WGViewModule*> modules = {controller->mainToolbarModule(), controller->mainCanvasModule(),
                                          controller->mainLayerAudioContainerModule(),
                                          controller->mainTimingModule()};
    // The document looks observers up by void pointer, so the address must be that of the
    // QVInterfaceObserver base. With several bases, a module pointer turned straight into void*
    // can hold another address and would never match.
    auto observer = [](WGViewModule* m) {
        return static_cast<void*>(static_cast<QVNotificationManager::QVInterfaceObserver*>(
            dynamic_cast<QVProViewModule*>(m)));
    };
    // The modules exist as soon as the controller does, but installing them is what binds them to
    // the document.
    for (WGViewModule* m : modules)
        EXPECT_FALSE(core.hasObjCObserver(observer(m)));
    open();
    for (WGViewModule* m : modules) {
        EXPECT_TRUE(core.hasObjCObserver(observer(m))) << m->identifier();
        EXPECT_EQ(dynamic_cast<QVProViewModule*>(m)->nsDocument(), document.get());
    }
    // Closing ends the observation and clears each module's document pointer, while the modules
    // and the document themselves live on and can still be asked.
    controller->close();
    for (WGViewModule* m : modules) {
        EXPECT_FALSE(core.hasObjCObserver(observer(m))) << m->identifier();
        EXPECT_EQ(dynamic_cast<QVProViewModule*>(m)->nsDocument(), nullptr);
    }
}

TEST_F(QVProjectWindowControllerTest, ModulesStopObservingWhenTheyOrTheirSupermoduleAreTakenOut)
{
    QVDocument& core = *document->getDocument();
    // Uses the same cast to the observer base as the test above, for the same reason: the address
    // is the key.
    auto observes = [&](WGViewModule* m) {
        return core.hasObjCObserver(static_cast<void*>(
            static_cast<QVNotificationManager::QVInterfaceObserver*>(dynamic_cast<QVProViewModule*>(m))));
    };
    open();
    // The timeline sits in the timing area's container: taking the area
    // out ends both bindings (the timeline's supermodule went with it), not
    // the canvas's.
    WGViewModule* timeline = controller->mainTimelineModule();
    // Guards the premise of the test: the timeline is two levels below the timing area, so its own
    // supermodule is not the one removed.
    ASSERT_EQ(timeline->supermodule()->supermodule(), controller->mainTimingModule());
    ASSERT_TRUE(observes(timeline));
    controller->mainTimingModule()->removeView();
    EXPECT_FALSE(observes(controller->mainTimingModule()));
    EXPECT_FALSE(observes(timeline));
    EXPECT_TRUE(observes(controller->mainToolbarModule()));
    EXPECT_TRUE(observes(controller->mainCanvasModule()));
    // The toolbar alone.
    controller->mainToolbarModule()->removeView();
    EXPECT_FALSE(observes(controller->mainToolbarModule()));
    EXPECT_TRUE(observes(controller->mainCanvasModule()));
    EXPECT_EQ(dynamic_cast<QVProViewModule*>(controller->mainCanvasModule())->nsDocument(), document.get());
}

TEST_F(QVProjectWindowControllerTest, TheCanvasMovesTheSceneTimeAndPostsTheTimeNotification)
{
    open();
    QVScene* scene = document->getDocument()->getScene();
    ASSERT_NE(scene, nullptr);
    // Collects the flags of all notifications with OR, so the test does not depend on how many
    // calls they arrive in.
    struct Recorder : QVCPPObserver {
        void notify(unsigned int flags) override { words |= flags; }
        unsigned int words = 0;
    } recorder;
    document->getDocument()->addCPPObserver(&recorder, 0);
    // A whole number of frames, so the time lies on a frame boundary; at 1/25 s per frame it would
    // be 12/25 s.
    const CMTime time = CMTimeMultiply(scene->getFrameDuration(), 12);
    controller->mainCanvasModule()->setCurrentTime(time);
    // The notification travels over the loop, so it must run before the recorder is removed and
    // read.
    loop.runUntilIdle();
    // The recorder is a local object, so the document must drop its pointer before the test
    // returns.
    document->getDocument()->removeCPPObserver(&recorder);
    // CMTimeCompare gives 0 for equal times even when their timescales differ.
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), time), 0);
    // Only this bit is required; other bits may be set as well.
    EXPECT_EQ(recorder.words & 2u, 2u);
    EXPECT_FALSE(controller->mainCanvasModule()->isPlaying());
    EXPECT_EQ(QVCanvasModule::qvCanvasBackgroundColor(), ui::Color::rgb(31 / 255.0, 31 / 255.0, 31 / 255.0));
}

// A module that holds its notifications back while hidden.
class HoldingModule : public QVProViewModule {
public:
    HoldingModule() : QVProViewModule("Holding") {}
    void notify(std::uint32_t flags) override
    {
        // While the queue flag is up, words are merged into one mask. Their order and number are
        // lost, and only which bits occurred survives.
        if (_queueNotifications) {
            _queuedNotificationFlags |= flags;
            return;
        }
        words.push_back(flags);
    }
    void hide(WGViewModule* sender) override
    {
        QVProViewModule::hide(sender);
        // Raised after the base class has hidden the module, so only words that come later are
        // held back.
        _queueNotifications = true;
    }
    void show(WGViewModule* sender) override
    {
        QVProViewModule::show(sender);
        // The replay comes back through notify(), so the queue flag must be down by then, or the
        // mask would be queued again instead of recorded.
        replayQueuedNotifications();
    }
    std::vector<std::uint32_t> words;
};

TEST(QVProViewModule, AHiddenModulesWordsAreReplayedOnceAsTheirOr)
{
    HoldingModule module;
    module.hide(nullptr);
    module.notify(0x1);
    module.notify(0x4);
    module.notify(0x10);
    EXPECT_TRUE(module.words.empty());
    module.show(nullptr);
    module.show(nullptr);
    // 0x1 | 0x4 | 0x10 = 0x15, delivered as a single word. The second show() adds nothing, because
    // the first one used up the queue.
    EXPECT_EQ(module.words, (std::vector<std::uint32_t>{0x15}));
    EXPECT_EQ(module.viewMaxSize(), (ui::Size{16000, 16000}));
    EXPECT_EQ(module.revealAnimationStyle(), 0);
    // Without a window or a current document it has none, and observes nothing.
    EXPECT_EQ(module.qv_currentDocument(), nullptr);
}

} // namespace
