// View cells: a stamp-mode cell draws one view into every row and takes it
// out again; live-mode columns keep a cell and a view per row as rows come
// and go, and take the views out when the column goes; a hosted view is
// centred vertically in its cell.

#include <Talvex/UI/QVViewCell.h>

#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <widgetry/WGOutlineView.h>
#include <ui/Application.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvviewcell_test {

/// A view that counts its drawings and holds a value.
struct Content : ui::View, QVViewCellContent {
    explicit Content(const ui::Rect& r = ui::Rect(0, 0, 40, 20)) : ui::View(r) {}
    void draw(ui::Painter&, const ui::Rect&) override { ++draws; }
    void setObjectValue(const WGObjectValue& v) override { value = v; }
    WGObjectValue objectValue() const override { return value; }
    int draws = 0;
    WGObjectValue value;
};

// Calling instantiateView from the constructor reaches this class's own override, since the object
// is a StampCell by then. The copy constructor sets no view itself; copies are made through
// copyOf.
struct StampCell : QVViewCell {
    StampCell() { instantiateView(); }
    StampCell(const StampCell& other) : QVViewCell(other) {}
    void instantiateView() override { setView(std::make_shared<Content>()); }
    std::shared_ptr<WGCell> copy() const override { return copyOf(*this); }
};

// Answering true to needsToRemainInViewHierarchy is what makes a column treat its cells as live.
// The view is set in the default constructor and instantiateView is not overridden, so a copy has
// none.
struct LiveCell : QVViewCell {
    LiveCell() { setView(std::make_shared<Content>()); }
    LiveCell(const LiveCell& other) : QVViewCell(other) {}
    bool needsToRemainInViewHierarchy() const override { return true; }
    std::shared_ptr<WGCell> copy() const override { return copyOf(*this); }
};

// Children are held by pointer, so an item's address stays the same when the vector around it
// grows; the outline knows its items by that address.
struct Item : WGOutlineItem {
    std::vector<std::unique_ptr<Item>> children;
};

// A null item stands for the invisible root in the count and child lookups. The downcasts hold
// because the tree hands out Items and nothing else; isItemExpandable needs a real item.
struct Tree : WGOutlineViewDataSource {
    std::vector<std::unique_ptr<Item>> roots;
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
        return !static_cast<Item*>(item)->children.empty();
    }
};

class ViewCellTest : public ::testing::Test {
protected:
    // Three roots, the first with two children, give 3 rows collapsed and 5 with that root
    // expanded. Column and data source are left to the tests, which choose the kind of cell.
    ViewCellTest()
    {
        outline = std::make_shared<QVViewCellOutlineView>(ui::Rect(0, 0, 200, 200));
        window.contentView()->addSubview(outline);
        for (int i = 0; i < 3; ++i)
            tree.roots.push_back(std::make_unique<Item>());
        tree.roots[0]->children.push_back(std::make_unique<Item>());
        tree.roots[0]->children.push_back(std::make_unique<Item>());
    }
    // The order matters: application refers to loop and backend, and window to application, so
    // they are built in this order and destroyed in reverse.
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect{0, 0, 200, 200}};
    Tree tree;
    std::shared_ptr<QVViewCellOutlineView> outline;
};

TEST_F(ViewCellTest, ABaseCellHasNoViewDrawsNothingAndHasNoValue)
{
    QVViewCell cell;
    plexa::test::RecordingPainter painter;
    cell.drawWithFrame(painter, ui::Rect(0, 0, 50, 20), *outline);
    EXPECT_EQ(cell.view(), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cell.objectValue()));
    EXPECT_TRUE(outline->subviews().empty());
}

TEST_F(ViewCellTest, AStampColumnKeepsOneCellAndDrawsItsViewOutOfTheHierarchy)
{
    // The column gets a factory rather than a cell, so it can make as many as its mode needs: one
    // for stamp cells, one per row for live cells.
    auto column = std::make_shared<QVViewCellOutlineColumn>("A", [] { return std::make_shared<StampCell>(); });
    outline->addTableColumn(column);
    outline->setDataSource(&tree);
    ASSERT_EQ(outline->numberOfRows(), 3);
    EXPECT_EQ(column->cells().size(), 1u);
    outline->expandItem(tree.roots[0].get());
    EXPECT_EQ(outline->numberOfRows(), 5);
    EXPECT_EQ(column->cells().size(), 1u) << "whatever the number of rows";

    // In stamp mode the row does not select a different cell; the frame passed to drawWithFrame
    // decides where the shared view is drawn.
    auto* cell = static_cast<QVViewCell*>(column->dataCellForRow(2));
    plexa::test::RecordingPainter painter;
    cell->drawWithFrame(painter, outline->frameOfCellAtColumn(0, 2), *outline);
    EXPECT_EQ(static_cast<Content*>(cell->view().get())->draws, 1);
    EXPECT_EQ(cell->view()->superview(), nullptr) << "taken out again";
    // A copy of a stamp cell makes its own view.
    auto copy = std::static_pointer_cast<QVViewCell>(cell->copy());
    EXPECT_NE(copy->view(), nullptr);
    EXPECT_NE(copy->view(), cell->view());
    EXPECT_EQ(LiveCell().copy() ? std::static_pointer_cast<QVViewCell>(LiveCell().copy())->view() : nullptr, nullptr)
        << "a live copy has no view";
}

TEST_F(ViewCellTest, ALiveColumnKeepsACellPerRowAsRowsComeAndGo)
{
    auto column = std::make_shared<QVViewCellOutlineColumn>("A", [] { return std::make_shared<LiveCell>(); });
    outline->addTableColumn(column);
    outline->setDataSource(&tree);
    // Setting the data source is enough to bring the column level with the rows; no drawing is
    // needed for the cells to exist.
    ASSERT_EQ(column->cells().size(), 3u);
    EXPECT_EQ(column->cells()[0].get(), column->dataCell()) << "the first cell is the data cell";
    outline->expandItem(tree.roots[0].get());
    ASSERT_EQ(column->cells().size(), 5u);

    // Every live view goes into the outline when its row draws.
    plexa::test::RecordingPainter painter;
    for (long r = 0; r < 5; ++r)
        static_cast<QVViewCell*>(column->dataCellForRow(r))->drawWithFrame(painter, outline->frameOfCellAtColumn(0, r),
                                                                           *outline);
    EXPECT_EQ(outline->subviews().size(), 5u);
    // Strong references, so that the views can still be asked for their superview after the column
    // has dropped their cells.
    std::vector<std::shared_ptr<ui::View>> last3;
    for (long r = 2; r < 5; ++r)
        last3.push_back(column->cells()[r]->view());

    // Down to 2 rows: the last three cells go with their views.
    outline->collapseItem(tree.roots[0].get());
    // Collapsing takes the 5 rows to 3, and removing the last root leaves 2. The outline cannot
    // see the tree change, so the row count is brought up to date by reloadData.
    tree.roots.pop_back();
    outline->reloadData();
    ASSERT_EQ(outline->numberOfRows(), 2);
    EXPECT_EQ(column->cells().size(), 2u);
    for (const auto& v : last3)
        EXPECT_EQ(v->superview(), nullptr);
    // The views of the remaining two rows stay hosted without being drawn again.
    EXPECT_EQ(outline->subviews().size(), 2u);

    // Rows outside the range, here below 0 and past the 2 that are left, get the data cell rather
    // than null.
    EXPECT_EQ(column->dataCellForRow(-1), column->dataCell());
    EXPECT_EQ(column->dataCellForRow(7), column->dataCell());

    // Removing the column takes every view out first.
    outline->removeTableColumn(column.get());
    EXPECT_TRUE(outline->subviews().empty());
}

TEST_F(ViewCellTest, AHostedViewIsCentredVerticallyInItsCell)
{
    StampCell cell;
    // A 20-point view in a 31-point cell at a whole-point origin: 5.5 down,
    // rounded outward to 5.
    cell.setViewFrame(ui::Rect(10, 40, 40, 20), ui::Rect(10, 40, 40, 31), *outline);
    EXPECT_EQ(cell.view()->frame(), ui::Rect(10, 45, 40, 20));
    // Goes through the cell to Content::setObjectValue and is read back the same way, so the cell
    // keeps no second value that could differ.
    cell.setObjectValue(3.0);
    EXPECT_EQ(wgDoubleValue(cell.objectValue()), 3.0) << "the value is the view's";
}

TEST_F(ViewCellTest, AColumnChangeRedrawsOnlyItsOwnViewAndAnyExpansionCountsTheRowsAgain)
{
    auto column = std::make_shared<QVViewCellOutlineColumn>("A", [] { return std::make_shared<LiveCell>(); });
    outline->addTableColumn(column);
    outline->setDataSource(&tree);
    ASSERT_EQ(column->cells().size(), 3u);
    // Neither of these two views is placed in a window: they serve as senders and listeners for
    // the notifications.
    QVViewCellOutlineView other(ui::Rect(0, 0, 100, 100));
    QVViewCellTableView table(ui::Rect(0, 0, 100, 100));
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    struct Case {
        const char* what;
        std::string name;
        // The sender the notification is posted for. It has to be the listening view itself for a
        // column change to count, as the cases with a foreign sender show.
        void* object;
        bool outlineRedraws, tableRedraws;
    };
    const Case cases[] = {
        {"this outline's column moved", kWGOutlineViewColumnDidMoveNotification, outline.get(), true, false},
        {"this outline's column resized", kWGOutlineViewColumnDidResizeNotification, outline.get(), true, false},
        {"another outline's column resized", kWGOutlineViewColumnDidResizeNotification, &other, false, false},
        {"the table's column moved", "NSTableViewColumnDidMoveNotification", &table, false, true},
        {"the table's column resized", "NSTableViewColumnDidResizeNotification", &table, false, true},
        {"another table's column resized", "NSTableViewColumnDidResizeNotification", outline.get(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are cleared for each case, or a redraw requested by an earlier case would
        // pass for an answer to this one.
        outline->clearNeedsDisplay();
        table.clearNeedsDisplay();
        // The flags are read right after the post, so the views must react before it returns; the
        // loop is never run here.
        centre.post(c.name, c.object);
        EXPECT_EQ(outline->needsDisplay(), c.outlineRedraws);
        EXPECT_EQ(table.needsDisplay(), c.tableRedraws);
    }
    // Any outline's expansion or collapse makes this one count its rows
    // again: a live column that lost step with them is brought back.
    for (const char* name : {kWGOutlineViewItemDidExpandNotification, kWGOutlineViewItemDidCollapseNotification}) {
        SCOPED_TRACE(name);
        // Puts the column out of step on purpose: one cell is left while the outline still has 3
        // rows. The second pass can do the same because the first has brought the count back to 3.
        column->removeRows(2);
        ASSERT_EQ(column->cells().size(), 1u);
        outline->clearNeedsDisplay();
        // Posted for the other outline, unlike the column changes above where a foreign sender is
        // ignored: here the row count is taken again whoever sent it.
        centre.post(name, &other);
        EXPECT_EQ(column->cells().size(), 3u);
        EXPECT_TRUE(outline->needsDisplay());
    }
}

} // namespace qvviewcell_test
