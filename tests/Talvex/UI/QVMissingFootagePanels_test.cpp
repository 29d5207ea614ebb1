// The missing-media search in the window: the missing-items sheet, the deep
// search's progress sheet, the reconnect dialog with its filter and skip
// buttons, and the import-file alert, driven step by step inside their
// modal runs on the fake back-end.
#include "LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVImportGuesses.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVImportMediaPanels.h>
#include <Talvex/UI/QVMissingFootagePanels.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <extenda/ADNAddonry.h>
#include <paramlink/QVFactories.h>

#include <footloom/FLClip.h>
#include <footloom/FLTestClip.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvmissingfootagepanels_test {

using Search = QVMissingFootageSearch;

// Fixture for driving modal panels from a test. The constructor installs the window dialogs with a
// hook that calls onRun() as a panel's modal run starts, and onRun() takes one step off the front
// of the script. A test therefore queues its button presses with script(), makes the one call that
// blocks in the panels, and checks the outcome after it returns. The media files are real files in
// a folder of the test's own.
class MissingPanelsTest : public layerdoc::LayerDocumentFixture {
protected:
    MissingPanelsTest()
    {
        // The process id keeps test processes running side by side out of one another's folder.
        // The remove_all that follows clears what an earlier process with the same id may have
        // left behind.
        folder = ::testing::TempDir() + "missing-panels-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/media/sub");
        // Clip.png and clip.png differ in case alone, which lets the filter test tell an exact
        // name match from a loose one. This needs a case-sensitive file system, since copy_file
        // without options fails when the target exists.
        for (const char* name : {"a.png", "b.png", "Clip.png", "clip.png"})
            std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/media/" + name);
        // The two text files differ in how the panel's filter treats them: notes.TXT counts as
        // readable in spite of its upper-case extension, while junk.bin stays greyed out even with
        // the matching checkbox off.
        std::ofstream(folder + "/media/notes.TXT") << "text";
        std::ofstream(folder + "/media/junk.bin") << "not media";
        // The search is one shared instance, so this setting would outlast the test; the
        // destructor puts 1.0 back. With no delay the progress sheet is already up when the first
        // candidate is tried, which the progress test relies on.
        search().setStartDelay(0);
        QVMissingFootageWindowDialogs::install();
        // The hook is stored statically and holds this fixture's pointer, so the destructor has to
        // clear it before the fixture is gone.
        QVMissingFootageWindowDialogs::setRunHook([this](const std::string& panel) { onRun(panel); });
    }
    ~MissingPanelsTest() override
    {
        // The hook goes first, so that nothing done during the rest of the teardown can call back
        // into a fixture that is being destroyed.
        QVMissingFootageWindowDialogs::setRunHook({});
        QVMissingFootageWindowDialogs::install(false);
        search().setStartDelay(1.0);
        // A test's opener captures that test's locals by reference, and these are already gone
        // here. Clearing it, and the records below, leaves the shared search as the next test
        // expects it.
        search().setCandidateOpener({});
        search().clearRecords();
        std::filesystem::remove_all(folder);
    }
    static Search& search() { return Search::sharedInstance(); }

    /// A footage item of the scene whose file at `path` is missing.
    QVFootage* missing(const std::string& path)
    {
        // The item is named after the last part of the path, so "/gone/clip.png" gives an item
        // called "clip.png".
        auto* footage = new QVFootage(nullptr, KWString(KWURL(KWString(path)).getFilename()), 0);
        footage->openURL(KWURL(KWString(path)));
        // Guards the premise of the tests: should the path exist on the machine, the footage would
        // open and there would be nothing to search for.
        EXPECT_TRUE(footage->getIsFileMissing());
        scene().addRootNodeBefore(footage, nullptr);
        return footage;
    }
    // Gives the empty string for an item that is still missing, so a single comparison covers both
    // outcomes: "" for not found, or the exact path the item was bound to.
    static std::string bound(const QVFootage* footage)
    {
        return footage->getIsFileMissing() ? std::string() : footage->getURL().getPath().toUTF8();
    }

    /// Steps run one by one, each inside the next modal run of the
    /// panels as it starts.
    void script(std::vector<std::function<void()>> steps) { _steps.assign(steps.begin(), steps.end()); }
    void onRun(const std::string& panel)
    {
        // The name is recorded before the script is looked at, so a run that no step was written
        // for still shows up in runs and fails a test that compares the list.
        runs.push_back(panel);
        if (_steps.empty())
            return;
        // The step is moved out and removed before it is called. A step may press a button that
        // starts another modal run, and that nested onRun() must find the following step at the
        // front, not this one again.
        std::function<void()> step = std::move(_steps.front());
        _steps.pop_front();
        step();
    }
    // True after the tested call has returned means that a panel the script counted on never ran,
    // so its expectations were never checked. That is why the scripted tests assert it to be
    // false.
    bool stepsLeft() const { return !_steps.empty(); }

    // Both accessors dereference what the installed dialogs hold, so they belong between the
    // install in the constructor and the uninstall in the destructor.
    static QVMediaOpenPanel& panel() { return *QVMissingFootageWindowDialogs::openPanel(); }
    static QVMissingFootageDelegate& delegate() { return *QVMissingFootageWindowDialogs::delegate(); }

    std::string folder;
    // Serves merely as the table argument when a test asks a sheet or an alert for its rows
    // directly, as a table view would ask its data source.
    WGTableView table;
    /// The panels run, in order.
    std::vector<std::string> runs;

private:
    // Consumed from the front by onRun(), one entry per modal run; script() replaces whatever is
    // left in it.
    std::deque<std::function<void()>> _steps;
};

TEST_F(MissingPanelsTest, TheReconnectDialogsFilterFollowsTheCheckboxAndTheMediaReader)
{
    QVFootage* item = missing("/gone/clip.png");
    std::vector<std::string> listed;
    // One directory entry with the enabled state expected in each filter mode: with the
    // matching-name checkbox on, as the dialog opens, and after it has been clicked off.
    struct Row {
        const char* name;
        bool matchingOnly, everything;
    };
    // Folders and ".." stay enabled in both modes, or the user could not walk to the file. For the
    // missing "clip.png" the entry "Clip.png" is greyed out, so the name comparison minds case.
    // The last row shows that turning the checkbox off still leaves unreadable files out.
    const Row rows[] = {
        {"..", true, true},        {"sub", true, true},         {"clip.png", true, true},
        {"Clip.png", false, true}, {"a.png", false, true},      {"notes.TXT", false, true},
        {"junk.bin", false, false},
    };
    std::vector<std::pair<std::string, bool>> seen;
    // The step captures locals by reference. That holds because askForAllMissingFootage() below
    // runs it before returning, while those locals are still alive.
    script({[&] {
        panel().setDirectory(folder + "/media");
        listed = panel().entryNames();
        EXPECT_EQ(panel().title(), "Choose replacement for missing media clip.png");
        EXPECT_EQ(delegate().formerPathField()->stringValue(), "/gone/clip.png");
        EXPECT_EQ(delegate().formerFileName(), "clip.png");
        EXPECT_TRUE(delegate().showsMatchingName()) << "on for a missing item";
        EXPECT_TRUE(delegate().skipFileButton()->isHidden()) << "a single item";
        for (const Row& row : rows)
            EXPECT_EQ(panel().isEntryEnabled(row.name), row.matchingOnly) << row.name;
        // selectEntry() answers whether the entry could be selected, so a greyed-out entry is
        // refused here and not merely drawn differently.
        EXPECT_FALSE(panel().selectEntry("Clip.png")) << "greyed out: not selectable";
        // The checkbox off: every readable file may be chosen.
        delegate().showMatchingCheckbox()->performClick();
        for (const Row& row : rows)
            EXPECT_EQ(panel().isEntryEnabled(row.name), row.everything) << row.name;
        panel().cancelButton()->performClick();
    }});
    Search::askForAllMissingFootage({item});
    EXPECT_FALSE(stepsLeft());
    // The listing has ".." first, then folders with a trailing slash, then files with capitals
    // before small letters. The filter greys entries but does not hide them, so junk.bin is listed
    // too. The slash is for display: the rows above address the folder as "sub".
    EXPECT_EQ(listed, (std::vector<std::string>{"..", "sub/", "Clip.png", "a.png", "b.png", "clip.png", "junk.bin",
                                                "notes.TXT"}));
    EXPECT_TRUE(item->getIsFileMissing());
    EXPECT_FALSE(panel().window()->isVisible());
}

TEST_F(MissingPanelsTest, TheReconnectDialogsButtonsDriveTheLoop)
{
    // One script for a pair of missing items, a.png and b.png. The number of actions is also the
    // number of dialogs expected, so a dialog too many or too few fails the case.
    struct Case {
        const char* what;
        std::vector<std::string> actions; // one per dialog: "open NAME", "enter sub", "skip", "skip all", "cancel", "close"
        bool aFound, bFound;
    };
    // The first case needs one dialog for two items: choosing a.png also binds b.png from the same
    // folder. The second shows that a skip is final: a.png lies beside the opened b.png and yet
    // stays missing.
    const std::vector<Case> cases = {
        {"open a: b found beside it", {"open a.png"}, true, true},
        {"skip, then open b: a stays skipped", {"skip", "open b.png"}, false, true},
        {"skip all", {"skip all"}, false, false},
        {"cancel", {"cancel"}, false, false},
        {"closing the panel cancels", {"close"}, false, false},
        {"into a folder and back, then the file", {"enter sub"}, true, true},
    };
    int dialogs = 0;
    // Wraps the real dialog to count how often the loop asks. It has to forward to
    // askForMissingFootage(), or no modal run would start and the scripted steps would never be
    // called.
    search().setReconnectDialog([&](const Search::ReconnectRequest& request) {
        ++dialogs;
        return QVMissingFootageWindowDialogs::askForMissingFootage(request);
    });
    for (const Case& c : cases) {
        // Each round makes fresh items, since an earlier round may have bound its own. Items of
        // earlier rounds remain in the scene but do not matter, as just these two are handed to
        // the search.
        QVFootage* a = missing("/gone/a.png");
        QVFootage* b = missing("/gone/b.png");
        dialogs = 0;
        std::vector<std::function<void()>> steps;
        for (const std::string& action : c.actions) {
            // The steps run after this inner loop has ended, so each keeps its own copy of the
            // action. The rest is captured by reference and lives until the end of the round.
            steps.push_back([&, action] {
                // A failing ASSERT inside a step returns from the step alone, not from the test,
                // so the checks after the search still run and report the case.
                ASSERT_TRUE(panel().isRunning()) << c.what;
                EXPECT_FALSE(delegate().skipFileButton()->isHidden()) << "two items";
                if (action.rfind("open ", 0) == 0) {
                    // The action carries the name after a five-letter prefix: "open a.png" gives
                    // substr(5), which is "a.png".
                    panel().setDirectory(folder + "/media");
                    ASSERT_TRUE(panel().selectEntry(action.substr(5)));
                    panel().openButton()->performClick();
                } else if (action == "enter sub") {
                    // All of this happens inside one modal run and counts as a single dialog. The
                    // Open button on a folder, or on "..", changes the directory and keeps the
                    // panel running; on a file it ends the run.
                    panel().setDirectory(folder + "/media");
                    ASSERT_TRUE(panel().selectEntry("sub"));
                    panel().openButton()->performClick();
                    EXPECT_EQ(panel().directory(), folder + "/media/sub");
                    EXPECT_TRUE(panel().isRunning()) << "entering a folder keeps the panel up";
                    ASSERT_TRUE(panel().selectEntry(".."));
                    panel().openButton()->performClick();
                    EXPECT_EQ(panel().directory(), folder + "/media");
                    ASSERT_TRUE(panel().selectEntry("a.png"));
                    panel().openButton()->performClick();
                } else if (action == "skip") {
                    delegate().skipFileButton()->performClick();
                } else if (action == "skip all") {
                    delegate().skipAllButton()->performClick();
                } else if (action == "cancel") {
                    panel().cancelButton()->performClick();
                } else if (action == "close") {
                    panel().window()->close();
                }
            });
        }
        script(steps);
        Search::askForAllMissingFootage({a, b});
        EXPECT_FALSE(stepsLeft()) << c.what;
        // For {"skip", "open b.png"} this expects 2 dialogs, and for {"skip all"} it expects 1,
        // although two items were missing in both.
        EXPECT_EQ(dialogs, static_cast<int>(c.actions.size())) << c.what;
        EXPECT_EQ(bound(a), c.aFound ? folder + "/media/a.png" : "") << c.what;
        EXPECT_EQ(bound(b), c.bFound ? folder + "/media/b.png" : "") << c.what;
    }
}

TEST_F(MissingPanelsTest, TheProgressSheetShowsTheWalkAndStopsItOnCancel)
{
    // The walk meets one/a.png before it goes down into one/two, where the other two files lie.
    // Stopping at the first candidate therefore has to leave b and c missing.
    std::filesystem::create_directories(folder + "/tree/one/two");
    for (const char* name : {"one/a.png", "one/two/b.png", "one/two/c.png"})
        std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/tree/" + name);
    QVFootage* a = missing("/gone/a.png");
    QVFootage* b = missing("/gone/b.png");
    QVFootage* c = missing("/gone/c.png");
    QVMissingFootageProgressPanel& sheet = *QVMissingFootageWindowDialogs::progressPanel();
    // The first try comes while the sheet is up: it shows the folder being
    // searched and the count; Stop is pressed during it.
    std::vector<std::string> tried;
    // Takes the place of the search's own way of opening a candidate, which gives the test a
    // foothold in the middle of the walk. The progress sheet's texts can be read only while the
    // walk is going on.
    search().setCandidateOpener([&](const std::string& path, QVFootage* footage) {
        tried.push_back(path);
        EXPECT_TRUE(sheet.progressPanel()->isVisible());
        EXPECT_TRUE(sheet.progressIndicator()->isAnimating());
        EXPECT_EQ(sheet.directoryText()->stringValue(), "Searching one");
        // Read before the candidate is tried, so a.png still counts among the missing: 3 of 3. The
        // line above shows the folder by its last name, not by its path.
        EXPECT_EQ(sheet.remainingText()->stringValue(), "3 of 3 items remaining");
        // The real work is passed on to tryCandidate(), so a.png is bound although Stop is pressed
        // right after it. The cancel ends the walk but does not undo what was already found.
        const int result = search().tryCandidate(path, footage);
        sheet.cancelButton()->performClick();
        EXPECT_FALSE(sheet.progressIndicator()->isAnimating());
        return result;
    });
    // What is left is asked for afterwards: the dialog is skipped away.
    std::vector<std::string> formerNames;
    script({[&] {
        formerNames.push_back(delegate().formerFileName());
        EXPECT_FALSE(sheet.progressPanel()->isVisible()) << "the sheet has gone before the dialog";
        delegate().skipAllButton()->performClick();
    }});
    std::vector<QVFootage*> list{a, b, c};
    // The result is true for this search, which was stopped, and false for the second one further
    // down, which ran to its end and found everything.
    EXPECT_TRUE(search().findMissingFootage(list, {folder + "/tree"}, Search::kDeepDepth, &scene(), true));
    EXPECT_EQ(tried, std::vector<std::string>{folder + "/tree/one/a.png"});
    EXPECT_EQ(bound(a), folder + "/tree/one/a.png");
    EXPECT_TRUE(b->getIsFileMissing());
    EXPECT_TRUE(c->getIsFileMissing());
    // One name is enough: the dialog asks for b.png first, and Skip All there answers for c.png as
    // well.
    EXPECT_EQ(formerNames, std::vector<std::string>{"b.png"});
    EXPECT_EQ(runs, std::vector<std::string>{"reconnect"}) << "the dialog alone runs as a panel of its own";
    EXPECT_FALSE(search().isCancelled()) << "a cancel belongs to its own search";
    EXPECT_FALSE(sheet.progressPanel()->isVisible());

    // Without a cancel the walk finds the rest below.
    search().setCandidateOpener({});
    std::vector<QVFootage*> rest{b, c};
    EXPECT_FALSE(search().findMissingFootage(rest, {folder + "/tree"}, Search::kDeepDepth, &scene(), true));
    EXPECT_EQ(bound(b), folder + "/tree/one/two/b.png");
    EXPECT_EQ(bound(c), folder + "/tree/one/two/c.png");
    EXPECT_EQ(sheet.remainingText()->stringValue(), "2 of 2 items remaining") << "two, as the folder was entered";
}

TEST_F(MissingPanelsTest, OpeningAProjectWithMissingMediaAsksThroughTheSheets)
{
    // The project's folder holds the file three levels down: beyond the
    // silent pass, within the deep search.
    std::filesystem::create_directories(folder + "/project/x/y/z");
    std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/project/x/y/z/deep.png");
    // The project file itself is never written. Its URL gives the search the folder to start from,
    // and deep.png is found below that folder.
    const KWURL project(KWString(folder + "/project/film.plxn"));
    struct Case {
        const char* what;
        const char* button; // of the missing-items sheet
        bool dialog;        // the reconnect dialog comes (and opens the file)
        bool found;
    };
    // Cancel stands last because it leaves its item missing. The two cases before it bind theirs,
    // so no case hands a missing item on to the next.
    const Case cases[] = {
        {"Search finds it without asking", "search", false, true},
        {"Reconnect asks for it", "reconnect", true, true},
        {"Cancel leaves it missing", "cancel", false, false},
    };
    for (const Case& c : cases) {
        QVFootage* item = missing("/gone/deep.png");
        // The list of runs is compared whole at the end of each round, so it must not still hold
        // the panels of the round before.
        runs.clear();
        std::string message;
        int rows = 0;
        bool searchEnabled = false;
        // The first step reads the sheet into locals and then presses a button. The values are
        // compared after the search returns, when the whole script has had its chance to run.
        std::vector<std::function<void()>> steps{[&] {
            QVMissingItemsPanel& sheet = *QVMissingFootageWindowDialogs::missingItemsPanel();
            message = sheet.messageText()->stringValue();
            rows = sheet.numberOfRowsInTableView(table);
            searchEnabled = sheet.searchButton()->isEnabled();
            WGButton* pressed = std::string(c.button) == "search"      ? sheet.searchButton()
                                : std::string(c.button) == "reconnect" ? sheet.reconnectButton()
                                                                       : sheet.cancelButton();
            pressed->performClick();
        }};
        // The second step is queued just for Reconnect. Had Search failed to find the file and
        // asked for it, the reconnect dialog would appear as an extra entry in runs.
        if (c.dialog)
            steps.push_back([&] {
                panel().setDirectory(folder + "/project/x/y/z");
                ASSERT_TRUE(panel().selectEntry("deep.png"));
                panel().openButton()->performClick();
            });
        script(steps);
        scene().findAllMissingItems(project, true);
        EXPECT_FALSE(stepsLeft()) << c.what;
        EXPECT_EQ(message, "Some media files this project uses cannot be found. Search for them, or reconnect each one "
                           "yourself.")
            << c.what;
        EXPECT_GE(rows, 1) << c.what;
        EXPECT_TRUE(searchEnabled) << c.what;
        EXPECT_EQ(bound(item), c.found ? folder + "/project/x/y/z/deep.png" : "") << c.what;
        // The deep search behind the Search button adds no entry of its own, because the progress
        // sheet does not run as a modal panel.
        const std::vector<std::string> expectedRuns =
            c.dialog ? std::vector<std::string>{"missing items", "reconnect"} : std::vector<std::string>{"missing items"};
        EXPECT_EQ(runs, expectedRuns) << c.what;
    }
}

TEST_F(MissingPanelsTest, ABlockedPlugInIsListedWithItsVersionAndBundleOnTheBlockedPlugInsPanel)
{
    // Nothing else missing: the project's only blocked filter brings up the
    // blocked plug-ins' panel, whose table names the plug-in, its version
    // and its bundle as the plug-in manager knows them.
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    // The plug-in manager is shared by the whole process. It is emptied here so that the scan and
    // the blocked list loaded next are all it knows, and again at the end so that later tests do
    // not meet the blocked plug-in.
    addonry.reset();
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    ASSERT_TRUE(addonry.loadBlockedList(PLEXA_EXTENDA_TEST_BLOCKED_LIST));
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(elementtest::classOf("QVFxFilter_Factory")));
    ASSERT_NE(factory, nullptr);
    QVSceneNode* shot = layer("Shot");
    // Creating a blocked filter still yields an effect object. The project can therefore hold it,
    // and the scene has something to report.
    auto* filter =
        dynamic_cast<QVFxFilter*>(factory->createEffect(KWString("0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F63"), 0, 0, false));
    ASSERT_NE(filter, nullptr);
    shot->addEffect(filter, nullptr);

    std::string message;
    // Each flag starts at the opposite of what is expected below. If the step never ran, the
    // checks would fail instead of passing on their initial values.
    bool itemsShown = true, blockedShown = false, searchEnabled = true, reconnectEnabled = true;
    int rows = 0;
    std::vector<std::string> cells;
    script({[&] {
        QVMissingItemsPanel& sheet = *QVMissingFootageWindowDialogs::missingItemsPanel();
        message = sheet.messageText()->stringValue();
        itemsShown = !sheet.itemsTable()->isHidden();
        blockedShown = !sheet.blockedPlugInsTable()->isHidden();
        WGTableView& blocked = *sheet.blockedPlugInsTable();
        rows = blocked.numberOfRows();
        // Collects the cells of row 0 in column order, asking the sheet as the table's data
        // source: name, version, then bundle.
        for (const WGTableView::Column& column : blocked.tableColumns())
            cells.push_back(sheet.objectValueForTableColumn(blocked, column.identifier, 0));
        searchEnabled = sheet.searchButton()->isEnabled();
        reconnectEnabled = sheet.reconnectButton()->isEnabled();
        sheet.cancelButton()->performClick();
    }});
    scene().findAllMissingItems(KWURL(KWString(folder + "/project/film.plxn")), true);
    EXPECT_FALSE(stepsLeft());
    EXPECT_EQ(runs, std::vector<std::string>{"missing items"});
    EXPECT_EQ(message, "Some plug-ins this project uses are blocked.");
    EXPECT_FALSE(itemsShown);
    EXPECT_TRUE(blockedShown);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cells, (std::vector<std::string>{"Test Blocked Filter", "3", "ExtendaTestBlocked.qvb"}));
    // Neither button has anything to work on, as no media file is missing; Cancel is what ends the
    // sheet here.
    EXPECT_FALSE(searchEnabled);
    EXPECT_FALSE(reconnectEnabled);
    addonry.reset();
}

TEST_F(MissingPanelsTest, TheImportFileAlertListsTheNamesUntilDismissed)
{
    for (const char* how : {"ok", "close"}) {
        // A new alert for each way of dismissing it, so the second round does not depend on the
        // state in which the first left its window.
        QVImportFileAlert alert;
        std::vector<std::string> shown;
        script({[&] {
            ASSERT_TRUE(alert.isRunning());
            EXPECT_TRUE(alert.window()->isVisible());
            for (int row = 0; row < alert.numberOfRowsInTableView(table); ++row)
                shown.push_back(alert.objectValueForTableColumn(table, "name", row));
            if (std::string(how) == "ok")
                alert.okButton()->performClick();
            else
                alert.window()->close();
        }});
        // Returns after the alert has been dismissed. The step above runs inside this call, so
        // shown is filled and isRunning() is false by the time the checks are reached.
        alert.openWithFilenames({"one.mov", "two.mov"});
        EXPECT_FALSE(stepsLeft()) << how;
        EXPECT_EQ(shown, (std::vector<std::string>{"one.mov", "two.mov"})) << how;
        EXPECT_FALSE(alert.isRunning()) << how;
    }
}

TEST_F(MissingPanelsTest, TheImportDelegatesAccessoryFollowsTheFlagsAndTheGuesses)
{
    // The flags passed in, and which of the three optional controls the accessory then has. A
    // control that does not belong to the kind is absent, its getter giving null, not merely
    // disabled.
    struct FlagCase {
        std::uint32_t flags;
        const char* kind;
        bool audio, switch360, sequences;
    };
    // With both flags set, footage-only wins: the accessory is the same as for that flag alone.
    // Audio-only keeps the tracks pop-up and drops the 360 checkbox and the sequence switch.
    const FlagCase flagCases[] = {
        {0, "all", true, true, true},
        {QVImportMediaDelegate::kFootageOnlyFlag, "footage only", false, true, true},
        {QVImportMediaDelegate::kFootageOnlyFlag | QVImportMediaDelegate::kAudioOnlyFlag, "footage only", false, true,
         true},
        {QVImportMediaDelegate::kAudioOnlyFlag, "audio only", true, false, false},
    };
    for (const FlagCase& c : flagCases) {
        QVImportMediaDelegate& d = *QVImportMediaDelegate::instanceWithOpenPanel(nullptr, c.flags);
        EXPECT_EQ(d.accessoryKind(), c.kind) << c.flags;
        EXPECT_EQ(d.audioTracksPopUp() != nullptr, c.audio) << c.flags;
        EXPECT_EQ(d.checkbox360() != nullptr, c.switch360) << c.flags;
        EXPECT_EQ(d.sequencesSwitch() != nullptr, c.sequences) << c.flags;
        // Everything starts disabled: all tracks, no 360, no sequence search.
        EXPECT_TRUE(d.importAllTracks()) << c.flags;
        EXPECT_FALSE(d.shouldImportAs360()) << c.flags;
        EXPECT_FALSE(d.doSequenceSearch()) << c.flags;
    }

    // Builds a clip with the given number of audio tracks, each with the same number of channels,
    // labelled C1, C2 and so on. A width of 0 leaves the clip without video, which makes it an
    // audio file to the guesses.
    auto clipWith = [](int tracks, int channels, std::uint32_t w, std::uint32_t h) {
        auto clip = std::make_shared<FLTestClip>();
        if (w)
            clip->setVideo(w, h);
        std::vector<FLTestClip::AudioTrack> list(static_cast<std::size_t>(tracks));
        for (FLTestClip::AudioTrack& track : list)
            for (int n = 1; n <= channels; ++n)
                track.channels.push_back({"C" + std::to_string(n), static_cast<std::uint32_t>(n)});
        clip->setAudioTracks(std::move(list));
        return std::shared_ptr<FLClip>(clip);
    };
    struct GuessCase {
        const char* what;
        std::vector<std::shared_ptr<FLClip>> clips;
        bool audioEnabled;  // the user chooses
        int audioItem;      // selected item afterwards
        bool box360Enabled, box360On;
    };
    // A plain stereo track leaves the choice to the user with item 0 selected. A second track, or
    // a third channel in one track, selects item 1 and locks the pop-up. A picture enables the 360
    // checkbox, and its shape decides the tick: 3840 / 1920 is exactly 2, while 1920 / 1080 is
    // about 1.78.
    const std::vector<GuessCase> guesses = {
        {"nothing selected", {}, true, 0, false, false},
        {"a stereo file with one track", {clipWith(1, 2, 0, 0)}, true, 0, false, false},
        {"two audio tracks force all", {clipWith(2, 2, 0, 0)}, false, 1, false, false},
        {"three channels force all", {clipWith(1, 3, 0, 0)}, false, 1, false, false},
        {"a 3840 x 1920 movie guesses 360", {clipWith(1, 2, 3840, 1920)}, true, 0, true, true},
        {"a 1920 x 1080 movie does not", {clipWith(1, 2, 1920, 1080)}, true, 0, true, false},
    };
    for (const GuessCase& g : guesses) {
        QVImportMediaDelegate& d =
            *QVImportMediaDelegate::instanceWithOpenPanel(nullptr, QVImportMediaDelegate::kGuess360Flag);
        // Stands in for a selection in the panel: the guesses are worked out from the clips alone,
        // so neither a panel nor files are needed.
        d.applyGuesses(g.clips);
        EXPECT_EQ(d.audioTracksPopUp()->cell().isEnabled(), g.audioEnabled) << g.what;
        EXPECT_EQ(d.audioTracksPopUp()->indexOfSelectedItem(), g.audioItem) << g.what;
        EXPECT_EQ(d.importAllTracks(), !g.audioEnabled) << g.what << ": item 0 of an enabled pop-up is the first track";
        EXPECT_EQ(d.checkbox360()->isEnabled(), g.box360Enabled) << g.what;
        EXPECT_EQ(d.shouldImportAs360(), g.box360On) << g.what;
    }
    // Without the guessing flag a 2:1 picture is no 360° video.
    QVImportMediaDelegate& plain = *QVImportMediaDelegate::instanceWithOpenPanel(nullptr, 0);
    // The same clip as in the 360 case above, so the missing flag is the one difference that can
    // explain the other answer.
    plain.applyGuesses({clipWith(1, 2, 3840, 1920)});
    EXPECT_FALSE(plain.shouldImportAs360());
}

TEST_F(MissingPanelsTest, TheImportAsDocumentDelegatesRatesAspectsAndStills)
{
    QVImportMediaAsDocumentDelegate& d = *QVImportMediaAsDocumentDelegate::instanceWithOpenPanel(nullptr, 0);
    EXPECT_EQ(d.frameRatePopUp()->indexOfSelectedItem(), 6) << "30 frames per second at first";
    // The controls start disabled; selecting a still through a panel, further down, is what
    // enables them.
    EXPECT_FALSE(d.frameRatePopUp()->cell().isEnabled());
    struct Rate {
        int index;
        double fps;
        bool ntsc;
    };
    // The index is the pop-up's item, so the order here is the order of the menu. Items 2, 5 and
    // 8, the rates 23.98, 29.97 and 59.94, are the ones that carry the NTSC flag.
    const Rate rates[] = {{0, 10.0, false},  {1, 15.0, false},  {2, 23.98, true}, {3, 24.0, false}, {4, 25.0, false},
                          {5, 29.97, true},  {6, 30.0, false},  {7, 50.0, false}, {8, 59.94, true}, {9, 60.0, false},
                          {10, 90.0, false}, {11, 100.0, false}, {12, 120.0, false}};
    for (const Rate& r : rates) {
        d.frameRatePopUp()->selectItemAtIndex(r.index);
        double fps = 0;
        bool ntsc = false;
        d.getFrameRate(fps, ntsc);
        EXPECT_DOUBLE_EQ(fps, r.fps) << r.index;
        EXPECT_EQ(ntsc, r.ntsc) << r.index;
        // The NTSC flag is only ever written on.
        bool kept = true;
        // The flag goes in as true and stays true even for rates such as 25. A caller must
        // therefore set it to false before the call, as done above, or it may read a leftover
        // value as NTSC.
        d.getFrameRate(fps, kept);
        EXPECT_TRUE(kept) << r.index;
    }
    const double aspects[] = {1.0, 0.91, 1.2, 1.07, 1.42, 2.0, 0.95, 1.9, 1.33, 1.5};
    for (int i = 0; i < 10; ++i) {
        d.aspectRatioPopUp()->selectItemAtIndex(i);
        EXPECT_DOUBLE_EQ(d.getPARFromPopup(), aspects[i]) << i;
    }
    d.frameRatePopUp()->selectItemAtIndex(8);
    d.aspectRatioPopUp()->selectItemAtIndex(1);
    d.fieldOrderPopUp()->selectItemAtIndex(2);
    // The settings are read from the pop-ups even while they are disabled. All values are doubles:
    // item 8 gives 59.94 and an NTSC value of 1.0, item 1 gives 0.91, and the field order is the
    // item's index, 2.0.
    const std::map<std::string, double> settings = d.sequenceSettings();
    EXPECT_EQ(settings, (std::map<std::string, double>{{"NewDocumentFrameRate", 59.94},
                                                        {"NewDocumentPAR", 0.91},
                                                        {"NewDocumentINTSC", 1.0},
                                                        {"NewDocumentFieldOrder", 2.0}}));

    // Through the panel: a movie leaves the document controls off, a still
    // turns them on.
    QVMediaOpenPanel panel;
    // A local panel, which hides the fixture's panel() inside this test. Selecting an entry
    // reaches the delegate through this link, and that is what switches the document controls.
    panel.setDelegate(&d);
    // The still gets a folder to itself, away from the files that the other tests list.
    std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/media/sub/still.png");
    panel.setDirectory(folder + "/media/sub");
    ASSERT_TRUE(panel.selectEntry("still.png"));
    EXPECT_TRUE(d.frameRatePopUp()->cell().isEnabled());
    EXPECT_TRUE(d.fieldOrderPopUp()->cell().isEnabled());
    panel.setDirectory(folder + "/media");
    // This selection holds no still, so the controls must go off again after having been on; the
    // check is not satisfied by their initial state.
    ASSERT_TRUE(panel.selectEntry("notes.TXT"));
    EXPECT_FALSE(d.frameRatePopUp()->cell().isEnabled()) << "no still among the files";
    // The link is cut while both ends are still there: the panel is a local, and the delegate
    // comes from instanceWithOpenPanel() and is not owned by the test.
    panel.setDelegate(nullptr);
}

TEST_F(MissingPanelsTest, ThePickLayerPanelListsTheLayersAndAnswersTheChosenTag)
{
    auto layer = [](const std::string& name, std::uint32_t flags = 0) {
        FLLayerDescription d;
        d.name = name;
        d.flags = flags;
        return d;
    };
    FLTestClip clip(KWURL(KWString("/media/layers.psd")));
    clip.setVideo(8, 6);
    // Bottom to top: Back, a group of Red and Blue, Top.
    clip.setLayers({layer("Back"), layer("</Layer group>", FLLayerDescription::kGroupStart), layer("Red"),
                    layer("Blue"), layer("Group", FLLayerDescription::kGroupEnd), layer("Top")});
    struct Case {
        const char* what;
        std::int32_t defaultLayer;
        std::string choose; // title to choose; "" keeps the default
        bool ok;
        std::int32_t tag;
    };
    // Tag 0 is the merged picture and -1 is all layers. Choosing "Group" answers 2, the marker
    // that opens it, and not 5, where its title stands. "    Red" is looked up with the four
    // spaces by which the menu indents a group's members.
    const Case cases[] = {
        {"the default, OK", 0, "", true, 0},
        {"all layers", 0, "All Layers", true, -1},
        {"the group gives the layer that opens it", 0, "Group", true, 2},
        {"a member", 6, "    Red", true, 3},
        {"cancel", 6, "Top", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        std::string selectedFirst, windowTitle;
        // Called in place of the user while the panel runs. It is set anew for each case because
        // it captures that round's locals by reference.
        QVPickLayerPanel::setRunHook([&](QVPickLayerPanel& panel) {
            WGPopUpButton& menu = *panel.layerPopUp();
            for (int i = 0; i < menu.numberOfItems(); ++i)
                titles.push_back(menu.itemAtIndex(i)->isSeparator() ? "-" : menu.itemAtIndex(i)->title());
            selectedFirst = menu.titleOfSelectedItem();
            windowTitle = panel.panel()->title();
            if (!c.choose.empty())
                for (int i = 0; i < menu.numberOfItems(); ++i)
                    if (menu.itemAtIndex(i)->title() == c.choose)
                        menu.selectItemAtIndex(i);
            if (c.ok)
                panel.loadLayerDoOK();
            else
                panel.loadLayerDoCancel();
        });
        // 99 is no tag of this clip, so it shows whether the call wrote the answer: Cancel has to
        // come back as 0 and not leave the variable as it was.
        std::int32_t tag = 99;
        EXPECT_EQ(QVPickLayerPanel::pickLayer(clip, c.defaultLayer, tag), c.ok) << c.what;
        EXPECT_EQ(tag, c.tag) << c.what;
        // Eight entries from six layers: the merged picture, all layers and a separator come
        // first, and the group's opening marker is not listed.
        EXPECT_EQ(titles, (std::vector<std::string>{"Merged Layers", "All Layers", "-", "Top", "Group", "    Blue",
                                                    "    Red", "Back"}))
            << c.what;
        EXPECT_EQ(selectedFirst, c.defaultLayer == 6 ? "Top" : "Merged Layers") << c.what;
        EXPECT_EQ(windowTitle, "layers.psd : Choose a layer to import") << c.what;
    }
    // The last hook refers to locals of the loop that no longer exist, so it must not stay set for
    // a later pick.
    QVPickLayerPanel::setRunHook({});
}

TEST_F(MissingPanelsTest, ThePickLayerPanelOpensCentredOnThePointerAndStaysOnItsScreen)
{
    // Two screens side by side, y down; each loses a 25-point menu bar at
    // its top.
    const std::vector<ui::Screen> screens = {
        {ui::Rect(0, 0, 1280, 800), ui::Rect(0, 25, 1280, 775), 1},
        {ui::Rect(1280, 0, 1024, 768), ui::Rect(1280, 25, 1024, 743), 1},
    };
    const ui::Size size{360, 100};
    struct Case {
        const char* what;
        ui::Point pointer;
        ui::Point origin;
    };
    // The panel is centred by taking half its size, 180 by 50, from the pointer, then pushed into
    // the usable area. Near the bottom right, (1270, 790) gives (1090, 740), limited to 1280 - 360
    // = 920 and 800 - 100 = 700. At x 1400 on the second screen, 1220 would reach onto the first,
    // so it becomes 1280.
    const Case cases[] = {
        {"inside the first screen", {640, 400}, {460, 350}},
        {"near the left edge", {20, 400}, {0, 350}},
        {"under the menu bar", {640, 10}, {460, 25}},
        {"near the bottom right", {1270, 790}, {920, 700}},
        {"on the second screen", {1400, 300}, {1280, 250}},
        {"at the second screen's right edge", {2300, 767}, {1944, 668}},
        {"off every screen: the first", {-500, -500}, {0, 25}},
    };
    for (const Case& c : cases) {
        const ui::Rect frame = QVPickLayerPanel::frameAtPointer(c.pointer, size, screens);
        EXPECT_EQ(frame.origin.x, c.origin.x) << c.what;
        EXPECT_EQ(frame.origin.y, c.origin.y) << c.what;
        EXPECT_EQ(frame.size.width, 360.0) << c.what;
        EXPECT_EQ(frame.size.height, 100.0) << c.what;
    }
    // Larger than the screen: its top left corner stays on it.
    const ui::Rect big = QVPickLayerPanel::frameAtPointer({640, 400}, ui::Size{2000, 1000}, screens);
    EXPECT_EQ(big.origin.x, 0.0);
    EXPECT_EQ(big.origin.y, 25.0);
    // No screens: centred on the pointer as it is.
    const ui::Rect bare = QVPickLayerPanel::frameAtPointer({10, 10}, size, {});
    EXPECT_EQ(bare.origin.x, -170.0);
    EXPECT_EQ(bare.origin.y, -40.0);

    // The panel itself opens there.
    backend.screenList = screens;
    backend.pointer = ui::Point{1400, 300};
    FLTestClip clip(KWURL(KWString("/media/layers.psd")));
    clip.setVideo(8, 6);
    ui::Rect shown;
    QVPickLayerPanel::setRunHook([&](QVPickLayerPanel& panel) {
        shown = panel.panel()->frame();
        panel.loadLayerDoOK();
    });
    std::int32_t tag = 99;
    EXPECT_TRUE(QVPickLayerPanel::pickLayer(clip, 0, tag));
    QVPickLayerPanel::setRunHook({});
    // Puts the back-end's screens and pointer back to empty values once the panel has closed.
    backend.screenList.clear();
    backend.pointer = ui::Point{};
    EXPECT_EQ(shown.origin.x, 1280.0);
    // This also pins the panel's height: 300 - 100 / 2 = 250. The x value would be 1280 for other
    // widths too, as it is limited by the screen edge, so the width gets a check of its own.
    EXPECT_EQ(shown.origin.y, 250.0);
    EXPECT_EQ(shown.size.width, 360.0);
}

/// The import panels installed for one test.
struct ImportPanelsOn {
    // Installs the panels for the lifetime of the object. Because the destructor uninstalls them,
    // a test that leaves early through a failed ASSERT does not pass them on to the next. The runs
    // of these panels arrive at the fixture's onRun() too, so script() works for them as well.
    ImportPanelsOn() { QVImportMediaWindowPanels::install(); }
    ~ImportPanelsOn()
    {
        QVImportMediaWindowPanels::install(false);
        // The pick-layer hook is cleared here as well, since the tests that use this object set
        // hooks which capture their own locals.
        QVPickLayerPanel::setRunHook({});
    }
};

// A snapshot of the scene's footage as plain pointers, taken before and after an import so that
// the two can be compared. The vector does not own the items.
std::vector<QVFootage*> footageOf(QVScene& scene)
{
    std::vector<QVFootage*> items;
    for (auto it = scene.begin_t<QVFootage>(); it != scene.end_t<QVFootage>(); ++it)
        items.push_back(*it);
    return items;
}

// Counts image layers, not footage: one footage item can stand behind several of them, as when all
// layers of a still are imported.
std::size_t imagesOf(QVScene& scene)
{
    std::size_t count = 0;
    for (auto it = scene.begin_t<QVImageElement>(); it != scene.end_t<QVImageElement>(); ++it)
        ++count;
    return count;
}

const std::string kSamples = PLEXA_TEST_DATA_DIR "/../../samples/media";

TEST_F(MissingPanelsTest, TheImportCommandAsksThroughTheMediaPanelAndImportsWithItsSwitches)
{
    ImportPanelsOn panels;
    struct Case {
        const char* what;
        std::uint32_t flags;
        const char* file; // "" cancels
        bool switchEnabled;
        bool switchOn; // clicked on before Open
        const char* kind;
        std::size_t imported;
        std::string footage; // the file (or a sequence's pattern) of the footage made, and its name
        std::uint64_t frames;  // of the footage's clip
    };
    // The sequence cases differ in the switch alone. With it on, either frame 0003 or frame 0001
    // stands for the whole run and gives one item of 8 frames named by its pattern; with it off,
    // the same file gives a single frame. The lone still and the movie leave the switch disabled.
    const Case cases[] = {
        {"a still", 0x28, "frame.png", false, false, "all", 1, "frame.png", 1},
        {"a frame of a sequence, switch on", 0x28, "count_0003.png", true, true, "all", 1, "count_[0001-0008].png", 8},
        {"the first frame of a sequence, switch on", 0x28, "count_0001.png", true, true, "all", 1,
         "count_[0001-0008].png", 8},
        {"a frame of a sequence, switch off", 0x28, "count_0003.png", true, false, "all", 1, "count_0003.png", 1},
        {"a movie", 0x28, "count24.mov", false, false, "all", 1, "count24.mov", 48},
        {"unused media: footage only", 0x1, "frame.png", false, false, "footage only", 1, "frame.png", 1},
        {"cancelled", 0x28, "", false, false, "all", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene keeps what earlier cases imported, so the new items are found by comparing
        // against this list, not by their position.
        const std::vector<QVFootage*> earlier = footageOf(scene());
        const std::size_t before = earlier.size();
        std::string kind;
        bool enabled = false, accessoryShown = false;
        script({[&] {
            QVMediaOpenPanel& open = *QVImportMediaWindowPanels::openPanel();
            auto* delegate = dynamic_cast<QVImportMediaDelegate*>(open.delegate());
            ASSERT_NE(delegate, nullptr);
            kind = delegate->accessoryKind();
            // Having a view is not enough: the accessory is on show once that view has been put
            // into the panel, which its superview tells.
            accessoryShown = delegate->view() && delegate->view()->superview() != nullptr;
            open.setDirectory(kSamples);
            // Cancel ends the run, so the step stops here; there is no selection to check and no
            // Open button left to press.
            if (!*c.file) {
                open.cancelButton()->performClick();
                return;
            }
            EXPECT_TRUE(open.selectEntry(c.file));
            // Read after the selection, which decides whether the switch is enabled, and before
            // Open, which ends the run.
            enabled = delegate->sequencesSwitch() && delegate->sequencesSwitch()->isEnabled();
            if (c.switchOn)
                delegate->sequencesSwitch()->performClick();
            open.openButton()->performClick();
        }});
        objc->getDocument()->importFiles(c.flags);
        EXPECT_FALSE(stepsLeft());
        // The list of runs grows over the cases, so just the last entry is looked at.
        EXPECT_EQ(runs.back(), "import");
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(accessoryShown);
        EXPECT_EQ(enabled, c.switchEnabled);
        const std::vector<QVFootage*> items = footageOf(scene());
        ASSERT_EQ(items.size(), before + c.imported);
        for (QVFootage* item : items) {
            if (std::find(earlier.begin(), earlier.end(), item) != earlier.end())
                continue;
            EXPECT_EQ(item->getURL().getFilename().toUTF8(), c.footage);
            EXPECT_EQ(item->getName().toUTF8(), c.footage);
            ASSERT_NE(item->getClip(), nullptr);
            EXPECT_EQ(item->getClip()->getFrameCount(), c.frames);
            // A bracket in the expected name marks a sequence: "count_[0001-0008].png" must give a
            // sequence URL, "count_0003.png" a plain one.
            EXPECT_EQ(item->getURL().isSequence(), c.footage.find('[') != std::string::npos);
        }
        // For the cancelled case nothing is claimed about the failures, as no import took place
        // that could have set the list.
        EXPECT_TRUE(objc->getDocument()->getLastImportFailures().empty() || !c.imported);
        EXPECT_FALSE(QVImportMediaWindowPanels::openPanel()->window()->isVisible());
    }
}

TEST_F(MissingPanelsTest, AFileTheImportCannotBringInIsListedInTheImportFileAlert)
{
    ImportPanelsOn panels;
    // The extension promises a picture and the content is none, so the file gets as far as the
    // import and fails there.
    std::ofstream(folder + "/media/broken.png") << "no picture here";
    std::vector<std::string> listed;
    script({[&] {
        QVImportFileAlert& alert = *QVImportMediaWindowPanels::importAlert();
        listed = alert.filenames();
        EXPECT_TRUE(alert.window()->isVisible());
        alert.okButton()->performClick();
    }});
    const std::size_t before = footageOf(scene()).size();
    // The panel greys such a file out; a drop or an earlier list brings it.
    objc->getDocument()->import({folder + "/media/broken.png"}, nullptr, KWVector2<float>(0.0f, 0.0f), true, 0x28,
                                kCMTimeZero, nullptr);
    EXPECT_FALSE(stepsLeft());
    // The alert is the one panel that runs. Calling import() with a path goes past the open panel,
    // and the names it lists are file names without their folder.
    EXPECT_EQ(runs, (std::vector<std::string>{"import alert"}));
    EXPECT_EQ(listed, (std::vector<std::string>{"broken.png"}));
    EXPECT_EQ(footageOf(scene()).size(), before);
    EXPECT_FALSE(QVImportMediaWindowPanels::importAlert()->window()->isVisible());
}

TEST_F(MissingPanelsTest, ALayeredStillImportedAsksWhichLayerInThePickLayerPanel)
{
    ImportPanelsOn panels;
    struct Case {
        const char* what;
        bool ok;
        int item; // the pop-up's item to choose; -1 keeps the default
        bool imported;
        std::size_t images; // image layers the import adds
    };
    // The file holds three layers: all of them come as three image layers.
    const Case cases[] = {
        {"the merged picture by default", true, -1, true, 1},
        {"all layers", true, 1, true, 3},
        {"the last layer, listed first", true, 3, true, 1},
        {"cancel imports nothing", false, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = footageOf(scene()).size();
        const std::size_t imagesBefore = imagesOf(scene());
        // Holds the tag of the chosen item, used just to make a failure message tell which layer
        // had been picked.
        std::int32_t expected = 0;
        int picks = 0;
        // The layer question has its own hook and takes no step from the script. The script below
        // covers the open panel, and this hook then answers the question raised by the opened
        // file.
        QVPickLayerPanel::setRunHook([&](QVPickLayerPanel& pick) {
            ++picks;
            WGPopUpButton& menu = *pick.layerPopUp();
            if (c.item >= 0)
                menu.selectItemAtIndex(c.item);
            expected = static_cast<std::int32_t>(menu.itemAtIndex(menu.indexOfSelectedItem())->tag());
            if (c.ok)
                pick.loadLayerDoOK();
            else
                pick.loadLayerDoCancel();
        });
        script({[&] {
            QVMediaOpenPanel& open = *QVImportMediaWindowPanels::openPanel();
            open.setDirectory(kSamples);
            EXPECT_TRUE(open.selectEntry("layers.psd"));
            open.openButton()->performClick();
        }});
        objc->getDocument()->importFiles(0x28);
        EXPECT_EQ(picks, 1);
        const std::vector<QVFootage*> items = footageOf(scene());
        // One footage item is expected whatever the choice, even for all layers; the difference
        // between the choices shows in the number of image layers checked next.
        ASSERT_EQ(items.size(), before + (c.imported ? 1 : 0));
        EXPECT_EQ(imagesOf(scene()) - imagesBefore, c.images) << "the tag " << expected;
    }
}

TEST_F(MissingPanelsTest, TheLayerQuestionGoesToThePanelOnlyWhileItIsInstalled)
{
    FLTestClip clip(KWURL(KWString("/media/layers.psd")));
    clip.setVideo(8, 6);
    FLLayerDescription bottom, top;
    bottom.name = "Bottom";
    top.name = "Top";
    clip.setLayers({bottom, top});
    int asked = 0;
    struct Case {
        const char* what;
        bool ok;
        std::optional<std::int32_t> tag;
    };
    // OK and Cancel come as the drag manager's panel buttons send them.
    const Case cases[] = {{"OK keeps the default", true, 2}, {"Cancel", false, std::nullopt}};
    {
        ImportPanelsOn panels;
        for (const Case& c : cases) {
            QVPickLayerPanel::setRunHook([&](QVPickLayerPanel&) {
                ++asked;
                // The answer comes through QVImportGuesses and not through the panel's own
                // methods, so this also checks that the pending question can be ended from outside
                // the panel.
                QVImportGuesses::endPickLayer(c.ok);
            });
            EXPECT_TRUE(QVImportGuesses::hasLayerPicker());
            EXPECT_EQ(QVImportGuesses::pickLayer(clip, "layers.psd", 2), c.tag) << c.what;
        }
        EXPECT_EQ(asked, 2);
    }
    // Uninstalled: the plain question of the interaction (none here).
    QVPickLayerPanel::setRunHook([&](QVPickLayerPanel& panel) {
        ++asked;
        panel.loadLayerDoOK();
    });
    EXPECT_FALSE(QVImportGuesses::hasLayerPicker());
    EXPECT_EQ(QVImportGuesses::pickLayer(clip, "layers.psd", 2), std::nullopt);
    EXPECT_EQ(asked, 2);
    QVPickLayerPanel::setRunHook({});
}

TEST_F(MissingPanelsTest, ImportingAsADocumentAnswersTheSettingsOfAStillOnly)
{
    ImportPanelsOn panels;
    // A rate or aspect item of 5 picks 29.97 and 2.0. A movie is expected to give no settings at
    // all, even though the step tries to choose the same items for it.
    struct Case {
        const char* what;
        const char* file;
        int rateItem; // -1 keeps 30 fps
        int aspectItem;
        std::map<std::string, double> settings;
    };
    const Case cases[] = {
        {"a still at the defaults", "frame.png", -1, -1,
         {{"NewDocumentFrameRate", 30.0}, {"NewDocumentPAR", 1.0}, {"NewDocumentINTSC", 0.0},
          {"NewDocumentFieldOrder", 0.0}}},
        {"a still at 29.97 and 2:1 pixels", "frame.png", 5, 5,
         {{"NewDocumentFrameRate", 29.97}, {"NewDocumentPAR", 2.0}, {"NewDocumentINTSC", 1.0},
          {"NewDocumentFieldOrder", 0.0}}},
        {"a movie brings its own", "count24.mov", 5, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script({[&] {
            QVMediaOpenPanel& open = *QVImportMediaWindowPanels::openPanel();
            auto* delegate = dynamic_cast<QVImportMediaAsDocumentDelegate*>(open.delegate());
            ASSERT_NE(delegate, nullptr);
            open.setDirectory(kSamples);
            EXPECT_TRUE(open.selectEntry(c.file));
            // The choice is made just where the control is enabled, as a user could. For the movie
            // both pop-ups are disabled, so the step skips them and goes straight to Open.
            if (c.rateItem >= 0 && delegate->frameRatePopUp()->cell().isEnabled())
                delegate->frameRatePopUp()->selectItemAtIndex(c.rateItem);
            if (c.aspectItem >= 0 && delegate->aspectRatioPopUp()->cell().isEnabled())
                delegate->aspectRatioPopUp()->selectItemAtIndex(c.aspectItem);
            open.openButton()->performClick();
        }});
        QVImportOpenPanel request;
        request.title = "Import";
        // Runs the panel and returns once Open has been pressed. The scripted step runs inside
        // this call, so the selection and the pop-ups are read while the panel is still up.
        const QVImportOpenPanelResult result = QVImportMediaWindowPanels::runImportAsDocumentPanel(request);
        EXPECT_FALSE(stepsLeft());
        EXPECT_EQ(runs.back(), "import as document");
        // The movie is accepted as well: the result is ok and carries its path, and just the
        // settings map stays empty.
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.paths.size(), 1u);
        EXPECT_EQ(std::filesystem::path(result.paths.front()).filename(), c.file);
        EXPECT_EQ(result.documentSettings, c.settings);
    }
}

} // namespace qvmissingfootagepanels_test
