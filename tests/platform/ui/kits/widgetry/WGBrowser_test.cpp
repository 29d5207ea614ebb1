// The kit's browser (side-by-side columns of rows, their border lines and
// the painting of columns without rows, clicks and arrows in a column), the
// field editor that edits a row's text in place, the image-and-text cell,
// the dialog panel, and an outline's rows that a drag
// resting on them opens and, when the outline says so, closes again.

#include <widgetry/WGBrowser.h>
#include <widgetry/WGCell.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include "../../FakeBackend.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wgbrowser_test {

using Mark = plexa::test::RecordingPainter::Mark;

/// Column 0 lists "a", "b", "c"; column n + 1 lists the selected row of
/// column n with a digit after it, three times; a column after one without
/// a selection is empty.
struct Letters : WGBrowserDelegate {
    long numberOfRowsInColumn(WGBrowser& browser, int column) override
    {
        if (column == 0)
            return 3;
        return browser.selectedRowInColumn(column - 1) >= 0 ? 3 : 0;
    }
    void willDisplayCell(WGBrowser&, WGBrowserCell& cell, long row, int column) override
    {
        cell.setObjectValue(std::string(1, static_cast<char>('a' + row)) + std::to_string(column));
        cell.setLeaf(column == 2);
        shown.emplace_back(row, column);
    }
    std::vector<std::pair<long, int>> shown;
};

class WGBrowserTest : public ::testing::Test {
protected:
    WGBrowserTest()
    {
        browser = std::make_shared<WGBrowser>();
        browser->setFrame(ui::Rect(0, 0, 302, 100));
        window.contentView()->addSubview(browser);
        browser->setDelegate(&letters);
        browser->setMaxVisibleColumns(3);
        browser->setAction([this](WGBrowser& b, int column) {
            actions.push_back(column);
            // What a browser's target does: the next column shows the row.
            if (column + 1 < b.numberOfColumns())
                b.reloadColumn(column + 1);
        });
        browser->loadColumnZero();
    }
    ui::Event click(WGBrowserMatrix& matrix, ui::Point p)
    {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = matrix.convertToWindow(p);
        return e;
    }
    static ui::Event key(char32_t code)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        std::string text;
        if (code < 0x80) {
            text = std::string(1, static_cast<char>(code));
        } else {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
        e.characters = e.charactersIgnoringModifiers = text;
        return e;
    }

    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect{0, 0, 400, 200}};
    Letters letters;
    std::shared_ptr<WGBrowser> browser;
    std::vector<int> actions;
};

TEST_F(WGBrowserTest, ColumnsSitSideBySideBetweenBorderLinesAndOnlyEmptyColumnsArePaintedAsSuch)
{
    ASSERT_EQ(browser->numberOfColumns(), 3);
    // A 1-point frame, then three columns of the 300 points inside, each
    // after the first starting right of its neighbour's border line.
    EXPECT_EQ(browser->frameOfColumn(0), ui::Rect(1, 1, 100, 98));
    EXPECT_EQ(browser->frameOfColumn(1), ui::Rect(102, 1, 99, 98));
    EXPECT_EQ(browser->frameOfColumn(2), ui::Rect(202, 1, 99, 98));
    EXPECT_EQ(browser->matrixInColumn(0)->numberOfRows(), 3);
    EXPECT_EQ(browser->matrixInColumn(1)->numberOfRows(), 0);
    EXPECT_EQ(browser->matrixInColumn(3), nullptr);

    const ui::Color red = ui::Color::rgb(1, 0, 0);
    browser->setBorderColorOfColumn(1, red);
    EXPECT_EQ(browser->borderColorOfColumn(1), red);
    plexa::test::RecordingPainter painter;
    browser->draw(painter, browser->bounds());
    std::vector<ui::Rect> lines, empty;
    for (const Mark& m : painter.marks) {
        if (m.kind == Mark::fill && m.bounds.width() == 1)
            lines.push_back(m.bounds);
        if (m.kind == Mark::fill && m.bounds.width() > 1 && m.bounds != browser->bounds())
            empty.push_back(m.bounds);
        if (m.kind == Mark::fill && m.bounds == ui::Rect(201, 1, 1, 98)) {
            EXPECT_EQ(m.color, red) << "the line right of column 1 in its colour";
        }
    }
    EXPECT_EQ(lines, (std::vector<ui::Rect>{ui::Rect(101, 1, 1, 98), ui::Rect(201, 1, 1, 98)}));
    EXPECT_EQ(empty, (std::vector<ui::Rect>{browser->frameOfColumn(1), browser->frameOfColumn(2)}))
        << "the column with rows is not painted over";

    // Without the frame the columns take the whole width.
    browser->setHasBorder(false);
    EXPECT_EQ(browser->frameOfColumn(0), ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(browser->frameOfColumn(2), ui::Rect(202, 0, 100, 100));
    // Fewer columns: the others go.
    browser->setMaxVisibleColumns(2);
    EXPECT_EQ(browser->numberOfColumns(), 2);
    EXPECT_EQ(browser->frameOfColumn(1), ui::Rect(152, 0, 150, 100));
}

TEST_F(WGBrowserTest, AClickSelectsTheRowBelowTheRowsNoneAndArrowsMoveThroughRowsAndColumns)
{
    WGBrowserMatrix& first = *browser->matrixInColumn(0);
    EXPECT_EQ(first.rowHeight(), WGBrowserCell::kDefaultHeight);
    EXPECT_EQ(first.cellFrameAtRow(1), ui::Rect(0, 18, 100, 18));
    first.mouseDown(click(first, ui::Point{10, 20}));
    EXPECT_EQ(browser->selectedRowInColumn(0), 1);
    EXPECT_EQ(actions, std::vector<int>{0});
    EXPECT_EQ(browser->matrixInColumn(1)->numberOfRows(), 3) << "the target filled the next column";

    // The rows are drawn with the delegate's values through the one cell.
    letters.shown.clear();
    plexa::test::RecordingPainter painter;
    browser->matrixInColumn(1)->draw(painter, browser->matrixInColumn(1)->bounds());
    std::vector<std::string> texts;
    for (const Mark& m : painter.marks)
        if (m.kind == Mark::text)
            texts.push_back(m.characters);
    EXPECT_EQ(texts, (std::vector<std::string>{"a1", "b1", "c1"}));
    EXPECT_EQ(letters.shown.size(), 3u);
    std::size_t arrows = 0;
    for (const Mark& m : painter.marks)
        if (m.kind == Mark::fill && m.bounds.width() <= 4 && m.bounds.height() == 8)
            ++arrows;
    EXPECT_EQ(arrows, 3u) << "branch rows end in an arrow";

    // Below the last row: no row, and the action still goes.
    first.mouseDown(click(first, ui::Point{10, 90}));
    EXPECT_EQ(browser->selectedRowInColumn(0), -1);
    EXPECT_EQ(actions, (std::vector<int>{0, 0}));

    // Arrows: down from nothing stays, down and up move, right goes to the
    // next column (selecting its first row), left comes back.
    browser->selectRowInColumn(0, 0);
    struct Step {
        WGBrowserMatrix* in;
        char32_t key;
        long row0, row1;
    };
    WGBrowserMatrix& second = *browser->matrixInColumn(1);
    const Step steps[] = {
        {&first, ui::kDownArrowKey, 1, -1}, {&first, ui::kDownArrowKey, 2, -1}, {&first, ui::kDownArrowKey, 2, -1},
        {&first, ui::kUpArrowKey, 1, -1},   {&first, ui::kRightArrowKey, 1, 0}, {&second, ui::kDownArrowKey, 1, 1},
        {&second, ui::kLeftArrowKey, 1, 1},
    };
    for (const Step& s : steps) {
        s.in->keyDown(key(s.key));
        EXPECT_EQ(browser->selectedRowInColumn(0), s.row0) << static_cast<unsigned>(s.key);
        EXPECT_EQ(browser->selectedRowInColumn(1), s.row1) << static_cast<unsigned>(s.key);
    }
    EXPECT_EQ(window.firstResponder(), &first);
    // A row out of range selects nothing and sends nothing.
    const std::size_t before = actions.size();
    browser->selectRowInColumn(7, 0);
    EXPECT_EQ(actions.size(), before);
}

TEST(WGImageAndTextCell, TheImageSitsLeftOfTheTextAndWithoutOneTheTextTakesTheFrame)
{
    WGImageAndTextCell cell;
    cell.setObjectValue(std::string("Name"));
    const ui::Rect frame(10, 20, 120, 18);
    EXPECT_EQ(cell.imageRectForBounds(frame), ui::Rect());
    EXPECT_EQ(cell.textFrameForBounds(frame), frame);
    struct Case {
        int w, h;
        ui::Rect image;
    };
    const Case cases[] = {
        {16, 16, ui::Rect(12, 21, 16, 16)}, // as it is, centred in height
        {32, 16, ui::Rect(12, 25, 16, 8)},  // scaled down to the square
        {8, 8, ui::Rect(16, 25, 8, 8)},     // never scaled up, centred in the square
    };
    for (const Case& c : cases) {
        cell.setImage(ui::Image(c.w, c.h));
        EXPECT_EQ(cell.imageRectForBounds(frame), c.image) << c.w << "x" << c.h;
        EXPECT_EQ(cell.textFrameForBounds(frame), ui::Rect(31, 20, 99, 18));
    }
    ui::View view;
    plexa::test::RecordingPainter painter;
    cell.drawWithFrame(painter, frame, view);
    ASSERT_EQ(painter.marks.size(), 2u);
    EXPECT_EQ(painter.marks[0].kind, Mark::image);
    EXPECT_EQ(painter.marks[1].kind, Mark::text);
    EXPECT_GE(painter.marks[1].bounds.minX(), 31);
    auto copy = std::dynamic_pointer_cast<WGImageAndTextCell>(cell.copy());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->image().isNull());
}

// A row's text edited in place: the field editor sits over the cell's edit
// frame with the keyboard; keys replace the text and are reported; Return
// hands over the text (the row's own when nothing was typed), Escape
// cancels; one edit at a time, only on a row that is there.
TEST_F(WGBrowserTest, AFieldEditorOverARowReportsTypingReturnAndEscape)
{
    WGBrowserMatrix& column = *browser->matrixInColumn(0);
    std::vector<std::string> changes, ended;
    int cancelled = 0;
    auto client = [&] {
        WGBrowserMatrix::FieldEditorClient c;
        c.textDidChange = [&](const std::string& t) { changes.push_back(t); };
        c.textDidEndEditing = [&](const std::string& t) {
            ended.push_back(t);
            column.endEditing();
        };
        c.cancelEdit = [&] {
            ++cancelled;
            column.endEditing();
        };
        return c;
    };
    EXPECT_FALSE(column.editRow(3, "d", client())) << "no fourth row";
    EXPECT_FALSE(column.editRow(-1, "x", client()));
    window.makeFirstResponder(&column);
    ASSERT_TRUE(column.editRow(1, "b0", client()));
    EXPECT_FALSE(column.editRow(2, "c0", client())) << "one edit at a time";
    WGTextField* editor = column.fieldEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(column.editedRow(), 1);
    EXPECT_EQ(editor->superview(), &column);
    EXPECT_EQ(editor->frame(), column.cell().editFrame(column.cellFrameAtRow(1)));
    EXPECT_EQ(window.firstResponder(), editor);
    EXPECT_EQ(editor->stringValue(), "b0");
    for (char32_t c : {U'N', U'e', U'w'})
        window.sendEvent(key(c));
    EXPECT_EQ(changes, (std::vector<std::string>{"N", "Ne", "New"})) << "the first key replaces the text";
    window.sendEvent(key(ui::kReturnCharacter));
    EXPECT_EQ(ended, std::vector<std::string>{"New"});
    EXPECT_EQ(column.fieldEditor(), nullptr);
    EXPECT_EQ(column.editedRow(), -1);
    EXPECT_EQ(window.firstResponder(), &column) << "the column has the keyboard again";

    // Return before anything is typed: the row's own text.
    ASSERT_TRUE(column.editRow(0, "a0", client()));
    window.sendEvent(key(ui::kReturnCharacter));
    EXPECT_EQ(ended.back(), "a0");
    // Escape after typing: cancelled, nothing handed over.
    ASSERT_TRUE(column.editRow(2, "c0", client()));
    window.sendEvent(key(U'x'));
    window.sendEvent(key(ui::kEscapeCharacter));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(ended.size(), 2u);
    EXPECT_EQ(column.fieldEditor(), nullptr);
}

TEST(WGPanel, ADialogPanelNeitherFloatsNorWaitsToBeNeededForTheKeyboard)
{
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application(backend, loop);
    WGPanel panel(application, ui::Rect(0, 0, 200, 100));
    EXPECT_TRUE(panel.isPanel());
    EXPECT_FALSE(panel.isFloating());
    EXPECT_FALSE(panel.becomesKeyOnlyIfNeeded());
    EXPECT_FALSE(panel.worksWhenModal());
    panel.setWorksWhenModal(true);
    EXPECT_TRUE(panel.worksWhenModal());
}

// --- An outline under a drag ----------------------------------------------------------------

struct Item : WGOutlineItem {
    std::vector<std::unique_ptr<Item>> children;
};

struct Tree : WGOutlineViewDataSource, WGOutlineViewDelegate {
    std::vector<std::unique_ptr<Item>> roots;
    WGOutlineItem* refused = nullptr;
    long numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item) override
    {
        return static_cast<long>(item ? static_cast<Item*>(item)->children.size() : roots.size());
    }
    WGOutlineItem* child(WGOutlineView&, long index, WGOutlineItem* item) override
    {
        return item ? static_cast<Item*>(item)->children[static_cast<std::size_t>(index)].get()
                     : roots[static_cast<std::size_t>(index)].get();
    }
    bool isItemExpandable(WGOutlineView&, WGOutlineItem* item) override
    {
        return !static_cast<Item*>(item)->children.empty();
    }
    bool shouldExpandItem(WGOutlineView&, WGOutlineItem* item) override { return item != refused; }
};

/// An outline whose rows opened by a drag close after it.
struct ClosingOutline : WGOutlineView {
    bool shouldCollapseAutoExpandedItemsForDeposited(bool) const override { return true; }
};

TEST(WGOutlineViewDrag, AClosedRowOpensOnceADragRestsOnItAndClosesAfterwardsWhenTheOutlineSaysSo)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    uitest::FakeBackend backend;
    ui::Application application(backend, loop);
    Tree tree;
    // Rows: A (with A1, which holds A1a), B (with B1), C (a leaf).
    for (int i = 0; i < 3; ++i)
        tree.roots.push_back(std::make_unique<Item>());
    tree.roots[0]->children.push_back(std::make_unique<Item>());
    tree.roots[0]->children[0]->children.push_back(std::make_unique<Item>());
    tree.roots[1]->children.push_back(std::make_unique<Item>());
    WGOutlineItem* a = tree.roots[0].get();
    WGOutlineItem* a1 = tree.roots[0]->children[0].get();
    WGOutlineItem* b = tree.roots[1].get();

    for (const bool closes : {false, true}) {
        std::unique_ptr<WGOutlineView> outline =
            closes ? std::make_unique<ClosingOutline>() : std::make_unique<WGOutlineView>();
        outline->setDataSource(&tree);
        outline->setDelegate(&tree);
        ASSERT_EQ(outline->numberOfRows(), 3);
        // Resting on A: not before the delay, then open.
        outline->dragHoverRow(0);
        loop.advance(WGOutlineView::kAutoExpandDelay * 0.9);
        EXPECT_FALSE(outline->isItemExpanded(a));
        loop.advance(WGOutlineView::kAutoExpandDelay * 0.2);
        EXPECT_TRUE(outline->isItemExpanded(a));
        // On A1 (row 1 now), then away to C before the delay: A1 stays closed.
        outline->dragHoverRow(1);
        loop.advance(WGOutlineView::kAutoExpandDelay * 0.5);
        outline->dragHoverRow(outline->rowForItem(tree.roots[2].get()));
        loop.advance(WGOutlineView::kAutoExpandDelay * 2);
        EXPECT_FALSE(outline->isItemExpanded(a1));
        // Back on A1 long enough: it opens inside A.
        outline->dragHoverRow(1);
        loop.advance(WGOutlineView::kAutoExpandDelay * 1.1);
        EXPECT_TRUE(outline->isItemExpanded(a1));
        // B refused by the delegate: not opened, not remembered.
        tree.refused = b;
        outline->dragHoverRow(outline->rowForItem(b));
        loop.advance(WGOutlineView::kAutoExpandDelay * 1.1);
        EXPECT_FALSE(outline->isItemExpanded(b));
        tree.refused = nullptr;
        EXPECT_EQ(outline->autoExpandedItems(), (std::vector<WGOutlineItem*>{a, a1}));
        // The drop: the outline that says so closes what the drag opened.
        outline->dragHoverEnded(true);
        EXPECT_TRUE(outline->autoExpandedItems().empty());
        EXPECT_EQ(outline->isItemExpanded(a), !closes) << closes;
        EXPECT_EQ(outline->isItemExpanded(a1), !closes) << closes;
        // After the drag nothing is pending.
        loop.advance(WGOutlineView::kAutoExpandDelay * 3);
        EXPECT_EQ(outline->numberOfRows(), closes ? 3 : 5);
    }
    // A view that goes with an opening pending leaves nothing behind.
    {
        auto outline = std::make_unique<WGOutlineView>();
        outline->setDataSource(&tree);
        outline->dragHoverRow(1);
    }
    loop.advance(WGOutlineView::kAutoExpandDelay * 2);
}

TEST(WGOutlineViewDrag, TheRestsEndOpensOnlyTheClosedShownItemTheDragStillRestsOn)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    uitest::FakeBackend backend;
    ui::Application application(backend, loop);
    Tree tree;
    // Rows: A (with A1), B (with B1), C (a leaf).
    for (int i = 0; i < 3; ++i)
        tree.roots.push_back(std::make_unique<Item>());
    tree.roots[0]->children.push_back(std::make_unique<Item>());
    tree.roots[1]->children.push_back(std::make_unique<Item>());
    WGOutlineItem* a = tree.roots[0].get();
    WGOutlineItem* b = tree.roots[1].get();
    WGOutlineItem* b1 = tree.roots[1]->children[0].get();
    struct Case {
        const char* what;
        long restingRow; // -1: none
        WGOutlineItem* item;
        bool refuse;
        bool opens;
    };
    const Case cases[] = {
        {"the item the drag rests on", 0, a, false, true},
        {"another item than the one rested on", 0, b, false, false},
        {"no drag resting", -1, a, false, false},
        {"an item the delegate refuses", 1, b, true, false},
        {"an item not shown (inside a closed row)", 1, b1, false, false},
        {"no item", 0, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WGOutlineView outline;
        outline.setDataSource(&tree);
        outline.setDelegate(&tree);
        tree.refused = c.refuse ? c.item : nullptr;
        outline.dragHoverRow(c.restingRow);
        outline.autoExpandItem(c.item);
        EXPECT_EQ(c.item && outline.isItemExpanded(c.item), c.opens);
        EXPECT_EQ(outline.autoExpandedItems(), c.opens ? std::vector<WGOutlineItem*>{c.item} : std::vector<WGOutlineItem*>{});
        // Opened already: asked again, it is not counted twice.
        outline.autoExpandItem(c.item);
        EXPECT_EQ(outline.autoExpandedItems().size(), c.opens ? 1u : 0u);
        outline.dragHoverEnded(false);
    }
    tree.refused = nullptr;
    loop.advance(WGOutlineView::kAutoExpandDelay * 2);
}

} // namespace wgbrowser_test

// A subclass's column maker sees its column counted already, so it may give
// the column its own border colour; the others keep the grid colour.
TEST(WGBrowserColumnMakerTest, AMakerMayColourTheColumnItMakesAndTheOthersKeepTheGridColour)
{
    class Striped : public WGBrowser {
    public:
        std::vector<int> made;
    protected:
        std::shared_ptr<WGBrowserMatrix> createColumn(int column) override
        {
            made.push_back(column);
            EXPECT_EQ(numberOfColumns(), column + 1);
            EXPECT_EQ(matrixInColumn(column), nullptr) << "no matrix while it is made";
            if (column % 2 == 1)
                setBorderColorOfColumn(column, ui::Color::rgb(0, 0, 1));
            return WGBrowser::createColumn(column);
        }
    };
    Striped browser;
    const ui::Color grid = WGBrowser().borderColorOfColumn(0);
    browser.setMaxVisibleColumns(2);
    browser.setMaxVisibleColumns(4);
    EXPECT_EQ(browser.made, (std::vector<int>{0, 1, 2, 3}));
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(browser.borderColorOfColumn(column), column % 2 == 1 ? ui::Color::rgb(0, 0, 1) : grid) << column;
        ASSERT_NE(browser.matrixInColumn(column), nullptr);
        EXPECT_EQ(browser.matrixInColumn(column)->column(), column);
    }
}
