// Template files dropped on the grid: which drops are taken, and where the
// copies go (a template folder of their own, so the collection lists them).

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/UI/TMMatrix.h>
#include <Talvex/UI/TMScrollView.h>

#include <runtime/Interaction.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tmscrollview_test {

namespace fs = std::filesystem;

// Each test works on its own scratch copy of the template folders, so drops can write into a
// collection without touching the test data. A test picks the drop target by assigning `selected`
// and fills `board` through files(); the view learns of the selection only through the manager.
class TMScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and
        // holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "tmscroll-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        // The target folder already exists, so the contents of templates land directly in it, not
        // in a templates subfolder; the roots below depend on that.
        fs::copy(PLEXA_TEST_DATA_DIR "/templates", scratch, fs::copy_options::recursive);
        manager = std::make_unique<TMManager>(TMManager::Roots{
            scratch + "/system/Templates.localized", scratch + "/bundle/Resources/Templates.localized",
            scratch + "/user/Plexa Templates.localized/"});
        // The lambda reads the member at each call, so a later assignment to `selected` takes
        // effect without setting the provider again.
        manager->setSelectedItemProvider([this] { return selected; });
        view = std::make_shared<TMScrollView>(ui::Rect(0, 0, 400, 300));
        view->setDocumentView(std::make_shared<TMMatrix>(ui::Rect(0, 0, 400, 300)));
        view->setManager(manager.get());
        for (const char* name : {"Drop.plxn", "Other.plxt", "Title.plxi"}) {
            fs::create_directories(scratch + "/drops");
            std::ofstream(scratch + "/drops/" + name) << "<qvml><scene><sceneSettings><width>8</width>"
                                                         "</sceneSettings></scene></qvml>";
        }
    }
    void TearDown() override
    {
        // The view was handed a raw pointer to the manager, so it goes first.
        view.reset();
        manager.reset();
        std::error_code error;
        // With the error code passed in, a failed clean-up neither throws nor fails the test.
        fs::remove_all(scratch, error);
    }
    // Puts one path per line on the board, in the order given. The files need not exist, which
    // lets a test name a missing one.
    void files(std::initializer_list<const char*> names)
    {
        std::string text;
        for (const char* name : names)
            text += scratch + "/drops/" + name + "\n";
        board.declareTypes({rt::Pasteboard::kTypeFileNames});
        board.setString(text, rt::Pasteboard::kTypeFileNames);
    }
    // Returns the first collection with that title, or null. Exactly one of the two collection
    // flags is on, so a system collection never stands in for a user one.
    std::shared_ptr<TMCollection> find(std::int32_t type, const std::string& title, bool system)
    {
        for (const auto& c : manager->collections(type, system, !system))
            if (c->title() == title)
                return c;
        return nullptr;
    }
    std::string scratch;
    std::unique_ptr<TMManager> manager;
    std::shared_ptr<TMScrollView> view;
    rt::Pasteboard board{"tmscrollview-test"};
    // Not owned; null means that nothing is selected.
    TMBrowserOutlineItem* selected = nullptr;
};

TEST_F(TMScrollViewTest, DropsGoIntoTemplateFoldersOfTheirOwn)
{
    const auto mine = find(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    files({"Drop.plxn", "Title.plxi"});
    // Nothing selected, a header, a system collection: refused.
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationNone);
    selected = manager->collectionHeaderOfType(3);
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationNone);
    selected = find(3, "Basics", true).get();
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationNone);

    selected = mine.get();
    // One acceptable file is enough: Drop.plxn makes the mixed drop a copy, and Title.plxi is
    // passed over when the drop is performed.
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationCopy);
    ASSERT_TRUE(view->performDragOperation(board));
    EXPECT_TRUE(fs::exists(mine->resolvedPath() + "/Drop/Drop.plxn"));
    EXPECT_FALSE(fs::exists(mine->resolvedPath() + "/Title.plxi")); // another kind: refused
    EXPECT_FALSE(fs::exists(mine->resolvedPath() + "/Title/Title.plxi"));
    // Dropped again: a free folder name, nothing replaced.
    ASSERT_TRUE(view->performDragOperation(board));
    // Only the folder gets the number; the file inside keeps its name.
    EXPECT_TRUE(fs::exists(mine->resolvedPath() + "/Drop 2/Drop.plxn"));
    mine->scan();
    std::vector<std::string> titles;
    for (const auto& d : mine->documents())
        titles.push_back(d->title());
    // Sorted so that the check does not depend on the order of the scan. Both copies are called
    // Drop.plxn, so the titles Drop and Drop 2 come from their folders; Thing was in the test data
    // already.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Drop", "Drop 2", "Thing"}));

    // Only title files: refused; titles and generators collections take none.
    files({"Title.plxi"});
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationNone);
    EXPECT_FALSE(view->performDragOperation(board));
    files({"Other.plxt"});
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationNone); // compositions take plxn only
}

// A copy that fails (a dropped file that is gone) is shown to the user in a
// sheet and ends the drop, which is refused: the file copied before it stays
// and is announced, the one after it is left.
TEST_F(TMScrollViewTest, AFailedCopyIsShownAndEndsTheDrop)
{
    rt::ScriptedInteraction answers;
    // Uninstalls on every way out, including the early return of a failed ASSERT. It is declared
    // after `answers`, so it is destroyed first and no pointer to a dead object stays installed.
    struct Installed {
        explicit Installed(rt::Interaction& interaction) { rt::Interaction::install(&interaction); }
        ~Installed() { rt::Interaction::install(nullptr); }
    } installed(answers);
    auto& center = rt::NotificationCenter::defaultCenter();
    int announced = 0;
    const auto token = center.addObserver(TMManagerTemplateListDidChangeNotification, nullptr,
                                          [&](const rt::Notification&) { ++announced; });
    const auto mine = find(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    selected = mine.get();
    // This file really exists, so its absence from the collection later shows that the drop
    // stopped, not that its source was missing.
    std::ofstream(scratch + "/drops/After.plxn") << "<qvml/>";
    // The order matters: a good file, the missing one, then another good one.
    files({"Drop.plxn", "Gone.plxn", "After.plxn"});
    // Hovering still offers a copy; the missing file only shows when the drop is performed.
    EXPECT_EQ(view->draggingEntered(board), kWGDragOperationCopy);
    EXPECT_FALSE(view->performDragOperation(board));
    // The callback writes to a local by reference, so it must not outlive the test; the count is
    // final from here.
    center.removeObserver(token);
    EXPECT_TRUE(fs::exists(mine->resolvedPath() + "/Drop/Drop.plxn")) << "copied before the failure";
    EXPECT_FALSE(fs::exists(mine->resolvedPath() + "/Gone"));
    EXPECT_FALSE(fs::exists(mine->resolvedPath() + "/After")) << "left after the failure";
    // An ASSERT, because the next line indexes the first alert.
    ASSERT_EQ(answers.alerts().size(), 1u);
    EXPECT_EQ(answers.alerts()[0].message, scratch + "/drops/Gone.plxn: not a template file");
    ASSERT_EQ(answers.sheetWindows().size(), 1u) << "a sheet";
    EXPECT_EQ(announced, 1) << "the copy made is listed";
}

} // namespace tmscrollview_test
