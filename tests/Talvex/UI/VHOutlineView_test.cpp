// The variable-row-height outline view: row geometry from the data source's
// heights with the one-row origin cache, cell and disclosure frames, the
// row-height drag with the scroll position kept, first-click selection and
// the context-menu selection rule.

#include <Talvex/UI/VHOutlineView.h>

#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"
#include "support/RecordingPainter.h"

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vhoutlineview_test {

struct Item : WGOutlineItem {
    explicit Item(double h) : height(h) {}
    double height;
    std::vector<std::unique_ptr<Item>> children;
};

/// A tree of items with their own heights; rows 36 points high may be
/// dragged, between 20 and 60 points, and a finished drag gives every such
/// row the new height (as the layers list does with its zoom).
struct Source : WGOutlineViewDataSource, QVOutlineVarRowHeightDelegate {
    std::vector<std::unique_ptr<Item>> roots;
    bool answersHeights = true;
    int heightQuestions = 0;
    std::vector<double> changing;
    std::vector<double> changed;
    double draggable = 36;

    long numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item) override
    {
        return static_cast<long>(item ? static_cast<Item*>(item)->children.size() : roots.size());
    }
    WGOutlineItem* child(WGOutlineView&, long index, WGOutlineItem* item) override
    {
        return item ? static_cast<Item*>(item)->children[index].get() : roots[index].get();
    }
    bool isItemExpandable(WGOutlineView&, WGOutlineItem* item) override
    {
        return item && !static_cast<Item*>(item)->children.empty();
    }
    bool respondsToHeightForItem() const override { return answersHeights; }
    double heightForItem(VHOutlineView&, WGOutlineItem* item) override
    {
        ++heightQuestions;
        return static_cast<Item*>(item)->height;
    }
    bool canChangeHeightOfItem(VHOutlineView&, WGOutlineItem* item) override
    {
        return static_cast<Item*>(item)->height == draggable;
    }
    double checkChangeToHeightOfItem(VHOutlineView&, WGOutlineItem*, double proposed) override
    {
        return std::clamp(proposed, 20.0, 60.0);
    }
    void changingHeightOfItem(VHOutlineView&, WGOutlineItem*, double h) override { changing.push_back(h); }
    void changedHeightOfItem(VHOutlineView&, WGOutlineItem*, double h) override
    {
        changed.push_back(h);
        for (auto& r : roots)
            if (r->height == draggable)
                r->height = h;
        draggable = h;
    }
};

/// Answers whether the window was key when the click came, as told.
struct Outline : VHOutlineView {
    using VHOutlineView::VHOutlineView;
    bool windowKey = true;
    bool windowWasKeyForClick() const override { return windowKey; }
};

class VHOutlineViewTest : public ::testing::Test {
protected:
    VHOutlineViewTest()
    {
        for (double h : {36.0, 20.0, 20.0, 36.0})
            source.roots.push_back(std::make_unique<Item>(h));
        clip = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 200));
        window.contentView()->addSubview(clip);
        outline = std::make_shared<Outline>(ui::Rect(0, 0, 300, 200));
        clip->addSubview(outline);
        outline->setIntercellSpacing(ui::Size{3, 2});
        auto a = std::make_shared<WGTableColumn>("A");
        a->setWidth(50);
        auto b = std::make_shared<WGTableColumn>("B");
        b->setWidth(30);
        auto c = std::make_shared<WGTableColumn>("C");
        c->setWidth(40);
        outline->addTableColumn(a);
        outline->addTableColumn(b);
        outline->addTableColumn(c);
        outline->setDataSource(&source);
    }
    ui::Event mouse(ui::EventType type, double x, double y, ui::ModifierFlags flags = 0) const
    {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.modifierFlags = flags;
        e.locationInWindow = outline->convertToWindow(ui::Point{x, y});
        return e;
    }
    Item* item(long row) const { return static_cast<Item*>(outline->itemAtRow(row)); }

    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect{0, 0, 300, 200}};
    Source source;
    std::shared_ptr<ui::View> clip;
    std::shared_ptr<Outline> outline;
};

// Row heights 36, 20, 20, 36 with a spacing height of 2 give rows of 38,
// 22, 22 and 38 points at 0, 38, 60 and 82.
TEST_F(VHOutlineViewTest, RowRectanglesAddUpTheHeightsWithTheSpacing)
{
    const struct {
        long row;
        ui::Rect rect;
    } cases[] = {
        {0, {0, 0, 300, 38}},  {1, {0, 38, 300, 22}}, {2, {0, 60, 300, 22}},
        {3, {0, 82, 300, 38}}, {-1, {}},              {4, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outline->rectOfRow(c.row), c.rect) << "row " << c.row;
    // Rows that are about to exist continue below the last one.
    EXPECT_EQ(outline->rectOfRowAssumingRowExists(4), ui::Rect(0, 120, 300, 38));
    EXPECT_EQ(outline->rectOfRowAssumingRowExists(5), ui::Rect(0, 158, 300, 38));
    EXPECT_EQ(outline->rectOfRowAssumingRowExists(2), ui::Rect(0, 60, 300, 22));
    EXPECT_EQ(outline->dividerRectOfRow(1), ui::Rect(0, 58, 300, 2));
}

// Each row drawn gets a 1-point divider line in the divider colour half a
// point above its bottom, across the row; switched off, none.
TEST_F(VHOutlineViewTest, EveryRowInTheDirtyRectangleGetsItsDividerHalfAPointAboveItsBottom)
{
    auto dividers = [&](const ui::Rect& dirty) {
        plexa::test::RecordingPainter painter;
        painter.setLineWidth(3); // whatever the caller left set
        outline->draw(painter, dirty);
        std::vector<ui::Rect> lines;
        for (const auto& m : painter.marks)
            if (m.kind == plexa::test::RecordingPainter::Mark::stroke &&
                m.color == ContextSpecificAdditions::qvOutlineViewDividerLineColor() && m.bounds.height() == 0) {
                EXPECT_EQ(m.lineWidth, 1.0) << "a 1-point line";
                lines.push_back(m.bounds);
            }
        return lines;
    };
    // Rows 1 … 3 (38 … 60, 60 … 82, 82 … 120) meet the rectangle 40 … 90.
    EXPECT_EQ(dividers(ui::Rect(0, 40, 300, 50)),
              (std::vector<ui::Rect>{{0, 59.5, 300, 0}, {0, 81.5, 300, 0}, {0, 119.5, 300, 0}}));
    EXPECT_EQ(dividers(outline->bounds()).size(), 4u);
    outline->setDrawDividers(false);
    EXPECT_TRUE(dividers(outline->bounds()).empty());
}

TEST_F(VHOutlineViewTest, TheRowAtAPointIsTheRowThatStartsThere)
{
    const struct {
        double y;
        long row;
    } cases[] = {
        {0, 0}, {37.9, 0}, {38, 1}, {59.9, 1}, {60, 2}, {81.9, 2}, {82, 3}, {119.9, 3},
        {120, -1}, // past the last row, inside the bounds
        {-0.5, -1},
        {200, -1}, // the bounds' bottom edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(outline->rowAtPoint(ui::Point{5000, c.y}), c.row) << "y " << c.y; // x is not tested
}

TEST_F(VHOutlineViewTest, RowsInRectangleCoverTheirEndCases)
{
    const struct {
        ui::Rect rect;
        WGRange rows;
    } cases[] = {
        {{0, 40, 10, 30}, {1, 2}},   // inside rows 1 and 2
        {{0, 60, 10, 100}, {2, 2}},  // from row 2 to past the last row
        {{0, 130, 10, 20}, {0, 0}},  // entirely past the last row
        {{0, -30, 10, 50}, {0, 1}},  // from above the bounds
        {{0, 0, 300, 200}, {0, 4}},  // the whole view
    };
    for (const auto& c : cases)
        EXPECT_EQ(outline->rowsInRect(c.rect), c.rows) << c.rect.minY() << " + " << c.rect.height();
}

TEST_F(VHOutlineViewTest, CellFramesSkipHiddenColumnsAndIndentTheOutlineColumn)
{
    // Column C of row 1: past A (50 + 3) and B (30 + 3), then half the spacing.
    EXPECT_EQ(outline->frameOfCellAtColumn(2, 1), ui::Rect(87, 39, 40, 20));
    outline->tableColumns()[1]->setHidden(true);
    EXPECT_EQ(outline->frameOfCellAtColumn(2, 1), ui::Rect(54, 39, 40, 20));
    // The outline column (A) is indented by one level for a top-level row.
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 0), ui::Rect(17, 1, 34, 36));
    EXPECT_EQ(outline->frameOfCellAtColumn(3, 0), ui::Rect());
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 4), ui::Rect());
    EXPECT_EQ(outline->frameOfCellAtColumn(-1, 0), ui::Rect());
}

TEST_F(VHOutlineViewTest, TheDisclosureTriangleFollowsTheIndent)
{
    source.roots[0]->children.push_back(std::make_unique<Item>(20));
    outline->reloadData();
    outline->expandItem(outline->itemAtRow(0));
    ASSERT_EQ(outline->numberOfRows(), 5);
    // Top level: 12 wide, ending at the indent; the row's own height.
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(0), ui::Rect(6, 1, 12, 36));
    // The child, one level deeper, in row 1 (38 points down).
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(1), ui::Rect(22, 39, 12, 20));
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(5), ui::Rect());
    // An indent wider than the column: no triangle.
    outline->tableColumns()[0]->setWidth(20);
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(1), ui::Rect());
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(0), ui::Rect(6, 1, 12, 36));
}

TEST_F(VHOutlineViewTest, TheOriginCacheServesQuestionsInAnyOrder)
{
    source.draggable = 0; // no cursor rectangles walk the rows after tiling
    outline->rectOfRow(2);
    outline->tile();
    EXPECT_EQ(outline->cachedRow(), -1) << "tiling empties the cache";
    EXPECT_EQ(outline->rectOfRow(3), ui::Rect(0, 82, 300, 38));
    EXPECT_EQ(outline->cachedRow(), 3);
    source.heightQuestions = 0;
    EXPECT_EQ(outline->rectOfRow(3), ui::Rect(0, 82, 300, 38));
    EXPECT_EQ(source.heightQuestions, 0) << "the cached row answers at once";
    // An earlier row seeks from the top again.
    EXPECT_EQ(outline->rectOfRow(1), ui::Rect(0, 38, 300, 22));
    EXPECT_EQ(outline->cachedRow(), 1);
    // Point lookups read the cache but leave it alone.
    EXPECT_EQ(outline->rowAtPoint(ui::Point{0, 90}), 3);
    EXPECT_EQ(outline->rowAtPoint(ui::Point{0, 10}), 0);
    EXPECT_EQ(outline->cachedRow(), 1);
    // A later row seeks from the cached one: the height of row 1, then row
    // 2's height for the cache and for the answer.
    source.heightQuestions = 0;
    EXPECT_EQ(outline->rectOfRow(2), ui::Rect(0, 60, 300, 22));
    EXPECT_EQ(source.heightQuestions, 3);
    EXPECT_EQ(outline->cachedRow(), 2);
}

TEST_F(VHOutlineViewTest, WithoutHeightAnswersEveryRowHasTheFixedHeight)
{
    source.answersHeights = false;
    outline->setDataSource(&source);
    outline->setRowHeight(17);
    EXPECT_FALSE(outline->outlineFlags().delegateSupportsVariableHeightRows);
    EXPECT_EQ(outline->rectOfRow(2), ui::Rect(0, 38, 300, 19));
    EXPECT_EQ(outline->rowAtPoint(ui::Point{0, 19}), 1);
    EXPECT_EQ(outline->rowAtPoint(ui::Point{0, 76}), -1);
}

TEST_F(VHOutlineViewTest, DraggingARowsBottomEdgeNegotiatesItsHeightAndKeepsTheScroll)
{
    ASSERT_TRUE(outline->outlineFlags().canDragRowHeight);
    clip->setFrame(ui::Rect(0, 0, 300, 60));
    outline->tile();
    EXPECT_EQ(outline->frame().height(), 120);
    outline->scrollClipViewTo(ui::Point{0, 30});

    // Row 3 (82 … 120): its divider is 118 … 120. Rows 1 and 2 may not change.
    outline->mouseDown(mouse(ui::EventType::leftMouseDown, 10, 81));
    EXPECT_FALSE(outline->isDraggingRowHeight()) << "row 2's edge: not draggable";
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{2})) << "an ordinary click";
    outline->mouseUp(mouse(ui::EventType::leftMouseUp, 10, 81));

    outline->mouseDown(mouse(ui::EventType::leftMouseDown, 10, 119));
    ASSERT_TRUE(outline->isDraggingRowHeight());
    EXPECT_FALSE(outline->areCursorRectsEnabled());
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{2})) << "the click goes no further";
    // 38 + 12 = 50, then 38 + 100 clamped to 60.
    outline->mouseDragged(mouse(ui::EventType::leftMouseDragged, 10, 131));
    EXPECT_EQ(clip->bounds().origin, (ui::Point{0, 30}));
    outline->mouseDragged(mouse(ui::EventType::leftMouseDragged, 10, 219));
    EXPECT_EQ(clip->bounds().origin, (ui::Point{0, 30}));
    EXPECT_EQ(source.changing, (std::vector<double>{50, 60}));
    EXPECT_EQ(outline->rectOfRow(3), ui::Rect(0, 82, 300, 62)) << "the dragged height while dragging";

    // The end: every 36-point row becomes 60, so row 3's top moves down by
    // 24 and the scroll follows it.
    outline->mouseUp(mouse(ui::EventType::leftMouseUp, 10, 219));
    EXPECT_FALSE(outline->isDraggingRowHeight());
    EXPECT_EQ(source.changed, (std::vector<double>{60}));
    EXPECT_EQ(outline->rectOfRow(3), ui::Rect(0, 106, 300, 62));
    EXPECT_EQ(outline->frame().height(), 168);
    EXPECT_EQ(clip->bounds().origin, (ui::Point{0, 54}));
    EXPECT_TRUE(outline->areCursorRectsEnabled());
    // Cursor rectangles on the two draggable rows' dividers, across the
    // visible width, for the rows in view (54 to 114 holds part of rows 0
    // and 3).
    EXPECT_EQ(outline->cursorAt(ui::Point{5, 61}), "resizeUpDown");
    EXPECT_EQ(outline->cursorAt(ui::Point{5, 166}), "resizeUpDown");
    EXPECT_EQ(outline->cursorAt(ui::Point{5, 80}), "");
    // Scrolled to the top, row 3 is out of view and has none; back, again.
    outline->scrollClipViewTo(ui::Point{0, 0});
    EXPECT_EQ(outline->cursorAt(ui::Point{5, 61}), "resizeUpDown");
    EXPECT_EQ(outline->cursorAt(ui::Point{5, 166}), "") << "out of view";
    outline->scrollClipViewTo(ui::Point{0, 54});
    EXPECT_EQ(outline->cursorAt(ui::Point{5, 166}), "resizeUpDown");
}

TEST_F(VHOutlineViewTest, AMovedRowTopNeverScrollsPastTheEnd)
{
    clip->setFrame(ui::Rect(0, 0, 300, 60));
    outline->tile();
    outline->scrollClipViewTo(ui::Point{0, 60});
    // Row 3 shrinks every 36-point row to 20: its top moves up by 16; the
    // view is then 88 high, so the scroll stops at 88 − 60.
    outline->mouseDown(mouse(ui::EventType::leftMouseDown, 10, 119));
    outline->mouseUp(mouse(ui::EventType::leftMouseUp, 10, 40));
    EXPECT_EQ(source.changed, (std::vector<double>{20}));
    EXPECT_EQ(outline->frame().height(), 88);
    EXPECT_EQ(clip->bounds().origin, (ui::Point{0, 28}));
}

TEST_F(VHOutlineViewTest, AClickIntoAnInactiveWindowSelectsTheRowButNotTheActivatingClick)
{
    outline->windowKey = false;
    outline->mouseDown(mouse(ui::EventType::leftMouseDown, 10, 40));
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{1}));
    outline->mouseDown(mouse(ui::EventType::leftMouseDown, 10, 90, ui::kCommandKeyMask));
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{1, 3}));

    // The click that activates the application is not a first mouse: the
    // flag comes back once the loop has run the pass.
    rt::NotificationCenter::defaultCenter().post(kWGApplicationWillBecomeActiveNotification);
    EXPECT_FALSE(outline->acceptsFirstMouse(ui::Event()));
    loop.runOnePass();
    EXPECT_TRUE(outline->acceptsFirstMouse(ui::Event()));
}

TEST_F(VHOutlineViewTest, ARightClickSelectsAnUnselectedRowAloneBeforeTheMenu)
{
    auto own = std::make_shared<ui::Menu>("own");
    outline->setMenu(own);
    outline->selectRowIndexes({0, 1}, false);
    outline->rightMouseDown(mouse(ui::EventType::rightMouseDown, 10, 40));
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{0, 1})) << "a selected row keeps the selection";
    outline->rightMouseDown(mouse(ui::EventType::rightMouseDown, 10, 90));
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{3}));
    EXPECT_EQ(outline->lastContextMenu(), own);
    outline->rightMouseDown(mouse(ui::EventType::rightMouseDown, 10, 150));
    EXPECT_EQ(outline->lastContextMenu(), own) << "below the rows: the view's own menu";
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{3}));
    EXPECT_EQ(window.firstResponder(), outline.get());

    EXPECT_EQ(outline->draggingSourceOperationMaskForLocal(true), kWGDragOperationEvery);
    EXPECT_EQ(outline->draggingSourceOperationMaskForLocal(false), kWGDragOperationCopy);
    EXPECT_EQ(VHOutlineView::defaultFocusRingType(), VHOutlineView::FocusRingType::none);
}

} // namespace vhoutlineview_test
