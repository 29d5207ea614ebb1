// A click into the outline view and the selection: a press on a row that is
// part of a multiple selection leaves the selection alone until it is known
// whether a cell tracked it (every selected row keeps its place in the edit),
// whether it became a drag (the whole selection goes) or whether it was a
// plain click (the selection narrows to the row at the mouse-up).

#include <widgetry/WGCell.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGTableColumn.h>

#include <ui/Event.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

struct Row : WGOutlineItem {};

/// Five rows; column 0 ("Box") holds a check box that tracks a click,
/// column 1 ("Name") a cell that does not. Every value the box reports is
/// recorded with the selection it was reported under.
struct Rows : WGOutlineViewDataSource {
    std::vector<std::unique_ptr<Row>> items;
    struct Report {
        WGOutlineItem* item;
        std::set<long> selection;
    };
    std::vector<Report> reports;
    WGOutlineView* outline = nullptr;
    long numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item) override
    {
        return item ? 0 : static_cast<long>(items.size());
    }
    WGOutlineItem* child(WGOutlineView&, long index, WGOutlineItem*) override { return items[index].get(); }
    bool isItemExpandable(WGOutlineView&, WGOutlineItem*) override { return false; }
    void setObjectValue(WGOutlineView& view, const WGObjectValue&, WGTableColumn*, WGOutlineItem* item) override
    {
        reports.push_back({item, view.selectedRowIndexes()});
    }
};

class OutlineClickTest : public ::testing::Test {
protected:
    OutlineClickTest()
    {
        for (int i = 0; i < 5; ++i)
            rows.items.push_back(std::make_unique<Row>());
        auto box = std::make_shared<WGTableColumn>("Box");
        box->setWidth(20);
        box->setDataCell(std::make_shared<WGButtonCell>());
        auto name = std::make_shared<WGTableColumn>("Name");
        name->setWidth(120);
        name->setDataCell(std::make_shared<WGCell>());
        outline.addTableColumn(box);
        outline.addTableColumn(name);
        outline.setOutlineTableColumn(name.get());
        outline.setDataSource(&rows);
    }
    ui::Event mouse(ui::EventType type, long column, long row, ui::Point offset = {},
                    ui::ModifierFlags flags = 0) const
    {
        const ui::Rect f = outline.frameOfCellAtColumn(column, row);
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.modifierFlags = flags;
        e.locationInWindow = outline.convertToWindow(
            ui::Point{f.minX() + f.width() * 0.5 + offset.x, f.minY() + f.height() * 0.5 + offset.y});
        return e;
    }

    Rows rows;
    WGOutlineView outline{ui::Rect(0, 0, 200, 200)};
};

constexpr long kBox = 0, kName = 1;

TEST_F(OutlineClickTest, APressOnARowOfAMultipleSelectionNarrowsItOnlyAtAPlainClicksMouseUp)
{
    struct Case {
        const char* what;
        std::set<long> before;
        long column, row;
        ui::ModifierFlags flags;
        double dragBy; // points the press moves before the mouse-up (0: none)
        std::set<long> afterPress, afterUp;
        bool reported; // the box reported a value
    };
    const std::set<long> three{0, 1, 2};
    const Case cases[] = {
        {"plain click on a selected row's name", three, kName, 1, 0, 0, three, {1}, false},
        {"click on a selected row's box: the edit sees every row", three, kBox, 1, 0, 0, three, three, true},
        {"drag from a selected row keeps the whole selection", three, kName, 1, 0, 10, three, three, false},
        {"a wobble below the drag distance is still a click", three, kName, 1, 0, 2, three, {1}, false},
        {"click on an unselected row's name", three, kName, 3, 0, 0, {3}, {3}, false},
        {"click on an unselected row's box: its row alone", three, kBox, 3, 0, 0, {3}, {3}, true},
        {"press on the only selected row", {1}, kName, 1, 0, 0, {1}, {1}, false},
        {"Command-click on a selected row takes it out", three, kName, 1, ui::kCommandKeyMask, 0, {0, 2}, {0, 2},
         false},
        {"Shift-click on a selected row extends from the anchor", three, kName, 1, ui::kShiftKeyMask, 0, {0, 1, 2},
         {0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection made by clicks: the first row, then Shift down to
        // the last, which leaves the anchor on row 0.
        outline.selectRowIndexes({}, false);
        outline.mouseDown(mouse(ui::EventType::leftMouseDown, kName, *c.before.begin()));
        outline.mouseUp(mouse(ui::EventType::leftMouseUp, kName, *c.before.begin()));
        if (c.before.size() > 1) {
            outline.mouseDown(mouse(ui::EventType::leftMouseDown, kName, *c.before.rbegin(), {}, ui::kShiftKeyMask));
            outline.mouseUp(mouse(ui::EventType::leftMouseUp, kName, *c.before.rbegin(), {}, ui::kShiftKeyMask));
        }
        ASSERT_EQ(outline.selectedRowIndexes(), c.before);
        rows.reports.clear();

        outline.mouseDown(mouse(ui::EventType::leftMouseDown, c.column, c.row, {}, c.flags));
        EXPECT_EQ(outline.selectedRowIndexes(), c.afterPress);
        if (c.dragBy > 0) {
            outline.mouseDragged(mouse(ui::EventType::leftMouseDragged, c.column, c.row, {0, c.dragBy / 2}, c.flags));
            outline.mouseDragged(mouse(ui::EventType::leftMouseDragged, c.column, c.row, {0, c.dragBy}, c.flags));
        }
        outline.mouseUp(mouse(ui::EventType::leftMouseUp, c.column, c.row, {0, c.dragBy}, c.flags));
        EXPECT_EQ(outline.selectedRowIndexes(), c.afterUp);
        ASSERT_EQ(rows.reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(rows.reports[0].item, rows.items[c.row].get());
            EXPECT_EQ(rows.reports[0].selection, c.afterPress);
        }
    }
}

// The rows laid out again between the press and the mouse-up (the list
// reloaded under the click): the row number may stand for another item, so
// the click leaves the selection as it is.
TEST_F(OutlineClickTest, ARowsReloadBetweenPressAndMouseUpLeavesTheSelection)
{
    outline.selectRowIndexes({1, 2}, false);
    outline.mouseDown(mouse(ui::EventType::leftMouseDown, kName, 2));
    rows.items.erase(rows.items.begin());
    outline.reloadData();
    ASSERT_EQ(outline.selectedRowIndexes(), (std::set<long>{0, 1}));
    outline.mouseUp(mouse(ui::EventType::leftMouseUp, kName, 2));
    EXPECT_EQ(outline.selectedRowIndexes(), (std::set<long>{0, 1}));
}

} // namespace
