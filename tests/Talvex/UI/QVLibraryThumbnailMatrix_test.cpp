// The icon grid: layout, selection by clicks, arrows at every edge,
// type-select and renaming with the file-name rules; the list view with the
// module as its data source; the split view; the category browser.

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Library/QVDeferredLoadLibEntry.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>
#include <Talvex/UI/QVLibraryThumbnailScrollView.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVListContentsViews.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include "support/LibraryModuleFixture.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVFactories.h>
#include <ui/Menu.h>
#include <widgetry/WGFieldEditor.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGTableColumn.h>
#include <widgetry/WGTextField.h>
#include <runtime/Document.h>
#include <runtime/DocumentController.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>
#include <runtime/PropertyList.h>
#include <runtime/Trash.h>
#include <runtime/UserDefaults.h>
#include <runtime/Workspace.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/DragSession.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include <filesystem>
#include <set>
#include <fstream>

namespace {

using Entry = QVLibraryEntry;

// Fixture that shows the Stills folder of a library module in a grid of its own, 240 wide with
// thumbnails of 64, and sends events straight into that grid. The small helpers read a cell's
// name, report the selection, or build and deliver clicks and keys in the grid's own coordinates.
// The module keeps selection, preview and files; the grid, and in other tests a list or the
// category browser, acts on it. After a change on disk the grid is configured again and cells are
// looked up by name, since their positions may have moved.
class QVLibraryThumbnailMatrixTest : public plexatest::LibraryModuleFixture {
protected:
    void SetUp() override
    {
        LibraryModuleFixture::SetUp();
        // Set before the grid is configured, because the cell size follows from it: 64 and a
        // margin of 16 make cells 80 wide, three to a row of 240.
        module->setThumbnailSize(64);
        module->setTopEntryByPath("Content/Stills", true);
        ASSERT_NE(module->getTopEntry(), nullptr);
        matrix = std::make_shared<QVLibraryThumbnailMatrix>(module.get());
        matrix->configureThumbnailView(240);
    }
    void TearDown() override
    {
        // The grid was built on a plain pointer to the module, so it is released before the base
        // class takes the module down.
        matrix.reset();
        LibraryModuleFixture::TearDown();
    }
    // Gives an empty string for a position without a cell and for a cell without an entry, so
    // loops may scan past the last entry.
    std::string name(int row, int column) const
    {
        QVLibraryThumbnailCell* cell = matrix->cellAt(row, column);
        return cell && cell->getEntry() ? cell->getEntry()->getDisplayName() : std::string();
    }
    std::pair<int, int> selected() const
    {
        // The pair starts as (-1, -1), which is what the tests compare with when nothing is
        // selected.
        int r = -1, c = -1;
        matrix->selectedCell(r, c);
        return {r, c};
    }
    // Builds a left press in the middle of a cell's width. By default it lands a third of the way
    // down, on the icon; with onName it lands 6 points above the bottom edge, on the name. For the
    // first 80 × 88 cell that is about (40, 29) or (40, 82). The point is in grid coordinates,
    // which match the window's as long as the grid lies at the origin.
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
    // Looks a path up from the library's root and gives null when the tree has no such entry,
    // which tests use to see that a file has left the list.
    Entry* at(const std::string& path) { return QVLibraryModuleBase::getEntryForPath(path, module->getRootEntry(), false); }
    // Press and release at the same point, so the pair counts as a click and not as the start of a
    // drag.
    void press(int row, int column, ui::ModifierFlags flags = 0, bool onName = false)
    {
        ui::Event e = click(row, column, 1, flags, onName);
        matrix->mouseDown(e);
        e.type = ui::EventType::leftMouseUp;
        matrix->mouseUp(e);
    }
    // The time is the event's timestamp, by which type-select tells a continued search from a new
    // one. Arrow keys can leave it at 0.
    void key(char32_t c, double time = 0)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = ui::utf8(c);
        e.timestamp = time;
        matrix->keyDown(e);
    }

    std::shared_ptr<QVLibraryThumbnailMatrix> matrix;
};

} // namespace

// Columns are the width divided by the cell width, rounded down but at least one; rows are the
// entries divided by the columns, rounded up.
TEST_F(QVLibraryThumbnailMatrixTest, TheGridTakesColumnsOfTheThumbnailSizeAndRowsForEveryEntry)
{
    // Counted through the module's filter, since the grid shows the entries that pass it. The
    // positions used in many tests below rest on there being seven.
    const std::size_t n = module->getTopEntry()->numberOfDescendants(&module->getViewFilter());
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(matrix->numberOfColumns(), 3); // 240 / (64 + 16)
    EXPECT_EQ(matrix->numberOfRows(), 3);
    EXPECT_DOUBLE_EQ(matrix->cellSize().width, 80);
    EXPECT_DOUBLE_EQ(matrix->cellSize().height, 88);
    // Seven entries fill two rows of three and leave the seventh at (2, 0); the position after it
    // exists but is empty.
    EXPECT_EQ(name(2, 0), "Wide.png");
    EXPECT_EQ(name(2, 1), "");
    struct Case {
        double width;
        int columns, rows;
    };
    // The edge is at 80: widths of 50 and 79 are narrower than one cell and still get one column.
    // 160 gives 2 columns and 7 / 2 rounded up to 4 rows; 1000 gives 12 columns and a single row.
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
    // The icon square may reach into the name strip by up to 2 points.
    EXPECT_LE(square.maxY(), cell->getTextFrame(frame).minY() + 2);
    EXPECT_TRUE(cell->pointInIcon(ui::Point{40, 30}, frame));
    // The last width tried left 12 columns, so position 11 lies well past the seventh entry. A
    // point that would hit an icon elsewhere must miss here.
    EXPECT_FALSE(matrix->cellAt(0, 11)->pointInIcon(ui::Point{40, 30}, frame)) << "an empty position";
}

// Drawing: a highlighted cell lays the grid's selection badge over its
// whole frame (the inactive one while the grid is not its window's first
// responder); empty positions show the window's background.
TEST_F(QVLibraryThumbnailMatrixTest, AHighlightedCellDrawsTheBadgeOfTheGridsFocusAndEmptyPositionsTheBackground)
{
    ASSERT_GE(matrix->numberOfColumns(), 2);
    const ui::Size cell = matrix->cellSize();
    // Tall enough for all rows, so that the image drawn below also contains the empty positions at
    // the end.
    matrix->setFrame(ui::Rect(0, 0, 240, cell.height * matrix->numberOfRows()));
    // A single opaque colour, the size of one cell. One pixel is then enough to tell which badge
    // was drawn.
    const auto solid = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        ui::Image image(static_cast<int>(cell.width), static_cast<int>(cell.height));
        image.fill(r, g, b, 255);
        return image;
    };
    matrix->setSelectionBadgeNormal(solid(200, 0, 0));
    matrix->setSelectionBadgeInactive(solid(0, 0, 200));
    press(0, 0);
    ASSERT_TRUE(matrix->cellAt(0, 0)->isHighlighted());
    // Draws the whole grid again for each sample, so a change of focus between two calls shows up.
    // A pixel takes four bytes, and the alpha byte is dropped from the result.
    const auto pixelAt = [&](double x, double y) {
        ui::Image drawn(240, static_cast<int>(cell.height * matrix->numberOfRows()));
        EXPECT_TRUE(ui::paintIntoImage(drawn, [&](ui::Painter& p) { matrix->draw(p, matrix->bounds()); }));
        const std::uint8_t* px = drawn.row(static_cast<int>(y)) + 4 * static_cast<int>(x);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    // The cell's corner, away from its icon and name.
    const ui::Rect first = matrix->cellFrame(0, 0);
    // Blue is the inactive badge: the grid has no window yet and cannot be a first responder.
    EXPECT_EQ(pixelAt(first.minX() + 1, first.minY() + 1), (std::array<int, 3>{0, 0, 200})) << "not first responder";
    // The grid needs a real window to receive the keyboard focus; the offscreen backend provides
    // one without a display.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 300, 300)};
    window.contentView()->addSubview(matrix);
    ASSERT_TRUE(window.makeFirstResponder(matrix.get()));
    EXPECT_TRUE(matrix->isFirstResponderOfWindow());
    EXPECT_EQ(pixelAt(first.minX() + 1, first.minY() + 1), (std::array<int, 3>{200, 0, 0})) << "first responder";
    // An unselected cell draws no badge.
    const ui::Rect second = matrix->cellFrame(0, 1);
    EXPECT_NE(pixelAt(second.minX() + 1, second.minY() + 1)[0], 200);
    // A position past the last entry is the window's background.
    const int last = matrix->numberOfRows() * matrix->numberOfColumns() - 1;
    const int row = last / matrix->numberOfColumns(), column = last % matrix->numberOfColumns();
    if (!matrix->cellAt(row, column)->getEntry()) {
        const ui::Rect empty = matrix->cellFrame(row, column);
        const int grey = static_cast<int>(std::lround(ui::SystemColor::windowBackgroundColor().red * 255));
        // A tolerance of 1 leaves room for rounding between the system colour and the painted
        // byte.
        EXPECT_NEAR(pixelAt(empty.minX() + empty.width() / 2, empty.minY() + empty.height() / 2)[0], grey, 1);
    }
    // The icon offset is the icon square's place in the image frame.
    QVLibraryThumbnailCell& c = *matrix->cellAt(0, 0);
    const ui::Point offset = c.getIconOffsetInCell(first);
    EXPECT_DOUBLE_EQ(offset.x, c.getIconSquare(first).minX() - c.getImageFrame(first).minX());
    EXPECT_DOUBLE_EQ(offset.y, c.getIconSquare(first).minY() - c.getImageFrame(first).minY());
    // The window is local to this test while the grid belongs to the fixture, so the grid is taken
    // out before the window goes.
    matrix->removeFromSuperview();
}

// A plain click replaces the selection, Shift or Command toggles one cell, and a click on an empty
// position clears it. The module previews an entry as long as exactly one is selected.
TEST_F(QVLibraryThumbnailMatrixTest, ClicksSelectReadableCellsAndShiftToggles)
{
    press(0, 1);
    EXPECT_EQ(selected(), std::make_pair(0, 1));
    EXPECT_EQ(module->getPreviewedEntry(), matrix->cellAt(0, 1)->getEntry());
    press(0, 2, ui::kShiftKeyMask);
    EXPECT_EQ(matrix->selectedEntries().size(), 2u);
    EXPECT_EQ(module->getPreviewedEntry(), nullptr) << "two selected: no preview";
    // The Command click lands on a cell that is already selected and therefore takes it out again:
    // two become one.
    press(0, 2, ui::kCommandKeyMask);
    EXPECT_EQ(matrix->selectedEntries().size(), 1u);
    press(1, 0);
    EXPECT_EQ(selected(), std::make_pair(1, 0));
    // The selection is kept on the entries themselves too, and both the new and the old one must
    // be brought up to date.
    EXPECT_TRUE(matrix->cellAt(1, 0)->getEntry()->isSelected());
    EXPECT_FALSE(matrix->cellAt(0, 1)->getEntry()->isSelected());

    // An unreadable entry is never selected, by a click or a key.
    matrix->cellAt(1, 1)->getEntry()->setFlags(Entry::kNotReadable);
    press(1, 1);
    EXPECT_EQ(selected(), std::make_pair(1, 0));
    // From (1, 0) the right arrow would reach the unreadable cell at (1, 1). It stays put and does
    // not skip on to (1, 2).
    key(ui::kRightArrowKey);
    EXPECT_EQ(selected(), std::make_pair(1, 0));
    // A click into empty space selects nothing.
    press(2, 2);
    // Index 8 of seven entries: a position inside the grid that holds nothing.
    EXPECT_TRUE(matrix->selectedEntries().empty());
}

// An arrow moves by one cell within its row or column and does nothing at an edge or before an
// empty position. Right at the end of a row does not go on to the next row.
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
    // Each step starts where the one before it ended. From (1, 2) Down would reach (2, 2), which
    // is empty, so the selection stays; from (2, 0) Right would reach the empty (2, 1) and stays
    // too.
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
    // Moving by keys must update the preview just as a click does, so the entry reached last is
    // the one previewed.
    EXPECT_EQ(module->getPreviewedEntry(), matrix->cellAt(1, 0)->getEntry());
}

// The search takes the first name that sorts at or after the typed text, ignoring case, and falls
// back to the last entry when no name does.
TEST_F(QVLibraryThumbnailMatrixTest, TypeSelectFindsTheFirstNameNotBeforeTheTypedText)
{
    // The keys come four seconds apart, so each one starts a search of its own. Closer together
    // they would add up to one longer text.
    key('w', 1.0);
    EXPECT_EQ(name(selected().first, selected().second), "Wide.png");
    key('t', 5.0); // a new search after a pause
    EXPECT_EQ(name(selected().first, selected().second), "Tall.png");
    key('z', 9.0);
    EXPECT_EQ(name(selected().first, selected().second), "Wide.png") << "after every name: the last";
    key('C', 13.0);
    EXPECT_EQ(name(selected().first, selected().second), "clip.0001.png") << "case is ignored";
}

// Renaming by two slow clicks: the first selects the cell, the second on its name arms a timer,
// and the edit opens when the timer runs out. Refused names must leave both the entry and the
// files alone.
TEST_F(QVLibraryThumbnailMatrixTest, ASlowSecondClickRenamesWithinTheFolderAndNeverOverAnotherFile)
{
    const std::string folder = temp / "user/Content.localized/Stills";
    // The whole gesture in one helper. Advancing the loop by 0.6 s passes the half second the grid
    // waits before it opens the editor, and the text then goes in through the editing callbacks
    // instead of single keys.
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
    // In turn: an empty name, a hidden one, a path out of the folder, the name of an existing file
    // and a name with a colon.
    for (const Case& c : {Case{"", false}, Case{".Tall.png", false}, Case{"../Out.png", false},
                          Case{"Wide.png", false}, Case{"a:b.png", false}}) {
        // Laid out afresh for each name, and Tall.png is searched for again rather than assumed to
        // be in the same cell.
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
    // The path with two dots must not have moved the file into the parent folder either.
    EXPECT_FALSE(std::filesystem::exists(temp / "user/Content.localized/Out.png"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/Wide.png"), 79u) << "the other file is untouched";

    // A free name moves the file.
    matrix->configureThumbnailView(240);
    ASSERT_EQ(name(1, 2), "Tall.png");
    // From here on Tall.png is called Narrow.png on disk, which is why the grid is configured
    // again before its next use.
    rename(1, 2, "Narrow.png");
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));

    // A click on the name of a cell that was not selected does not rename.
    matrix->configureThumbnailView(240);
    // With the selection cleared, a click on the name is a first click: it selects the cell and
    // must not arm the timer.
    matrix->selectNone();
    press(0, 0, 0, true);
    EXPECT_FALSE(matrix->hasPendingEdit());
}

// Both commands work on the module's selection, which the grid fills in the order of the clicks.
TEST_F(QVLibraryThumbnailMatrixTest, RevealAndDuplicateActOnTheSelection)
{
    rt::RecordingWorkspace workspace;
    // While this scope lives, requests to the workspace are recorded in `calls` instead of
    // reaching a file manager.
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
    // One request carries both paths, in the order of selection, so the files are revealed
    // together and not one after the other.
    EXPECT_EQ(workspace.calls[0].paths, (std::vector<std::string>{folder + "/Tall.png", folder + "/Wide.png"}));

    // Tall 1.png is free; a file already called Wide 1.png is kept and the
    // copy goes to the next name.
    ASSERT_TRUE(module->canDuplicate());
    // Occupies the first name the copy of Wide.png would take. Tall.png still finds "Tall 1.png"
    // free, while Wide.png has to move on to "Wide 2.png".
    std::ofstream(folder + "/Wide 1.png") << "taken";
    EXPECT_TRUE(module->duplicateSelected());
    EXPECT_TRUE(std::filesystem::exists(folder + "/Tall 1.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Wide 2.png"));
    // The five bytes are the word "taken", so the file that was in the way has not been
    // overwritten.
    EXPECT_EQ(std::filesystem::file_size(folder + "/Wide 1.png"), 5u);
    EXPECT_EQ(std::filesystem::file_size(folder + "/Tall 1.png"), std::filesystem::file_size(folder + "/Tall.png"));
}

namespace {

/// A list view over the module with the columns of the window.
std::shared_ptr<QVLibraryOutlineView> libraryListView(QVLibraryModule& module)
{
    // The view takes the module as its data source by plain pointer, so the module has to outlive
    // the list that is returned here.
    auto outline = std::make_shared<QVLibraryOutlineView>(&module);
    for (const char* id : {"Name", "Size", "Kind"})
        outline->addTableColumn(std::make_shared<WGTableColumn>(id));
    outline->setFrame(ui::Rect(0, 0, 300, 400));
    // Reloaded after the columns and the frame are in place, so the rows exist when the caller
    // asks for them.
    outline->reloadData();
    return outline;
}

// Display names from top to bottom. Rows whose item has no entry are left out, so the result can
// be shorter than the number of rows.
std::vector<std::string> listNames(QVLibraryOutlineView& outline)
{
    std::vector<std::string> names;
    for (long row = 0; row < outline.numberOfRows(); ++row)
        if (QVLibraryEntry* e = QVLibraryModuleBase::entryOfItem(outline.itemAtRow(row)))
            names.push_back(e->getDisplayName());
    return names;
}

} // namespace

// The list asks the module for its values and hands edits back to it, so the module's own checks
// decide whether a name is accepted.
TEST_F(QVLibraryThumbnailMatrixTest, TheListShowsTheFolderThroughTheFilterAndRenamesByTheFileNameRules)
{
    auto outline = libraryListView(*module);
    // Taken from the module and not written out here: the grid and the list must agree whatever
    // the filter lets through.
    std::vector<std::string> expected;
    for (QVLibraryEntry* e : module->visibleEntries())
        expected.push_back(e->getDisplayName());
    ASSERT_EQ(listNames(*outline), expected) << "the icon grid's entries in the same order";
    // Without a column and an item the module answers for the root of the list.
    EXPECT_EQ(wgStringValue(module->objectValueForTableColumn(*outline, nullptr, nullptr)), "Root");
    const long tall = outline->rowForItem(module->listItemForEntry(at("Content.localized/Stills/Tall.png")));
    ASSERT_GE(tall, 0);
    WGOutlineItem* item = outline->itemAtRow(tall);
    EXPECT_EQ(wgStringValue(module->objectValueForTableColumn(*outline, outline->tableColumnWithIdentifier("Kind"),
                                                              item)),
              "");
    // A picture has nothing below it and gets no triangle.
    EXPECT_FALSE(module->isItemExpandable(*outline, item));
    // The name is the one editable column tested here; the size is derived from the file and
    // refuses editing.
    EXPECT_TRUE(module->shouldEditTableColumn(outline->tableColumnWithIdentifier("Name"), item));
    EXPECT_FALSE(module->shouldEditTableColumn(outline->tableColumnWithIdentifier("Size"), item));

    // Refused names leave the file and the entry as they were.
    const std::string folder = temp / "user/Content.localized/Stills";
    WGTableColumn* name = outline->tableColumnWithIdentifier("Name");
    // The grid's refused names and one more, a name containing a slash.
    for (const char* typed : {"", ".Tall.png", "../Out.png", "Wide.png", "a:b.png", "a/b.png"}) {
        // Commits the text as the list does at the end of an edit, without opening a field editor.
        module->setObjectValue(*outline, std::string(typed), name, item);
        EXPECT_TRUE(std::filesystem::exists(folder + "/Tall.png")) << typed;
        EXPECT_EQ(QVLibraryModuleBase::entryOfItem(item)->getDisplayName(), "Tall.png") << typed;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "user/Content.localized/Out.png"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/Wide.png"), 79u) << "the other file is untouched";
    // A free name moves the file; the list shows it after the delayed refresh.
    module->setObjectValue(*outline, std::string("Narrow.png"), name, item);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    // The refresh after a rename is put off to the run loop, so the names are read after the loop
    // has run dry.
    loop.runUntilIdle();
    const std::vector<std::string> after = listNames(*outline);
    EXPECT_NE(std::find(after.begin(), after.end(), "Narrow.png"), after.end());
}

// Selecting rows must mark the entries and drive the preview; a header click sets the sort column
// or turns its direction round.
TEST_F(QVLibraryThumbnailMatrixTest, ListSelectionReachesTheEntriesAndHeaderClicksSort)
{
    auto outline = libraryListView(*module);
    // Modes count from 1 here: 1 is the icon view and 2 the list. changeViewMode takes the segment
    // instead, where 0 is icons and 1 is the list.
    module->setViewMode(2);
    outline->selectRowIndexes({1}, false);
    QVLibraryEntry* second = QVLibraryModuleBase::entryOfItem(outline->itemAtRow(1));
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(module->getPreviewedEntry(), second);
    // The module collects its selection from the view that is shown, which is why the mode was set
    // to the list first.
    EXPECT_EQ(module->getSelectedEntries(), std::vector<QVLibraryEntry*>{second});
    outline->selectRowIndexes({0, 1}, false);
    EXPECT_EQ(module->getPreviewedEntry(), nullptr) << "two rows preview nothing";
    outline->deselectAll();
    EXPECT_TRUE(module->getSelectedEntries().empty());

    // Return with nothing selected does nothing; type-select picks one row.
    QVLibraryEntry* top = module->getTopEntry();
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.characters = key.charactersIgnoringModifiers = "\r";
    // Return would open a selected folder; with no row selected the folder shown has to stay.
    outline->keyDown(key);
    EXPECT_EQ(module->getTopEntry(), top);
    key.characters = key.charactersIgnoringModifiers = "W";
    // Ten seconds lie between the two typed letters below, so "z" is a new search and does not
    // become "Wz".
    key.timestamp = 10;
    outline->keyDown(key);
    ASSERT_EQ(outline->numberOfSelectedRows(), 1);
    EXPECT_EQ(QVLibraryModuleBase::entryOfItem(outline->itemAtRow(outline->selectedRow()))->getDisplayName(),
              "Wide.png");
    key.characters = key.charactersIgnoringModifiers = "z";
    key.timestamp = 20;
    outline->keyDown(key);
    EXPECT_EQ(outline->selectedRow(), outline->numberOfRows() - 1) << "past every name: the last row";

    // The sorted column's header turns the order round; another keeps it.
    struct Click {
        const char* column;
        const char* sortColumn;
        bool descending;
    };
    // The list begins sorted by name, ascending. The first click turns that to descending and the
    // second turns it back; Size then takes over the ascending order, its second click makes it
    // descending, and Name keeps that direction.
    for (const Click& c : {Click{"Name", "Name", true}, Click{"Name", "Name", false}, Click{"Size", "Size", false},
                           Click{"Size", "Size", true}, Click{"Name", "Name", true}}) {
        module->didClickTableColumn(*outline, outline->tableColumnWithIdentifier(c.column));
        EXPECT_EQ(module->sortColumn(), c.sortColumn) << c.column;
        EXPECT_EQ(module->sortIsDescending(), c.descending) << c.column;
    }
    // Read after the clicks above, so the comparison is with the order last sorted by name.
    const std::vector<std::string> before = listNames(*outline);
    module->didClickTableColumn(*outline, outline->tableColumnWithIdentifier("Kind"));
    EXPECT_EQ(listNames(*outline), before) << "sorting by kind keeps the order";
}

// Whether a folder is open is stored in its entry, which outlasts the rows of the list. Opening or
// closing a row writes that state.
TEST_F(QVLibraryThumbnailMatrixTest, FoldersRememberWhetherTheyAreOpenAcrossReloads)
{
    module->setTopEntryByPath("Content", true);
    auto outline = libraryListView(*module);
    QVLibraryEntry* stills = at("Content.localized/Stills");
    WGOutlineItem* item = module->listItemForEntry(stills);
    ASSERT_GE(outline->rowForItem(item), 0);
    EXPECT_TRUE(module->isItemExpandable(*outline, item));
    // Closes the entry directly, so that the expansion that follows has a state to change.
    stills->collapse(true);
    outline->expandItem(item);
    EXPECT_FALSE(stills->isCollapsed());
    // The module's own reload opens it again without writing back.
    module->refreshList();
    EXPECT_TRUE(outline->isItemExpanded(item) || !module->outlineView());
    // Closing the row by hand must reach the entry, unlike a reload, which applies the stored
    // state without changing it.
    outline->collapseItem(item);
    EXPECT_TRUE(stills->isCollapsed());
    // Double-clicking a folder row opens it.
    const ui::Rect r = outline->rectOfRow(outline->rowForItem(item));
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 2;
    e.locationInWindow = ui::Point{r.minX() + 40, r.minY() + r.height() / 2};
    // The point is 40 in from the row's left edge. The double click makes the folder the one
    // shown; it does not merely expand the row.
    outline->mouseDown(e);
    EXPECT_EQ(module->getTopEntry(), stills);
}

// A drag that rests on a closed folder opens it after a delay, and leaving the list closes again
// what the drag had opened.
TEST_F(QVLibraryThumbnailMatrixTest, AFolderADragRestsOnOpensAndClosesAgainAfterTheDrag)
{
    module->setTopEntryByPath("Content", true);
    auto outline = libraryListView(*module);
    QVLibraryEntry* stills = at("Content.localized/Stills");
    WGOutlineItem* item = module->listItemForEntry(stills);
    // A known starting state: a folder that was already open would prove nothing about the drag.
    outline->collapseItem(item);
    ASSERT_FALSE(outline->isItemExpanded(item));
    const ui::Rect r = outline->rectOfRow(outline->rowForItem(item));
    rt::Pasteboard board("library-auto-expand-test");
    ui::DraggingInfo info;
    info.pasteboard = &board;
    // A drag reports its place in window coordinates, so the point inside the row is converted
    // first.
    info.locationInWindow = outline->convertToWindow(ui::Point{r.minX() + 40, r.minY() + r.height() / 2});
    outline->draggingEntered(info);
    // Half the delay, one update at the same place, then a whole delay: the row is still closed at
    // 0.5 and open by 1.5 delays. The update in between must not stop the folder from opening.
    loop.advance(WGOutlineView::kAutoExpandDelay / 2);
    outline->draggingUpdated(info);
    EXPECT_FALSE(outline->isItemExpanded(item)) << "not yet";
    loop.advance(WGOutlineView::kAutoExpandDelay);
    EXPECT_TRUE(outline->isItemExpanded(item));
    EXPECT_FALSE(stills->isCollapsed()) << "the entry remembers it";
    outline->draggingExited(info);
    EXPECT_FALSE(outline->isItemExpanded(item)) << "the library's list closes what a drag opened";
}

// Covers rounding of the divider's position and the choice of the top pane's height when the
// window is short.
TEST_F(QVLibraryThumbnailMatrixTest, TheSplitKeepsTheTopPaneUnlessTheSecondPaneGetsTooSmall)
{
    // Halves round up, so 10.5 gives 11 and −0.5 gives 0; rounding away from zero would give −1
    // there.
    for (const auto& [proposed, rounded] : {std::pair{10.4, 10.0}, {10.5, 11.0}, {-0.5, 0.0}, {99.49, 99.0}})
        EXPECT_DOUBLE_EQ(QVLibraryModuleBase::constrainSplitPosition(proposed), rounded) << proposed;
    struct Case {
        double stored, height, divider, top;
    };
    // The second pane gets height − divider − top. At 123 it has 123 − 1 − 90 = 32 and the stored
    // 90 is kept; at 122 it would have 31, so the top pane takes half the height, 61. At 100 half
    // the height is 50.
    for (const Case& c : {Case{90, 100, 1, 50}, Case{90, 300, 1, 90}, Case{90, 123, 1, 90}, Case{90, 122, 1, 61}}) {
        defaults->setDouble("QVLibrary::TopPaneHeight", c.stored);
        // The stored height is read when settings are loaded, so each case writes the default
        // first and then loads it.
        module->loadSettings();
        EXPECT_DOUBLE_EQ(module->topPaneHeightForSplit(c.height, c.divider), c.top) << c.height;
    }
    // The height used when the space ran short is written back, so the last case leaves 61 where
    // 90 had been stored.
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("QVLibrary::TopPaneHeight"), 61);
}

// Library folders dragged out travel as their paths; dropped onto the
// category column (linked, no row marked) each becomes a row of its own.
TEST_F(QVLibraryThumbnailMatrixTest, DraggedFoldersTravelAsPathsAndBecomeCategoryRowsWhereDropped)
{
    Entry* stills = module->getTopEntry();
    ASSERT_NE(stills, nullptr);
    // The view gets a size before it is shown, so that the browser's columns have rows at real
    // places for the drag to point at.
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_FALSE(stills->isLeaf());
    rt::Pasteboard drag("test-folder-drag");
    ASSERT_TRUE(module->writeEntriesToPasteboard({stills}, drag));
    // The folder type must be the only one on the pasteboard, or a receiver might take the drag
    // for an object.
    EXPECT_EQ(drag.types(), std::vector<std::string>{QVLibraryModule::kLibFolderPboardType});
    const std::size_t before = module->topPane().numberOfCategories();
    ui::DraggingInfo info;
    info.pasteboard = &drag;
    // The source offers both copying and linking; the category column must pick linking from the
    // two.
    info.sourceOperationMask = ui::kDragOperationCopy | ui::kDragOperationLink;
    QVLibraryBrowserMatrix& categories = *browser->matrixInColumn(0);
    QVLibraryBrowserMatrix& folders = *browser->matrixInColumn(1);
    info.locationInWindow = categories.convertRectToWindow(categories.cellFrameAtRow(0)).origin;
    EXPECT_EQ(categories.draggingEntered(info), ui::kDragOperationLink);
    // Although the drag is over the first row, no row is marked: the folder becomes a new category
    // and does not go into the one beneath it.
    EXPECT_EQ(categories.targetRow(), -1);
    // The second column shows folders of a category and takes no new categories, so it refuses the
    // very same drag, also when the drop is forced.
    EXPECT_EQ(folders.draggingEntered(info), ui::kDragOperationNone);
    EXPECT_FALSE(folders.performDragOperation(info));
    ASSERT_TRUE(categories.performDragOperation(info));
    ASSERT_EQ(module->topPane().numberOfCategories(), before + 1);
    // New categories are added at the end, so the old count is the index of the new row.
    QVLibraryTopPaneEntry* added = module->topPane().getCategory(before);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getName(), "Stills");
    // The new row stores the folder's absolute path and not a path relative to the library.
    EXPECT_EQ(added->getPath(), *stills->getAbsolutePath(false));
    EXPECT_EQ(added->getIsInUserDir(), (stills->getFlags() & (Entry::kInUserDir | Entry::kInOlderUserDir)) != 0);
    EXPECT_EQ(categories.numberOfRows(), static_cast<long>(before + 1)) << "the column shows it";
    // A folder and a file together travel as the file's objects only.
    Entry* file = nullptr;
    // Picks a readable file in the folder. The part below is skipped if there is none.
    for (const auto& child : stills->getDescendants())
        if (child->isLeaf() && child->isReadable())
            file = child.get();
    if (file) {
        rt::Pasteboard mixed("test-mixed-drag");
        module->writeEntriesToPasteboard({stills, file}, mixed);
        // With a file in the selection the folder type must be absent, otherwise the drop would be
        // treated as folders alone and lose the file.
        EXPECT_FALSE(mixed.hasType(QVLibraryModule::kLibFolderPboardType));
    }
}

// A walk through both columns of the browser: clicks, a drag, type-select and the drop ring. The
// first column must end each step with a category selected.
TEST_F(QVLibraryThumbnailMatrixTest, TheCategoryBrowserSwitchesCategoriesAndNeverLosesItsSelection)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    QVLibraryBrowserMatrix* categories = browser->matrixInColumn(0);
    QVLibraryTopPaneController& pane = module->topPane();
    ASSERT_EQ(categories->numberOfRows(), static_cast<long>(pane.numberOfCategories()));
    // Looks a row up by the name shown and gives −1 if there is none, so callers assert a result
    // of at least 0.
    auto rowNamed = [&](QVLibraryBrowserMatrix* m, const std::string& name) {
        for (long row = 0; row < m->numberOfRows(); ++row)
            if (m->representedObject(row)->getDisplayName() == name)
                return row;
        return -1L;
    };
    // Takes a height in the matrix's own coordinates and converts it to the window's, because the
    // matrices sit inside the browser.
    auto clickAt = [&](QVLibraryBrowserMatrix* m, double y) {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = m->convertRectToWindow(ui::Rect(10, y, 1, 1)).origin;
        m->mouseDown(e);
    };
    const long content = rowNamed(categories, "Content");
    ASSERT_GE(content, 0);
    clickAt(categories, categories->cellFrameAtRow(content).minY() + 5);
    EXPECT_EQ(categories->selectedRow(), content);
    // The click must reach the controller as well as the highlighted row.
    EXPECT_EQ(pane.selectedCategory(), categories->representedObject(content));
    QVLibraryBrowserMatrix* folders = browser->matrixInColumn(1);
    ASSERT_GE(folders->numberOfRows(), 2) << "the all-items row and Stills";
    EXPECT_TRUE(folders->representedObject(0)->getIsAllItem());
    // A click below the last row keeps the category.
    clickAt(categories, categories->cellFrameAtRow(categories->numberOfRows() - 1).maxY() + 30);
    // In this column a click into empty space does not clear the selection, unlike in the icon
    // grid: the second column needs a category to show.
    EXPECT_EQ(categories->selectedRow(), content);
    // The Stills folder in the second column shows its entries.
    const long stills = rowNamed(folders, "Stills");
    ASSERT_GE(stills, 0);
    clickAt(folders, folders->cellFrameAtRow(stills).minY() + 5);
    EXPECT_EQ(module->getTopEntry(), at("Content.localized/Stills"));
    // Dragged on from that press, the folder leaves as its path; the
    // all-items row has none to give.
    ASSERT_NE(folders->downEvent(), nullptr);
    ui::Event drag = *folders->downEvent();
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow.y += 6;
    folders->mouseDragged(drag);
    EXPECT_EQ(folders->downEvent(), nullptr) << "one attempt per press";
    ASSERT_TRUE(folders->isDragging());
    rt::PropertyList paths;
    // The folder type carries an XML property list, an array of paths, with a single element here.
    const std::optional<std::string> xml = rt::Pasteboard::drag().stringForType(QVLibraryModule::kLibFolderPboardType);
    ASSERT_TRUE(xml && rt::PropertyList::readXML(*xml, paths));
    ASSERT_EQ(paths.array().size(), 1u);
    EXPECT_EQ(paths.array()[0].string(), at("Content.localized/Stills")->getAbsolutePath(false).value_or(""));
    // The session is ended and the loop run before the next step; otherwise the column would still
    // count as dragging.
    ui::DragSession::current()->cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(folders->isDragging());
    browser->selectRowInColumn(0, 1);
    // The all-items row stands for no folder on disk and has no path to put on the pasteboard, so
    // no drag begins.
    EXPECT_FALSE(folders->startDrag(drag));
    // Back to Stills, for the question about deleting a folder at the end.
    browser->selectRowInColumn(stills, 1);
    // Type-select in the first column, in its own order.
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.characters = key.charactersIgnoringModifiers = "G";
    key.timestamp = 100;
    categories->keyDown(key);
    // The test asks for the first letter alone, so it does not depend on which categories
    // beginning with G exist.
    EXPECT_EQ(categories->representedObject(categories->selectedRow())->getDisplayName().substr(0, 1), "G");
    // Three characters in a single event are one search text. It lies past every category, so the
    // last row is chosen.
    key.characters = key.charactersIgnoringModifiers = "zzz";
    key.timestamp = 200;
    categories->keyDown(key);
    EXPECT_EQ(categories->selectedRow(), categories->numberOfRows() - 1);
    // A drop ring only on a row that exists.
    categories->setDropTargetRow(2);
    EXPECT_EQ(categories->targetRow(), 2);
    // Built-in folders cannot be deleted from the browser.
    EXPECT_FALSE(browser->canDeleteSelectedFolder());
}

// A media category loads its library on the first click. That click selects the category but
// leaves the list as it was; a later click, once loading is done, switches the list.
TEST_F(QVLibraryThumbnailMatrixTest, AMediaCategoryLoadingOnItsFirstClickKeepsTheFolderShownUntilThen)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    QVLibraryBrowserMatrix* categories = browser->matrixInColumn(0);
    // Compares the stored name, which for the built-in categories is a key and not the text shown.
    auto rowNamed = [&](const std::string& key) {
        for (long row = 0; row < categories->numberOfRows(); ++row)
            if (categories->representedObject(row)->getName() == key)
                return row;
        return -1L;
    };
    auto clickCategory = [&](long row) {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow =
            categories->convertRectToWindow(ui::Rect(10, categories->cellFrameAtRow(row).minY() + 5, 1, 1)).origin;
        categories->mouseDown(e);
    };
    const long photos = rowNamed("Library Top Pane Photos");
    const long content = rowNamed("Library Top Pane Content");
    ASSERT_GE(photos, 0);
    ASSERT_GE(content, 0);
    auto* deferred = dynamic_cast<QVDeferredLoadLibEntry*>(at("Photos.localized"));
    ASSERT_NE(deferred, nullptr);
    // Has to be unloaded at this point, or the first click below would already act like the second
    // one.
    ASSERT_FALSE(deferred->isLoaded());
    Entry* shown = module->getTopEntry();
    ASSERT_EQ(shown, at("Content.localized/Stills"));

    // The first click loads the media library; the list stays where it was.
    clickCategory(photos);
    EXPECT_TRUE(deferred->isLoaded());
    EXPECT_EQ(categories->selectedRow(), photos);
    // The category and the list disagree for a moment on purpose: the row is selected while the
    // folder from before stays on view.
    EXPECT_EQ(module->getTopEntry(), shown);
    EXPECT_EQ(browser->matrixInColumn(1)->numberOfRows(), 0) << "no photo library here, no rows";

    // Once loaded, a click shows the category's own folder.
    clickCategory(content);
    EXPECT_NE(module->getTopEntry(), shown) << "the content category's all-items folder";
    // The way back leads through another category first, so the photo row is clicked as a new
    // selection.
    clickCategory(photos);
    EXPECT_EQ(module->getTopEntry(), deferred);
}

// A media library's delivery (update context 2) makes the category rows
// anew: the browser's columns show the new rows, the folder shown is found
// again by its path and nothing is previewed; an icon's arrival (4) only
// reloads the columns.
TEST_F(QVLibraryThumbnailMatrixTest, MediaDeliveriesRemakeTheRowsAndTheColumnsAndKeepTheFolderShown)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    QVLibraryBrowserMatrix* categories = browser->matrixInColumn(0);
    QVLibraryBrowserMatrix* folders = browser->matrixInColumn(1);
    QVLibraryTopPaneController& pane = module->topPane();
    auto rowNamed = [](QVLibraryBrowserMatrix* m, const std::string& name) {
        for (long row = 0; row < m->numberOfRows(); ++row)
            if (m->representedObject(row)->getDisplayName() == name)
                return row;
        return -1L;
    };
    // Content first and Stills after it, because the rows of the second column exist only for the
    // category chosen in the first.
    browser->selectRowInColumn(rowNamed(categories, "Content"), 0);
    const long stills = rowNamed(folders, "Stills");
    ASSERT_GE(stills, 0);
    browser->selectRowInColumn(stills, 1);
    ASSERT_EQ(module->getTopEntry(), at("Content.localized/Stills"));
    // Gives the update something to clear, so that the check for no preview at the end means
    // something.
    module->setPreviewedEntry(at("Content.localized/Stills/Tall.png"));
    // Both columns must point at the objects the controller holds now. A row still pointing at an
    // object from before the update would be a dangling pointer, so the comparison is by address,
    // row by row.
    auto columnShowsThePanesRows = [&] {
        QVLibraryTopPaneEntry* category = pane.selectedCategory();
        EXPECT_NE(category, nullptr);
        if (!category)
            return;
        EXPECT_EQ(categories->representedObject(categories->selectedRow()), category);
        ASSERT_EQ(folders->numberOfRows(), static_cast<long>(category->numberOfDescendants()));
        for (long row = 0; row < folders->numberOfRows(); ++row) {
            EXPECT_EQ(folders->representedObject(row), category->getDescendant(static_cast<std::size_t>(row))) << row;
        }
    };
    // Context 2 builds the rows anew, context 4 keeps them; the checks afterwards are otherwise
    // the same for both.
    for (std::uint64_t context : {std::uint64_t(2), std::uint64_t(4)}) {
        SCOPED_TRACE(context);
        QVLibraryTopPaneEntry* before = pane.selectedCategory()->getDescendant(0);
        // Marks the context as due; the work itself is done in update().
        module->setNeedsUpdateForContext(context);
        module->update();
        columnShowsThePanesRows();
        EXPECT_EQ(pane.selectedCategory()->getDescendant(0) != before, context == 2) << "made anew for a delivery";
        // The entries below a category may have been replaced, so the folder is looked up by its
        // path once more for the comparison.
        EXPECT_EQ(module->getTopEntry(), at("Content.localized/Stills")) << "the folder shown stays";
        EXPECT_EQ(folders->representedObject(folders->selectedRow())->getDisplayName(), "Stills");
    }
    EXPECT_EQ(module->getPreviewedEntry(), nullptr);
}

// The preview pane shows five lines. With one entry they describe it, and with none or several the
// first line says so and the other four are empty.
TEST_F(QVLibraryThumbnailMatrixTest, ThePreviewPaneDescribesOneEntryAndSaysWhenThereAreNoneOrSeveral)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    module->setTopEntryByPath("Content/Stills", true);
    module->refreshList();
    QVLibraryOutlineView* list = module->outlineView();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->numberOfRows(), 2);
    struct Case {
        std::set<long> rows;
        const char* line1;
        int mode;
    };
    QVLibraryEntry* first = QVLibraryModuleBase::entryOfItem(list->itemAtRow(0));
    // Kept in a variable of its own because the case below holds just a pointer to its characters.
    const std::string firstLine = first->getDescriptionLine1();
    for (const Case& c : {Case{{0}, firstLine.c_str(), 1}, Case{{0, 1}, "Multiple Selected", 0},
                          Case{{}, "Nothing Selected", 0}}) {
        list->selectRowIndexes(c.rows, false);
        // The pane's lines change during the update and not at the moment of selection.
        module->update();
        EXPECT_EQ(module->getSelectedEntries().size(), c.rows.size());
        EXPECT_EQ(module->previewLine(1), c.line1) << c.rows.size();
        EXPECT_EQ(module->previewMode(), c.mode) << c.rows.size();
        if (c.mode == 0) {
            for (int n = 2; n <= 5; ++n)
                EXPECT_EQ(module->previewLine(n), "") << n;
        }
    }
}

namespace {

// Reduces a menu to its commands, with "-" for a separator, so that a whole menu can be compared
// at once. A null menu gives an empty list.
std::vector<std::string> menuCommands(const ui::Menu* menu)
{
    std::vector<std::string> commands;
    if (menu)
        for (const auto& item : menu->items())
            commands.push_back(item->isSeparator() ? "-" : item->command());
    return commands;
}

} // namespace

// The menu is built from the selection, so the same call is repeated for nothing, one file, two
// files and a folder, and its full contents are compared each time.
TEST_F(QVLibraryThumbnailMatrixTest, TheContextMenuOffersWhatTheSelectionAllowsAndItsCommandsAct)
{
    rt::RecordingWorkspace workspace;
    rt::WorkspaceScope scope(workspace);
    const std::string folder = temp / "user/Content.localized/Stills";
    EXPECT_EQ(module->menuForSelection(nullptr), nullptr) << "nothing selected";
    // One picture whose media facts are not read yet (no duration of one
    // frame): the viewer, the movie player, reveal, rename and the Trash.
    press(1, 2); // Tall.png
    ASSERT_EQ(module->getSelectedEntries().size(), 1u);
    EXPECT_EQ(menuCommands(module->menuForSelection(nullptr).get()),
              (std::vector<std::string>{"showInViewer:", "openInQuickTime:", "showInFinder:", "-", "renameEntry:", "-",
                                        "moveToTrash:"}));
    // This command was not in the menu just compared, yet it is carried out when called:
    // performing does not ask what the menu offered.
    EXPECT_TRUE(module->performLibraryCommand("openInPreview:", nullptr));
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].kind, rt::RecordingWorkspace::Call::Kind::open);
    EXPECT_EQ(workspace.calls[0].paths, std::vector<std::string>{folder + "/Tall.png"});
    // Two: no rename.
    press(2, 0, ui::kShiftKeyMask); // Wide.png
    // Compared with the single file, the rename is gone together with one separator, so no two
    // separators follow each other.
    EXPECT_EQ(menuCommands(module->menuForSelection(nullptr).get()),
              (std::vector<std::string>{"showInViewer:", "openInQuickTime:", "showInFinder:", "-", "moveToTrash:"}));
    // A folder: no viewer of any kind.
    module->setTopEntryByPath("Content", true);
    module->deselectAll();
    // Selected on the entry itself, since the fixture's grid was not laid out again for this
    // folder.
    at("Content.localized/Stills")->select();
    EXPECT_EQ(menuCommands(module->menuForSelection(nullptr).get()),
              (std::vector<std::string>{"showInFinder:", "-", "renameEntry:", "-", "moveToTrash:"}));
    // An unknown command is reported as not handled instead of being passed over silently.
    EXPECT_FALSE(module->performLibraryCommand("noSuchCommand:", nullptr));

    // The Trash takes the selected file and the list forgets it.
    module->setTopEntryByPath("Content/Stills", true);
    module->deselectAll();
    at("Content.localized/Stills/Wide.png")->select();
    // A trash inside the temporary folder, so the test's files do not end up in the user's own.
    // This kind of trash keeps what it takes under "files".
    rt::FreedesktopTrash trash(temp / "Trash");
    rt::TrashScope trashScope(trash);
    EXPECT_TRUE(module->performLibraryCommand("moveToTrash:", nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Wide.png"));
    EXPECT_TRUE(std::filesystem::exists(temp / "Trash/files/Wide.png"));
    // The file is gone from disk, and the entry must be gone from the tree as well, without a
    // reload by the caller.
    EXPECT_EQ(at("Content.localized/Stills/Wide.png"), nullptr);
}

// Validation answers whether a command may run and also sets the check mark of the item it is
// given. Both effects are tested here.
TEST_F(QVLibraryThumbnailMatrixTest, TheViewsMenuValidationChecksTheSearchScopeAndTheChosenTheme)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    ui::Responder& view = *module->view();
    ui::MenuItem all("All", "searchAll:");
    ui::MenuItem some("Selected", "searchSelected:");
    struct Case {
        const char* perform;
        ui::ControlState all;
        ui::ControlState some;
    };
    // The first case performs nothing and shows the starting state, a search in the selection. The
    // others build on each other, and exactly one of the two items is checked at any time.
    for (const Case& c : {Case{nullptr, ui::ControlState::off, ui::ControlState::on},
                          Case{"searchAll:", ui::ControlState::on, ui::ControlState::off},
                          Case{"searchSelected:", ui::ControlState::off, ui::ControlState::on}}) {
        if (c.perform) {
            // A command that is not handled would leave the marks of the case before, so the
            // result is checked at once.
            ASSERT_TRUE(view.perform(c.perform, nullptr)) << c.perform;
        }
        EXPECT_TRUE(view.validate("searchAll:", &all));
        EXPECT_TRUE(view.validate("searchSelected:", &some));
        EXPECT_EQ(all.state(), c.all) << (c.perform ? c.perform : "at first");
        EXPECT_EQ(some.state(), c.some) << (c.perform ? c.perform : "at first");
    }
    // A theme item carries the check mark exactly while it is the pop-up's choice.
    ui::MenuItem allThemes("All", "setTheme:");
    // The two theme items share one command and differ in their tags, so the tag decides which of
    // them gets the check mark.
    allThemes.setTag(QVLibraryModule::kThemeTagAll);
    ui::MenuItem other("Other", "setTheme:");
    other.setTag(QVLibraryModule::kThemeTagUser);
    EXPECT_TRUE(view.validate("setTheme:", &allThemes));
    EXPECT_TRUE(view.validate("setTheme:", &other));
    EXPECT_EQ(allThemes.state(), ui::ControlState::on);
    EXPECT_EQ(other.state(), ui::ControlState::off);
    // Back and forward follow the history; a favourite needs a document.
    EXPECT_EQ(view.validate("goBack:", nullptr), module->canGoBack());
    EXPECT_FALSE(view.validate("performFavoriteMenuItem:", nullptr)) << "no current document";
    EXPECT_TRUE(view.validate("createFolder:", nullptr)) << "the user's Stills folder";
}

// The all-items view is a collection and not a folder on disk. A folder created there has to land
// in the folder of the selected category.
TEST_F(QVLibraryThumbnailMatrixTest, ANewFolderInTheAllItemsViewGoesIntoTheCategorysFolder)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    ASSERT_TRUE(module->showCategory("Content"));
    QVLibraryTopPaneController& pane = module->topPane();
    pane.switchToAllDir();
    QVLibraryEntry* all = module->getAllDirectory();
    ASSERT_NE(all, nullptr);
    // Confirms that the collection is what is shown; with an ordinary folder on view the test
    // would say nothing about the detour.
    ASSERT_EQ(module->getTopEntry(), all);
    QVLibraryEntry* category = pane.selectedCategory()->getLibraryEntryFromRoot(module->getRootEntry());
    ASSERT_NE(category, nullptr);
    // The path on disk is taken from the category's entry before the command runs, so the result
    // is checked against a place that was fixed beforehand.
    const std::optional<std::string> folder = category->getAbsolutePath(false);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(module->view()->validate("createFolder:", nullptr));
    ASSERT_TRUE(module->view()->perform("createFolder:", nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(*folder + "/untitled folder")) << *folder;
    EXPECT_NE(at("Content.localized/untitled folder"), nullptr) << "the category's folder lists it";
    // The collection is fetched again instead of using the pointer from above, since it may be
    // built anew after the folder was added.
    EXPECT_EQ(module->getTopEntry(), module->getAllDirectory()) << "the all-items view stays";
    // One level up would be the wrong place, just outside the category.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*folder).parent_path() / "untitled folder"));
}

// Names are tried in order, and a taken one is passed over even if it lies in the middle of the
// numbers.
TEST_F(QVLibraryThumbnailMatrixTest, ANewFolderTakesTheNextFreeNameAndNeverAnExistingFolder)
{
    const std::string folder = temp / "user/Content.localized/Stills";
    // Number 2 is taken in advance by a folder with a file in it. The three new ones therefore
    // become the plain name, 1 and 3.
    std::filesystem::create_directory(folder + "/untitled folder 2");
    std::ofstream(folder + "/untitled folder 2/keep.txt") << "mine";
    for (const char* expected : {"untitled folder", "untitled folder 1", "untitled folder 3"}) {
        ASSERT_TRUE(module->createFolder()) << expected;
        EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + expected)) << expected;
        QVLibraryEntry* made = at(std::string("Content.localized/Stills/") + expected);
        ASSERT_NE(made, nullptr) << expected;
        // The flag must be set on the new entry without reading the library again; it tells a
        // folder of the user's own from a built-in one.
        EXPECT_TRUE(made->isInUserDir()) << "a folder of the user's library";
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/untitled folder 2/keep.txt")) << "the folder there is kept";
}

namespace {

// The scroll view around the icons takes the clicks that miss the grid and passes edit commands on
// to the module. The first half uses the module's own view, the second a separate scroll view
// holding the fixture's grid.
TEST_F(QVLibraryThumbnailMatrixTest, TheIconViewsScrollViewClearsTheSelectionInEmptySpaceAndPassesMenusAndEditsOn)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    module->setViewMode(1);
    module->setTopEntryByPath("Content/Stills", true);
    module->refreshList();
    QVLibraryThumbnailScrollView* scroll = module->thumbnailScrollView();
    ASSERT_NE(scroll, nullptr);
    QVLibraryThumbnailMatrix* icons = scroll->matrix();
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons, module->thumbnailView());
    // Selecting everything can only be told from selecting one cell if there are at least two.
    ASSERT_GE(icons->numberOfRows() * icons->numberOfColumns(), 2);

    // Every edit command goes to the module: select all, then none.
    for (const char* command : {"copy:", "cut:", "paste:", "duplicate:", "delete:", "selectAll:", "selectNone:"})
        EXPECT_TRUE(scroll->respondsToCommand(command)) << command;
    // A command that is not among the edit commands must be left to others in the responder chain.
    EXPECT_FALSE(scroll->respondsToCommand("apply:"));
    EXPECT_TRUE(scroll->perform("selectAll:", nullptr));
    EXPECT_GE(icons->selectedEntries().size(), 2u);
    EXPECT_TRUE(scroll->perform("selectNone:", nullptr));
    EXPECT_TRUE(icons->selectedEntries().empty());

    // The context menu of a cell selects it alone first; none over nothing
    // (a scroll view of its own round the fixture's grid, at the origin).
    QVLibraryThumbnailScrollView own(module.get(), ui::Rect(0, 0, 240, 400));
    own.setDocumentView(matrix);
    ASSERT_EQ(own.matrix(), matrix.get());
    ASSERT_GE(matrix->numberOfColumns(), 2);
    ui::Event e = click(0, 1);
    e.type = ui::EventType::rightMouseDown;
    EXPECT_TRUE(own.menuForEvent(e));
    ASSERT_EQ(matrix->selectedEntries().size(), 1u);
    EXPECT_EQ(matrix->selectedEntries().front(), matrix->cellAt(0, 1)->getEntry());
    // Far below the last cell, where a context click finds nothing and so offers no menu.
    e.locationInWindow = ui::Point{2, matrix->frame().height() + 300};
    EXPECT_FALSE(own.menuForEvent(e));

    // A click on a cell reaches the matrix; one below the cells reaches the
    // scroll view, which selects nothing.
    const ui::Rect first = matrix->cellFrame(0, 0);
    EXPECT_EQ(own.hitTest(ui::Point{first.minX() + first.width() / 2, first.minY() + first.height() / 2}),
              static_cast<ui::View*>(matrix.get()));
    // The grid is cut to a height of 60, so the point (10, 390) is clearly below it but still
    // inside the scroll view, which is 400 high.
    matrix->setFrame(ui::Rect(0, 0, matrix->frame().width(), 60));
    EXPECT_EQ(own.hitTest(ui::Point{10, 390}), static_cast<ui::View*>(&own));
    // One cell is still selected from the context click. Without it, the cleared selection at the
    // end would prove nothing.
    ASSERT_FALSE(matrix->selectedEntries().empty());
    ui::Event down;
    down.type = ui::EventType::leftMouseDown;
    down.clickCount = 1;
    down.locationInWindow = ui::Point{10, 390};
    own.mouseDown(down);
    EXPECT_TRUE(matrix->selectedEntries().empty());
}

} // namespace

namespace {

// The grid turns bitmaps into images with straight alpha and remembers the result, so cells that
// show the same bitmap share one image.
TEST_F(QVLibraryThumbnailMatrixTest, ABitmapIsConvertedOnceForAllCellsShowingItWithStraightColours)
{
    // Two pixels in one row, eight bytes in the order red, green, blue, alpha.
    auto bitmapOf = [](bool premultiplied, std::array<std::uint8_t, 8> bytes) {
        auto made = std::make_shared<KWBitmap>(2, 1, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), premultiplied);
        std::copy(bytes.begin(), bytes.end(), made->getRowAddress(0));
        return made;
    };
    struct Case {
        bool premultiplied;
        std::array<std::uint8_t, 8> bytes;
        // Expected pixels, packed with red in the highest byte and alpha in the lowest.
        std::uint32_t first, second;
    };
    // In the second case the pixel (64, 32, 16) has alpha 128. 64 × 255 / 128 is 127.5, rounded to
    // 128 or 0x80; 32 gives 63.75 and so 0x40; 16 gives 31.875 and so 0x20. With alpha 0 there is
    // nothing to divide by, and the pixel stays clear.
    const Case cases[] = {
        // Straight alpha: as it is.
        {false, {200, 100, 50, 255, 64, 32, 16, 128}, 0xC86432FFu, 0x40201080u},
        // Premultiplied: divided by alpha, rounded; opaque and clear pixels unchanged.
        {true, {200, 100, 50, 255, 64, 32, 16, 128}, 0xC86432FFu, 0x80402080u},
        {true, {0, 0, 0, 0, 255, 255, 255, 255}, 0x00000000u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<KWBitmap> bitmap = bitmapOf(c.premultiplied, c.bytes);
        const std::shared_ptr<const ui::Image> image = matrix->imageOfBitmap(bitmap);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelWidth(), 2);
        EXPECT_EQ(image->pixel(0, 0), c.first);
        EXPECT_EQ(image->pixel(1, 0), c.second);
        // Equality of the pointers is what counts here: a second conversion would give an equal
        // picture in a new object.
        EXPECT_EQ(matrix->imageOfBitmap(bitmap), image) << "converted once";
    }
    // A bitmap that went is never mistaken for a new one at the same place.
    std::shared_ptr<KWBitmap> first = bitmapOf(false, {1, 2, 3, 255, 4, 5, 6, 255});
    const std::shared_ptr<const ui::Image> before = matrix->imageOfBitmap(first);
    // Once the bitmap is released, a new one may be given the same address. A cache that went by
    // address alone would then return the old picture.
    first.reset();
    const std::shared_ptr<KWBitmap> second = bitmapOf(false, {9, 9, 9, 255, 9, 9, 9, 255});
    EXPECT_EQ(matrix->imageOfBitmap(second)->pixel(0, 0), 0x090909FFu);
    // The image taken earlier is a copy of its own and stays valid after its bitmap is gone.
    EXPECT_EQ(before->pixel(0, 0), 0x010203FFu);
    // No bitmap gives an empty image and not a null pointer, so a caller may draw the result
    // without a check.
    EXPECT_TRUE(matrix->imageOfBitmap(nullptr)->isNull());
}

} // namespace

// A folder of the user's own in the category browser is renamed in place:
// a second click on its row starts the field editor over the row half a
// second later, Return at once; Return renames the folder on disk, Escape
// keeps the name. Names the file rules refuse (empty, blank, a path),
// a name another folder has, the all-items row and built-in folders are
// refused. A dragged row shows its icon and name.
TEST_F(QVLibraryThumbnailMatrixTest, TheBrowserRenamesAUserFolderInPlaceByTheFileRulesAndDragsItsPicture)
{
    // A built-in folder beside the user's.
    std::filesystem::create_directory(temp / "global/Content.localized/Shared");
    std::filesystem::copy_file(temp / "user/Content.localized/Stills/Tall.png",
                               temp / "global/Content.localized/Shared/Tall.png");
    // A module that reads the library with it (the grid of the fixture goes).
    matrix.reset();
    // The new module builds its tree after the Shared folder was put on disk. The grid pointed at
    // the old module and had to be released before this assignment.
    module = std::make_unique<QVLibraryModule>();
    // The defaults are passed in before the tree is built and the view is shown.
    module->setDefaults(defaults.get());
    module->buildTree();
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    QVLibraryBrowserMatrix* categories = browser->matrixInColumn(0);
    QVLibraryBrowserMatrix* folders = browser->matrixInColumn(1);
    QVLibraryTopPaneController& pane = module->topPane();
    auto rowNamed = [](QVLibraryBrowserMatrix* m, const std::string& name) {
        for (long row = 0; row < m->numberOfRows(); ++row)
            if (m->representedObject(row)->getDisplayName() == name)
                return row;
        return -1L;
    };
    // Returns the press, which the drag further down starts from. The offsets of 30 and 5 from the
    // row's corner appear again there as the point where the picture is held.
    auto clickRow = [](QVLibraryBrowserMatrix* m, long row) {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = m->convertRectToWindow(m->cellFrameAtRow(row)).origin;
        e.locationInWindow.x += 30;
        e.locationInWindow.y += 5;
        m->mouseDown(e);
        return e;
    };
    auto keyInto = [](ui::View& view, char32_t c) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = ui::utf8(c);
        view.keyDown(e);
    };
    // Types into the open editor and ends with Return. The old name is replaced and not extended,
    // since the editor opens with its text selected.
    auto typeInto = [&](const std::string& text) {
        WGTextField* editor = folders->fieldEditor();
        ASSERT_NE(editor, nullptr);
        for (char c : text)
            keyInto(*editor, static_cast<char32_t>(c));
        keyInto(*editor, ui::kReturnCharacter);
    };
    const std::filesystem::path content = temp / "user/Content.localized";
    // A neighbouring folder whose name the rename must not take. It is made on disk after the
    // library was read, so the check cannot rest on the list alone.
    std::filesystem::create_directory(content / "Taken");

    const long contentRow = rowNamed(categories, "Content");
    ASSERT_GE(contentRow, 0);
    clickRow(categories, contentRow);
    const long stills = rowNamed(folders, "Stills");
    ASSERT_GE(stills, 0);
    clickRow(folders, stills);
    EXPECT_FALSE(pane.hasPendingEdit()) << "a first click only selects";
    // The row is selected by now, so this second click arms the timer for the rename.
    clickRow(folders, stills);
    ASSERT_TRUE(pane.hasPendingEdit());
    loop.advance(0.4);
    EXPECT_EQ(folders->fieldEditor(), nullptr) << "not before half a second";
    // Together with the 0.4 s before it this makes 0.6 s, just past the half second.
    loop.advance(0.2);
    ASSERT_NE(folders->fieldEditor(), nullptr);
    EXPECT_EQ(pane.editingEntry(), folders->representedObject(stills));
    EXPECT_EQ(folders->fieldEditor()->stringValue(), "Stills");
    // The editor takes the frame the cell itself works out for editing, so it lies over the name
    // and not over the icon.
    EXPECT_EQ(folders->fieldEditor()->frame(), QVLibraryBrowserCell().editFrame(folders->cellFrameAtRow(stills)));
    typeInto("Pictures");
    EXPECT_EQ(folders->fieldEditor(), nullptr);
    EXPECT_EQ(pane.editingEntry(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(content / "Pictures"));
    EXPECT_FALSE(std::filesystem::exists(content / "Stills"));
    EXPECT_TRUE(std::filesystem::exists(content / "Pictures/Tall.png")) << "the folder moved with what it holds";
    EXPECT_EQ(folders->representedObject(stills)->getName(), "Pictures");
    // Both the name and the stored path of the row must change, or the next click on it would look
    // for a folder that no longer exists.
    EXPECT_EQ(folders->representedObject(stills)->getPath(), "Content.localized/Pictures");

    // Return starts it at once; refused names leave the folder as it is.
    struct Case {
        const char* typed;
        const char* why;
    };
    // Each round ends with the folder unchanged, so the next one can start from the same row and
    // the same name.
    for (const Case& c : {Case{"   ", "a blank name"}, Case{"../Out", "a path"}, Case{".hidden", "a hidden name"},
                          Case{"Taken", "another folder's name"}}) {
        keyInto(*folders, ui::kReturnCharacter);
        ASSERT_NE(folders->fieldEditor(), nullptr) << c.why;
        typeInto(c.typed);
        EXPECT_EQ(folders->representedObject(stills)->getName(), "Pictures") << c.why;
        EXPECT_TRUE(std::filesystem::is_directory(content / "Pictures")) << c.why;
        // A plain move onto an existing folder could have put Pictures inside Taken, so that
        // folder is checked to be empty.
        EXPECT_TRUE(std::filesystem::is_empty(content / "Taken")) << c.why;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "user/Out"));
    // An empty name: Return with the text deleted.
    keyInto(*folders, ui::kReturnCharacter);
    ASSERT_NE(folders->fieldEditor(), nullptr);
    // The first letter replaces the selected name and the delete key removes it again, which
    // leaves a text that is really empty.
    keyInto(*folders->fieldEditor(), U'x');
    keyInto(*folders->fieldEditor(), ui::kDeleteCharacter);
    keyInto(*folders->fieldEditor(), ui::kReturnCharacter);
    EXPECT_EQ(folders->representedObject(stills)->getName(), "Pictures");
    // Escape keeps the name.
    keyInto(*folders, ui::kReturnCharacter);
    ASSERT_NE(folders->fieldEditor(), nullptr);
    keyInto(*folders->fieldEditor(), U'Z');
    // While typing, the row's name already follows the editor. Escape therefore has to put the old
    // name back and not merely close the field.
    EXPECT_EQ(folders->representedObject(stills)->getName(), "Z") << "the row follows the typing";
    keyInto(*folders->fieldEditor(), ui::kEscapeCharacter);
    EXPECT_EQ(folders->fieldEditor(), nullptr);
    EXPECT_EQ(folders->representedObject(stills)->getName(), "Pictures");
    // The name shown while typing must not have reached the disk.
    EXPECT_FALSE(std::filesystem::exists(content / "Z"));
    // A key drops a rename due to start (a rename ended, the next click is
    // a first one again).
    clickRow(folders, stills);
    // After a rename the count of clicks starts again: a click on the row, though it is selected,
    // is treated as a first one.
    EXPECT_FALSE(pane.hasPendingEdit());
    clickRow(folders, stills);
    ASSERT_TRUE(pane.hasPendingEdit());
    keyInto(*folders, ui::kDownArrowKey);
    EXPECT_FALSE(pane.hasPendingEdit());
    // Neither the all-items row nor a built-in folder is renamed.
    browser->selectRowInColumn(0, 1);
    keyInto(*folders, ui::kReturnCharacter);
    EXPECT_EQ(folders->fieldEditor(), nullptr) << "the all-items row";
    // The folder made at the beginning of the test, which lies in the machine-wide library and not
    // in the user's.
    const long shared = rowNamed(folders, "Shared");
    ASSERT_GE(shared, 0);
    browser->selectRowInColumn(shared, 1);
    keyInto(*folders, ui::kReturnCharacter);
    EXPECT_EQ(folders->fieldEditor(), nullptr) << "a built-in folder";
    // In the first column Return does nothing.
    keyInto(*categories, ui::kReturnCharacter);
    // Categories are not renamed with Return, although the column is of the same class as the one
    // for folders.
    EXPECT_EQ(categories->fieldEditor(), nullptr);

    // The dragged row's picture: the row's size, its category's icon at the
    // left and its name, held where the row was pressed.
    auto red = std::make_shared<QVLibraryIcon>();
    // A plain red square, so that one pixel of the dragged picture is enough to show that the icon
    // was drawn.
    red->bitmap = std::make_shared<KWBitmap>(16, 16, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = static_cast<std::uint8_t*>(red->bitmap->getRowAddress(y)) + 4 * x;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    red->width = red->height = 16;
    // Answers for the content category's icon alone and gives null for other names. The red in the
    // picture can then come from that icon only.
    QVLibraryEntry::setIconLoader(
        [red](const std::string& name) { return name == "M_Library_ContentFolder_Icon" ? red : nullptr; });
    clickRow(categories, contentRow);
    const long pictures = rowNamed(folders, "Pictures");
    ASSERT_GE(pictures, 0);
    ui::Event press = clickRow(folders, pictures);
    ui::Event drag = press;
    drag.type = ui::EventType::leftMouseDragged;
    // Six points down from the press, enough to begin a drag.
    drag.locationInWindow.y += 6;
    folders->mouseDragged(drag);
    // Removed as soon as the picture has been drawn; the loader is shared by all entries, and
    // later code must not meet it.
    QVLibraryEntry::setIconLoader(nullptr);
    ASSERT_TRUE(folders->isDragging());
    ASSERT_NE(ui::DragSession::current(), nullptr);
    EXPECT_FALSE(pane.hasPendingEdit()) << "a drag drops a rename due to start";
    const ui::Image& picture = ui::DragSession::current()->image();
    const ui::Rect frame = folders->cellFrameAtRow(pictures);
    ASSERT_EQ(picture.pixelWidth(), static_cast<int>(frame.width()));
    ASSERT_EQ(picture.pixelHeight(), static_cast<int>(frame.height()));
    const ui::Point hold = ui::DragSession::current()->imageOffset();
    EXPECT_EQ(hold, (ui::Point{30, 5})) << "held where the row was pressed";
    // Row 10, pixel 12 lies inside the icon at the left end of the row. Each pixel takes four
    // bytes.
    const std::uint8_t* icon = picture.row(10) + 4 * 12;
    EXPECT_EQ(icon[0], 255);
    EXPECT_EQ(icon[1], 0);
    // The name: text pixels right of the icon that the background has not.
    const ui::Color back = ui::SystemColor::windowBackgroundColor();
    // Counts the pixels from x = 24 to 89 whose red differs from the background by more than 40.
    // The exact letters are not compared, since they depend on the font.
    int text = 0;
    for (int y = 0; y < picture.pixelHeight(); ++y)
        for (int x = 24; x < std::min(picture.pixelWidth(), 90); ++x)
            text += std::abs(picture.row(y)[4 * x] - static_cast<int>(std::lround(back.red * 255))) > 40 ? 1 : 0;
    EXPECT_GT(text, 10) << "the name is drawn";
    // The picture is also written to the temporary folder, where it can be looked at; no check
    // reads it.
    ui::offscreen::writePNG(picture, (std::filesystem::temp_directory_path() / "library-browser-drag.png").string());
    ui::DragSession::current()->cancel();
    loop.runUntilIdle();
}

namespace {

// Compares stored names, so a file counts as shown when its entry passes the filter, whatever text
// the cell displays.
bool libraryShows(QVLibraryModuleBase& module, const std::string& name)
{
    for (QVLibraryEntry* entry : module.visibleEntries())
        if (entry->getName() == name)
            return true;
    return false;
}

// A file added to a folder, and the folder's date moved on (so that the
// check never depends on the clock's granularity).
void addFileAndTouch(const std::string& folder, const std::string& name, int secondsAhead)
{
    std::ofstream(folder + "/" + name) << "added";
    // Writing the file has just set the folder's date to the present. The callers pass 10, 20 and
    // 30 seconds, so that each new date also lies past the one the library saw last.
    const auto when = std::filesystem::last_write_time(folder) + std::chrono::seconds(secondsAhead);
    std::filesystem::last_write_time(folder, when);
}

} // namespace

// While its view is installed the library reads changed folders again each
// time the application becomes active (and when the file system is said to
// have changed); once removed it no longer listens.
TEST_F(QVLibraryThumbnailMatrixTest, AFileAddedOnDiskShowsWhenTheApplicationBecomesActive)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::View parent(ui::Rect(0, 0, 400, 700));
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    // Installing the view is what starts the module listening for activation. Showing it, as the
    // other tests do, is not enough here.
    module->installView(parent);
    module->show(nullptr);
    EXPECT_TRUE(module->observesActivation());
    module->setTopEntryByPath("Content/Stills", true);
    Entry* stills = module->getTopEntry();
    ASSERT_NE(stills, nullptr);
    // Copied out as text, because the entries may be replaced when the folders are read again.
    const std::string folder = *stills->getAbsolutePath(false);
    ASSERT_FALSE(libraryShows(*module, "Added.txt"));

    addFileAndTouch(folder, "Added.txt", 10);
    EXPECT_FALSE(libraryShows(*module, "Added.txt")) << "nothing reads the folder by itself";
    // The list's generation grows when it is rebuilt, which shows that the views are told too and
    // not just the tree.
    const std::uint64_t generation = module->listGeneration();
    EXPECT_FALSE(application.isActive());
    application.setActive(true);
    EXPECT_TRUE(application.isActive());
    EXPECT_TRUE(libraryShows(*module, "Added.txt")) << "read again on becoming active";
    EXPECT_GT(module->listGeneration(), generation) << "the list shows it";
    // Compared by path and not by pointer, as the entry may be a new one after reading.
    EXPECT_EQ(module->getTopEntry()->getAbsolutePath(false), folder) << "the folder shown stays";

    // Staying active posts nothing more; the file system's own notice reads too.
    addFileAndTouch(folder, "Second.txt", 20);
    // The application is active already, so this is no change and sends no notice; the second file
    // must stay unseen.
    application.setActive(true);
    EXPECT_FALSE(libraryShows(*module, "Second.txt"));
    rt::NotificationCenter::defaultCenter().post(kQVFilesystemChangedNotification);
    EXPECT_TRUE(libraryShows(*module, "Second.txt"));

    // Leaving and coming back once the view is gone changes nothing.
    module->removeView();
    // Without a view the module must have let go of its observer, or it would be called after it
    // is gone.
    EXPECT_FALSE(module->observesActivation());
    addFileAndTouch(folder, "Third.txt", 30);
    // Out and in again, because becoming active counts as a change only after the application was
    // inactive.
    application.setActive(false);
    application.setActive(true);
    EXPECT_FALSE(libraryShows(*module, "Third.txt"));
    // Installed again it listens again.
    module->installView(parent);
    application.setActive(false);
    application.setActive(true);
    // The folder was changed while nobody was listening. The change is caught up on at the next
    // activation after the view is back.
    EXPECT_TRUE(libraryShows(*module, "Third.txt"));
    module->removeView();
}

// The category browser's rows draw an icon left of their names: each
// category its own artwork, each folder its small icon.
TEST_F(QVLibraryThumbnailMatrixTest, TheCategoryBrowserShowsEachRowsIconBeforeItsName)
{
    std::set<std::string> asked;
    // Answers every request with a red square and notes the name asked for. The pixels then show
    // that an icon was drawn, the names show which one.
    QVLibraryEntry::setIconLoader([&](const std::string& name) {
        asked.insert(name);
        auto icon = std::make_shared<QVLibraryIcon>();
        icon->bitmap = std::make_shared<KWBitmap>(16, 16, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        auto* p = static_cast<unsigned char*>(icon->bitmap->getData());
        for (int i = 0; i < 16 * 16; ++i) {
            // Red and alpha are the two bytes set in each pixel. A strong red with little green is
            // what the checks below look for.
            p[4 * i] = 250;
            p[4 * i + 3] = 255;
        }
        icon->width = icon->height = 16;
        return icon;
    });
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    QVLibraryBrowserMatrix& categories = *browser->matrixInColumn(0);
    ASSERT_GT(categories.numberOfRows(), 2);
    // Draws the whole column and reads the pixel at half the row's height, x points from its left
    // edge.
    const auto drawnPixel = [](QVLibraryBrowserMatrix& m, long row, double x) {
        const ui::Rect f = m.cellFrameAtRow(row);
        ui::Image drawn(static_cast<int>(m.bounds().width()), static_cast<int>(m.bounds().height()));
        EXPECT_TRUE(ui::paintIntoImage(drawn, [&](ui::Painter& p) { m.draw(p, m.bounds()); }));
        const std::uint8_t* px =
            drawn.row(static_cast<int>(f.minY() + f.height() / 2)) + 4 * static_cast<int>(f.minX() + x);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    // The middle of the icon, worked out from the matrix's own constants so that it follows a
    // change of the layout.
    const double iconMiddle = QVLibraryBrowserMatrix::kIconLeft + QVLibraryBrowserMatrix::kIconSize / 2;
    for (long row : {0L, 2L}) {
        const std::string icon = categories.representedObject(row)->getIconName();
        // Row 0 is selected: its icon sits on the selection colour.
        EXPECT_GT(drawnPixel(categories, row, iconMiddle)[0], 240) << icon;
        // Little green rules out a light background, which would have a high red value as well.
        EXPECT_LT(drawnPixel(categories, row, iconMiddle)[1], 20) << icon;
        EXPECT_TRUE(asked.count(icon)) << icon;
    }
    // The folders of the second column: the folder icon.
    long content = -1;
    for (long row = 0; row < categories.numberOfRows(); ++row)
        if (categories.representedObject(row)->getDisplayName() == "Content")
            content = row;
    ASSERT_GE(content, 0);
    browser->selectRowInColumn(content, 0);
    QVLibraryBrowserMatrix& folders = *browser->matrixInColumn(1);
    ASSERT_GE(folders.numberOfRows(), 2);
    // The last row is an ordinary folder, while row 0 is the all-items row.
    const long last = folders.numberOfRows() - 1;
    EXPECT_GT(drawnPixel(folders, last, iconMiddle)[0], 240);
    EXPECT_TRUE(asked.count("M_Library_Folder_Icon"));
    // Past the icon the row's own background shows (no icon drawn there).
    EXPECT_LT(drawnPixel(folders, last, QVLibraryBrowserMatrix::kIconLeft + QVLibraryBrowserMatrix::kIconSize + 1)[0], 240);
    // The loader refers to the set of names on this test's stack, so it is removed before the test
    // ends.
    QVLibraryEntry::setIconLoader(nullptr);
}

// Every column the category browser makes is one of the library's own
// matrices bordered by a black line, also one made after the first two.
TEST_F(QVLibraryThumbnailMatrixTest, EveryColumnTheCategoryBrowserMakesIsTheLibrarysOwnWithABlackBorder)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    // The library uses two columns. Asking for a third makes the browser build one after its setup
    // is over, which must go through the same path as the first two.
    browser->setMaxVisibleColumns(3);
    ASSERT_EQ(browser->numberOfColumns(), 3);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(browser->borderColorOfColumn(column), ui::SystemColor::blackColor()) << column;
        // Asks the base class, which knows only its general matrix type, so the cast shows what
        // was really created.
        auto* matrix = dynamic_cast<QVLibraryBrowserMatrix*>(browser->WGBrowser::matrixInColumn(column));
        ASSERT_NE(matrix, nullptr) << column;
        // The matrix needs the browser and its own column number to pass clicks on, so both must
        // be set on the late column as well.
        EXPECT_EQ(matrix->getBrowser(), browser);
        EXPECT_EQ(matrix->column(), column);
    }
    browser->setMaxVisibleColumns(2);
}

namespace {

// An image counts as missing when it is null and also when a placeholder was put in for a resource
// that was not found.
bool isPlaceholderImage(const WGSegmentedControl::Segment& segment)
{
    return segment.image.isNull() || KWImageIsPlaceholder(segment.image);
}

} // namespace

// The tool row's two controls and the footer's three segments show images
// of their own and no labels; the new-folder segment makes a folder in the
// shown folder; the search segment shows and hides the search bar (hiding
// it lets go of the filter); the icon-size segment holds the slider only in
// the icon view.
// A search from the footer's field shows the selected category's all-items
// row, searched, its count following the search; the field emptied, the
// count of the whole category again.
TEST_F(QVLibraryThumbnailMatrixTest, ASearchShowsTheCategorysAllItemsRowWithTheCountOfWhatItFinds)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    QVLibraryBrowserMatrix* categories = browser->matrixInColumn(0);
    QVLibraryBrowserMatrix* folders = browser->matrixInColumn(1);
    auto rowNamed = [](QVLibraryBrowserMatrix* m, const std::string& name) {
        for (long row = 0; row < m->numberOfRows(); ++row)
            if (m->representedObject(row)->getDisplayName() == name)
                return row;
        return -1L;
    };
    const long content = rowNamed(categories, "Content");
    ASSERT_GE(content, 0);
    browser->selectRowInColumn(content, 0);
    const long stills = rowNamed(folders, "Stills");
    ASSERT_GE(stills, 0);
    browser->selectRowInColumn(stills, 1);
    ASSERT_EQ(module->getTopEntry(), at("Content.localized/Stills")) << "a folder of the category shown";
    // The localised text of the all-items row, with %d where the count goes.
    const std::string format = QVLocalizedString("Library All Folder").toUTF8();
    // Builds the expected text by putting the number in place of %d. A translation without it is
    // expected unchanged.
    auto allRow = [&](std::size_t n) {
        std::string name = format;
        const auto at = format.find("%d");
        if (at != std::string::npos)
            name = format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
        return name;
    };
    auto shownNames = [&] {
        std::vector<std::string> names;
        for (QVLibraryEntry* entry : module->visibleEntries())
            names.push_back(entry->getDisplayName());
        return names;
    };
    QVListContentsViews* footer = module->contentsViews();
    ASSERT_NE(footer, nullptr);
    struct Case {
        const char* typed;
        std::vector<std::string> shown;
    };
    // The count without a filter, taken from the category's folder. The row must return to it when
    // the search is emptied.
    const std::size_t everything = QVLibraryTopPaneController::allDirectoryItems(*at("Content.localized"), nullptr);
    // The empty list in the second case means that the names are not compared and the whole
    // category's count is expected.
    for (const Case& c : {Case{"tall", {"Tall.png"}}, Case{"", {}}}) {
        SCOPED_TRACE(c.typed);
        footer->searchField->setStringValue(c.typed);
        ASSERT_TRUE(footer->searchField->action);
        // Setting the text does not run the search; the field's action does, as it would after
        // typing.
        footer->searchField->action(*footer->searchField);
        EXPECT_EQ(module->getViewFilter().getName(), c.typed);
        ASSERT_NE(module->getAllDirectory(), nullptr) << "the all-items view";
        // A search started from the Stills folder moves to the all-items row, since it covers the
        // category and not only that folder.
        EXPECT_EQ(module->getTopEntry(), module->getAllDirectory());
        EXPECT_EQ(categories->selectedRow(), content) << "the category stays";
        ASSERT_GE(folders->numberOfRows(), 1);
        EXPECT_EQ(folders->selectedRow(), 0);
        EXPECT_TRUE(folders->representedObject(0)->getIsAllItem());
        const std::vector<std::string> shown = shownNames();
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown);
        }
        // The number in the row follows the search: 1 for "tall", then the full count again.
        EXPECT_EQ(folders->representedObject(0)->getName(), allRow(c.shown.empty() ? everything : c.shown.size()));
    }
}

// Goes through the tool row and the footer in one run. The steps build on each other: the folder
// made in the middle is part of the counts taken for the search afterwards.
TEST_F(QVLibraryThumbnailMatrixTest, TheToolControlsAndTheFootersThreeSegmentsActOnTheShownFolder)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    struct Control {
        const char* what;
        WGSegmentedControl* control;
        std::vector<const char*> images;
    };
    QVListContentsViews* footer = module->contentsViews();
    ASSERT_NE(footer, nullptr);
    for (const Control& c :
         {Control{"back and forward", module->backForwardSegmentedControl(), {"M_General_Back", "M_General_Forward"}},
          Control{"view mode", module->viewModeSegmentedControl(), {"M_General_IconView", "M_General_ListView"}},
          Control{"footer", footer->contentsControl.get(),
                  {"M_General_NewFolder", "M_General_Search", "M_General_IconSize"}}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.control, nullptr);
        EXPECT_FALSE(c.control->isBordered());
        ASSERT_EQ(c.control->segmentCount(), static_cast<int>(c.images.size()));
        for (int i = 0; i < c.control->segmentCount(); ++i) {
            EXPECT_EQ(c.control->segment(i).imageName, c.images[static_cast<std::size_t>(i)]);
            // A misspelt resource name would still give a control with three segments, so the
            // images themselves are checked.
            EXPECT_FALSE(isPlaceholderImage(c.control->segment(i))) << "the image is among the resources";
            EXPECT_TRUE(c.control->segment(i).label.empty());
        }
    }
    ASSERT_NE(module->previewBackground(), nullptr);
    EXPECT_TRUE(module->previewBackground()->isHidden());

    // The icon-size segment in each view mode.
    for (int segment : {0, 1, 0}) {
        // Icons, list and icons again: the last round shows that the slider comes back after it
        // was taken out of the segment.
        module->changeViewMode(segment);
        const bool icons = segment == 0;
        SCOPED_TRACE(icons ? "icon view" : "list view");
        EXPECT_EQ(footer->contentsControl->isEnabledForSegment(2), icons);
        // The slider is either the footer's own or none. The two checks together rule out that
        // some other slider is in the segment.
        EXPECT_EQ(footer->contentsControl->sliderForSegment(2) == footer->zoomSlider.get(), icons);
        EXPECT_EQ(footer->contentsControl->sliderForSegment(2) == nullptr, !icons);
        EXPECT_EQ(footer->zoomSlider->isEnabled(), icons);
        EXPECT_EQ(footer->zoomMinButton->isEnabledForSegment(0), icons);
        EXPECT_EQ(footer->zoomMaxButton->isEnabledForSegment(0), icons);
    }
    // The mode shown already: no view changes, the control still shows it.
    WGSegmentedControl& mode = *module->viewModeSegmentedControl();
    // Puts the control out of step on purpose, as a click on the other segment would. Setting the
    // mode that is already shown must correct the control without rebuilding the list.
    mode.setSelected(false, 0);
    mode.setSelected(true, 1);
    const std::uint64_t generation = module->listGeneration();
    module->setViewMode(1);
    EXPECT_EQ(module->listGeneration(), generation);
    EXPECT_TRUE(mode.isSelectedForSegment(0));
    EXPECT_FALSE(mode.isSelectedForSegment(1));

    // New folder: made in the shown folder, the segment deselected again.
    const std::string folder = temp / "user/Content.localized/Stills";
    footer->contentsControl->setSelected(true, 0);
    // A second segment is selected as well, so that the action has more than the clicked one to
    // clear.
    footer->contentsControl->setSelected(true, 2);
    footer->contentsControlAction(0);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/untitled folder"));
    EXPECT_NE(at("Content.localized/Stills/untitled folder"), nullptr);
    EXPECT_FALSE(footer->contentsControl->isSelectedForSegment(0));
    EXPECT_FALSE(footer->contentsControl->isSelectedForSegment(2));
    EXPECT_FALSE(footer->isSearchBarShown());

    // Search: shown, typed, hidden again.
    const std::size_t all = module->visibleEntries().size();
    ASSERT_GT(all, 1u);
    // The same action shows the bar and, called a second time further down, hides it.
    footer->contentsControlAction(1);
    EXPECT_TRUE(footer->isSearchBarShown());
    EXPECT_FALSE(footer->slideUpSearchView->isHidden());
    EXPECT_TRUE(footer->contentsControl->isSelectedForSegment(1));
    EXPECT_FALSE(module->isSearchBarHidden());
    footer->searchField->setStringValue("Tall");
    // Called directly, in place of the search field's action.
    module->doSearch("Tall");
    // One file; the new folder, empty, passes every filter once read.
    std::vector<std::string> files;
    for (QVLibraryEntry* e : module->visibleEntries())
        if (e->isLeaf())
            files.push_back(e->getName());
    EXPECT_EQ(files, std::vector<std::string>{"Tall.png"});
    footer->contentsControlAction(1);
    EXPECT_FALSE(footer->isSearchBarShown());
    EXPECT_FALSE(footer->contentsControl->isSelectedForSegment(1));
    EXPECT_TRUE(module->isSearchBarHidden());
    // Hiding the bar empties the field but not the filter, so field and list differ until a search
    // is run with the empty text.
    EXPECT_EQ(footer->searchField->stringValue(), "");
    // The list stays narrowed by the old text until the next search action.
    EXPECT_EQ(module->getViewFilter().getName(), "Tall");
    EXPECT_LT(module->visibleEntries().size(), all);
    module->doSearch(footer->searchField->stringValue());
    EXPECT_EQ(module->getViewFilter().getName(), "");
    EXPECT_EQ(module->visibleEntries().size(), all) << "the list is no longer narrowed";
}

// Going back or forward ends a rename under way in the icon view as Return
// would (the file takes the typed name) before the other folder shows.
TEST_F(QVLibraryThumbnailMatrixTest, GoingBackEndsARenameUnderWayInTheIconView)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    ASSERT_TRUE(module->showCategory("Content"));
    QVLibraryTopPaneController& pane = module->topPane();
    QVLibraryTopPaneEntry* content = pane.selectedCategory();
    ASSERT_NE(content, nullptr);
    // Filled in by the lookup with the row's index, which is then used to select that row.
    int stills = -1;
    ASSERT_NE(content->findDescendant("Stills", stills), nullptr);
    // A second stop in the history after the category itself; without it there would be nothing to
    // go back to.
    pane.selectRow(static_cast<std::size_t>(stills));
    ASSERT_EQ(module->getTopEntry(), at("Content.localized/Stills"));
    module->changeViewMode(0);
    QVLibraryThumbnailMatrix* icons = module->thumbnailView();
    ASSERT_NE(icons, nullptr);
    // The module's own grid is laid out at the width used by the fixture, so that its cells exist
    // before they are searched.
    icons->configureThumbnailView(240);
    int row = -1, column = -1;
    for (int r = 0; r < icons->numberOfRows(); ++r)
        for (int c = 0; c < icons->numberOfColumns(); ++c)
            if (QVLibraryThumbnailCell* cell = icons->cellAt(r, c))
                if (cell->getEntry() && cell->getEntry()->getName() == "Tall.png")
                    row = r, column = c;
    ASSERT_GE(row, 0);
    // Opens the editor at once, without the two clicks and the delay. The column comes first in
    // the arguments.
    icons->editColumnRow(column, row);
    ASSERT_NE(icons->getEditingEntry(), nullptr);
    icons->textDidChange("Narrow.png");
    ASSERT_TRUE(module->canGoBack());
    // The typed name is not committed by any key here; going back has to do it before the folder
    // changes and the cell is lost.
    module->goBack();
    EXPECT_EQ(icons->getEditingEntry(), nullptr) << "the rename ended";
    const std::string folder = temp / "user/Content.localized/Stills";
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    EXPECT_EQ(module->getTopEntry(), module->getAllDirectory()) << "the all-items view again";
}

namespace {

// One key event carrying the given characters. Return and Escape are passed in as their control
// characters.
ui::Event typedKey(const std::string& characters)
{
    ui::Event e;
    e.type = ui::EventType::keyDown;
    e.characters = e.charactersIgnoringModifiers = characters;
    return e;
}

// One event per character, as from a keyboard. In an editor that has just opened, the first
// character replaces the selected name.
void typeInto(WGTextField& field, const std::string& text)
{
    for (char c : text)
        field.keyDown(typedKey(std::string(1, c)));
}

} // namespace

// The context menu's Rename edits the selected entry's name where it is
// shown: the name cell of the selected row in the list, the selected cell in
// the icon view.
TEST_F(QVLibraryThumbnailMatrixTest, TheRenameCommandEditsTheSelectedNameInTheViewShown)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    module->setTopEntryByPath("Content/Stills", true);
    // The second segment, the list.
    module->changeViewMode(1);
    module->refreshList();
    QVLibraryOutlineView* list = module->outlineView();
    ASSERT_NE(list, nullptr);
    const std::string folder = temp / "user/Content.localized/Stills";
    long row = -1;
    for (long r = 0; r < list->numberOfRows(); ++r)
        if (QVLibraryEntry* e = QVLibraryModuleBase::entryOfItem(list->itemAtRow(r)); e && e->getName() == "Tall.png")
            row = r;
    ASSERT_GE(row, 0);
    // The command looks at the selected row, so it is selected before the command is sent.
    list->selectRowIndexes({row}, false);
    EXPECT_TRUE(module->performLibraryCommand("renameEntry:", nullptr));
    WGTextField* field = list->fieldEditor();
    ASSERT_NE(field, nullptr) << "the list edits the selected row's name";
    // The name is the first column of the list, and the field must cover exactly that cell.
    EXPECT_EQ(field->frame(), list->frameOfCellAtColumn(0, row));
    EXPECT_EQ(field->stringValue(), "Tall.png");
    typeInto(*field, "Narrow.png");
    field->keyDown(typedKey("\r"));
    EXPECT_EQ(list->fieldEditor(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    // Lets the refresh that follows the rename take place, so it does not interfere with the empty
    // selection tested next.
    loop.runUntilIdle();

    // Nothing selected: nothing edited.
    list->selectRowIndexes({}, false);
    module->performLibraryCommand("renameEntry:", nullptr);
    EXPECT_EQ(list->fieldEditor(), nullptr);

    // The icon view: the selected cell.
    module->changeViewMode(0);
    // After the switch the same command must find the grid's selection and no longer the list's.
    QVLibraryThumbnailMatrix* icons = module->thumbnailView();
    ASSERT_NE(icons, nullptr);
    icons->configureThumbnailView(240);
    int cellRow = -1, cellColumn = -1;
    for (int r = 0; r < icons->numberOfRows(); ++r)
        for (int c = 0; c < icons->numberOfColumns(); ++c)
            if (QVLibraryThumbnailCell* cell = icons->cellAt(r, c))
                if (cell->getEntry() && cell->getEntry()->getName() == "Wide.png")
                    cellRow = r, cellColumn = c;
    ASSERT_GE(cellRow, 0);
    // Selects the cell without sending events, so no timer for a rename is armed and the editor
    // can come only from the command.
    icons->selectCellAlone(cellRow, cellColumn);
    module->performLibraryCommand("renameEntry:", nullptr);
    ASSERT_NE(icons->getEditingEntry(), nullptr);
    EXPECT_EQ(icons->getEditingEntry()->getName(), "Wide.png");
}

// A slow second click on a selected cell's name puts a field over it; what is
// typed there renames the file. The name on disk keeps a hidden extension
// when none is typed; the grid shows the name without its extension; a move
// tells every library to look at its folders again.
TEST_F(QVLibraryThumbnailMatrixTest, ANameTypedIntoTheGridsFieldRenamesTheFileAndShowsItWithoutExtension)
{
    const std::string folder = temp / "user/Content.localized/Stills";
    int notices = 0;
    auto& center = rt::NotificationCenter::defaultCenter();
    // The grid announces a move with the notice that also marks activation, which makes each
    // module read its folders again. Counting it shows whether a move took place.
    const auto token =
        center.addObserver(kQVApplicationDidBecomeActiveNotification, nullptr, [&](const rt::Notification&) { ++notices; });
    struct Case {
        const char* before;   // the file renamed
        const char* hidden;   // its hidden extension
        const char* typed;
        const char* after;    // the file afterwards
        const char* shown;    // the entry's display name right after the edit
        int notices;
    };
    // Each case works on the file the one before it left. "Short" gets the hidden png back on
    // disk; "Long.tiff" brings its own extension and is shown without it. The last two are
    // refused, one because Wide.png exists and one because it is hidden, so the file stays and no
    // notice goes out.
    for (const Case& c : {Case{"Tall.png", "png", "Short", "Short.png", "Short", 1},
                          Case{"Short.png", "", "Long.tiff", "Long.tiff", "Long", 1},
                          Case{"Long.tiff", "", "Wide.png", "Long.tiff", "Long.tiff", 0},
                          Case{"Long.tiff", "", ".Long", "Long.tiff", "Long.tiff", 0}}) {
        matrix->configureThumbnailView(240);
        int row = -1, column = -1;
        for (int r = 0; r < matrix->numberOfRows(); ++r)
            for (int k = 0; k < matrix->numberOfColumns(); ++k)
                if (QVLibraryThumbnailCell* cell = matrix->cellAt(r, k))
                    if (cell->getEntry() && cell->getEntry()->getName() == c.before)
                        row = r, column = k;
        ASSERT_GE(row, 0) << c.before;
        // Holds the entry across the rename. The folders are read again after a move, and the tree
        // might let the entry go before its names are checked.
        std::shared_ptr<QVLibraryEntry> entry = matrix->cellAt(row, column)->getEntry()->shared_from_this();
        entry->setHiddenExtension(c.hidden);
        // With a hidden extension the entry shows the bare stem, and this is what the editor must
        // open with.
        if (*c.hidden)
            entry->setDisplayName(std::filesystem::path(c.before).stem().string());
        press(row, column);
        press(row, column, 0, true); // the second click, on the name
        EXPECT_EQ(matrix->fieldEditor(), nullptr) << "not before half a second";
        // Past the half second, so the field is open now.
        loop.advance(0.6);
        WGTextField* field = matrix->fieldEditor();
        ASSERT_NE(field, nullptr) << c.typed;
        EXPECT_EQ(field->superview(), matrix.get());
        EXPECT_EQ(field->stringValue(), entry->getDisplayName()) << "the field shows the shown name";
        const ui::Rect nameField = matrix->cellAt(row, column)->getNameField(matrix->cellFrame(row, column));
        EXPECT_EQ(field->frame(), nameField) << "over the cell's name";
        // Reset directly before typing, so that notices from the layout or the clicks are not
        // counted.
        notices = 0;
        typeInto(*field, c.typed);
        // The grid keeps the text in step with each key, which lets it commit the name however the
        // edit ends.
        EXPECT_EQ(matrix->editText(), c.typed) << "every key reaches the grid";
        field->keyDown(typedKey("\r"));
        EXPECT_EQ(matrix->fieldEditor(), nullptr) << "Return ends the edit";
        EXPECT_EQ(matrix->getEditingEntry(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + c.after)) << c.typed;
        EXPECT_EQ(entry->getName(), c.after) << c.typed;
        EXPECT_EQ(entry->getDisplayName(), c.shown) << c.typed;
        EXPECT_EQ(notices, c.notices) << c.typed;
    }
    // Escape leaves the name as it was.
    matrix->configureThumbnailView(240);
    int row = -1, column = -1;
    for (int r = 0; r < matrix->numberOfRows(); ++r)
        for (int k = 0; k < matrix->numberOfColumns(); ++k)
            if (QVLibraryThumbnailCell* cell = matrix->cellAt(r, k))
                if (cell->getEntry() && cell->getEntry()->getName() == "Long.tiff")
                    row = r, column = k;
    ASSERT_GE(row, 0);
    matrix->editColumnRow(column, row);
    ASSERT_NE(matrix->fieldEditor(), nullptr);
    typeInto(*matrix->fieldEditor(), "Gone");
    // The byte 0x1b is Escape. The text typed before it must be dropped.
    matrix->fieldEditor()->keyDown(typedKey("\x1b"));
    EXPECT_EQ(matrix->fieldEditor(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Long.tiff"));
    EXPECT_EQ(matrix->cellAt(row, column)->getEntry()->getName(), "Long.tiff");
    // The observer refers to a counter on this test's stack, so it is removed before that goes.
    center.removeObserver(token);
}

// The arrows and type-select bring the chosen cell into view and keep the
// apply button with the selection; select-all previews nothing; a drag of an
// unselected cell carries that cell alone and leaves the selection.
TEST_F(QVLibraryThumbnailMatrixTest, KeysScrollTheChosenCellIntoViewAndSelectAllPreviewsNothing)
{
    // A height of 90 shows one row of 88 and hardly more. Every step to the next row has to
    // scroll.
    WGScrollView scroll(ui::Rect(0, 0, 240, 90));
    scroll.setDocumentView(matrix);
    matrix->configureThumbnailView(240);
    ASSERT_GE(matrix->numberOfRows(), 2);
    // The grid's parent after it became the document view; it knows which part of the grid is
    // visible.
    auto* clip = dynamic_cast<WGClipView*>(matrix->superview());
    ASSERT_NE(clip, nullptr);
    key(ui::kLeftArrowKey); // no selection: the first cell
    ASSERT_EQ(selected(), std::make_pair(0, 0));
    EXPECT_EQ(clip->documentVisibleRect().minY(), 0);
    // Goes down the first column and stops at the first empty cell, as Down would stay there.
    for (int r = 1; r < matrix->numberOfRows(); ++r) {
        if (!matrix->cellAt(r, 0)->getEntry())
            break;
        key(ui::kDownArrowKey);
        ASSERT_EQ(selected(), std::make_pair(r, 0));
        const ui::Rect visible = clip->documentVisibleRect();
        const ui::Rect f = matrix->cellFrame(r, 0);
        // The two checks ask for the whole cell to be visible, not just a part of it.
        EXPECT_LE(visible.minY(), f.minY()) << r;
        EXPECT_GE(visible.maxY(), f.maxY()) << "row " << r << " scrolled into view";
        EXPECT_EQ(module->getPreviewedEntry(), matrix->cellAt(r, 0)->getEntry());
    }
    key(ui::kUpArrowKey);
    // Two steps up from the last of three rows reach the first one. Scrolling back must put the
    // row's top at the top edge.
    key(ui::kUpArrowKey);
    EXPECT_EQ(clip->documentVisibleRect().minY(), matrix->cellFrame(selected().first, 0).minY())
        << "up again: the row's top at the top";

    matrix->selectAll();
    EXPECT_GT(matrix->selectedEntries().size(), 1u);
    EXPECT_EQ(module->getPreviewedEntry(), nullptr) << "select all previews nothing";
}

// In the list, a click on the name of the selected row puts a field over the
// cell half a second later; Return renames the file, keeps that row selected
// and edits no other row. A double click in the half second opens instead,
// and a click on a row that was not selected edits nothing.
TEST_F(QVLibraryThumbnailMatrixTest, AClickOnTheSelectedRowsNameEditsItInPlaceAndReturnRenames)
{
    auto outline = libraryListView(*module);
    module->setViewMode(2);
    const std::string folder = temp / "user/Content.localized/Stills";
    WGTableColumn* name = outline->tableColumnWithIdentifier("Name");
    ASSERT_NE(name, nullptr);
    const long nameColumn = 0;
    // Searches by the name on disk each time, because the order of rows can change after a rename.
    auto rowOf = [&](const std::string& file) {
        for (long r = 0; r < outline->numberOfRows(); ++r)
            if (QVLibraryEntry* e = QVLibraryModuleBase::entryOfItem(outline->itemAtRow(r)))
                if (e->getName() == file)
                    return r;
        return -1L;
    };
    // Press and release 4 points inside the cell's left edge. The count tells a double click from
    // two slow ones.
    auto clickAt = [&](long row, long column, int count = 1) {
        const ui::Rect f = outline->frameOfCellAtColumn(column, row);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = count;
        e.locationInWindow = outline->convertToWindow(ui::Point{f.minX() + 4, f.minY() + f.height() / 2});
        outline->mouseDown(e);
        e.type = ui::EventType::leftMouseUp;
        outline->mouseUp(e);
    };
    long row = rowOf("Tall.png");
    ASSERT_GE(row, 0);
    // The row is not selected yet, so this click may select it but must not arm an edit.
    clickAt(row, nameColumn); // selects the row
    ASSERT_TRUE(outline->isRowSelected(row));
    loop.advance(0.6);
    EXPECT_EQ(outline->fieldEditor(), nullptr) << "a click that selects edits nothing";

    // A double click within the half second: no edit.
    clickAt(row, nameColumn);
    // The timer is running now. The double click arrives after 0.2 s, before it runs out, and has
    // to cancel it.
    EXPECT_TRUE(outline->hasPendingEdit());
    loop.advance(0.2);
    clickAt(row, nameColumn, 2);
    EXPECT_FALSE(outline->hasPendingEdit());
    loop.advance(0.6);
    EXPECT_EQ(outline->fieldEditor(), nullptr) << "the double click opened instead";
    // (The double click showed the picture; the list still shows the folder.)
    module->setTopEntryByPath("Content/Stills", true);
    outline->reloadData();
    row = rowOf("Tall.png");
    ASSERT_GE(row, 0);
    outline->selectRowIndexes({row}, false);

    // A slow second click: the field over the cell, the name selected.
    clickAt(row, nameColumn);
    EXPECT_EQ(outline->fieldEditor(), nullptr) << "not before half a second";
    loop.advance(0.6);
    WGTextField* field = outline->fieldEditor();
    ASSERT_NE(field, nullptr);
    // The field must have the frame of the cell, which shows that it belongs to this row and
    // column.
    EXPECT_EQ(field->frame(), outline->frameOfCellAtColumn(nameColumn, row));
    EXPECT_EQ(field->stringValue(), "Tall.png");
    typeInto(*field, "Narrow.png");
    field->keyDown(typedKey("\r"));
    EXPECT_EQ(outline->fieldEditor(), nullptr) << "Return ends the edit and starts no other";
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    // Return ends the edit and must not move the selection on to the next row, as it does in some
    // tables.
    EXPECT_EQ(outline->numberOfSelectedRows(), 1);
    EXPECT_TRUE(outline->isRowSelected(row)) << "the same row stays selected";
    // (This list is the test's own: the module's refresh does not reload it.)
    loop.runUntilIdle();
    outline->reloadData();
    const long renamed = rowOf("Narrow.png");
    ASSERT_GE(renamed, 0);

    // A refused name leaves the file; Escape types nothing.
    outline->selectRowIndexes({renamed}, false);
    clickAt(renamed, nameColumn);
    loop.advance(0.6);
    ASSERT_NE(outline->fieldEditor(), nullptr);
    // Refused because it is a path. The edit still ends, and the file keeps its name.
    typeInto(*outline->fieldEditor(), "../Out.png");
    outline->fieldEditor()->keyDown(typedKey("\r"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));
    EXPECT_FALSE(std::filesystem::exists(temp / "user/Content.localized/Out.png"));
    loop.runUntilIdle();
    outline->reloadData();
    // Looked up again after the reload, as the row number from before the refused edit may no
    // longer be right.
    const long again = rowOf("Narrow.png");
    ASSERT_GE(again, 0);
    outline->selectRowIndexes({again}, false);
    clickAt(again, nameColumn);
    loop.advance(0.6);
    ASSERT_NE(outline->fieldEditor(), nullptr);
    typeInto(*outline->fieldEditor(), "Other.png");
    outline->fieldEditor()->keyDown(typedKey("\x1b"));
    EXPECT_EQ(outline->fieldEditor(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Narrow.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Other.png"));

    // The Size column is not edited.
    clickAt(again, 1);
    // Waits out the full delay, since an edit of the Size column would otherwise only show up
    // later.
    loop.advance(0.6);
    EXPECT_EQ(outline->fieldEditor(), nullptr) << "only the name is edited";
}

// A press on a cell that is not selected drags that cell alone and leaves the
// selection; a press on a selected cell drags the whole selection. The
// picture covers the dragged cells and is held as far from the pressed icon
// as the press was.
TEST_F(QVLibraryThumbnailMatrixTest, ADragCarriesTheSelectionOrThePressedCellAloneUnderAPictureOfTheirCells)
{
    // Folders travel as their paths: three of them in the shown folder.
    const std::filesystem::path stills = temp / "user/Content.localized/Stills";
    for (const char* folder : {"Fa", "Fb", "Fc"})
        std::filesystem::create_directory(stills / folder);
    // The folder's date is moved ahead so that the library sees a change, even when the clock is
    // too coarse to tell the two moments apart.
    std::filesystem::last_write_time(stills, std::filesystem::last_write_time(stills) + std::chrono::seconds(10));
    // Makes the module read changed folders, which brings the three new ones into the grid.
    module->appDidBecomeActive();
    loop.runUntilIdle();
    matrix->configureThumbnailView(240);
    // Cells of the new folders in the order of the grid: those entries that are not files and have
    // names of two letters.
    std::vector<std::pair<int, int>> folders;
    for (int r = 0; r < matrix->numberOfRows(); ++r)
        for (int k = 0; k < matrix->numberOfColumns(); ++k)
            if (QVLibraryThumbnailCell* cell = matrix->cellAt(r, k))
                if (cell->getEntry() && !cell->getEntry()->isLeaf() && cell->getEntry()->getName().size() == 2)
                    folders.emplace_back(r, k);
    ASSERT_EQ(folders.size(), 3u);
    press(folders[0].first, folders[0].second);
    // The first two are selected and the third is not, which gives both situations needed below.
    press(folders[1].first, folders[1].second, ui::kShiftKeyMask);
    ASSERT_EQ(matrix->selectedEntries().size(), 2u);
    struct Case {
        std::size_t pressed;
        std::vector<std::size_t> dragged;
    };
    // A press on the third folder drags it alone. A press on the second drags the first two, the
    // selection. The picture must then cover one cell or the union of two.
    for (const Case& c : {Case{2, {2}}, Case{1, {0, 1}}}) {
        const auto [row, column] = folders[c.pressed];
        ui::Event down = click(row, column);
        matrix->mouseDown(down);
        ui::Event drag = down;
        drag.type = ui::EventType::leftMouseDragged;
        // First 2 points and then 3 more: 2 is still within the limit of 3, and 5 is past it.
        drag.locationInWindow.x += 2;
        matrix->mouseDragged(drag);
        EXPECT_FALSE(matrix->isDragging()) << "not within 3 points";
        drag.locationInWindow.x += 3;
        matrix->mouseDragged(drag);
        ASSERT_TRUE(matrix->isDragging()) << c.pressed;
        ASSERT_NE(ui::DragSession::current(), nullptr);
        EXPECT_EQ(matrix->selectedEntries().size(), 2u) << "the selection stays as it was";
        const std::optional<std::string> paths =
            ui::DragSession::current()->pasteboard().stringForType(QVLibraryModule::kLibFolderPboardType);
        ASSERT_TRUE(paths.has_value());
        // Starts from the first dragged cell, since a union with an empty rectangle might pull in
        // the origin.
        ui::Rect all = matrix->cellFrame(folders[c.dragged.front()].first, folders[c.dragged.front()].second);
        for (std::size_t i : c.dragged) {
            all = all.united(matrix->cellFrame(folders[i].first, folders[i].second));
            const std::string folder = matrix->cellAt(folders[i].first, folders[i].second)->getEntry()->getName();
            // The path ends with the folder's name, directly before the closing tag of the
            // property list, so the search takes in both the slash and the tag. "Fa" cannot match
            // a longer name this way.
            EXPECT_NE(paths->find("/" + folder + "<"), std::string::npos) << folder << " travels";
        }
        const ui::Image& picture = ui::DragSession::current()->image();
        // Sizes are rounded up, so no cell is cut off at the right or at the bottom.
        EXPECT_EQ(picture.pixelWidth(), static_cast<int>(std::ceil(all.width()))) << c.pressed;
        EXPECT_EQ(picture.pixelHeight(), static_cast<int>(std::ceil(all.height()))) << c.pressed;
        const ui::Point offset = matrix->cellAt(row, column)->getIconOffsetInCell(matrix->cellFrame(row, column));
        const ui::Point at = down.locationInWindow;
        // The hold is the press measured from the corner of the picture, less the icon's place
        // within its cell.
        EXPECT_EQ(ui::DragSession::current()->imageOffset(),
                  (ui::Point{at.x - all.minX() - offset.x, at.y - all.minY() - offset.y}))
            << c.pressed;
        ui::DragSession::current()->cancel();
        loop.runUntilIdle();
        EXPECT_FALSE(matrix->isDragging());
        ui::Event up = down;
        up.type = ui::EventType::leftMouseUp;
        // A release on a selected cell could otherwise narrow the selection to that cell, but
        // after a drag it must not.
        matrix->mouseUp(up);
        EXPECT_EQ(matrix->selectedEntries().size(), 2u) << "the release after a drag leaves the selection";
    }
}

// A context click on a cell that is not selected selects it alone and opens
// the selection's menu; the preview follows the clicked cell. Over empty
// space no menu opens and nothing is previewed.
TEST_F(QVLibraryThumbnailMatrixTest, AContextClickSelectsTheCellAloneOpensTheMenuAndPreviewsIt)
{
    press(0, 0);
    press(0, 1, ui::kShiftKeyMask);
    ASSERT_EQ(matrix->selectedEntries().size(), 2u);
    ui::Event right = click(1, 2);
    right.type = ui::EventType::rightMouseDown;
    // The right press goes straight to the grid here, while the scroll view has its own path for
    // the same gesture.
    matrix->rightMouseDown(right);
    EXPECT_EQ(matrix->selectedEntries(), std::vector<QVLibraryEntry*>{matrix->cellAt(1, 2)->getEntry()});
    ASSERT_NE(matrix->lastContextMenu(), nullptr);
    EXPECT_FALSE(matrix->lastContextMenu()->items().empty());
    EXPECT_EQ(module->getPreviewedEntry(), matrix->cellAt(1, 2)->getEntry());
    // On a selected cell the selection stays.
    press(0, 0, ui::kShiftKeyMask);
    // Shift adds (0, 0) to the cell selected by the context click, which makes two. The next
    // context click on one of them keeps both.
    ASSERT_EQ(matrix->selectedEntries().size(), 2u);
    right = click(0, 0);
    right.type = ui::EventType::rightMouseDown;
    matrix->rightMouseDown(right);
    EXPECT_EQ(matrix->selectedEntries().size(), 2u);
    ASSERT_NE(matrix->lastContextMenu(), nullptr);
    // Below the cells: no menu, no preview.
    right.locationInWindow = ui::Point{5, matrix->frame().height() + 50};
    matrix->rightMouseDown(right);
    EXPECT_EQ(matrix->lastContextMenu(), nullptr);
    EXPECT_EQ(module->getPreviewedEntry(), nullptr);
}

namespace {

/// A document of the library's test: reads any file that exists.
class LibraryOpenedDocument : public rt::Document {
public:
    // Does not look at the contents: existing is enough. This lets a small picture play the part
    // of a project. The error text is written only if the caller gave a place for it.
    bool readFromURL(const std::string& path, const std::string&, std::string* error) override
    {
        if (std::filesystem::exists(path))
            return true;
        if (error)
            *error = "missing";
        return false;
    }
};

} // namespace

// A double click on a file that holds a whole scene opens it as a document,
// in the grid and in the list, and the press of that double click starts no
// drag; a plain picture opens no document.
TEST_F(QVLibraryThumbnailMatrixTest, ADoubleClickedProjectOpensAsADocumentAndItsPressDragsNothing)
{
    rt::DocumentController documents;
    // The controller is a local object that is installed for the whole process, so it is taken out
    // again at the end of the test.
    rt::DocumentController::install(&documents);
    // Pictures are registered as documents here, so that Tall.png can be opened as one. Whether it
    // is opened depends on the entry's flag alone.
    documents.registerDocumentType({"DocumentType", "plexa.project", {"png", "tiff"}, false, true});
    documents.setDocumentFactory(
        [](const std::string&) -> std::unique_ptr<rt::Document> { return std::make_unique<LibraryOpenedDocument>(); });
    int row = -1, column = -1;
    for (int r = 0; r < matrix->numberOfRows(); ++r)
        for (int k = 0; k < matrix->numberOfColumns(); ++k)
            if (QVLibraryThumbnailCell* cell = matrix->cellAt(r, k))
                if (cell->getEntry() && cell->getEntry()->getName() == "Tall.png")
                    row = r, column = k;
    ASSERT_GE(row, 0);
    QVLibraryEntry* entry = matrix->cellAt(row, column)->getEntry();
    const std::string path = entry->getAbsolutePath(false).value_or("");
    ASSERT_FALSE(path.empty());

    // Without the flag: the viewer's business, no document.
    ui::Event twice = click(row, column, 2);
    // The event is used twice, before and after the flag is set, so the flag is the only
    // difference between the two results.
    matrix->mouseDown(twice);
    EXPECT_TRUE(documents.documents().empty());

    entry->setFlags(QVLibraryEntry::kDocumentFile);
    matrix->mouseDown(twice);
    ASSERT_EQ(documents.documents().size(), 1u) << "the grid's double click";
    EXPECT_EQ(documents.documents().front()->fileURL(), path);
    ui::Event drag = twice;
    // Ten points is well past the distance that starts a drag, so it is the double click that
    // prevents it.
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow.x += 10;
    matrix->mouseDragged(drag);
    EXPECT_FALSE(matrix->isDragging()) << "the double click acted: no drag";
    twice.type = ui::EventType::leftMouseUp;
    matrix->mouseUp(twice);

    // The list: the same file, opened once (the open document answers).
    documents.closeAllDocuments();
    // Closed documents are dropped from the list here; the list view's double click then has to
    // open the file anew and cannot answer with the old document.
    documents.purgeClosedDocuments();
    ASSERT_TRUE(documents.documents().empty());
    auto outline = libraryListView(*module);
    module->setViewMode(2);
    long listRow = -1;
    for (long r = 0; r < outline->numberOfRows(); ++r)
        if (QVLibraryModuleBase::entryOfItem(outline->itemAtRow(r)) == entry)
            listRow = r;
    ASSERT_GE(listRow, 0);
    const ui::Rect f = outline->frameOfCellAtColumn(0, listRow);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 2;
    e.locationInWindow = outline->convertToWindow(ui::Point{f.minX() + 4, f.minY() + f.height() / 2});
    outline->mouseDown(e);
    ASSERT_EQ(documents.documents().size(), 1u) << "the list's double click";
    EXPECT_EQ(documents.documents().front()->fileURL(), path);
    entry->clearFlags(QVLibraryEntry::kDocumentFile);
    documents.closeAllDocuments();
    documents.purgeClosedDocuments();
    // Uninstalled after the documents are closed and before the local controller is destroyed.
    rt::DocumentController::install(nullptr);
}

// A click into the grid's empty space ends a rename under way, the typed
// name taken, and clears the selection.
TEST_F(QVLibraryThumbnailMatrixTest, AClickIntoTheGridsEmptySpaceEndsARenameFirst)
{
    // At 600 high there is room below the three rows of the grid, which end at 264.
    QVLibraryThumbnailScrollView scroll(module.get(), ui::Rect(0, 0, 240, 600));
    scroll.setDocumentView(matrix);
    matrix->configureThumbnailView(240);
    const std::string folder = temp / "user/Content.localized/Stills";
    int row = -1, column = -1;
    for (int r = 0; r < matrix->numberOfRows(); ++r)
        for (int k = 0; k < matrix->numberOfColumns(); ++k)
            if (QVLibraryThumbnailCell* cell = matrix->cellAt(r, k))
                if (cell->getEntry() && cell->getEntry()->getName() == "Tall.png")
                    row = r, column = k;
    ASSERT_GE(row, 0);
    press(row, column);
    matrix->editColumnRow(column, row);
    ASSERT_NE(matrix->fieldEditor(), nullptr);
    typeInto(*matrix->fieldEditor(), "Taller.png");
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    // Inside the scroll view but far below the cells, so the scroll view and not the grid receives
    // the click.
    e.locationInWindow = ui::Point{5, 590};
    scroll.mouseDown(e);
    EXPECT_EQ(matrix->fieldEditor(), nullptr);
    EXPECT_EQ(matrix->getEditingEntry(), nullptr);
    // A click elsewhere counts as accepting the name, in contrast to Escape.
    EXPECT_TRUE(std::filesystem::exists(folder + "/Taller.png")) << "the typed name was taken";
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tall.png"));
    EXPECT_TRUE(matrix->selectedEntries().empty());
    EXPECT_EQ(module->getPreviewedEntry(), nullptr);
}

// The library's own grid wears the two selection backgrounds of the
// framework's resources: the blue one while it has the keys, the grey one
// otherwise.
TEST_F(QVLibraryThumbnailMatrixTest, TheLibrarysGridWearsTheSelectionBackgroundsOfItsResources)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    // The module's own grid, since the fixture's separate one is not given these images.
    QVLibraryThumbnailMatrix* icons = module->thumbnailView();
    ASSERT_NE(icons, nullptr);
    struct Case {
        const ui::Image* badge;
        std::array<int, 4> middle; // the colour inside the rounded corners
    };
    for (const Case& c : {Case{&icons->selectionBadgeNormal(), {64, 104, 168, 220}},
                          Case{&icons->selectionBadgeInactive(), {88, 88, 88, 220}}}) {
        ASSERT_FALSE(c.badge->isNull());
        ASSERT_EQ(c.badge->pixelWidth(), 96);
        ASSERT_EQ(c.badge->pixelHeight(), 96);
        // The centre of the 96 × 96 image, where the rounded corners have no effect.
        const std::uint8_t* px = c.badge->row(48) + 4 * 48;
        EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), c.middle);
        // The fourth byte of the first pixel is its alpha: the corner lies outside the rounded
        // shape.
        EXPECT_EQ(c.badge->row(0)[3], 0) << "clear at the edge";
    }
}

// Delete while a name is typed (the grid's or the list's field has the keys
// and the command reaches the module): the rename ends first, the typed name
// taken, and no other file goes to the Trash. In the list the renamed row
// stays selected and goes; in the grid the folders are read again after the
// move (every module re-checks them), so nothing is selected any more and
// nothing goes.
TEST_F(QVLibraryThumbnailMatrixTest, DeletingWhileANameIsTypedEndsTheRenameFirst)
{
    // Records the paths sent to the Trash and so shows exactly which files would have gone.
    rt::RecordingTrash trash;
    rt::TrashScope scope(trash);
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    const std::string folder = temp / "user/Content.localized/Stills";
    struct Case {
        int viewMode;
        const char* before;
        const char* typed;
        std::size_t trashed;
    };
    // The two views end differently. In the grid the move makes the folders be read again and the
    // selection is gone, so nothing is trashed; in the list the renamed row stays selected, and
    // that one file goes.
    for (const Case& c : {Case{1, "Tall.png", "Grid Typed.png", 0}, Case{2, "Wide.png", "List Typed.png", 1}}) {
        SCOPED_TRACE(c.typed);
        module->setViewMode(c.viewMode);
        module->setTopEntryByPath("Content/Stills", true);
        module->refreshList();
        WGTextField* field = nullptr;
        if (c.viewMode == 1) {
            QVLibraryThumbnailMatrix* grid = module->thumbnailView();
            ASSERT_NE(grid, nullptr);
            int row = -1, column = -1;
            for (int r = 0; r < grid->numberOfRows(); ++r)
                for (int k = 0; k < grid->numberOfColumns(); ++k)
                    if (QVLibraryThumbnailCell* cell = grid->cellAt(r, k))
                        if (cell->getEntry() && cell->getEntry()->getName() == c.before)
                            row = r, column = k;
            ASSERT_GE(row, 0);
            grid->selectNone();
            ui::Event e;
            e.type = ui::EventType::leftMouseDown;
            e.clickCount = 1;
            const ui::Rect f = grid->cellFrame(row, column);
            // This grid sits inside the module's view, so the point is converted to window
            // coordinates. The click() helper is for a grid at the origin.
            e.locationInWindow = grid->convertToWindow(ui::Point{f.minX() + f.width() / 2, f.minY() + 10});
            grid->mouseDown(e);
            e.type = ui::EventType::leftMouseUp;
            grid->mouseUp(e);
            // Opens the editor directly, without waiting for the delay the list goes through
            // below.
            grid->editColumnRow(column, row);
            field = grid->fieldEditor();
        } else {
            QVLibraryOutlineView* list = module->outlineView();
            ASSERT_NE(list, nullptr);
            long row = -1;
            for (long r = 0; r < list->numberOfRows(); ++r)
                if (QVLibraryEntry* e = QVLibraryModuleBase::entryOfItem(list->itemAtRow(r)))
                    if (e->getName() == c.before)
                        row = r;
            ASSERT_GE(row, 0);
            list->selectRowIndexes({row}, false);
            const ui::Rect f = list->frameOfCellAtColumn(0, row);
            ui::Event e;
            e.type = ui::EventType::leftMouseDown;
            e.clickCount = 1;
            // The row was selected beforehand, so this click on its name already counts as the
            // second one.
            e.locationInWindow = list->convertToWindow(ui::Point{f.minX() + 4, f.minY() + f.height() / 2});
            list->mouseDown(e);
            e.type = ui::EventType::leftMouseUp;
            list->mouseUp(e);
            loop.advance(0.6);
            field = list->fieldEditor();
        }
        ASSERT_NE(field, nullptr);
        typeInto(*field, c.typed);
        // Emptied directly before the command, so that the count belongs to this case alone.
        trash.paths.clear();
        module->performLibraryCommand("delete:", nullptr);
        // Asks the view that was being edited. Both fields are brought to one pointer type for the
        // comparison with null.
        EXPECT_EQ(c.viewMode == 1 ? static_cast<WGTextField*>(module->thumbnailView()->fieldEditor())
                                  : static_cast<WGTextField*>(module->outlineView()->fieldEditor()),
                  nullptr)
            << "the rename ended";
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + c.typed)) << "the typed name was taken";
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + c.before));
        EXPECT_EQ(trash.paths.size(), c.trashed);
        // If a file goes at all, it goes under its new name; the old path no longer exists by
        // then.
        for (const std::string& gone : trash.paths)
            EXPECT_EQ(gone, folder + "/" + c.typed) << "no other file goes";
        // Lets the refresh put off by the rename finish before the next case switches to the other
        // view.
        loop.runUntilIdle();
    }
}
