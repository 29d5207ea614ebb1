// The developer's debug window reached from the main menu of the real Qt
// window of samples/hello, under an X server of the test's own: Window ▸
// Debug Window shows the debug panel as a window of its own, clicks on its
// view switcher show one view at a time, a click on "Enable profiling"
// turns the profiler on, and a click on a metric's "Enable" box in the
// statistics table has it measured (a second click stops that), as the
// screen shows the panel.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerTimeStat.h>
#include <Talvex/Application/ui/QVDebugWindowController.h>
#include <Talvex/UI/QVApplicationCommands.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGTableView.h>

#include <ui/Image.h>
#include <ui-offscreen/Offscreen.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace debugwindowmenuwindow_test {

class DebugWindowMenuWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    void beforeClosing() override
    {
        // The shared panel outlives the test's application: it must not be
        // on the screen when the application goes.
        if (QVDebugWindowController* shared = QVDebugWindowController::sharedController())
            if (shared->isWindowLoaded())
                shared->window()->orderOut();
        QVProfiler::getInstance()->setActive(false);
    }
    static QAction* actionTitled(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }
    /// The panel as the screen shows it, written where the log names it.
    ui::Image shoot(ui::Window& panel, const char* file)
    {
        for (int i = 0; i < 20 && !ui::qt::waitUntilDrawn(panel); ++i)
            settle();
        const ui::Image shown = ui::qt::grabWindow(panel);
        const std::string written = (std::filesystem::temp_directory_path() / file).string();
        ui::offscreen::writePNG(shown, written);
        std::printf("debug window screenshot: %s\n", written.c_str());
        return shown;
    }
    static std::size_t coloursIn(const ui::Image& image)
    {
        std::set<std::uint32_t> colours;
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const std::uint8_t* row = image.row(y);
            for (int x = 0; x < image.pixelWidth(); ++x)
                colours.insert(std::uint32_t(row[4 * x]) << 16 | std::uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2]);
        }
        return colours.size();
    }
};

TEST_F(DebugWindowMenuWindowTest, TheWindowMenuShowsTheDebugPanelWhoseSwitchTurnsProfilingOn)
{
    application->setMainMenu(QVMakeMainMenu());
    QVApplicationCommands::install(*application);
    QVDebugWindowController::installProfilerHook();
    QVProfiler* profiler = QVProfiler::getInstance();
    ASSERT_FALSE(profiler->isActive()) << "no metrics were named on the command line";

    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr) << "the main window shows no menu bar";
    QMenu* windowMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Window" && a->menu())
            windowMenu = a->menu();
    ASSERT_NE(windowMenu, nullptr) << "the menu bar has no Window menu";
    emit windowMenu->aboutToShow();
    QAction* item = actionTitled(*windowMenu, "Debug Window");
    ASSERT_NE(item, nullptr) << "the Window menu has no Debug Window item";
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    settle();

    QVDebugWindowController* debug = QVDebugWindowController::sharedController();
    ASSERT_TRUE(debug->isWindowLoaded()) << "choosing the item loaded no debug window";
    ui::Panel* panel = debug->window();
    EXPECT_TRUE(panel->isVisible());
    QWidget* panelWidget = ui::qt::widgetOf(*panel);
    ASSERT_NE(panelWidget, nullptr) << "the debug window has no window on the screen";
    EXPECT_TRUE(panelWidget->isVisible());
    EXPECT_NE(panelWidget, widget) << "the debug window is a window of its own";
    EXPECT_EQ(panelWidget->windowTitle().toStdString(), "Debug");
    EXPECT_EQ(debug->_masterEnableButton->state(), 0) << "the switch shows the profiler off";
    EXPECT_GT(coloursIn(shoot(*panel, "debug-window-options.png")), 3u) << "the panel shows nothing";

    // The view switcher shows one view at a time, the one clicked last,
    // and marks only its segment; a second click on it keeps it.
    WGSegmentedControl* segments = debug->_selectViewButtons;
    ASSERT_NE(segments, nullptr);
    struct Click {
        int segment;
        bool options, performance, threads;
    };
    const Click clicks[] = {
        {0, true, false, false},
        {2, false, false, true},
        {1, false, true, false},
        {1, false, true, false},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.segment);
        QTest::mouseClick(panelWidget, Qt::LeftButton, {}, centreOf(*segments, segments->rectForSegment(c.segment)));
        settle();
        EXPECT_EQ(debug->_debugOptionsView->isHidden(), !c.options);
        EXPECT_EQ(debug->_performanceView->isHidden(), !c.performance);
        EXPECT_EQ(debug->_threadView->isHidden(), !c.threads);
        for (int i = 0; i < segments->segmentCount(); ++i)
            EXPECT_EQ(segments->isSelectedForSegment(i), i == c.segment) << i;
    }
    EXPECT_TRUE(debug->isUpdatingThreadTable()) << "the threads view started its timer";

    // "Enable profiling" turns the profiler on and lets measurements reach
    // the panel.
    QVDebugControl* master = debug->_masterEnableButton;
    QTest::mouseClick(panelWidget, Qt::LeftButton, {}, centreOf(*master, master->bounds()));
    settle();
    EXPECT_TRUE(profiler->isActive());
    EXPECT_TRUE(debug->isPanelVisible());
    EXPECT_EQ(master->state(), 1);

    // A metric is measured once its "Enable" box in the table is ticked.
    QVProfilerStat* save = profiler->getStat("saveDocument");
    ASSERT_NE(save, nullptr);
    ASSERT_FALSE(save->isEnabled());
    WGTableView* table = debug->_tableView;
    table->reloadData();
    settle();
    const int row = profiler->getIndex("saveDocument");
    EXPECT_EQ(debug->objectValueForTableColumn(*table, "Data", row), "saveDocument");
    ASSERT_EQ(table->tableColumns().front().identifier, "Enable");
    const ui::Rect box = table->frameOfCell(0, row);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(panelWidget, Qt::LeftButton, {}, centreOf(*table, box));
    settle();
    EXPECT_TRUE(save->isEnabled()) << "the click on the box enabled nothing";
    QVProfiler::start("saveDocument");
    QVProfiler::stop("saveDocument");
    settle();
    auto* timed = dynamic_cast<QVProfilerTimeStat*>(save);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->getNumCalls(), 1) << "the enabled metric was not measured";
    shoot(*panel, "debug-window-performance.png");
    // A second click clears the box: the metric is no longer measured.
    QTest::mouseClick(panelWidget, Qt::LeftButton, {}, centreOf(*table, box));
    settle();
    EXPECT_FALSE(save->isEnabled());
    QVProfiler::start("saveDocument");
    QVProfiler::stop("saveDocument");
    EXPECT_EQ(timed->getNumCalls(), 1);
}

} // namespace debugwindowmenuwindow_test
