// The tab wrapper: its header control stands for the inner container's
// modules; toggling a tab shows it or hides the whole pane, each time
// posting the pane notification once.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/Event.h>
#include <ui/View.h>
#include <widgetry/WGContainerModule.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtabwrapper_test {

// Builds a document and its window controller without real UI and records two things for the
// tests: who posted the pane notification, and what was logged.
class QVProTabWrapperModuleTest : public ::testing::Test {
protected:
    QVProTabWrapperModuleTest()
    {
        app.noUI = true;
        previousApp = theApp;
        // The application is a global, so the previous one is kept and put back by the destructor.
        theApp = &app;
        rt::MainLoop::install(&loop);
        document = std::make_unique<QVObjCDocument>();
        controller = std::make_unique<QVProjectWindowController>(document.get());
        // A plain pointer to a module that belongs to the controller; it must not be used once the
        // controller is reset.
        tabs = controller->mainLayerAudioContainerModule();
        loop.runUntilIdle();
        // No sender is given, so posts from any object arrive, and the sender is stored for the
        // tests to check that it was the tab wrapper.
        posted = rt::NotificationCenter::defaultCenter().addObserver(
            kNtfyPaneVisibilityChanged, nullptr, [this](const rt::Notification& n) {
                postedBy.push_back(n.object);
            });
        QVMsgTracerSetMessageObserver([this](const QVMsgTracerMessage& m) {
            // The three values are joined with bars and a missing one counts as empty, so two
            // values give a text such as Media Tab|Tabs| with a bar at its end.
            logged.push_back(m.value("signature").value_or("") + "|" + m.value("signature2").value_or("") + "|" +
                             m.value("signature3").value_or(""));
        });
    }
    ~QVProTabWrapperModuleTest() override
    {
        // Both observers capture the fixture and go first, so that nothing posted during the
        // teardown reaches it. The controller goes before the document it was built on, and the
        // loop runs once more while it is still installed.
        QVMsgTracerSetMessageObserver({});
        rt::NotificationCenter::defaultCenter().removeObserver(posted);
        controller.reset();
        document.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
    }
    // Kept apart from the constructor so that a test can change the wrapper's settings before its
    // views are built.
    void open()
    {
        content = std::make_shared<ui::View>(ui::Rect(0, 0, 1280, 800));
        controller->install(*content);
    }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < tabs->tabSegmentControl()->segmentCount(); ++i)
            out.push_back(tabs->tabSegmentControl()->segment(i).label);
        return out;
    }
    void click(int segment)
    {
        QVInspectorSegmentedControl& c = *tabs->tabSegmentControl();
        // Takes the middle of the segment in window coordinates, as a real event would carry them,
        // and hands the press straight to the control.
        const ui::Rect r = c.convertRectToWindow(c.rectForSegment(segment));
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = {r.minX() + r.width() / 2, r.minY() + r.height() / 2};
        c.mouseDown(e);
    }

    QVMsgTracerEnableSentry logging{true};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::ManualLoop loop;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVProjectWindowController> controller;
    std::shared_ptr<ui::View> content;
    QVLayerAudioContainerModule* tabs = nullptr;
    rt::NotificationCenter::ObserverToken posted = 0;
    std::vector<const void*> postedBy;
    std::vector<std::string> logged;
};

TEST_F(QVProTabWrapperModuleTest, TheHeaderShowsOneSegmentPerTabWithTheFirstChosen)
{
    open();
    QVInspectorSegmentedControl* control = tabs->tabSegmentControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Layers", "Media", "Audio"}));
    EXPECT_EQ(tabs->innerContainer().tabViewType(), 6);
    EXPECT_EQ(control->trackingMode(), WGSegmentedControl::kSelectOne);
    EXPECT_EQ(control->segmentStyle(), 1);
    EXPECT_EQ(control->selectedSegment(), 0);
    for (int i = 0; i < 3; ++i) {
        // The tag of a segment equals the index of its tab.
        EXPECT_EQ(control->segment(i).tag, i);
        EXPECT_TRUE(control->isEnabledForSegment(i));
    }
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(0));
    EXPECT_FALSE(tabs->isSubmoduleVisibleAtIndex(1));
    // The value for no index answers false instead of being looked up.
    EXPECT_FALSE(tabs->isSubmoduleVisibleAtIndex(QVProTabWrapperModule::NSNotFound));
    // The header strip across the pane's top, the shown tab below it.
    EXPECT_EQ(control->convertRectToWindow(control->bounds()), ui::Rect(0, 30, 300, 30));
    WGViewModule* layers = tabs->tabbedModuleAtIndex(0);
    // The header covers 30 to 60 from the top, and the tab's view starts right below it and ends
    // at 550.
    EXPECT_EQ(layers->view()->convertRectToWindow(layers->view()->bounds()), ui::Rect(0, 60, 300, 490));
    EXPECT_EQ(tabs->viewMinSize(), (ui::Size{240, 360}));
}

TEST_F(QVProTabWrapperModuleTest, ToggleShowsAHiddenTabOrHidesTheWholePane)
{
    open();
    tabs->toggleMediaListModule();
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(1));
    EXPECT_FALSE(tabs->isSubmoduleVisibleAtIndex(0));
    EXPECT_EQ(tabs->tabSegmentControl()->selectedSegment(), 1);
    // Changing from one tab to another posts once, although one module is hidden and another
    // shown.
    EXPECT_EQ(postedBy, (std::vector<const void*>{tabs}));
    EXPECT_EQ(logged, (std::vector<std::string>{"Media Tab|Tabs|"}));

    // The tab already shown: the pane goes, the canvas takes its place.
    postedBy.clear();
    tabs->toggleMediaListModule();
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(postedBy, (std::vector<const void*>{tabs})) << "posted once";
    QVCanvasModule* canvas = controller->mainCanvasModule();
    // The pane was 300 wide at the left edge, so a canvas that starts at 0 has taken over its
    // space.
    EXPECT_EQ(canvas->view()->convertRectToWindow(canvas->view()->bounds()).minX(), 0);
    // And back.
    postedBy.clear();
    tabs->toggleMediaListModule();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(postedBy.size(), 1u);
    // A hidden pane's other tab: shown with the pane, and counted.
    tabs->togglePane();
    // Cleared after the pane has been hidden, so that the count below belongs to the audio toggle
    // alone.
    postedBy.clear();
    tabs->toggleAudioListModule();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(2));
    EXPECT_EQ(postedBy.size(), 1u);

    postedBy.clear();
    tabs->toggleTabbedModuleAtIndex(QVProTabWrapperModule::NSNotFound);
    tabs->showTabbedModuleAtIndex(QVProTabWrapperModule::NSNotFound);
    // There are three tabs, so 7 is out of range; like the value for no index it is ignored, and
    // nothing is posted.
    tabs->toggleTabbedModuleAtIndex(7);
    EXPECT_TRUE(postedBy.empty());

    // A click on a segment shows its tab; on the shown one, nothing.
    click(0);
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(0));
    postedBy.clear();
    // This is where a click differs from a toggle: toggling the tab that is shown would hide the
    // pane, clicking it leaves everything as it was.
    click(0);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_TRUE(postedBy.empty());
}

TEST_F(QVProTabWrapperModuleTest, OneSegmentNamesTheCurrentTabWhenMultipleTabsAreHidden)
{
    // Set before the views are installed, so the header is built with one segment from the start.
    tabs->setHideMultipleTabs(true);
    open();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Layers"}));
    tabs->showAudioListModule();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Audio"}));
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(2));
    // Segment 0 stands for the current tab here, the audio tab with index 2. Taking the segment
    // number for a tab index would switch to Layers.
    click(0);
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(2)) << "a click changes nothing";
    EXPECT_EQ(labels(), (std::vector<std::string>{"Audio"}));
}

TEST_F(QVProTabWrapperModuleTest, TheLibraryAndInspectorWrapperHasTheInspectorAsItsSecondTab)
{
    QVLibraryInspectorContainerModule library;
    EXPECT_EQ(library.viewMinSize(), (ui::Size{399, 600}));
    EXPECT_FALSE(library.wantsFooterBar());
    // The tab is chosen before there is a header, so the header has to pick up the selection when
    // it is created during the installation.
    library.showInspectorModule();
    ui::View holder(ui::Rect(0, 0, 400, 600));
    library.view()->setFrame(holder.bounds());
    library.installView(holder);
    ASSERT_NE(library.tabSegmentControl(), nullptr) << "the header asks for it";
    EXPECT_EQ(library.tabSegmentControl()->selectedSegment(), 1) << "the header shows the tab in front";
    ASSERT_EQ(library.tabbedModuleCount(), 2u);
    EXPECT_EQ(library.tabbedModuleAtIndex(1), static_cast<WGViewModule*>(library.inspectorModule()));
    EXPECT_EQ(library.tabSegmentControl()->segmentCount(), 2);
    // Showing a tab that is already in front keeps it there, unlike a toggle.
    library.showInspectorModule();
    EXPECT_TRUE(library.isSubmoduleVisibleAtIndex(1));
    library.showLibraryModule();
    EXPECT_TRUE(library.isSubmoduleVisibleAtIndex(0));
    // The holder was declared after the library and is destroyed before it, so the view is taken
    // out while both still exist.
    library.removeView();
}

} // namespace qvtabwrapper_test
