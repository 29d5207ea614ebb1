/*
 * Builds library trees from a temporary copy of the fixture folders and checks what the module
 * makes of them: path lookup, category rows, navigation, search, settings, the tree archive,
 * thumbnail reads and the tree shown inside a host application. The tests share one fixture class,
 * which gives each test its own folder, defaults and module. A tree exists only after buildTree,
 * so lookups follow that call. Clicks are played through the top pane, which changes the folder,
 * filter and selection that the module then reports. Some state is process-wide: the factory
 * registry, library root entry, thumbnail cache, main loop, notification center, theApp and the
 * host bridge. Tests that swap or fill these put them back or clear them.
 */
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryCache.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Application/QVPreferenceNotifications.h>
#include <Talvex/Library/QVLibThumbnail.h>

#include "../Document/DocumentTestSupport.h"

#include "../../platform/runtime/fixtures/ScopedEnvironment.h"
#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <Talvex/Application/QVApplication.h>

#include <paramlink/QVFactories.h>
#include <reelbase/HostBridge.h>
#include <reelbase/HostBridgeFake.h>
#include <paramlink/QVFactory.h>
#include <runtime/FileSystem.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <Talvex/UI/QVMovieViewToo.h>
#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <vector>
#include <filesystem>

namespace {

using Entry = QVLibraryEntry;

// A copy of the library fixture (the module writes its default folders into
// the user root) with the four roots pointed at it, and defaults of its own.
class QVLibraryModuleTest : public ::testing::Test {
protected:
    // The library folders are copied before the module is made, and the module has its defaults
    // before a test body runs. No tree is built here, because some tests check settings or the
    // saved categories without one.
    void SetUp() override
    {
        registerBuiltInFactories(QVFactories::getInstance());
        plexatest::LibraryRoots::copyFixtureTo(temp.path());
        // The test owns the defaults and hands the module a plain pointer, so further modules made
        // in a test can share the same settings, the stored cache key among them.
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
    }
    void TearDown() override
    {
        // The module goes while its defaults, the roots and the folders on disk still exist.
        module.reset();
    }
    // Searches by file names ("Content.localized"), not display names, and gives nullptr when
    // nothing matches. It starts at the current root on each call, so after a rebuild or a change
    // of module it must be called again; entries found earlier belong to the earlier tree.
    Entry* at(const std::string& path) { return QVLibraryModuleBase::getEntryForPath(path, module->getRootEntry(), false); }

    // Members are destroyed in reverse order of declaration. The module must stay below the
    // defaults it points to, and the folder must stay first so that it outlives everything that
    // uses its files.
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVLibraryModule> module;
};

// Checks both results of one build: the folders and string files written to disk, and the merged
// tree in memory, where entries from several roots appear under one category folder.
TEST_F(QVLibraryModuleTest, BuildsTheMergedTreeWithItsFolders)
{
    module->buildTree();
    ASSERT_TRUE(module->hasTree());
    // The loop runs over the module's own list, so a folder added there is checked here without a
    // change to this test.
    for (const char* folder : QVLibraryModule::libraryDirectories)
        EXPECT_TRUE(rt::FileSystem::isDirectory(temp / (std::string("user/") + folder))) << folder;
    EXPECT_TRUE(rt::FileSystem::exists(temp / "user/Shapes.localized/.localized/en.strings"));

    for (const char* name : {"Content.localized", "Gradients.localized", "Text Styles.localized",
                             "Behaviors.localized", "Music.localized", "Photos.localized"})
        EXPECT_NE(at(name), nullptr) << name;
    Entry* content = at("Content.localized");
    // Only the bits inside kRootMask are compared, so other flags may differ. The warm start test
    // expects the same value from a tree read back from the archive, so the two must stay equal.
    EXPECT_EQ(content->getFlags() & Entry::kRootMask, 0x4860u);
    EXPECT_NE(at("Content.localized/old.txt"), nullptr) << "the older user root is merged in";
    EXPECT_NE(at("Content.localized/Bundled.txt"), nullptr);
    EXPECT_EQ(at("Music.localized")->numberOfDescendants(), 0u) << "no media library here";
    EXPECT_TRUE(at("Gradients.localized")->isInUserDir()) << "every folder counts as the user's";
}

// Pins what a lookup answers at its edges. Callers depend on the difference between the start
// entry, a real match and nullptr.
TEST_F(QVLibraryModuleTest, PathLookupEdges)
{
    module->buildTree();
    Entry* root = module->getRootEntry();
    // An empty path names the starting entry itself, while an absent path names nothing. Treating
    // the two alike would turn a missing path into the library root.
    EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::string(""), root, false), root);
    EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::nullopt, root, false), nullptr);
    EXPECT_EQ(at("Content.localized/"), nullptr) << "a path ending in / finds nothing";
    EXPECT_NE(at("Content.localized/Stills/Wide.png"), nullptr);
    // The last argument switches the match to display names, so "Content" finds the folder stored
    // as "Content.localized".
    EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::string("/Content/Stills"), root, true),
              at("Content.localized/Stills"))
        << "by display names a leading / is skipped";
    // Whole components must match: "Stil" is only the beginning of "Stills" and finds nothing.
    EXPECT_EQ(at("Content.localized/Stil"), nullptr);
}

// Covers reading settings with values out of range, and writing them under the "QVLibrary::"
// prefix. No tree is needed for either.
TEST_F(QVLibraryModuleTest, SettingsAreClampedAndPrefixed)
{
    // Sizes are held to 32 through 128, and the slider shows the place in that range. A stored 80
    // stays 80 and gives (80 - 32) / (128 - 32) = 0.5, while 10 becomes 32 and gives 0, and 500
    // becomes 128 and gives 1.
    const struct {
        int stored;
        int loaded;
        double slider;
    } cases[] = {{10, 32, 0.0}, {500, 128, 1.0}, {80, 80, 0.5}};
    for (const auto& c : cases) {
        // The value goes straight into the defaults, past the module, so it is loadSettings that
        // has to limit it.
        defaults->setInteger("QVLibrary::ThumbnailSize", c.stored);
        module->loadSettings();
        EXPECT_EQ(module->getThumbnailSize(), c.loaded);
        EXPECT_DOUBLE_EQ(module->thumbnailSliderValue(), c.slider);
    }
    EXPECT_EQ(module->getViewMode(), 2) << "the library's default view mode";
    // Column and direction are set apart but read as one selector: "Size" with descending gives
    // sizeDescending. The column is also saved at once under its prefixed key, without a separate
    // call to store settings.
    module->setSortColumn("Size");
    module->setSortIsDescending(true);
    EXPECT_EQ(module->getSortSelector(), QVLibraryEntry::SortOrder::sizeDescending);
    EXPECT_EQ(defaults->stringForKey("QVLibrary::SortColumn").value_or(""), "Size");
}

// Runs as one long session, where each part starts from the folder and history the part before
// left behind. A step moved or removed here changes what Back, Forward and the step counts mean
// further down.
TEST_F(QVLibraryModuleTest, NavigationHistorySearchAndTypeSelect)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    // findTopPaneEntry takes the index by reference, so a variable is needed even though only the
    // returned pointer is used. A name it does not find is met by the null check that follows.
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    ASSERT_NE(content, nullptr);
    module->setRootFolder(at("Content.localized"));
    ASSERT_EQ(module->getTopEntry(), at("Content.localized"));
    EXPECT_EQ(module->pathPopupItems(), (std::vector<std::string>{"Content"}));

    Entry* stills = at("Content.localized/Stills");
    module->setRootFolder(stills);
    EXPECT_EQ(module->getTopEntry(), stills);
    // The pop-up items are display names, with the shown folder first and its parents after it.
    // The root itself is left out.
    EXPECT_EQ(module->pathPopupItems(), (std::vector<std::string>{"Stills", "Content"}));
    EXPECT_FALSE(module->canGoForward());
    // Taken before the call with a file. setRootFolder on an entry that is no folder must leave
    // both the history and the shown folder alone, or Back would need an extra press that changes
    // nothing.
    const std::size_t steps = module->backCount();
    module->setRootFolder(at("Content.localized/notes.txt"));
    EXPECT_EQ(module->backCount(), steps) << "a leaf adds no step";
    EXPECT_EQ(module->getTopEntry(), stills);

    module->goBack();
    EXPECT_EQ(module->getTopEntry(), at("Content.localized")) << "Back returns";
    EXPECT_TRUE(module->canGoForward());
    module->goForward();
    EXPECT_EQ(module->getTopEntry(), stills);

    module->nudgeUp();
    EXPECT_EQ(module->getTopEntry(), at("Content.localized"));
    module->nudgeUp();
    // Counted after the second nudge, so the check covers just the next two calls. Showing the
    // root and then nudging up from it may add one step between them, not two.
    const std::size_t before = module->backCount();
    module->setTopEntry(module->getRootEntry());
    module->nudgeUp();
    EXPECT_EQ(module->getTopEntry(), module->getRootEntry()) << "up from the top shows the same folder";
    EXPECT_EQ(module->backCount(), before + 1);

    // Search narrows; hiding the bar empties the field, but the list stays
    // narrowed by the old text until the next search action.
    module->setTopEntry(at("Content.localized"));
    module->setSearchBarHidden(false);
    // The search text is in capitals and still finds notes.txt, so matching ignores case. The
    // filter nevertheless keeps the text as typed, which is why "NOTES" is expected below.
    module->doSearch("NOTES");
    ASSERT_EQ(module->visibleEntries().size(), 1u) << "notes.txt (no folder holds a match)";
    module->setSearchBarHidden(true);
    EXPECT_EQ(module->getSearchFieldText(), "");
    EXPECT_EQ(module->getViewFilter().getName(), "NOTES");
    EXPECT_EQ(module->visibleEntries().size(), 1u);
    // Passing the emptied field's text plays the next search action. Only now does the filter lose
    // "NOTES" and the list widen again.
    module->doSearch(module->getSearchFieldText());
    EXPECT_EQ(module->getViewFilter().getName(), "");
    // A lower bound rather than an exact count, so files can be added to the fixture folder.
    EXPECT_GT(module->visibleEntries().size(), 5u);

    // The second argument is the time of the key press. From 10.0 to 11.5 is a gap of 1.5, so "b"
    // starts a new string; from 11.5 to 12.0 is 0.5, so "c" is joined to it and gives "bc". The
    // limit lies somewhere between those two gaps.
    module->appendSearchString("a", 10.0);
    module->appendSearchString("b", 11.5);
    EXPECT_EQ(module->getSearchString(), "b");
    module->appendSearchString("c", 12.0);
    EXPECT_EQ(module->getSearchString(), "bc");
}

// Checks the first column's fixed order and then the rows below each category. The names at
// positions 0 and 15 pin both ends of the list, which other tests index by number.
TEST_F(QVLibraryModuleTest, SixteenCategoriesWithTheirRows)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    ASSERT_EQ(pane.numberOfCategories(), 16u);
    EXPECT_EQ(pane.getCategory(0)->getDisplayName(), "Behaviors");
    EXPECT_EQ(pane.getCategory(15)->getDisplayName(), "Favorites Menu");
    // The rows of the second column come from the tree and are made by this call, so buildTree has
    // to run first.
    pane.refreshDescendants();
    for (std::size_t i = 0; i < 16; ++i) {
        QVLibraryTopPaneEntry& category = *pane.getCategory(i);
        SCOPED_TRACE(category.getName());
        // The font, music and photo categories have no all-items row. They may also be empty, so
        // the check below asks for the count first and reads row 0 only when there is one.
        const bool media = category.getIncludeType1() == QVLibraryModule::kFontItemType ||
                           category.getIncludeType1() == QVLibraryModule::kMusicItemType ||
                           category.getIncludeType1() == QVLibraryModule::kPhotoItemType;
        if (media) {
            EXPECT_TRUE(category.numberOfDescendants() == 0 || !category.getDescendant(0)->getIsAllItem());
        } else {
            // Stops the test when there are no rows, since the next line reads row 0.
            ASSERT_GE(category.numberOfDescendants(), 1u);
            EXPECT_TRUE(category.getDescendant(0)->getIsAllItem());
        }
    }
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    // Content: the all-items row and the Stills folder row.
    ASSERT_EQ(content->numberOfDescendants(), 2u);
    EXPECT_EQ(content->getDescendant(1)->getName(), "Stills");
    EXPECT_TRUE(content->getDescendant(1)->getIsInUserDir());
    // With no filter every item counts. The number is worked out from the tree rather than written
    // here, so the row's title and the entries shown later must agree with the same count.
    const std::size_t items = QVLibraryTopPaneController::allDirectoryItems(*at("Content.localized"), nullptr);
    EXPECT_EQ(content->getDescendant(0)->getName(), "All (" + std::to_string(items) + " items)");

    pane.switchToCategory(*content);
    pane.selectRow(0);
    ASSERT_EQ(module->getTopEntry(), module->getAllDirectory());
    EXPECT_EQ(module->getTopEntry()->numberOfDescendants(), items);
    Entry* wide = nullptr;
    // The all-items folder is flat: a file from a subfolder is a direct child of it. Its name is
    // the path from the library root, so the search compares the last component instead.
    for (const auto& e : module->getTopEntry()->getDescendants())
        if (e->getLastPathComponent() == "Wide.png")
            wide = e.get();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getName(), "Content.localized/Stills/Wide.png");
    // What the view holds is a copy that points back to the entry in the tree, so the two are
    // different objects for one file.
    EXPECT_EQ(wide->getCloneOf(), at("Content.localized/Stills/Wide.png"));
}

// Checks that a switch either happens completely or not at all. A refused switch must leave the
// folder, category, filter and preview as they were, because a half-done one would show one
// category's folder through another's filter.
TEST_F(QVLibraryModuleTest, SwitchingToACategoryShowsItsAllItemsViewOnlyWhenItHasOne)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    pane.refreshDescendants();
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    QVLibraryTopPaneEntry* fonts = pane.findTopPaneEntry("Library Top Pane Fonts", index);
    QVLibraryTopPaneEntry* gradients = pane.findTopPaneEntry("Library Top Pane Gradients", index);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(gradients, nullptr);
    // A second-column row is no category of the first column.
    QVLibraryTopPaneEntry* stills = content->getDescendant(1);
    ASSERT_NE(stills, nullptr);
    struct Case {
        const char* what;
        QVLibraryTopPaneEntry* category;
        const char* folder; ///< the folder answered, null: none
    };
    // The order of the cases matters. "already selected" is refused only because the case before
    // it selected Content, and Gradients at the end shows that a real switch still works after
    // three refusals.
    const Case cases[] = {
        {"content", content, "Content.localized"},
        {"already selected", content, nullptr},
        {"no all-items row", fonts, nullptr},
        {"a row of the second column", stills, nullptr},
        {"gradients", gradients, "Gradients.localized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state before the switch is kept here so that a refused case can be compared with it
        // afterwards.
        Entry* top = module->getTopEntry();
        QVLibraryTopPaneEntry* selected = pane.selectedCategory();
        const KWUUID include = module->getViewFilter().getIncludeType1();
        // A preview is set before every case, so both outcomes can be seen: a real switch clears
        // it and a refused one keeps it. Without this the null check after a switch would prove
        // nothing.
        module->setPreviewedEntry(at("Content.localized/notes.txt"));
        Entry* folder = pane.switchToCategory(*c.category);
        if (!c.folder) {
            EXPECT_EQ(folder, nullptr);
            EXPECT_EQ(module->getTopEntry(), top) << "nothing changes";
            EXPECT_EQ(pane.selectedCategory(), selected);
            EXPECT_EQ(module->getViewFilter().getIncludeType1(), include);
            EXPECT_NE(module->getPreviewedEntry(), nullptr);
            continue;
        }
        EXPECT_EQ(folder, at(c.folder));
        ASSERT_NE(module->getAllDirectory(), nullptr);
        EXPECT_EQ(module->getTopEntry(), module->getAllDirectory()) << "the all-items view, not the folder";
        // Counted through the filter the switch has just set, because the view holds only entries
        // of the category's type. The returned folder is the real one in the tree, not the view.
        EXPECT_EQ(module->getTopEntry()->numberOfDescendants(),
                  QVLibraryTopPaneController::allDirectoryItems(*folder, &module->getViewFilter()));
        EXPECT_EQ(pane.selectedCategory(), c.category);
        EXPECT_TRUE(c.category->getDescendant(c.category->getSelectedDescendant())->getIsAllItem());
        EXPECT_EQ(module->getViewFilter().getIncludeType1(), c.category->getIncludeType1());
        EXPECT_EQ(module->getPreviewedEntry(), nullptr);
    }
}

// A history step holds more than a folder: it also brings back the category, the selected row, the
// view mode and the sort. The second half gives such a step a category name that cannot be found.
TEST_F(QVLibraryModuleTest, BackAndForwardRestoreTheCategoryAndItsRow)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    pane.refreshDescendants();
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    QVLibraryTopPaneEntry* behaviors = pane.findTopPaneEntry("Library Top Pane Behaviors", index);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(behaviors, nullptr);
    // Content opens on its all-items row; then its Stills folder.
    pane.categoryClicked(*content);
    ASSERT_EQ(module->getTopEntry(), module->getAllDirectory());
    pane.selectRow(1);
    ASSERT_EQ(module->getTopEntry(), at("Content.localized/Stills"));

    // One press of Back or Forward with what must be shown after it. The steps run in sequence, so
    // Forward depends on the Back before it.
    struct Step {
        const char* what;
        bool back;
        bool allItems; ///< else the Stills folder
        std::uint32_t row;
    };
    for (const Step& step : {Step{"back to all items", true, true, 0}, Step{"forward to Stills", false, false, 1},
                             Step{"back again", true, true, 0}}) {
        SCOPED_TRACE(step.what);
        step.back ? module->goBack() : module->goForward();
        EXPECT_EQ(pane.selectedCategory(), content);
        // The row is checked along with the folder, since restoring only the folder would leave
        // the wrong row highlighted in the second column.
        EXPECT_EQ(content->getSelectedDescendant(), step.row);
        if (step.allItems) {
            ASSERT_NE(module->getAllDirectory(), nullptr);
            EXPECT_EQ(module->getTopEntry(), module->getAllDirectory());
        } else {
            EXPECT_EQ(module->getTopEntry(), at("Content.localized/Stills"));
        }
    }

    // A step whose category is gone still restores the folder, the view
    // mode and the sort, and leaves the category as it is.
    pane.selectRow(1);
    module->setSortColumn("Size");
    // The entry takes a snapshot of the module when it is made, here the Stills folder sorted by
    // size. Changes made to the module afterwards do not reach it.
    QVLibraryHistoryEntry gone(*module);
    gone.setColumn0Selection("No Such Category");
    // Sort and category are now changed away from the snapshot. Otherwise the checks after
    // setDisplayState would hold even if it restored nothing.
    module->setSortColumn("Name");
    pane.categoryClicked(*behaviors);
    ASSERT_EQ(pane.selectedCategory(), behaviors);
    gone.setDisplayState(*module);
    EXPECT_EQ(pane.selectedCategory(), behaviors);
    EXPECT_EQ(module->getTopEntry(), at("Content.localized/Stills"));
    EXPECT_EQ(module->sortColumn(), "Size");
}

// The all-items view already shown is kept (its selection with it); it is
// made again once the category's rows were rebuilt, for another category,
// or when another folder is shown; going back across two categories' views
// shows the first one's items again.
TEST_F(QVLibraryModuleTest, TheAllItemsViewShownIsKeptAndMadeAgainOnlyWhenItIsNoLongerCurrent)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    pane.refreshDescendants();
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    QVLibraryTopPaneEntry* gradients = pane.findTopPaneEntry("Library Top Pane Gradients", index);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(gradients, nullptr);
    pane.categoryClicked(*content);
    ASSERT_NE(module->getAllDirectory(), nullptr);
    ASSERT_EQ(module->getTopEntry(), module->getAllDirectory());
    // The expected size of Content's view for the rest of the test, including after a trip to
    // Gradients and back.
    const std::size_t contentItems = module->getTopEntry()->numberOfDescendants();

    // What is done before the view is asked for again, and whether that must lead to a new view
    // object.
    struct Case {
        const char* what;
        std::function<void()> before;
        bool madeAgain;
    };
    // Each case continues from the one before. "shown again" expects the view made in the case
    // above it to be kept, so that one rebuild does not lead to another on every later call.
    const Case cases[] = {
        {"shown already", [] {}, false},
        {"the rows rebuilt", [&] { pane.refreshDescendants(); }, true},
        {"another folder shown", [&] { module->setTopEntry(at("Content.localized/Stills")); }, true},
        {"shown again", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(pane.selectedCategory(), content);
        c.before();
        // A weak pointer tells the old view from a new one without keeping the old one alive. A
        // plain pointer could mislead, since a new view may be placed at the address of a deleted
        // one; here lock gives null once the old view is gone.
        const std::weak_ptr<Entry> before =
            module->getAllDirectory() ? module->getAllDirectory()->weak_from_this() : std::weak_ptr<Entry>();
        const QVLibraryEntry* shown = module->getAllDirectory();
        // The first item is selected as a mark. If the view is kept, the mark is still there after
        // switchToAllDir.
        if (QVLibraryEntry* first = shown ? shown->getDescendant(0) : nullptr)
            first->select();
        pane.switchToAllDir();
        ASSERT_NE(module->getAllDirectory(), nullptr);
        EXPECT_EQ(module->getTopEntry(), module->getAllDirectory());
        EXPECT_EQ(module->getTopEntry()->numberOfDescendants(), contentItems);
        const bool same = before.lock().get() == module->getAllDirectory();
        EXPECT_EQ(!same, c.madeAgain);
        if (!c.madeAgain) {
            EXPECT_TRUE(module->getTopEntry()->getDescendant(0)->isSelected()) << "the selection stays";
        }
    }

    // Content's items, then Gradients' items, then back: Content's again.
    module->snapshotViewState();
    // The snapshot taken just before is the step that goBack returns to. It must be taken while
    // Content is still shown, or Back would have no view of Content to restore.
    ASSERT_NE(pane.switchToCategory(*gradients), nullptr);
    ASSERT_EQ(pane.selectedCategory(), gradients);
    const std::size_t gradientItems = module->getTopEntry()->numberOfDescendants();
    // The two counts have to differ, because the checks below use the count to tell whose items
    // are shown.
    ASSERT_NE(gradientItems, contentItems);
    module->goBack();
    EXPECT_EQ(pane.selectedCategory(), content);
    EXPECT_EQ(module->getTopEntry(), module->getAllDirectory());
    EXPECT_EQ(module->getTopEntry()->numberOfDescendants(), contentItems);
    module->goForward();
    EXPECT_EQ(pane.selectedCategory(), gradients);
    EXPECT_EQ(module->getTopEntry()->numberOfDescendants(), gradientItems);
}

// No tree is built, so the categories must be in the settings without one. They are saved as an
// array of dictionaries in the same order as the first column.
TEST_F(QVLibraryModuleTest, TheCategoriesAreWrittenToTheSettingsWithTheirTypeWords)
{
    QVLibraryTopPaneController& pane = module->topPane();
    const std::optional<rt::PropertyList::Array> rows = defaults->arrayForKey("QVLibrary::TopPaneEntries");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 16u);
    // The type words are held as 64-bit numbers. A word such as 0x93670732 is above 0x7fffffff, so
    // reading it back through a signed 32-bit integer would give a negative number and fail the
    // comparison.
    struct Case {
        std::size_t row;
        const char* name;
        const char* path;
        const char* icon;
        std::int64_t a1, d1, a2;
    };
    const Case cases[] = {
        {0, "Library Top Pane Behaviors", "Behaviors.localized", "M_Library_Behavior_Icon", 0x6ba535fe, 0x93670732, 0},
        {2, "Library Top Pane Generators", "Generators.localized", "M_Library_Generator_Icon", 0x3db03aa4, 0x95af90f2,
         0xe1a985fa},
        {13, "Library Top Pane Content", "Content.localized", "M_Library_ContentFolder_Icon", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rt::PropertyList& row = (*rows)[c.row];
        ASSERT_EQ(row.type(), rt::PropertyList::Type::Dictionary);
        const rt::PropertyList::Dictionary& d = row.dictionary();
        EXPECT_EQ(d.at("name").string(), c.name);
        EXPECT_EQ(d.at("path").string(), c.path);
        EXPECT_EQ(d.at("iconName").string(), c.icon);
        EXPECT_EQ(d.at("includeType_a1").integerValue(), c.a1);
        EXPECT_EQ(d.at("includeType_d1").integerValue(), c.d1);
        EXPECT_EQ(d.at("includeType_a2").integerValue(), c.a2);
        EXPECT_EQ(d.at("excludeType_a").integerValue(), 0);
        // Seven of the keys are compared by value above. The size covers the others, so a key that
        // is dropped or added shows up here.
        EXPECT_EQ(d.size(), 15u) << "three strings and twelve words";
    }
    // The rows' names: shortened in the middle, at least 17 points a line.
    EXPECT_EQ(pane.stringAttributes().lineBreak, ui::LineBreak::truncateMiddle);
    EXPECT_DOUBLE_EQ(pane.stringAttributes().minimumLineHeight, 17);
}

// Starts with renames that must be refused, on disk and in the tree alike, and ends with one that
// succeeds. The same row is used throughout, so a refusal that left it half renamed would spoil
// the last part.
TEST_F(QVLibraryModuleTest, RenamingACategoryFolderIsSafe)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    pane.refreshDescendants();
    QVLibraryTopPaneEntry& stills = *content->getDescendant(1);
    rt::test::TempFolder::writeFile(temp / "user/Content.localized/Taken/keep.txt", "k");

    // These names are empty, begin with a dot or would lead out of the parent folder. A new name
    // has to be a single visible component, because it becomes part of a path on disk.
    for (const char* bad : {"", ".hidden", "a/../x", "../out"})
        EXPECT_FALSE(pane.renameRow(stills, bad)) << bad;
    ::mkdir((temp / "user/Content.localized/Empty").c_str(), 0755);
    // The folder in the way is empty on purpose: the system's rename call may replace an empty
    // directory without an error, so the refusal cannot be left to that call. It was also made
    // after buildTree, so the tree does not list it.
    EXPECT_FALSE(pane.renameRow(stills, "Empty")) << "an existing folder is never replaced";
    EXPECT_EQ(stills.getName(), "Stills") << "a failed move restores the names";
    EXPECT_NE(at("Content.localized/Stills"), nullptr);
    EXPECT_TRUE(rt::FileSystem::isDirectory(temp / "user/Content.localized/Empty"));

    // The files move with the folder, and the tree answers to the new name without another
    // buildTree.
    EXPECT_TRUE(pane.renameRow(stills, "Pictures"));
    EXPECT_TRUE(rt::FileSystem::exists(temp / "user/Content.localized/Pictures/Wide.png"));
    EXPECT_NE(at("Content.localized/Pictures"), nullptr);
}

// Follows behaviours from the factory registry to library entries and on to paste entries. It uses
// a folder entry of its own, so neither the module's tree nor its archive has a part in the
// result.
TEST_F(QVLibraryModuleTest, BehavioursFromTheRegistry)
{
    Entry folder(nullptr, "Behaviors.localized");
    QVBehaviorLibEntry::buildTreeWithRoot(&folder);
    std::size_t expected = 0;
    // The expected number comes from the registry by the same rule the list must follow: behaviour
    // factories that are not hidden. Registering another behaviour therefore needs no change here.
    for (QVFactory* f : QVFactories::getInstance().getFactories())
        if (!f->isHidden() && f->isKindOfClass(QVLibraryModule::kBehaviorType))
            ++expected;
    std::size_t listed = 0;
    // The entries lie two levels down, in a folder for each kind, so the count is gathered across
    // the inner loops.
    for (const auto& category : folder.getDescendants()) {
        EXPECT_EQ(QVLibraryText::pathExtension(category->getName()), "localized");
        for (const auto& entry : category->getDescendants()) {
            ++listed;
            EXPECT_TRUE(entry->isTypeOfObject(QVLibraryModule::kBehaviorType));
            // Entries made from factories stay out of the archive. A tree read back from it has to
            // add them again, which the warm start test checks through the Behaviors folder.
            EXPECT_FALSE(entry->shouldBeArchived());
        }
    }
    EXPECT_EQ(listed, expected);

    // Each entry makes a new behaviour of its factory, owned by the paste
    // entry and carrying the entry's library path; the preview is the base's
    // unless the behaviour's kind has no default movie: then a live one.
    std::size_t pasted = 0;
    for (const auto& category : folder.getDescendants())
        for (const auto& entry : category->getDescendants()) {
            SCOPED_TRACE(entry->getName());
            QVFactory* factory = entry->getFactory();
            ASSERT_NE(factory, nullptr);
            QVPasteList list;
            // The entry adds to a list the caller owns. The size is asserted before the first
            // element is read.
            ASSERT_TRUE(entry->getPasteEntries(list));
            ASSERT_EQ(list.size(), 1u);
            QVPasteEntry& paste = *list.getEntries()[0];
            ASSERT_NE(paste.getInstance(), nullptr);
            EXPECT_EQ(paste.getInstance()->getFactory(), factory);
            auto* behavior = dynamic_cast<QVBehavior*>(paste.getInstance());
            ASSERT_NE(behavior, nullptr);
            EXPECT_EQ(behavior->getName().toUTF8(), factory->description().toUTF8());
            EXPECT_TRUE(paste.isOwnedByPasteboard());
            EXPECT_EQ(paste.getName2().toUTF8(), entry->getAbsolutePath(false, 0).value_or(""));
            // Either of the two kinds is enough to count as having no default movie. Such an entry
            // answers 4; for the others the qualified call below skips the override, and both
            // answers must be the same.
            const bool noMovie = factory->isKindOfClass(Entry::kNoDefaultPreviewType1()) ||
                                 factory->isKindOfClass(Entry::kNoDefaultPreviewType2());
            if (noMovie)
                EXPECT_EQ(entry->getPreviewType(), 4);
            else
                EXPECT_EQ(entry->getPreviewType(), entry->QVLibraryEntry::getPreviewType());
            ++pasted;
        }
    EXPECT_EQ(pasted, listed);
    // An entry without a behaviour factory makes nothing.
    QVBehaviorLibEntry none(nullptr, "Nothing", nullptr);
    QVPasteList empty;
    // Failure is reported by the result, and the list is left untouched, so a caller can go on
    // with other entries.
    EXPECT_FALSE(none.getPasteEntries(empty));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(none.getPreviewType(), 0);
    EXPECT_EQ(QVLibraryDescriptionLine("one\ntwo", 1), "one\n");
    EXPECT_EQ(QVLibraryDescriptionLine("one\ntwo", 2), "two");
    EXPECT_EQ(QVLibraryDescriptionLine("one\ntwo", 3), "");
}

} // namespace

namespace {

// The archive may be used only if the stored key fits the folders and its contents can be read.
// The test takes a first build, a warm one, one with a broken archive and one with a changed
// folder, each with a new module on the same defaults.
TEST_F(QVLibraryModuleTest, WarmStartFromTheArchiveAndRebuildOnChange)
{
    module->buildTree();
    EXPECT_FALSE(module->builtFromCache());
    ASSERT_TRUE(rt::FileSystem::exists(temp / "user/.cache"));
    // The first build made the default folders after taking the key; the
    // second build writes the archive under the settled key.
    module = std::make_unique<QVLibraryModule>();
    module->setDefaults(defaults.get());
    module->buildTree();
    // A new module has no tree in memory, so what it shows must come from the archive or from the
    // folders.
    module = std::make_unique<QVLibraryModule>();
    module->setDefaults(defaults.get());
    module->buildTree();
    EXPECT_TRUE(module->builtFromCache());
    EXPECT_NE(at("Content.localized/Stills/Wide.png"), nullptr);
    EXPECT_NE(at("Behaviors.localized"), nullptr);
    EXPECT_EQ(at("Content.localized")->getFlags() & Entry::kRootMask, 0x4860u);
    EXPECT_GT(at("Behaviors.localized")->numberOfDescendants(), 0u) << "the built-in content is added anew";

    // A hostile archive under the right key: the tree is rebuilt.
    rt::FileSystem::writeFileAtomically(temp / "user/.cache", "{\"class\":\"Evil\"}");
    // Only the archive's contents were replaced; the stored key still fits. The refusal must come
    // from reading the archive, and the outcome is a full tree instead of an empty one.
    module = std::make_unique<QVLibraryModule>();
    module->setDefaults(defaults.get());
    module->buildTree();
    EXPECT_FALSE(module->builtFromCache());
    EXPECT_NE(at("Content.localized/Stills/Wide.png"), nullptr);

    // A new file changes the key.
    rt::test::TempFolder::writeFile(temp / "user/Content.localized/new.txt", "n");
    module = std::make_unique<QVLibraryModule>();
    module->setDefaults(defaults.get());
    module->buildTree();
    EXPECT_FALSE(module->builtFromCache());
    // An archive written earlier cannot list this file, so finding it shows that the tree was read
    // from the folders again.
    EXPECT_NE(at("Content.localized/new.txt"), nullptr);
}

// The view mode goes through the icon and list modes: each writes the
// setting once and changes nothing when already shown.
TEST_F(QVLibraryModuleTest, TheViewModeSwitchesThroughTheIconAndListModes)
{
    module->buildTree();
    ASSERT_EQ(module->getViewMode(), 2);
    module->setThumbnailMode();
    EXPECT_EQ(module->getViewMode(), 1);
    EXPECT_EQ(defaults->integerForKey("QVLibrary::ViewMode"), 1);
    // 7 is planted behind the module's back as a marker. If setting the mode already shown wrote
    // the setting again, the 7 would be gone.
    defaults->setInteger("QVLibrary::ViewMode", 7);
    const std::uint64_t generation = module->listGeneration();
    module->setViewMode(1);
    EXPECT_EQ(module->listGeneration(), generation) << "already the icon view";
    EXPECT_EQ(defaults->integerForKey("QVLibrary::ViewMode"), 7);
    // A mode other than 1 (icons) or 2 (list) is ignored, and the mode shown stays.
    module->setViewMode(3);
    EXPECT_EQ(module->getViewMode(), 1) << "no such mode";
    // A real change writes the setting, replacing the 7 with 2, and raises the list generation so
    // that the list is drawn again.
    module->setHierarchicalMode();
    EXPECT_EQ(module->getViewMode(), 2);
    EXPECT_EQ(defaults->integerForKey("QVLibrary::ViewMode"), 2);
    EXPECT_GT(module->listGeneration(), generation);
}

// The path pop-up lists the shown folder and its ancestors below the root;
// choosing an item shows that folder; without a folder it holds "-".
TEST_F(QVLibraryModuleTest, ThePathPopUpListsTheShownFolderAndItsAncestors)
{
    module->buildTree();
    auto popup = std::make_shared<WGPopUpButton>();
    module->setPathPopup(popup);
    // With no folder shown the pop-up still gets one item, so it never stands empty.
    module->setTopEntry(nullptr);
    module->updatePathPopup();
    ASSERT_EQ(popup->numberOfItems(), 1);
    EXPECT_EQ(popup->itemAtIndex(0)->title(), "-");

    module->setTopEntry(at("Content.localized"));
    module->setRootFolder(at("Content.localized/Stills"));
    // setRootFolder fills the pop-up by itself; updatePathPopup is not called here.
    ASSERT_EQ(popup->numberOfItems(), 2);
    EXPECT_EQ(popup->itemAtIndex(0)->title(), "Stills");
    EXPECT_EQ(popup->itemAtIndex(1)->title(), "Content");
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    // Selecting an item only marks it. sendAction then runs the pop-up's action, as a user's
    // choice would, and that changes the folder.
    popup->selectItemAtIndex(1);
    popup->sendAction();
    EXPECT_EQ(module->getTopEntry(), at("Content.localized"));
    ASSERT_EQ(popup->numberOfItems(), 1) << "rebuilt for the folder now shown";
    EXPECT_EQ(popup->itemAtIndex(0)->title(), "Content");

    // Swipes: to the right back, to the left forward, up or down nothing,
    // and no other event.
    ui::Event swipe;
    swipe.type = static_cast<ui::EventType>(kQVSwipeEventType);
    // The choice in the pop-up left a history step, so Back from Content leads to Stills.
    swipe.deltaX = 1;
    module->swipeWithEvent(swipe);
    EXPECT_EQ(module->getTopEntry(), at("Content.localized/Stills")) << "back";
    swipe.deltaX = -1;
    module->swipeWithEvent(swipe);
    EXPECT_EQ(module->getTopEntry(), at("Content.localized")) << "forward";
    swipe.deltaX = 0;
    swipe.deltaY = 1;
    module->swipeWithEvent(swipe);
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    module->swipeWithEvent(click);
    // One check after both events: a vertical swipe and a mouse click must leave the shown folder
    // alone.
    EXPECT_EQ(module->getTopEntry(), at("Content.localized"));
}

// An idle-time thumbnail read: one at a time per module, read when the main
// loop has nothing else to do, then the list refreshed; a module that goes
// first cancels its read.
TEST_F(QVLibraryModuleTest, AnIdleTimeThumbnailReadIsQueuedOnceAndRefreshesTheList)
{
    // The test drives this loop by hand, so idle time comes only with runUntilIdle. The guard is
    // declared after the loop and therefore destroyed before it, so the main loop never points at
    // a dead object, even when an assertion ends the test early.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    struct Uninstall {
        ~Uninstall() { rt::MainLoop::install(nullptr); }
    } uninstall;
    module->buildTree();
    module->moduleViewWasInstalled(*module);
    // The thumbnail cache is shared by all modules and outlives them. It is emptied here and at
    // the end, so that a key left from elsewhere cannot pass for a read made in this test.
    QVLibThumbnail::clearCache();
    const std::string wide = temp / "user/Content.localized/Stills/Wide.png";
    const std::string logo = temp / "user/Content.localized/Logo.png";

    const std::uint64_t generation = module->listGeneration();
    module->readThumbnailCooperatively(wide, "wide-key");
    EXPECT_TRUE(module->isThumbnailReadQueued());
    // Asked while the first read is still waiting, so this request is dropped, not put in line.
    // That is why "logo-key" is still absent after the loop has run.
    module->readThumbnailCooperatively(logo, "logo-key");
    EXPECT_EQ(module->listGeneration(), generation) << "nothing read before the loop is idle";
    loop.runUntilIdle();
    EXPECT_FALSE(module->isThumbnailReadQueued());
    EXPECT_TRUE(QVLibThumbnail::cached("wide-key").has_value());
    EXPECT_FALSE(QVLibThumbnail::cached("logo-key").has_value()) << "asked while one was queued";
    // Exactly one more: one finished read refreshes the list once.
    EXPECT_EQ(module->listGeneration(), generation + 1);

    // Nothing queued: a stray notification reads nothing.
    module->readThumbnailNotification(logo, "logo-key");
    EXPECT_FALSE(QVLibThumbnail::cached("logo-key").has_value());
    // Another module's read does not take this one's.
    auto other = std::make_unique<QVLibraryModule>();
    other->setDefaults(defaults.get());
    other->moduleViewWasInstalled(*other);
    other->readThumbnailCooperatively(logo, "logo-key");
    loop.runUntilIdle();
    EXPECT_TRUE(QVLibThumbnail::cached("logo-key").has_value());
    // The thumbnail lands in the shared cache, but only the module that asked refreshes its list.
    // This one's count stays where it was.
    EXPECT_EQ(module->listGeneration(), generation + 1);

    // A module that goes before the loop is idle reads nothing.
    other->readThumbnailCooperatively(wide, "again-key");
    // Destroyed with its read still queued, which must not reach the dead module. The same image
    // was read before under another key, so a missing "again-key" means the read was cancelled and
    // not that the file was unreadable.
    other.reset();
    loop.runUntilIdle();
    EXPECT_FALSE(QVLibThumbnail::cached("again-key").has_value());
    module->moduleViewWillBeRemoved(*module);
    QVLibThumbnail::clearCache();
}

// A display preference changed: an installed module sorts again with the new
// folder placement and redraws; a removed one no longer listens.
TEST_F(QVLibraryModuleTest, ADisplayPreferenceChangeSortsAndRedrawsAnInstalledModule)
{
    doctest::ScratchPreferences preferences;
    module->buildTree();
    // Set before the module is installed, so the starting order is known whatever the preference
    // held. With folders first the plain name selector is expected.
    preferences.store().setLibraryFolderDisplay(QVPreferenceManager::kQVLibraryFoldersFirst);
    module->moduleViewWasInstalled(*module);
    ASSERT_EQ(module->getSortSelector(), QVLibraryEntry::SortOrder::name);
    const std::uint64_t generation = module->listGeneration();
    // The setter alone sets everything off: when it returns, the module has switched its selector
    // and refreshed the list. The column and direction stay; only the place of the folders
    // changes.
    preferences.store().setLibraryFolderDisplay(QVPreferenceManager::kQVLibraryFoldersLast);
    EXPECT_EQ(module->getSortSelector(), QVLibraryEntry::SortOrder::nameFoldersLast);
    EXPECT_GT(module->listGeneration(), generation);

    module->moduleViewWillBeRemoved(*module);
    // Read again after the removal, so that a refresh caused by the removal itself does not count.
    const std::uint64_t removed = module->listGeneration();
    preferences.store().setLibraryFolderDisplay(QVPreferenceManager::kQVLibraryFoldersFirst);
    EXPECT_EQ(module->listGeneration(), removed);
    // The preference now says folders first, yet the removed module keeps its last order, since it
    // no longer hears of the change.
    EXPECT_EQ(module->getSortSelector(), QVLibraryEntry::SortOrder::nameFoldersLast);
    // The other display preferences post the same notification.
    int posts = 0;
    // The observer counts into a local variable by reference, so it has to be removed before this
    // test returns. A later post would otherwise write to a variable that is gone.
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        kQVDisplayPreferenceDidChange, nullptr, [&](const rt::Notification&) { ++posts; });
    QVPreferenceManager& store = preferences.store();
    // Each of the three setters gets a value that differs from the stored one: the two switches
    // are inverted, and the time mode becomes 3 if it is 2 and otherwise 2. So each call is a real
    // change.
    store.setLibraryCreateIcons(!store.getLibraryCreateIcons());
    store.setTimeDisplayMode(store.getTimeDisplayMode() == 2 ? 3 : 2);
    store.setDisplayTimecode(!store.getDisplayTimecode());
    // The count is complete as soon as the setters return, so the notification is delivered during
    // the call and not later from a loop.
    EXPECT_EQ(posts, 3);
    // Set to what it is, nothing changed: nothing is posted.
    store.setLibraryCreateIcons(store.getLibraryCreateIcons());
    store.setTimeDisplayMode(store.getTimeDisplayMode());
    store.setLibraryFolderDisplay(store.getLibraryFolderDisplay());
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 3);
}

// The first tree built is the library's root until cleanup; the archive is
// written again when the application ends; a library file saved elsewhere
// is found by an installed module.
TEST_F(QVLibraryModuleTest, TheFirstRootTheArchiveAtTheEndAndSavedLibraryFiles)
{
    // The root entry is shared by the whole process and an earlier test may have left one. Without
    // this call the module's tree would not be the first.
    QVLibraryModule::cleanup();
    EXPECT_EQ(QVLibraryModule::libraryRootEntry(), nullptr);
    module->buildTree();
    EXPECT_EQ(QVLibraryModule::libraryRootEntry(), module->getRootEntry());
    {
        // Lives only inside this block, so the second module is gone before the next part.
        // Building its tree must not replace the root taken from the first.
        QVLibraryModule second;
        second.setDefaults(defaults.get());
        second.buildTree();
        EXPECT_EQ(QVLibraryModule::libraryRootEntry(), module->getRootEntry()) << "the first tree stays";
    }

    ASSERT_TRUE(rt::FileSystem::exists(temp / "user/.cache"));
    std::filesystem::remove(temp / "user/.cache");
    // The archive was removed by hand, so a file found afterwards was written in answer to this
    // post. The module's view is not installed yet, so saving at the end does not depend on that.
    rt::NotificationCenter::defaultCenter().post(ui::Application::kWillTerminate);
    EXPECT_TRUE(rt::FileSystem::exists(temp / "user/.cache")) << "written again at the end";

    module->moduleViewWasInstalled(*module);
    EXPECT_TRUE(module->observesLibraryChanges());
    rt::test::TempFolder::writeFile(temp / "user/Content.localized/saved.txt", "s");
    // The folder's time moves on however coarse the clock (the check compares it).
    const std::string folder = temp / "user/Content.localized";
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(5));
    // This post stands for a save made somewhere else. An installed module then compares the
    // folders and brings its tree up to date before the post returns.
    rt::NotificationCenter::defaultCenter().post(QVDidMofiyLibraryNotification);
    EXPECT_NE(at("Content.localized/saved.txt"), nullptr);
    module->moduleViewWillBeRemoved(*module);
    EXPECT_FALSE(module->observesLibraryChanges());
    // Leaves no root entry behind for the tests that follow, as the module is about to be
    // destroyed.
    QVLibraryModule::cleanup();
    EXPECT_EQ(QVLibraryModule::libraryRootEntry(), nullptr);
}

} // namespace

namespace {

// Lists direct children only, by file name. They are sorted because the order in the tree is not
// what these tests check, so the expected lists must be written in sorted order too.
std::vector<std::string> childNames(Entry& folder)
{
    std::vector<std::string> names;
    for (const auto& child : folder.getDescendants())
        names.push_back(child->getName());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The preset folder table: eight rows searched in order, ended by a row
// without folder; a type is found in the first row of its own.
TEST_F(QVLibraryModuleTest, ThePresetFolderTableHasEightRowsInItsOrder)
{
    using M = QVLibraryModule;
    // Position matters here. The row for single-channel behaviours stands before the one for
    // behaviours in general and leads to a subfolder of the same parent folder.
    const std::pair<const KWUUID*, std::string> expected[] = {
        {&M::kGradientType, "Gradients.localized"},
        {&M::kSingleChannelBehaviorType, "Behaviors.localized/Parameter.localized"},
        {&M::kBehaviorType, "Behaviors.localized"},
        {&M::kFilterType, "Filters.localized"},
        {&M::kTextStyleType, "Text Styles.localized"},
        {&M::kShapeStyleType, "Shape Styles.localized"},
        {&M::kImageGeneratorType, "Generators.localized"},
        {&M::kMaterialType, "Materials.localized"},
    };
    const M::PresetPath* rows = M::presetPaths();
    std::size_t count = 0;
    // The table carries no length and ends at the first row without a folder. The assertion inside
    // stops the loop before it reads past the expected rows if the table has grown.
    for (const M::PresetPath* row = rows; row->folder; ++row, ++count) {
        ASSERT_LT(count, std::size(expected));
        EXPECT_EQ(*row->type, *expected[count].first) << count;
        EXPECT_EQ(row->folder, expected[count].second) << count;
        // Looking the type up must lead back to this same row. A type listed twice would give the
        // earlier folder and fail here.
        EXPECT_EQ(M::presetPath(*row->type).value_or(""), expected[count].second);
    }
    EXPECT_EQ(count, 8u);
    // Row 8 is the closing row, which has no type either.
    EXPECT_EQ(rows[8].type, nullptr);
    EXPECT_FALSE(M::presetPath(M::kShapeType).has_value()) << "shapes have no preset folder";
}

// The application's tree and the hosted one are different trees: each keeps
// its own archive and key, so a hosted module never answers with the
// application's entries read back from the application's archive (and the
// other way round), even when no library folder adds to either key.
TEST_F(QVLibraryModuleTest, TheHostedTreeAndTheApplicationsKeepArchivesAndKeysOfTheirOwn)
{
    // Sends the user's cache folder into the test's own directory for as long as this object
    // lives. The hosted archive is written there.
    rt::test::ScopedEnvironment env;
    env.set("XDG_CACHE_HOME", temp / "caches");
    // Folders and languages are the same in both calls, so only the last argument, which marks the
    // hosted tree, can make the keys differ.
    EXPECT_NE(QVLibraryCache::calcCacheKey({}, {"en"}, true), QVLibraryCache::calcCacheKey({}, {"en"}))
        << "with nothing in the folders the two keys still differ";

    module->buildTree();
    const std::string appArchive = module->libraryCachePath();
    EXPECT_EQ(appArchive, temp / "user/.cache");
    ASSERT_TRUE(rt::FileSystem::exists(appArchive));
    // The first build made the category folders, so a second one stores the
    // key of the folders as they now stand: the next build reads the archive.
    auto again = std::make_unique<QVLibraryModule>();
    again->setDefaults(defaults.get());
    again->buildTree();
    auto third = std::make_unique<QVLibraryModule>();
    third->setDefaults(defaults.get());
    third->buildTree();
    ASSERT_TRUE(third->builtFromCache()) << "the application's archive answers the application";
    // Taken from the module that was answered by the archive, so this is the key that matches the
    // application's tree on disk.
    const KWHash128 appKey = third->libraryCacheKey();
    ASSERT_NE(QVLibraryModuleBase::getEntryForPath(std::string("Behaviors.localized"), module->getRootEntry(), false),
              nullptr);

    // The modules read through the global theApp whether they are hosted. The former pointer is
    // kept, because this local object must not stay behind it after the test.
    QVApplication app{nullptr};
    QVApplication* previous = theApp;
    theApp = &app;
    app.hosted = true;
    auto host = std::make_shared<HostBridgeFake>();
    // setCurrent hands back the bridge it replaces, which is kept so that it can be set again at
    // the end.
    auto previousBridge = HostBridge::setCurrent(host);
    host->setSupportExternalContent(true);
    const std::vector<std::string> bundleFolders = {"Content.localized", "Materials.localized",
                                                    "Text Styles.localized"};
    // Both passes do the same with a new module. Pass 0 has no hosted archive and must build and
    // write one; pass 1 must read that one and show the same three folders.
    for (int pass = 0; pass < 2; ++pass) {
        auto hosted = std::make_unique<QVLibraryModule>();
        hosted->setDefaults(defaults.get());
        const std::string archive = hosted->libraryCachePath();
        EXPECT_NE(archive, appArchive);
        EXPECT_EQ(rt::FileSystem::lastComponent(archive), "libraryCache.archive");
        // rfind with position 0 tests only the beginning of the string, so this asks whether the
        // archive lies under the cache folder set above.
        EXPECT_EQ(archive.rfind((temp / "caches") + "/", 0), 0u) << archive;
        EXPECT_NE(hosted->calcCacheKey(), appKey);
        hosted->buildTree();
        ASSERT_TRUE(hosted->hasTree());
        EXPECT_EQ(childNames(*hosted->getRootEntry()), bundleFolders) << "pass " << pass;
        EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::string("Behaviors.localized"), hosted->getRootEntry(),
                                                       false),
                  nullptr)
            << "pass " << pass;
        // The second hosted build reads the hosted archive the first wrote.
        EXPECT_EQ(hosted->builtFromCache(), pass == 1);
        EXPECT_TRUE(rt::FileSystem::exists(archive));
    }

    // Back in the application: the stored key is the hosted tree's, which
    // the application's never matches, so the whole library is built again.
    app.hosted = false;
    // Defaults are shared by all these modules and hold one key, now the hosted one. The
    // application's archive is still on disk, but its key no longer matches.
    auto whole = std::make_unique<QVLibraryModule>();
    whole->setDefaults(defaults.get());
    whole->buildTree();
    EXPECT_FALSE(whole->builtFromCache());
    EXPECT_NE(QVLibraryModuleBase::getEntryForPath(std::string("Behaviors.localized"), whole->getRootEntry(), false),
              nullptr);
    HostBridge::setCurrent(previousBridge);
    theApp = previous;
}

// Inside the host editing application the tree is the application bundle's
// library with its text styles and materials merged from the other roots
// when the host allows outside content; no other category is added, no
// built-in content, fonts or media.
TEST_F(QVLibraryModuleTest, TheHostedTreeMergesOnlyTheTextStylesAndMaterials)
{
    // The hosted archive goes to the user's caches: the test's own.
    rt::test::ScopedEnvironment env;
    env.set("XDG_CACHE_HOME", temp / "caches");
    // The files are spread so that each outside root is seen: text styles come from the bundle and
    // the user's folder, while materials exist only in the global one. The bundle's own materials
    // folder is left empty, so whatever appears in it was merged.
    std::filesystem::create_directories(temp / "bundle/Text Styles.localized");
    std::ofstream(temp / "bundle/Text Styles.localized/Bundled Style.txt") << "bundled";
    std::filesystem::create_directories(temp / "user/Text Styles.localized");
    std::ofstream(temp / "user/Text Styles.localized/Mine.txt") << "mine";
    std::filesystem::create_directories(temp / "bundle/Materials.localized");
    std::filesystem::create_directories(temp / "global/Materials.localized");
    std::ofstream(temp / "global/Materials.localized/Shared.txt") << "shared";

    QVApplication app{nullptr};
    QVApplication* previous = theApp;
    theApp = &app;
    app.hosted = true;
    auto host = std::make_shared<HostBridgeFake>();
    auto previousBridge = HostBridge::setCurrent(host);

    // Whether the host allows outside content, and the files then expected in the two merged
    // folders.
    struct Case {
        bool external;
        std::vector<std::string> styles;
        std::vector<std::string> materials;
    };
    const Case cases[] = {
        {true, {"Bundled Style.txt", "Mine.txt"}, {"Shared.txt"}},
        {false, {"Bundled Style.txt"}, {}},
    };
    for (const Case& c : cases) {
        // Changed before the module is made, so the whole build runs under this setting.
        host->setSupportExternalContent(c.external);
        auto hosted = std::make_unique<QVLibraryModule>();
        hosted->setDefaults(defaults.get());
        hosted->buildTree();
        ASSERT_TRUE(hosted->hasTree());
        Entry* root = hosted->getRootEntry();
        EXPECT_EQ(root->getDisplayName(), "Library");
        // The bundle's own folders, none of the other roots' and no category
        // of the whole library's.
        EXPECT_EQ(childNames(*root),
                  (std::vector<std::string>{"Content.localized", "Materials.localized", "Text Styles.localized"}))
            << "external " << c.external;
        Entry* styles = QVLibraryModuleBase::getEntryForPath(std::string("Text Styles.localized"), root, false);
        Entry* materials = QVLibraryModuleBase::getEntryForPath(std::string("Materials.localized"), root, false);
        // Both folders must exist before their children are listed, in the case without outside
        // content as well.
        ASSERT_TRUE(styles && materials);
        EXPECT_EQ(childNames(*styles), c.styles) << "external " << c.external;
        // Without outside content the folder is still there but empty, because the bundle's own
        // copy has no files.
        EXPECT_EQ(childNames(*materials), c.materials) << "external " << c.external;
        // The folders of every category are still made on disk.
        EXPECT_TRUE(rt::FileSystem::isDirectory(temp / "user/Behaviors.localized"));
        // Built again without the host: the whole library.
        app.hosted = false;
        auto whole = std::make_unique<QVLibraryModule>();
        whole->setDefaults(defaults.get());
        // Without a stored key no archive can match, so the whole library is built from the
        // folders and the result owes nothing to the hosted build before it.
        defaults->removeObject("QVLibrary::CacheKey");
        whole->buildTree();
        EXPECT_NE(QVLibraryModuleBase::getEntryForPath(std::string("Behaviors.localized"), whole->getRootEntry(), false),
                  nullptr);
        app.hosted = true;
        // Cleared again for the next case. Otherwise a tree archived under one setting of outside
        // content could answer for the other.
        defaults->removeObject("QVLibrary::CacheKey");
    }
    // The bridge and theApp go back to what they were, before the local application object is
    // destroyed.
    HostBridge::setCurrent(previousBridge);
    theApp = previous;
}
