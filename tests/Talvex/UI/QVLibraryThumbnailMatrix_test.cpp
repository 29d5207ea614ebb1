// The icon grid: layout, selection by clicks, arrows at every edge,
// type-select and renaming with the file-name rules.

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>

#include "../../platform/runtime/fixtures/TempFolder.h"

#include <paramlink/QVFactories.h>
#include <runtime/ManualLoop.h>
#include <runtime/UserDefaults.h>
#include <runtime/Workspace.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Entry = QVLibraryEntry;

class QVLibraryThumbnailMatrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        registerBuiltInFactories(QVFactories::getInstance());
        std::filesystem::copy(std::string(PLEXA_TEST_DATA_DIR) + "/library", temp.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        saved = {Entry::kUserRootPath, Entry::kPreTollanUserRootPath, Entry::kGlobalRootPath,
                 Entry::kAppBundleRootPath};
        Entry::kUserRootPath = temp / "user/";
        Entry::kPreTollanUserRootPath = temp / "legacy/";
        Entry::kGlobalRootPath = temp / "global/";
        Entry::kAppBundleRootPath = temp / "bundle/";
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
        module->buildTree();
        module->setThumbnailSize(64);
        module->setTopEntryByPath("Content/Stills", true);
        ASSERT_NE(module->getTopEntry(), nullptr);
        matrix = std::make_shared<QVLibraryThumbnailMatrix>(module.get());
        matrix->configureThumbnailView(240);
    }
    void TearDown() override
    {
        matrix.reset();
        module.reset();
        Entry::kUserRootPath = saved[0];
        Entry::kPreTollanUserRootPath = saved[1];
        Entry::kGlobalRootPath = saved[2];
        Entry::kAppBundleRootPath = saved[3];
        rt::MainLoop::install(nullptr);
    }
    std::string name(int row, int column) const
    {
        QVLibraryThumbnailCell* cell = matrix->cellAt(row, column);
        return cell && cell->getEntry() ? cell->getEntry()->getDisplayName() : std::string();
    }
    std::pair<int, int> selected() const
    {
        int r = -1, c = -1;
        matrix->selectedCell(r, c);
        return {r, c};
    }
    ui::Event click(int row, int column, int count = 1, ui::ModifierFlags flags = 0, bool onName = false) const
    {
        const ui::Rect frame = matrix->cellFrame(row, column);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = count;
        e.modifierFlags = flags;
        e.locationInWindow = ui::Point{frame.minX() + frame.width() / 2,
                                       onName ? frame.maxY() - 6 : frame.minY() + frame.height() / 3};
        return e;
    }
    void press(int row, int column, ui::ModifierFlags flags = 0, bool onName = false)
    {
        ui::Event e = click(row, column, 1, flags, onName);
        matrix->mouseDown(e);
        e.type = ui::EventType::leftMouseUp;
        matrix->mouseUp(e);
    }
    void key(char32_t c, double time = 0)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = ui::utf8(c);
        e.timestamp = time;
        matrix->keyDown(e);
    }

    rt::ManualLoop loop;
    rt::test::TempFolder temp;
    std::vector<std::string> saved;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVLibraryModule> module;
    std::shared_ptr<QVLibraryThumbnailMatrix> matrix;
};

} // namespace

TEST_F(QVLibraryThumbnailMatrixTest, TheGridTakesColumnsOfTheThumbnailSizeAndRowsForEveryEntry)
{
    const std::size_t n = module->getTopEntry()->numberOfDescendants(&module->getViewFilter());
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(matrix->numberOfColumns(), 3); // 240 / (64 + 16)
    EXPECT_EQ(matrix->numberOfRows(), 3);
    EXPECT_DOUBLE_EQ(matrix->cellSize().width, 80);
    EXPECT_DOUBLE_EQ(matrix->cellSize().height, 88);
    EXPECT_EQ(name(2, 0), "Wide.png");
    EXPECT_EQ(name(2, 1), "");
    struct Case {
        double width;
        int columns, rows;
    };
    for (const Case& c : {Case{50, 1, 7}, Case{79, 1, 7}, Case{80, 1, 7}, Case{160, 2, 4}, Case{1000, 12, 1}}) {
        matrix->configureThumbnailView(c.width);
        EXPECT_EQ(matrix->numberOfColumns(), c.columns) << c.width;
        EXPECT_EQ(matrix->numberOfRows(), c.rows) << c.width;
    }
    // The name strip and the icon square of a cell.
    QVLibraryThumbnailCell* cell = matrix->cellAt(0, 0);
    const ui::Rect frame(0, 0, 80, 88);
    const ui::Rect square = cell->getIconSquare(frame);
    EXPECT_DOUBLE_EQ(square.width(), 64);
    EXPECT_LE(square.maxY(), cell->getTextFrame(frame).minY() + 2);
    EXPECT_TRUE(cell->pointInIcon(ui::Point{40, 30}, frame));
    EXPECT_FALSE(matrix->cellAt(0, 11)->pointInIcon(ui::Point{40, 30}, frame)) << "an empty position";
}

TEST_F(QVLibraryThumbnailMatrixTest, ClicksSelectReadableCellsAndShiftToggles)
{
    press(0, 1);
    EXPECT_EQ(selected(), std::make_pair(0, 1));
    EXPECT_EQ(module->getPreviewedEntry(), matrix->cellAt(0, 1)->getEntry());
    press(0, 2, ui::kShiftKeyMask);
    EXPECT_EQ(matrix->selectedEntries().size(), 2u);
    EXPECT_EQ(module->getPreviewedEntry(), nullptr) << "two selected: no preview";
    press(0, 2, ui::kCommandKeyMask);
    EXPECT_EQ(matrix->selectedEntries().size(), 1u);
    press(1, 0);
    EXPECT_EQ(selected(), std::make_pair(1, 0));
    EXPECT_TRUE(matrix->cellAt(1, 0)->getEntry()->isSelected());
    EXPECT_FALSE(matrix->cellAt(0, 1)->getEntry()->isSelected());

    // An unreadable entry is never selected, by a click or a key.
    matrix->cellAt(1, 1)->getEntry()->setFlags(Entry::kNotReadable);
    press(1, 1);
    EXPECT_EQ(selected(), std::make_pair(1, 0));
    key(ui::kRightArrowKey);
    EXPECT_EQ(selected(), std::make_pair(1, 0));
    // A click into empty space selects nothing.
    press(2, 2);
    EXPECT_TRUE(matrix->selectedEntries().empty());
}

TEST_F(QVLibraryThumbnailMatrixTest, ArrowsStopAtEveryEdgeWithoutWrapping)
{
    key(ui::kDownArrowKey); // no selection: the last cell, which is empty
    EXPECT_EQ(selected(), std::make_pair(-1, -1));
    key(ui::kRightArrowKey);
    EXPECT_EQ(selected(), std::make_pair(-1, -1));
    key(ui::kLeftArrowKey); // no selection: the first cell
    EXPECT_EQ(selected(), std::make_pair(0, 0));
    struct Step {
        char32_t key;
        int row, column;
    };
    const Step steps[] = {
        {ui::kLeftArrowKey, 0, 0},  {ui::kUpArrowKey, 0, 0},    {ui::kRightArrowKey, 0, 1},
        {ui::kRightArrowKey, 0, 2}, {ui::kRightArrowKey, 0, 2}, {ui::kDownArrowKey, 1, 2},
        {ui::kDownArrowKey, 1, 2},  {ui::kLeftArrowKey, 1, 1},  {ui::kLeftArrowKey, 1, 0},
        {ui::kDownArrowKey, 2, 0},  {ui::kDownArrowKey, 2, 0},  {ui::kLeftArrowKey, 2, 0},
        {ui::kRightArrowKey, 2, 0}, {ui::kUpArrowKey, 1, 0},
    };
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(selected(), std::make_pair(s.row, s.column)) << std::hex << static_cast<unsigned>(s.key);
    }
    EXPECT_EQ(module->getPreviewedEntry(), matrix->cellAt(1, 0)->getEntry());
}

TEST_F(QVLibraryThumbnailMatrixTest, TypeSelectFindsTheFirstNameNotBeforeTheTypedText)
{
    key('w', 1.0);
    EXPECT_EQ(name(selected().first, selected().second), "Wide.png");
    key('t', 5.0); // a new search after a pause
    EXPECT_EQ(name(selected().first, selected().second), "Tall.png");
    key('z', 9.0);
    EXPECT_EQ(name(selected().first, selected().second), "Wide.png") << "after every name: the last";
    key('C', 13.0);
    EXPECT_EQ(name(selected().first, selected().second), "clip.0001.png") << "case is ignored";
}

TEST_F(QVLibraryThumbnailMatrixTest, ASlowSecondClickRenamesWithinTheFolderAndNeverOverAnotherFile)
{
    const std::string folder = temp / "user/Content.localized/Stills";
    auto rename = [&](int row, int column, const std::string& text) {
        press(row, column);
        press(row, column, 0, true); // a second click on the name
        EXPECT_TRUE(matrix->hasPendingEdit());
        loop.advance(0.6);
        EXPECT_NE(matrix->getEditingEntry(), nullptr) << text;
        matrix->textDidChange(text);
        matrix->textDidEndEditing();
    };
    // Tall.png is at (1, 2).
    ASSERT_EQ(name(1, 2), "Tall.png");
    struct Case {
        const char* typed;
        bool renamed;
    };
    for (const Case& c : {Case{"", false}, Case{".Tall.png", false}, Case{"../Out.png", false},
                          Case{"Wide.png", false}, Case{"a:b.png", false}}) {
        matrix->configureThumbnailView(240);
        int row = -1, column = -1;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                if (name(r, k) == "Tall.png")
                    row = r, column = k;
        ASSERT_GE(row, 0) << c.typed;
        rename(row, column, c.typed);
        EXPECT_TRUE(std::filesystem::exists(folder + "/Tall.png")) << c.typed;
        EXPECT_EQ(matrix->cellAt(row, column)->getEntry()->getName(), "Tall.png") << c.typed;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "user/Content.localized/Out.png"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/Wide.png"), 79u) << "the other file is untouched";

    // A free name moves the file.
    matrix->configureThumbnailView(240);
    ASSERT_EQ(name(1, 2), "Tall.png");
    rename(1, 2, "Narrow.png");
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));

    // A click on the name of a cell that was not selected does not rename.
    matrix->configureThumbnailView(240);
    matrix->selectNone();
    press(0, 0, 0, true);
    EXPECT_FALSE(matrix->hasPendingEdit());
}

TEST_F(QVLibraryThumbnailMatrixTest, RevealAndDuplicateActOnTheSelection)
{
    rt::RecordingWorkspace workspace;
    rt::WorkspaceScope scope(workspace);
    const std::string folder = temp / "user/Content.localized/Stills";
    EXPECT_FALSE(module->showInFinder()) << "nothing selected";
    EXPECT_FALSE(module->canDuplicate());
    press(1, 2); // Tall.png
    press(2, 0, ui::kShiftKeyMask); // Wide.png
    ASSERT_EQ(module->getSelectedEntries().size(), 2u);
    EXPECT_EQ(module->getSelectedEntries().front()->getDisplayName(), "Tall.png") << "in the order selected";
    EXPECT_TRUE(module->showInFinder());
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].paths, (std::vector<std::string>{folder + "/Tall.png", folder + "/Wide.png"}));

    // Tall 1.png is free; a file already called Wide 1.png is kept and the
    // copy goes to the next name.
    ASSERT_TRUE(module->canDuplicate());
    std::ofstream(folder + "/Wide 1.png") << "taken";
    EXPECT_TRUE(module->duplicateSelected());
    EXPECT_TRUE(std::filesystem::exists(folder + "/Tall 1.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Wide 2.png"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/Wide 1.png"), 5u);
    EXPECT_EQ(std::filesystem::file_size(folder + "/Tall 1.png"), std::filesystem::file_size(folder + "/Tall.png"));
}
