// The template browser's controller on the template fixture: outline rows,
// the template list (collection, sort, search), the selection kept between
// showings, the new-document settings and opening, the frame-rate lookups.

#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/UI/QVTemplateBrowserController.h>

#include <Talvex/Library/QVFileManagerAdditions.h>

#include <runtime/Pasteboard.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvtemplatebrowser_test {

namespace fs = std::filesystem;

// Each test runs on its own copy of the template tree in a fresh temporary directory, because
// several tests move, copy or delete templates. SetUp copies the tree, builds the manager over its
// three roots, then the controller over the manager and the fixture's defaults, and fills the rows
// and the template list. The helpers read rows and templates back as titles, so expectations
// compare names and order. No window is shown: the tests call the controller's methods directly.
class TemplateBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters in place, so the pattern has to
        // be a writable string that ends with them.
        std::string pattern = (fs::temp_directory_path() / "tmbrowser-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        // The scratch directory already exists, so the contents of templates land directly in it
        // and the roots below start at scratch + "/system", "/bundle" and "/user".
        fs::copy(PLEXA_TEST_DATA_DIR "/templates", scratch, fs::copy_options::recursive);
        manager = std::make_unique<TMManager>(TMManager::Roots{
            scratch + "/system/Templates.localized", scratch + "/bundle/Resources/Templates.localized",
            scratch + "/user/Plexa Templates.localized/"});
        browser = std::make_unique<QVTemplateBrowserController>(*manager, defaults);
        // With no window to lay the matrix out, its width is given by hand before the first list
        // is loaded.
        browser->templateMatrix().setAvailableWidth(900);
        browser->refreshCollectionList();
        browser->refreshTemplateList(true);
    }
    void TearDown() override
    {
        // The controller was built on a reference to the manager, so it goes first, and the
        // directory goes last. The error_code form of remove_all keeps a failed cleanup from
        // throwing out of TearDown.
        browser.reset();
        manager.reset();
        std::error_code error;
        fs::remove_all(scratch, error);
    }
    std::vector<std::string> rowTitles() const
    {
        std::vector<std::string> titles;
        for (long row = 0; row < browser->numberOfRows(); ++row)
            titles.push_back(browser->itemAtRow(row)->title());
        return titles;
    }
    // The list after both the collection choice and the search have been applied, in the order the
    // controller keeps it, so comparing it also checks the sorting.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> titles;
        for (const auto& d : browser->searchFilteredTemplates())
            titles.push_back(d->title());
        return titles;
    }
    // Gives the first match from the top: the fixture has two rows titled Basics, 4 and 5, and
    // this returns 4. A missing title gives -1, which selectRow takes as "select nothing", so a
    // misspelt title would list every category instead of failing at once.
    long rowTitled(const std::string& title) const
    {
        for (long row = 0; row < browser->numberOfRows(); ++row)
            if (browser->itemAtRow(row)->title() == title)
                return row;
        return -1;
    }

    std::string scratch;
    // Shared by each controller a test builds, which is how a second controller can read what the
    // first one stored.
    rt::UserDefaults defaults{std::string()};
    std::unique_ptr<TMManager> manager;
    std::unique_ptr<QVTemplateBrowserController> browser;
};

TEST_F(TemplateBrowserTest, OutlineRowsInWindowAndSheetMode)
{
    // These positions are used as numbers further down: row 1 is Blank, and Compositions at row 3
    // has its three collections at rows 4 to 6.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"All", "Blank", "Recent", "Compositions", "Basics", "Basics",
                                                     "My Stuff", "Effects", "Generators", "Transitions", "Titles",
                                                     "Lower Thirds"}));
    // Sheet mode leaves out All and Recent: 12 - 2 = 10 rows, so Blank moves from row 1 to 0 and
    // Compositions from row 3 to 1. Row numbers taken in one mode are wrong in the other.
    browser->willStartSheet();
    EXPECT_EQ(browser->numberOfRows(), 10);
    EXPECT_EQ(browser->itemAtRow(0)->title(), "Blank");
    EXPECT_EQ(browser->itemAtRow(1)->title(), "Compositions");
    browser->willEndSheet();
    EXPECT_EQ(browser->numberOfRows(), 12);
}

TEST_F(TemplateBrowserTest, TemplateListsSortSearchAndKeepBlankOrder)
{
    browser->selectRow(1); // Blank: its own order
    // Sorted by title this list would start with Effect. Its fixed order matters to the opening
    // test, which picks Title by its index 4.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Plexa Project", "Effect", "Generator", "Transition", "Title"}));
    browser->selectRow(-1); // nothing: every category, sorted
    EXPECT_EQ(shown(), (std::vector<std::string>{"Deep3", "Early", "Hostile", "Intro", "Lower", "Mine", "Outro",
                                                 "Slide", "Thing", "Wipe"}));
    // The search ignores case and matches anywhere in the title: "IN" is found at the start of
    // Intro and in the middle of Mine and Thing.
    browser->setSearchText("IN");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Intro", "Mine", "Thing"}));
    browser->setSearchText("");
    EXPECT_EQ(shown().size(), 10u);
    // My Stuff lies under the user root and Lower Thirds under the system root; the title of the
    // open button follows the selected collection.
    browser->selectRow(rowTitled("My Stuff"));
    EXPECT_EQ(shown(), std::vector<std::string>{"Thing"});
    EXPECT_EQ(browser->openButtonTitle(), "Open a Copy");
    browser->selectRow(rowTitled("Lower Thirds"));
    EXPECT_EQ(browser->openButtonTitle(), "Open");
    // A rescan keeps the selected collection.
    browser->refreshTemplateList(true);
    ASSERT_NE(browser->selectedCollection(), nullptr);
    EXPECT_EQ(browser->selectedCollection()->title(), "Lower Thirds");
    // Lower Thirds holds two templates, Lower and Wipe, so the grid's count shows that the list
    // was rebuilt for the kept collection and not for every category.
    EXPECT_EQ(browser->numberOfObjectsInMatrix(browser->templateMatrix()), 2u);
}

TEST_F(TemplateBrowserTest, SelectionIsStoredAndRestored)
{
    browser->selectRow(rowTitled("My Stuff"));
    browser->templateMatrix().selectIndex(0);
    browser->storeSelection();
    // The path is stored innermost first: the collection's index within its category, then the
    // category's index among the top-level rows. My Stuff is the third collection (2) of
    // Compositions, which follows All, Blank and Recent (3).
    const auto path = defaults.arrayForKey(QVTemplateBrowserController::kSelectedCollectionKey);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->size(), 2u);
    EXPECT_EQ((*path)[0].integerValue(), 2); // third collection of Compositions
    EXPECT_EQ((*path)[1].integerValue(), 3);

    // A second controller on the same manager and defaults has no selection of its own, so what it
    // restores can come only from the stored values. Its rows are filled first because the stored
    // path is a path of row positions.
    QVTemplateBrowserController again(*manager, defaults);
    again.refreshCollectionList();
    again.restoreSelection();
    ASSERT_NE(again.selectedCollection(), nullptr);
    EXPECT_EQ(again.selectedCollection()->title(), "My Stuff");
    EXPECT_EQ(again.templateMatrix().selectedIndex(), 0);

    // Stored selections that no longer fit.
    struct StaleCase {
        std::vector<std::int64_t> path;
        const char* expected;
    };
    // Read innermost first. {99, 3}: Compositions has no collection 99, so its header is taken.
    // {7}: counting All, Blank, Recent and the five categories from 0, 7 is Titles. {9}: past the
    // last top-level row, so Blank. {0, 12}: there is no category 12, so Blank again.
    for (const StaleCase& c : {StaleCase{{99, 3}, "Compositions"}, StaleCase{{7}, "Titles"},
                               StaleCase{{9}, "Blank"}, StaleCase{{0, 12}, "Blank"}}) {
        rt::PropertyList::Array stored;
        for (const std::int64_t v : c.path)
            stored.emplace_back(v);
        defaults.setObject(QVTemplateBrowserController::kSelectedCollectionKey, rt::PropertyList(stored));
        // The defaults still hold what storeSelection wrote above. Removing the type leaves the
        // path alone to decide the result.
        defaults.removeObject(QVTemplateBrowserController::kSelectedCollectionTypeKey);
        QVTemplateBrowserController restored(*manager, defaults);
        restored.refreshCollectionList();
        restored.restoreSelection();
        ASSERT_NE(restored.selectedCollection(), nullptr);
        EXPECT_EQ(restored.selectedCollection()->title(), c.expected);
    }
}

TEST_F(TemplateBrowserTest, OpeningHandsOverTheNewDocumentSettings)
{
    std::vector<std::string> files;
    std::vector<rt::PropertyList::Dictionary> untitled;
    // The opener's first function takes the path of a template file, the second the settings for a
    // blank document. Both only record what they get and report success, so the test can tell
    // which way a template went.
    browser->setOpener({[&](const std::string& path) {
                            files.push_back(path);
                            return true;
                        },
                        [&](const rt::PropertyList::Dictionary& settings) {
                            untitled.push_back(settings);
                            return true;
                        }});
    EXPECT_FALSE(browser->openTemplate()); // nothing selected

    browser->selectRow(1);
    // Index 4 is the last entry of Blank's own order.
    browser->templateMatrix().selectIndex(4); // Title
    // A reference, so the assignments change the controller's own values, which openTemplate then
    // turns into settings. 125 frames at 25 frames per second is five seconds.
    auto& choices = browser->choices();
    choices.width = 1920;
    choices.height = 1080;
    choices.frameRate = 25;
    choices.ntsc = false;
    choices.durationInFrames = 125;
    ASSERT_TRUE(browser->openTemplate());
    ASSERT_EQ(untitled.size(), 1u);
    const rt::PropertyList::Dictionary& settings = untitled[0];
    EXPECT_EQ(settings.at(kNewDocumentName).string(), "Title @ 1920 x 1080");
    // No preset was chosen, so the settings carry the custom preset's identifier, and the name is
    // built from the template's title and the chosen size.
    EXPECT_EQ(settings.at(kNewDocumentPresetTag).string(), kNewDocumentCustomPresetIdentifier);
    EXPECT_TRUE(settings.at(kNewDocumentCreateBlankDocument).boolValue());
    // A blank document has no template file, so the path key is left out altogether rather than
    // stored empty.
    EXPECT_EQ(settings.count(kNewDocumentPath), 0u);
    EXPECT_EQ(settings.at(kNewDocumentType).integerValue(), 4);
    EXPECT_EQ(settings.at(kNewDocumentDuration).integerValue(), 125);
    EXPECT_EQ(settings.size(), 12u); // the thirteen keys but the path
    // The keys as the document controller reads them, and the custom preset's identifier.
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings)
        keys.push_back(key);
    // Sorted so that the comparison does not depend on the order in which the dictionary hands out
    // its entries.
    std::sort(keys.begin(), keys.end());
    // The keys are spelled out here instead of using the constants: a constant whose text changed
    // would still pass the checks above, but fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"NewDocument360ProjectMode", "NewDocumentCreateBlankDocument",
                                              "NewDocumentDuration", "NewDocumentFieldOrder", "NewDocumentFrameRate",
                                              "NewDocumentHeight", "NewDocumentINTSC", "NewDocumentName",
                                              "NewDocumentPAR", "NewDocumentPresetTag", "NewDocumentType",
                                              "NewDocumentWidth"}));
    EXPECT_EQ(settings.at("NewDocumentPresetTag").string(), "1F016037-D4A9-40F3-B05C-C53A3F08F2AB");
    EXPECT_EQ(settings.at("NewDocumentWidth").integerValue(), 1920);
    EXPECT_EQ(settings.at("NewDocumentHeight").integerValue(), 1080);
    EXPECT_EQ(settings.at("NewDocumentFrameRate").realValue(), 25.0);
    EXPECT_FALSE(settings.at("NewDocumentINTSC").boolValue());
    // This key is absent from the settings of a blank document, so its spelling is checked on the
    // constant itself.
    EXPECT_EQ(std::string(kNewDocumentPath), "NewDocumentPath");

    browser->selectRow(rowTitled("My Stuff"));
    browser->templateMatrix().selectIndex(0);
    ASSERT_TRUE(browser->openTemplate());
    ASSERT_EQ(files.size(), 1u);
    // Only the file name can be compared, since the directory is a new temporary one on each run.
    EXPECT_EQ(fs::path(files[0]).filename(), "Thing.plxn");

    // A template whose header cannot be read does not open.
    browser->selectRow(rowTitled("Compositions"));
    // Narrowing the category to one match makes index 0 the wanted template without depending on
    // its place in the sorted list.
    browser->setSearchText("Hostile");
    browser->templateMatrix().selectIndex(0);
    EXPECT_FALSE(browser->openTemplate());
    // The count is still the one from Thing: the refusal came before the opener was given a path.
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(TemplateBrowserTest, DropsOnTheOutline)
{
    rt::Pasteboard board("tmbrowser-drops");
    const std::string drops = scratch + "/drops";
    fs::create_directories(drops);
    for (const char* name : {"New.plxn", "Caps.PLXN", "Fx.plxe"})
        std::ofstream(drops + "/" + name) << "<qvml/>";
    // Puts file names on the pasteboard one per line, each line ended by a newline. The type is
    // declared before its data is set, as for the other kinds of drag below.
    const auto files = [&](std::initializer_list<const char*> names) {
        std::string text;
        for (const char* name : names)
            text += drops + "/" + name + "\n";
        board.declareTypes({rt::Pasteboard::kTypeFileNames});
        board.setString(text, rt::Pasteboard::kTypeFileNames);
    };
    const long mine = rowTitled("My Stuff");
    const long lower = rowTitled("Lower Thirds");
    // The extension is compared with its case: Caps.PLXN is refused where New.plxn is accepted.
    files({"Caps.PLXN"});
    EXPECT_EQ(browser->validateDrop(board, mine), kWGDragOperationNone);
    // One fitting file is enough for the drop to be offered. Accepting it then takes New.plxn and
    // leaves Fx.plxe out, as the file checks below confirm.
    files({"New.plxn", "Fx.plxe"});
    EXPECT_EQ(browser->validateDrop(board, mine), kWGDragOperationCopy);
    EXPECT_EQ(browser->validateDrop(board, rowTitled("Compositions")), kWGDragOperationNone); // a header
    // Lower Thirds takes neither file, even though its own template Wipe has the same extension as
    // Fx.plxe.
    EXPECT_EQ(browser->validateDrop(board, lower), kWGDragOperationNone);
    ASSERT_TRUE(browser->acceptDrop(board, mine));
    const std::string stuff = scratch + "/user/Plexa Templates.localized/Compositions.localized/My Stuff";
    // An accepted file gets a folder named after it: New.plxn becomes New/New.plxn. The refused
    // file is looked for both loose and in such a folder.
    EXPECT_TRUE(fs::exists(stuff + "/New/New.plxn"));
    EXPECT_FALSE(fs::exists(stuff + "/Fx.plxe"));
    EXPECT_FALSE(fs::exists(stuff + "/Fx/Fx.plxe"));

    // Templates: a system one is copied (into the user mirror), a user one
    // moved; a template dropped where it lies stays.
    browser->selectRow(rowTitled("My Stuff"));
    // Holds the document itself, so it stays alive while the drops below change the list it was
    // found in.
    std::shared_ptr<TMDocument> fresh;
    for (const auto& d : browser->searchFilteredTemplates())
        if (d->title() == "New")
            fresh = d;
    ASSERT_TRUE(fresh);
    board.declareTypes({TMDocument::kPasteType});
    // Template archives are written one per line, like the file names.
    board.setData(fresh->archive() + "\n", TMDocument::kPasteType);
    EXPECT_EQ(browser->validateDrop(board, rowTitled("My Stuff")), kWGDragOperationMove);
    EXPECT_TRUE(browser->acceptDrop(board, rowTitled("My Stuff"))); // already there: nothing moves
    EXPECT_TRUE(fs::exists(stuff + "/New/New.plxn"));
    EXPECT_EQ(browser->validateDrop(board, rowTitled("Lower Thirds")), kWGDragOperationNone); // a project on titles
    // The first of the two Basics rows, the system one. The drop does not write into the system
    // tree: the template arrives in a user folder of the same name, and since it was a user
    // template it leaves My Stuff.
    const long systemBasics = rowTitled("Basics");
    ASSERT_TRUE(browser->acceptDrop(board, systemBasics));
    const std::string mirror = scratch + "/user/Plexa Templates.localized/Compositions.localized/Basics";
    EXPECT_TRUE(fs::exists(mirror + "/New/New.plxn"));
    EXPECT_FALSE(fs::exists(stuff + "/New"));

    // A collection: never onto itself; onto another, its templates copied.
    const TMCollection* thirds = browser->itemAtRow(rowTitled("Lower Thirds"));
    board.declareTypes({TMCollection::kPasteType});
    board.setData(const_cast<TMCollection*>(thirds)->archive(), TMCollection::kPasteType);
    EXPECT_EQ(browser->validateDrop(board, rowTitled("Lower Thirds")), kWGDragOperationNone);
    EXPECT_EQ(browser->validateDrop(board, rowTitled("My Stuff")), kWGDragOperationNone); // another kind
    // The folder is made on disk directly, so a forced refresh is needed before it has a row. The
    // search for "Mine" looks at rows only, so the template of that title does not get in the way.
    fs::create_directories(scratch + "/user/Plexa Templates.localized/Titles.localized/Mine");
    browser->refreshTemplateList(true);
    const long mineTitles = rowTitled("Mine");
    ASSERT_GE(mineTitles, 0);
    EXPECT_EQ(browser->validateDrop(board, mineTitles), kWGDragOperationCopy);
    ASSERT_TRUE(browser->acceptDrop(board, mineTitles));
    const std::string titles = scratch + "/user/Plexa Templates.localized/Titles.localized/Mine";
    EXPECT_TRUE(fs::exists(titles + "/Lower/Lower.plxi"));
    EXPECT_TRUE(fs::exists(titles + "/Wipe/Wipe.plxe"));
    // The source collection keeps its templates, which tells this copy from the move made with a
    // single user template above.
    EXPECT_TRUE(fs::exists(scratch + "/system/Templates.localized/Titles.localized/Lower Thirds.localized/Lower/Lower.plxi"));
}

TEST_F(TemplateBrowserTest, DeletingGoesThroughTheTrash)
{
    std::string trashed;
    // The trash function is a lambda without captures, so it reaches the local string through this
    // static pointer. The assignment is a statement of its own because a static's initializer runs
    // only once, which would leave a stale address if the test were repeated.
    static std::string* gTrashed = nullptr;
    gTrashed = &trashed;
    // The function is shared by the whole process, so the one found here is put back in the last
    // line of the test.
    const QVFileManagerAdditions::MoveToTrash previousTrash = QVFileManagerAdditions::moveToTrashFunction();
    QVFileManagerAdditions::setMoveToTrash([](const std::string& path, std::string*) {
        *gTrashed = path;
        std::error_code error;
        fs::remove_all(path, error);
        return !error;
    });
    // All and Recent never delete; system templates never.
    browser->selectRow(0);
    browser->templateMatrix().selectIndex(0);
    EXPECT_FALSE(browser->canDeleteSelectedDocument());
    browser->selectRow(rowTitled("Compositions"));
    // Intro is a system template and Thing a user one, both listed under the same category; the
    // search puts each at index 0 in turn, so only their origin differs.
    browser->setSearchText("Intro");
    browser->templateMatrix().selectIndex(0);
    EXPECT_FALSE(browser->canDeleteSelectedDocument());
    browser->setSearchText("Thing");
    browser->templateMatrix().selectIndex(0);
    EXPECT_TRUE(browser->canDeleteSelectedDocument());
    // The argument chooses what is meant: true the selected template, false the selected
    // collection. removeSelectedItem takes it the same way.
    EXPECT_EQ(browser->deleteWarningText(true), "Are you sure you want to delete the template \"Thing\"?");
    EXPECT_TRUE(browser->removeSelectedItem(true));
    // The whole folder of the template goes to the Trash, not just the project file in it.
    EXPECT_EQ(fs::path(trashed).filename(), "Thing");
    browser->setSearchText("");

    browser->selectRow(rowTitled("My Stuff"));
    EXPECT_EQ(browser->deleteWarningText(false), "Are you sure you want to delete the collection \"My Stuff\"?");
    EXPECT_TRUE(browser->removeSelectedItem(false));
    EXPECT_EQ(rowTitled("My Stuff"), -1);
    // A system collection cannot be removed; without a Trash, the alert says why.
    browser->selectRow(rowTitled("Basics"));
    EXPECT_FALSE(browser->removeSelectedItem(false));
    QVFileManagerAdditions::setMoveToTrash(nullptr);
    // A new user collection could be deleted as My Stuff was, so the failure here comes from the
    // missing trash function alone.
    fs::create_directories(scratch + "/user/Plexa Templates.localized/Compositions.localized/Other");
    browser->refreshTemplateList(true);
    browser->selectRow(rowTitled("Other"));
    std::string message;
    EXPECT_FALSE(browser->removeSelectedItem(false, &message));
    EXPECT_EQ(message, "Unable to delete the collection \"Other\".");
    QVFileManagerAdditions::setMoveToTrash(previousTrash);
}

TEST_F(TemplateBrowserTest, ThemeMenuAndDisabledCommands)
{
    int selected = -1;
    // The theme is found without regard to case. The empty strings are entries too and count in
    // the index: Any Theme 0, empty 1, News 2, Sports 3, Home Movies 4.
    const std::vector<std::string> items = browser->themeMenuItems("home MOVIES", selected);
    EXPECT_EQ(items, (std::vector<std::string>{"Any Theme", "", "News", "Sports", "Home Movies", "", "New Theme...",
                                               "Delete Theme"}));
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(browser->themeMenuItems("sports", selected).size(), 7u); // a system theme: no delete item
    EXPECT_EQ(selected, 3);
    // An empty name stands for no theme and selects Any Theme.
    browser->themeMenuItems("", selected);
    EXPECT_EQ(selected, 0);
    for (const char* command : {"newDocument:", "importFiles:", "importAsDocument:", "openTemplateBrowser:",
                                "openDocumentWithClips:"})
        EXPECT_FALSE(QVTemplateBrowserController::isApplicationCommandEnabled(command)) << command;
    EXPECT_TRUE(QVTemplateBrowserController::isApplicationCommandEnabled("copy:"));
}

TEST(TemplateBrowserSettings, PresetChoiceAndMigration)
{
    const std::vector<std::string> visible{"tag-a", "tag-b"};
    {
        rt::UserDefaults defaults{std::string()};
        defaults.setString(QVTemplateBrowserController::kSelectedPresetTagKey, "tag-b");
        // A default preset wins over the stored tag.
        EXPECT_EQ(QVTemplateBrowserController::choosePreset("tag-a", defaults, visible, "").tag, "tag-a");
        // With no default preset the stored tag wins over the last argument, and nothing needs
        // converting.
        const auto stored = QVTemplateBrowserController::choosePreset("", defaults, visible, "tag-a");
        EXPECT_EQ(stored.tag, "tag-b");
        EXPECT_FALSE(stored.migrated);
    }
    {
        rt::UserDefaults defaults{std::string()};
        // Only an index is stored: entry 1 of the visible presets is tag-b. The choice reports the
        // migration and writes the tag, so the next call finds it directly.
        defaults.setInteger(QVTemplateBrowserController::kSelectedPresetIndexKey, 1);
        const auto migrated = QVTemplateBrowserController::choosePreset("", defaults, visible, "tag-a");
        EXPECT_EQ(migrated.tag, "tag-b");
        EXPECT_TRUE(migrated.migrated);
        EXPECT_EQ(defaults.stringForKey(QVTemplateBrowserController::kSelectedPresetTagKey), "tag-b");
    }
    {
        rt::UserDefaults defaults{std::string()};
        defaults.setInteger(QVTemplateBrowserController::kSelectedPresetIndexKey, 9); // no such preset
        const auto custom = QVTemplateBrowserController::choosePreset("", defaults, visible, "tag-a");
        EXPECT_TRUE(custom.custom);
        EXPECT_EQ(defaults.stringForKey(QVTemplateBrowserController::kSelectedPresetTagKey), "");
    }
    {
        rt::UserDefaults defaults{std::string()};
        // With neither a tag nor an index stored, the last argument is the fallback. The custom
        // identifier stored next is not among the visible presets, yet it is recognized.
        EXPECT_EQ(QVTemplateBrowserController::choosePreset("", defaults, visible, "tag-a").tag, "tag-a");
        defaults.setString(QVTemplateBrowserController::kSelectedPresetTagKey, kNewDocumentCustomPresetIdentifier);
        EXPECT_TRUE(QVTemplateBrowserController::choosePreset("", defaults, visible, "tag-a").custom);
    }
}

TEST(TemplateBrowserSettings, PaneRules)
{
    // 30 to 25 in timecode keeps the time; frames display keeps the count;
    // a missing old rate keeps the count.
    EXPECT_EQ(QVTemplateBrowserController::durationAfterRateChange(300, 30, 25, false), 250);
    // Keeping 300 frames makes the time grow from 300 / 30 = 10 seconds to 300 / 25 = 12.
    EXPECT_EQ(QVTemplateBrowserController::durationAfterRateChange(300, 30, 25, true), 300);
    EXPECT_EQ(QVTemplateBrowserController::durationAfterRateChange(300, 0, 25, false), 300);
    EXPECT_FALSE(QVTemplateBrowserController::areDurationAndResolutionValid(0, false, 1920, 1080));
    // The second argument turns the size check on: a width of 0 is refused here and ignored in the
    // next line. The duration is checked either way.
    EXPECT_FALSE(QVTemplateBrowserController::areDurationAndResolutionValid(10, true, 0, 1080));
    EXPECT_TRUE(QVTemplateBrowserController::areDurationAndResolutionValid(10, false, 0, 0));
    // A force of 0 applies the rules, 1 hides and 2 shows. before is the pane's visibility going
    // in, after the one expected.
    struct PaneCase {
        int force;
        bool custom, blank, file, before, after;
    };
    const PaneCase cases[] = {
        {0, true, true, false, false, true},   // the custom item with a blank document: shows
        {0, true, false, true, true, false},   // a template with a file: hides
        {0, false, true, false, true, false},  // a preset: hides
        {0, true, false, false, true, true},   // nothing selected: stays
        {1, true, true, false, true, false},   // forced hide
        {2, false, false, true, false, true},  // forced show
        {0, false, false, false, false, false},
    };
    // On a failure the inputs are printed as digits without spaces: 01100 is the first case, with
    // force 0, custom and blank set, file and before not.
    for (const PaneCase& c : cases)
        EXPECT_EQ(QVTemplateBrowserController::customPaneVisibleAfterUpdate(c.force, c.custom, c.blank, c.file,
                                                                            c.before),
                  c.after)
            << c.force << c.custom << c.blank << c.file << c.before;
}

TEST(TemplateBrowserFrameRates, LookupsTakeTheNearestTableRate)
{
    struct RateCase {
        double rate;
        int index;
    };
    // 26 goes to the entry for 25, and rates outside the table stop at its ends: 10 and 0 give
    // index 0, 1000 gives 12.
    for (const RateCase& c : {RateCase{23.976, 2}, RateCase{29.97, 5}, RateCase{10, 0}, RateCase{26, 4},
                              RateCase{1000, 12}, RateCase{59.94, 8}, RateCase{0, 0}})
        EXPECT_EQ(QVTemplateBrowserController::frameRatePopUpIndexForFrameRate(c.rate), c.index) << c.rate;
    double rate = 0;
    bool ntsc = false;
    // An index outside the table is not clamped to the last entry but gives 29.97 with the NTSC
    // flag. The flag is then true when index 4 is asked for, so the last check also shows that the
    // lookup clears it.
    QVTemplateBrowserController::frameRateForIndex(99, rate, ntsc);
    EXPECT_EQ(rate, 29.97);
    EXPECT_TRUE(ntsc);
    QVTemplateBrowserController::frameRateForIndex(4, rate, ntsc);
    EXPECT_EQ(rate, 25);
    EXPECT_FALSE(ntsc);
}

} // namespace qvtemplatebrowser_test
