#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <runtime/FileSystem.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Entry = QVLibraryEntry;

// A copy of the library fixture (the module writes its default folders into
// the user root) with the four roots pointed at it, and defaults of its own.
class QVLibraryModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInFactories(QVFactories::getInstance());
        plexatest::LibraryRoots::copyFixtureTo(temp.path());
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
    }
    void TearDown() override
    {
        module.reset();
    }
    Entry* at(const std::string& path) { return QVLibraryModuleBase::getEntryForPath(path, module->getRootEntry(), false); }

    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVLibraryModule> module;
};

TEST_F(QVLibraryModuleTest, BuildsTheMergedTreeWithItsFolders)
{
    module->buildTree();
    ASSERT_TRUE(module->hasTree());
    for (const auto& row : QVLibraryModule::kLibraryDirectories)
        EXPECT_TRUE(rt::FileSystem::isDirectory(temp / (std::string("user/") + row.folder))) << row.folder;
    EXPECT_TRUE(rt::FileSystem::exists(temp / "user/Shapes.localized/.localized/en.strings"));

    for (const char* name : {"Content.localized", "Gradients.localized", "Text Styles.localized",
                             "Behaviors.localized", "Music.localized", "Photos.localized"})
        EXPECT_NE(at(name), nullptr) << name;
    Entry* content = at("Content.localized");
    EXPECT_EQ(content->getFlags() & Entry::kRootMask, 0x4860u);
    EXPECT_NE(at("Content.localized/old.txt"), nullptr) << "the older user root is merged in";
    EXPECT_NE(at("Content.localized/Bundled.txt"), nullptr);
    EXPECT_EQ(at("Music.localized")->numberOfDescendants(), 0u) << "no media library here";
    EXPECT_TRUE(at("Gradients.localized")->isInUserDir()) << "every folder counts as the user's";
}

TEST_F(QVLibraryModuleTest, PathLookupEdges)
{
    module->buildTree();
    Entry* root = module->getRootEntry();
    EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::string(""), root, false), root);
    EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::nullopt, root, false), nullptr);
    EXPECT_EQ(at("Content.localized/"), nullptr) << "a path ending in / finds nothing";
    EXPECT_NE(at("Content.localized/Stills/Wide.png"), nullptr);
    EXPECT_EQ(QVLibraryModuleBase::getEntryForPath(std::string("/Content/Stills"), root, true),
              at("Content.localized/Stills"))
        << "by display names a leading / is skipped";
    EXPECT_EQ(at("Content.localized/Stil"), nullptr);
}

TEST_F(QVLibraryModuleTest, SettingsAreClampedAndPrefixed)
{
    const struct {
        int stored;
        int loaded;
        double slider;
    } cases[] = {{10, 32, 0.0}, {500, 128, 1.0}, {80, 80, 0.5}};
    for (const auto& c : cases) {
        defaults->setInteger("QVLibrary::ThumbnailSize", c.stored);
        module->loadSettings();
        EXPECT_EQ(module->getThumbnailSize(), c.loaded);
        EXPECT_DOUBLE_EQ(module->thumbnailSliderValue(), c.slider);
    }
    EXPECT_EQ(module->getViewMode(), 2) << "the library's default view mode";
    module->setSortColumn("Size");
    module->setSortIsDescending(true);
    EXPECT_EQ(module->getSortSelector(), QVLibraryEntry::SortOrder::sizeDescending);
    EXPECT_EQ(defaults->stringForKey("QVLibrary::SortColumn").value_or(""), "Size");
}

TEST_F(QVLibraryModuleTest, NavigationHistorySearchAndTypeSelect)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    ASSERT_NE(content, nullptr);
    pane.switchToCategory(*content);
    ASSERT_EQ(module->getTopEntry(), at("Content.localized"));
    EXPECT_EQ(module->pathPopupItems(), (std::vector<std::string>{"Content"}));

    Entry* stills = at("Content.localized/Stills");
    module->setRootFolder(stills);
    EXPECT_EQ(module->getTopEntry(), stills);
    EXPECT_EQ(module->pathPopupItems(), (std::vector<std::string>{"Stills", "Content"}));
    EXPECT_FALSE(module->canGoForward());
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
    const std::size_t before = module->backCount();
    module->setTopEntry(module->getRootEntry());
    module->nudgeUp();
    EXPECT_EQ(module->getTopEntry(), module->getRootEntry()) << "up from the top shows the same folder";
    EXPECT_EQ(module->backCount(), before + 1);

    // Search narrows; hiding the bar clears the narrowing.
    module->setTopEntry(at("Content.localized"));
    module->setSearchBarHidden(false);
    module->doSearch("NOTES");
    ASSERT_EQ(module->visibleEntries().size(), 1u) << "notes.txt (no folder holds a match)";
    module->setSearchBarHidden(true);
    EXPECT_EQ(module->getSearchFieldText(), "");
    EXPECT_EQ(module->getViewFilter().getName(), "");
    EXPECT_GT(module->visibleEntries().size(), 5u);

    module->appendSearchString("a", 10.0);
    module->appendSearchString("b", 11.5);
    EXPECT_EQ(module->getSearchString(), "b");
    module->appendSearchString("c", 12.0);
    EXPECT_EQ(module->getSearchString(), "bc");
}

TEST_F(QVLibraryModuleTest, SixteenCategoriesWithTheirRows)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    ASSERT_EQ(pane.numberOfCategories(), 16u);
    EXPECT_EQ(pane.getCategory(0)->getDisplayName(), "Behaviors");
    EXPECT_EQ(pane.getCategory(15)->getDisplayName(), "Favorites Menu");
    pane.refreshDescendants();
    for (std::size_t i = 0; i < 16; ++i) {
        QVLibraryTopPaneEntry& category = *pane.getCategory(i);
        SCOPED_TRACE(category.getName());
        const bool media = category.getIncludeType1() == QVLibraryModule::kFontItemType ||
                           category.getIncludeType1() == QVLibraryModule::kMusicItemType ||
                           category.getIncludeType1() == QVLibraryModule::kPhotoItemType;
        if (media) {
            EXPECT_TRUE(category.numberOfDescendants() == 0 || !category.getDescendant(0)->getIsAllItem());
        } else {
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
    const std::size_t items = QVLibraryTopPaneController::allDirectoryItems(*at("Content.localized"), nullptr);
    EXPECT_EQ(content->getDescendant(0)->getName(), "All (" + std::to_string(items) + " items)");

    pane.switchToCategory(*content);
    pane.selectRow(0);
    ASSERT_EQ(module->getTopEntry(), module->getAllDirectory());
    EXPECT_EQ(module->getTopEntry()->numberOfDescendants(), items);
    Entry* wide = nullptr;
    for (const auto& e : module->getTopEntry()->getDescendants())
        if (e->getLastPathComponent() == "Wide.png")
            wide = e.get();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getName(), "Content.localized/Stills/Wide.png");
    EXPECT_EQ(wide->getCloneOf(), at("Content.localized/Stills/Wide.png"));
}

TEST_F(QVLibraryModuleTest, RenamingACategoryFolderIsSafe)
{
    module->buildTree();
    QVLibraryTopPaneController& pane = module->topPane();
    int index = -1;
    QVLibraryTopPaneEntry* content = pane.findTopPaneEntry("Library Top Pane Content", index);
    pane.refreshDescendants();
    QVLibraryTopPaneEntry& stills = *content->getDescendant(1);
    rt::test::TempFolder::writeFile(temp / "user/Content.localized/Taken/keep.txt", "k");

    for (const char* bad : {"", ".hidden", "a/../x", "../out"})
        EXPECT_FALSE(pane.renameRow(stills, bad)) << bad;
    ::mkdir((temp / "user/Content.localized/Empty").c_str(), 0755);
    EXPECT_FALSE(pane.renameRow(stills, "Empty")) << "an existing folder is never replaced";
    EXPECT_EQ(stills.getName(), "Stills") << "a failed move restores the names";
    EXPECT_NE(at("Content.localized/Stills"), nullptr);
    EXPECT_TRUE(rt::FileSystem::isDirectory(temp / "user/Content.localized/Empty"));

    EXPECT_TRUE(pane.renameRow(stills, "Pictures"));
    EXPECT_TRUE(rt::FileSystem::exists(temp / "user/Content.localized/Pictures/Wide.png"));
    EXPECT_NE(at("Content.localized/Pictures"), nullptr);
}

TEST_F(QVLibraryModuleTest, BehavioursFromTheRegistry)
{
    Entry folder(nullptr, "Behaviors.localized");
    QVBehaviorLibEntry::buildTreeWithRoot(&folder);
    std::size_t expected = 0;
    for (QVFactory* f : QVFactories::getInstance().getFactories())
        if (!f->isHidden() && f->isKindOfClass(QVLibraryModule::kBehaviorType))
            ++expected;
    std::size_t listed = 0;
    for (const auto& category : folder.getDescendants()) {
        EXPECT_EQ(QVLibraryText::pathExtension(category->getName()), "localized");
        for (const auto& entry : category->getDescendants()) {
            ++listed;
            EXPECT_TRUE(entry->isTypeOfObject(QVLibraryModule::kBehaviorType));
            EXPECT_FALSE(entry->shouldBeArchived());
        }
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(QVLibraryDescriptionLine("one\ntwo", 1), "one\n");
    EXPECT_EQ(QVLibraryDescriptionLine("one\ntwo", 2), "two");
    EXPECT_EQ(QVLibraryDescriptionLine("one\ntwo", 3), "");
}

} // namespace

namespace {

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
    EXPECT_NE(at("Content.localized/new.txt"), nullptr);
}

} // namespace
