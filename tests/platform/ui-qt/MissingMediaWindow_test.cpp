// The missing-media search as sheets of samples/hello's project window: two
// files gone, Search pressed on the missing-items sheet, the progress sheet
// up while the walk tries the first one, then the reconnect dialog asking
// for the other, its file clicked and opened with the toolkit's mouse.
// The Import command through the media open panel and its accessory, a
// still chosen with the mouse; the pick-layer panel opening where the
// pointer is. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/UI/QVImportMediaPanels.h>
#include <Talvex/UI/QVMissingFootagePanels.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <extenda/ADNAddonry.h>
#include <paramlink/QVFactories.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTableView.h>
#include <widgetry/WGTextField.h>

#include <footloom/FLTestClip.h>
#include <widgetry/WGPopUpButton.h>

#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace missingmediawindow_test {

using Search = QVMissingFootageSearch;

// Each test queues one step per dialog it expects and then sends the command. When a dialog runs,
// the hook set in afterShown notes its name in runs and performs the front step, which reads the
// dialog's state into locals and clicks a button. The checks on those locals come after the
// command has returned.
class MissingMediaWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders. Removing the folder first clears what an earlier process with the same id may
        // have left.
        folder = std::filesystem::temp_directory_path().string() + "/missing-media-window-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder);
        // The folders must exist first, since copy_file creates no parents. first.png goes deep
        // below the project's folder, where the walk can reach it; second.png goes outside, so
        // that only the reconnect dialog can supply it.
        std::filesystem::create_directories(folder + "/project/shots/day1/take");
        std::filesystem::create_directories(folder + "/elsewhere");
        const std::string png = PLEXA_UI_TEST_DATA_DIR "/../nimbrel/blur.png";
        // All three copies have the same content, so only the name tells them apart. other.png is
        // the decoy that the reconnect dialog has to grey.
        std::filesystem::copy_file(png, folder + "/project/shots/day1/take/first.png");
        std::filesystem::copy_file(png, folder + "/elsewhere/second.png");
        std::filesystem::copy_file(png, folder + "/elsewhere/other.png");
        // The search is a shared instance that outlives the test, so beforeClosing puts the delay
        // back to 1.0.
        Search::sharedInstance().setStartDelay(0);
        QVMissingFootageWindowDialogs::install();
        // The hook captures this fixture, so it has to be cleared before the fixture goes away.
        QVMissingFootageWindowDialogs::setRunHook([this](const std::string& panel) {
            // The name is noted even when no step is queued, so an unexpected dialog still shows
            // up in the comparison of runs.
            runs.push_back(panel);
            if (steps.empty())
                return;
            // The step leaves the queue before it is called. If its click brings up another dialog
            // while the step is still running, the hook then finds the following step at the front
            // and not this one again.
            std::function<void()> step = std::move(steps.front());
            steps.pop_front();
            step();
        });
    }
    void beforeClosing() override
    {
        QVMissingFootageWindowDialogs::setRunHook({});
        QVMissingFootageWindowDialogs::install(false);
        Search::sharedInstance().setStartDelay(1.0);
        // The opener set by the search test refers to that test's locals, so it must not stay
        // behind in the shared instance.
        Search::sharedInstance().setCandidateOpener({});
        std::filesystem::remove_all(folder);
    }
    // Puts a footage node for a path that is not on the disk at the root of the scene. The caller
    // asserts getIsFileMissing itself, because the rest of its test depends on it.
    QVFootage* missing(const std::string& path)
    {
        auto* footage = new QVFootage(nullptr, KWString(KWURL(KWString(path)).getFilename()), 0);
        footage->openURL(KWURL(KWString(path)));
        scene->addRootNodeBefore(footage, nullptr);
        return footage;
    }
    void shot(ui::Window& w, const char* name)
    {
        // With the variable unset the window is not even grabbed, so ordinary runs write no
        // pictures.
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(w), std::string(dir) + "/" + name);
    }
    /// Clicks the middle of a view (or of a rectangle of it) with the mouse.
    static void click(ui::Window& window, const ui::View& view, const ui::Rect& r)
    {
        QWidget* widget = ui::qt::widgetOf(window);
        // A failed ASSERT leaves only the function it stands in: here the click, in a step just
        // that step. The test body goes on, which is why it checks the collected values again at
        // its end.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(view, r));
    }
    static void click(ui::Window& window, const ui::View& view) { click(window, view, view.bounds()); }

    std::string folder;
    // Run from the front, one for each dialog. A test expects the queue to be empty at its end,
    // which proves that every dialog it prepared for did come up.
    std::deque<std::function<void()>> steps;
    // The dialogs' names in the order they ran.
    std::vector<std::string> runs;
};

TEST_F(MissingMediaWindowTest, SearchThenReconnectThroughTheSheets)
{
    QVFootage* first = missing("/gone/shots/first.png");
    QVFootage* second = missing("/gone/shots/second.png");
    ASSERT_TRUE(first->getIsFileMissing());
    ASSERT_TRUE(second->getIsFileMissing());

    // The missing-items sheet: its message and rows drawn; Search clicked.
    std::string message;
    // The steps capture the test's locals by reference. That holds because they run while the test
    // body is still active, inside the command or the settle after it.
    steps.push_back([&] {
        QVMissingItemsPanel& sheet = *QVMissingFootageWindowDialogs::missingItemsPanel();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*sheet.window()));
        message = sheet.messageText()->stringValue();
        shot(*sheet.window(), "missing-items-sheet.png");
        click(*sheet.window(), *sheet.searchButton());
    });
    // The progress sheet, up while the walk tries the first file.
    std::vector<std::string> tried;
    std::string directoryShown;
    bool sheetUp = false;
    // The opener stands in front of the search's own try: it notes the path and then forwards to
    // tryCandidate, whose result decides whether the file is accepted.
    Search::sharedInstance().setCandidateOpener([&](const std::string& path, QVFootage* footage) {
        tried.push_back(path);
        // The walk's try; the dialog's comes afterwards through the same opener.
        if (tried.size() == 1) {
            QVMissingFootageProgressPanel& progress = *QVMissingFootageWindowDialogs::progressPanel();
            // Visibility is tested first, so a hidden sheet is not waited for.
            sheetUp = progress.progressPanel()->isVisible() && ui::qt::waitUntilDrawn(*progress.progressPanel());
            directoryShown = progress.directoryText()->stringValue();
            shot(*progress.progressPanel(), "missing-search-progress.png");
        }
        return Search::sharedInstance().tryCandidate(path, footage);
    });
    // The reconnect dialog for the second: its file clicked, then Open.
    std::string title, former;
    bool othersGreyed = false;
    steps.push_back([&] {
        QVMediaOpenPanel& panel = *QVMissingFootageWindowDialogs::openPanel();
        QVMissingFootageDelegate& delegate = *QVMissingFootageWindowDialogs::delegate();
        title = panel.title();
        former = delegate.formerPathField()->stringValue();
        panel.setDirectory(folder);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel.window()));
        // Into "elsewhere" with the mouse: its row, then Open.
        const std::vector<std::string> names = panel.entryNames();
        // The distance from the beginning is the row number. A name that is not listed gives the
        // size of the list, which the next assertion catches. Folders are listed with a trailing
        // slash.
        const auto row = std::find(names.begin(), names.end(), "elsewhere/") - names.begin();
        ASSERT_LT(row, static_cast<long>(names.size()));
        WGTableView& list = *panel.listView();
        // The row's rectangle, one point in from its upper and lower edges. With a row height of
        // 20 and the list starting at 0, row 1 spans 21 to 39 and the click lands at 30, clear of
        // the neighbouring rows.
        click(*panel.window(), list, ui::Rect(list.bounds().minX(), list.bounds().minY() + row * list.rowHeight() + 1,
                                             list.bounds().width(), list.rowHeight() - 2));
        // With a folder selected, Open enters it and the dialog stays up, so the same step can go
        // on to pick the file.
        click(*panel.window(), *panel.openButton());
        ASSERT_EQ(panel.directory(), folder + "/elsewhere");
        othersGreyed = !panel.isEntryEnabled("other.png") && panel.isEntryEnabled("second.png");
        // Lets the list of the new folder be laid out and drawn before it is captured and clicked.
        qApp->processEvents();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel.window()));
        shot(*panel.window(), "missing-reconnect-dialog.png");
        // The names are read again because the row numbers now belong to the new folder.
        const std::vector<std::string> inside = panel.entryNames();
        const auto file = std::find(inside.begin(), inside.end(), "second.png") - inside.begin();
        ASSERT_LT(file, static_cast<long>(inside.size()));
        click(*panel.window(), list, ui::Rect(list.bounds().minX(), list.bounds().minY() + file * list.rowHeight() + 1,
                                             list.bounds().width(), list.rowHeight() - 2));
        click(*panel.window(), *panel.openButton());
    });

    // film.plxn is never written; its path only tells the search where the project lies.
    scene->findAllMissingItems(KWURL(KWString(folder + "/project/film.plxn")), true);
    settle();

    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(runs, (std::vector<std::string>{"missing items", "reconnect"}));
    EXPECT_EQ(message, "Some media files this project uses cannot be found. Search for them, or reconnect each one "
                       "yourself.");
    // Two tries in all: the walk offers first.png and finds no candidate for second.png below the
    // project, and the dialog's choice is the second entry.
    EXPECT_EQ(tried, (std::vector<std::string>{folder + "/project/shots/day1/take/first.png",
                                               folder + "/elsewhere/second.png"}));
    EXPECT_TRUE(sheetUp) << "the progress sheet is up while the walk runs";
    // The text names only the last folder of the path, here "take" out of shots/day1/take.
    EXPECT_EQ(directoryShown, "Searching take");
    EXPECT_EQ(title, "Choose replacement for missing media second.png");
    EXPECT_EQ(former, "/gone/shots/second.png");
    EXPECT_TRUE(othersGreyed) << "only the former name may be chosen";
    EXPECT_FALSE(first->getIsFileMissing());
    EXPECT_FALSE(second->getIsFileMissing());
    EXPECT_EQ(first->getURL().getPath().toUTF8(), folder + "/project/shots/day1/take/first.png");
    EXPECT_EQ(second->getURL().getPath().toUTF8(), folder + "/elsewhere/second.png");
    EXPECT_FALSE(QVMissingFootageWindowDialogs::openPanel()->window()->isVisible());
    EXPECT_FALSE(QVMissingFootageWindowDialogs::progressPanel()->progressPanel()->isVisible());
}

TEST_F(MissingMediaWindowTest, ABlockedPlugInIsNamedOnTheBlockedPlugInsPanel)
{
    // A filter the plug-in manager blocks on the project's first element,
    // nothing else missing: the blocked plug-ins' panel comes up with the
    // plug-in's name, version and bundle in its table; Cancel clicked.
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    // The plug-in manager is shared by the whole process. Resetting it before the scan and again
    // at the end keeps other tests' plug-ins out of this one and this one's out of theirs.
    addonry.reset();
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    ASSERT_TRUE(addonry.loadBlockedList(PLEXA_EXTENDA_TEST_BLOCKED_LIST));
    QVElement* element = nullptr;
    // The loop ends as soon as one element is found, so the filter goes onto the first in the
    // scene's order.
    for (auto it = scene->begin_t<QVElement>(); it != scene->end_t<QVElement>() && !element; ++it)
        element = *it;
    ASSERT_NE(element, nullptr);
    QVFxFilter_Factory* factory = nullptr;
    // The rows only describe the factories. The class ID of the row with this name leads to the
    // registered object, and the cast gives null if it is of another type.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVFxFilter_Factory")
            factory = dynamic_cast<QVFxFilter_Factory*>(QVFactories::getInstance().findFactory(row.classID));
    ASSERT_NE(factory, nullptr);
    auto* filter =
        dynamic_cast<QVFxFilter*>(factory->createEffect(KWString("0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F63"), 0, 0, false));
    // The plug-in is blocked, yet the test needs a filter object for it, as this is what the
    // project uses and the panel reports.
    ASSERT_NE(filter, nullptr);
    element->addEffect(filter, nullptr);

    std::string message;
    // Each flag starts at the opposite of what is expected below, so a step that never ran fails
    // the checks.
    bool itemsShown = true, blockedShown = false, searchEnabled = true;
    std::vector<std::string> cells;
    steps.push_back([&] {
        QVMissingItemsPanel& sheet = *QVMissingFootageWindowDialogs::missingItemsPanel();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*sheet.window()));
        message = sheet.messageText()->stringValue();
        itemsShown = !sheet.itemsTable()->isHiddenOrHasHiddenAncestor();
        blockedShown = !sheet.blockedPlugInsTable()->isHiddenOrHasHiddenAncestor();
        WGTableView& table = *sheet.blockedPlugInsTable();
        // Row 0 is read column by column in the table's order. Comparing the whole list afterwards
        // therefore also checks that there are exactly three columns.
        for (const WGTableView::Column& column : table.tableColumns())
            cells.push_back(sheet.objectValueForTableColumn(table, column.identifier, 0));
        searchEnabled = sheet.searchButton()->isEnabled();
        shot(*sheet.window(), "missing-items-blocked-plug-ins.png");
        click(*sheet.window(), *sheet.cancelButton());
    });
    scene->findAllMissingItems(KWURL(KWString(folder + "/project/film.plxn")), true);
    settle();

    EXPECT_TRUE(steps.empty());
    // A single entry: after Cancel no reconnect dialog follows.
    EXPECT_EQ(runs, std::vector<std::string>{"missing items"});
    EXPECT_EQ(message, "Some plug-ins this project uses are blocked.");
    EXPECT_FALSE(itemsShown);
    EXPECT_TRUE(blockedShown);
    EXPECT_EQ(cells, (std::vector<std::string>{"Test Blocked Filter", "3", "ExtendaTestBlocked.qvb"}));
    EXPECT_FALSE(searchEnabled);
    EXPECT_FALSE(QVMissingFootageWindowDialogs::missingItemsPanel()->window()->isVisible());
    addonry.reset();
}

TEST_F(MissingMediaWindowTest, ImportAStillThroughTheMediaOpenPanel)
{
    // The import panel reports to the run hook set in afterShown, so the same queue of steps
    // drives it.
    QVImportMediaWindowPanels::install();
    // The project may have media of its own, so the paths from before the import are kept and only
    // new ones count as added.
    std::vector<std::string> before;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        before.push_back((*it)->getURL().getPath().toUTF8());
    bool accessoryShown = false, binGreyed = false;
    std::string kind;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the panel lists the folder.
    std::ofstream(folder + "/elsewhere/notes.bin") << "not media";
    steps.push_back([&] {
        QVMediaOpenPanel& panel = *QVImportMediaWindowPanels::openPanel();
        auto* delegate = dynamic_cast<QVImportMediaDelegate*>(panel.delegate());
        ASSERT_NE(delegate, nullptr);
        kind = delegate->accessoryKind();
        panel.setDirectory(folder + "/elsewhere");
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel.window()));
        // The accessory counts as shown only if its view exists and sits in the panel's own
        // window.
        accessoryShown = delegate->view() && delegate->view()->window() == panel.window();
        binGreyed = !panel.isEntryEnabled("notes.bin");
        const std::vector<std::string> names = panel.entryNames();
        const auto row = std::find(names.begin(), names.end(), "other.png") - names.begin();
        ASSERT_LT(row, static_cast<long>(names.size()));
        WGTableView& list = *panel.listView();
        click(*panel.window(), list, ui::Rect(list.bounds().minX(), list.bounds().minY() + row * list.rowHeight() + 1,
                                             list.bounds().width(), list.rowHeight() - 2));
        qApp->processEvents();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel.window()));
        shot(*panel.window(), "import-media-panel.png");
        click(*panel.window(), *panel.openButton());
    });
    // No target is given, so the application has to find who takes the action; the assertion fails
    // if nobody does.
    ASSERT_TRUE(application->sendAction("importFiles:", nullptr, nullptr));
    settle();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(runs, (std::vector<std::string>{"import"}));
    EXPECT_EQ(kind, "all");
    EXPECT_TRUE(accessoryShown) << "the import accessory lies in the panel";
    EXPECT_TRUE(binGreyed) << "a file without a media reader is greyed out";
    std::vector<std::string> added;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        if (std::find(before.begin(), before.end(), (*it)->getURL().getPath().toUTF8()) == before.end())
            added.push_back((*it)->getURL().getPath().toUTF8());
    EXPECT_EQ(added, (std::vector<std::string>{folder + "/elsewhere/other.png"}));
    EXPECT_FALSE(QVImportMediaWindowPanels::openPanel()->window()->isVisible());
    QVImportMediaWindowPanels::install(false);
}

TEST_F(MissingMediaWindowTest, ThePickLayerPanelOpensWhereThePointerIs)
{
    // The layers are set by hand, so the test does not depend on a real layered file.
    FLTestClip clip(KWURL(KWString("/media/layers.psd")));
    clip.setVideo(8, 6);
    FLLayerDescription back, top;
    back.name = "Back";
    top.name = "Top";
    clip.setLayers({back, top});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* what;
        QPoint pointer;
    };
    const Case cases[] = {
        {"in the middle", screen.center()},
        {"in the top left corner: kept on the screen", screen.topLeft() + QPoint(5, 5)},
    };
    for (const Case& c : cases) {
        QCursor::setPos(c.pointer);
        qApp->processEvents();
        // The position is read back, and the expected frame is computed from where the pointer
        // really is.
        const QPoint at = QCursor::pos();
        EXPECT_EQ(at, c.pointer) << c.what << ": the server moved the pointer";
        ui::Rect frame;
        QRect native;
        // The hook runs while the panel is up, the time to read its frame. It refers to locals of
        // this pass, so it is cleared right after pickLayer returns.
        QVPickLayerPanel::setRunHook([&](QVPickLayerPanel& panel) {
            ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel.panel()));
            frame = panel.panel()->frame();
            if (QWidget* widget = ui::qt::widgetOf(*panel.panel()))
                native = widget->geometry();
            shot(*panel.panel(), "pick-layer-panel.png");
            // Accepts the panel from inside the hook, which lets pickLayer return true.
            panel.loadLayerDoOK();
        });
        std::int32_t tag = 99;
        EXPECT_TRUE(QVPickLayerPanel::pickLayer(clip, 0, tag)) << c.what;
        QVPickLayerPanel::setRunHook({});
        const std::vector<ui::Screen> screens = application->backend().screens();
        // The expected frame comes from the same placement function, fed with the real pointer,
        // the panel's measured size and the backend's screens.
        const ui::Rect want = QVPickLayerPanel::frameAtPointer(ui::Point{double(at.x()), double(at.y())},
                                                               frame.size, screens);
        EXPECT_EQ(frame.origin.x, want.origin.x) << c.what;
        EXPECT_EQ(frame.origin.y, want.origin.y) << c.what;
        // For the corner case: with the pointer at 5 and a panel 300 wide, centring would put the
        // left edge at -145, off the screen.
        EXPECT_GE(frame.origin.x, double(screen.left())) << c.what;
        EXPECT_GE(frame.origin.y, double(screen.top())) << c.what;
        // The toolkit's widget must really lie there, not just the frame the panel reports.
        EXPECT_EQ(native.topLeft(), QPoint(int(want.origin.x), int(want.origin.y))) << c.what;
        // A check that does not rely on frameAtPointer. Plain centring holds only away from the
        // edges: a pointer at 640 and a width of 300 give a left edge of 490.
        if (std::string(c.what) == "in the middle") {
            EXPECT_EQ(frame.origin.x, at.x() - frame.size.width / 2) << "centred on the pointer";
            EXPECT_EQ(frame.origin.y, at.y() - frame.size.height / 2) << "centred on the pointer";
        }
    }
}

} // namespace missingmediawindow_test
