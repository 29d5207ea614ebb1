// The delete-key table view: the delete keys and commands reach the data
// source only when it takes them, the table is first responder and a row is
// selected.

#include <Talvex/UI/TBTableView.h>

#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tbtableview_test {

// Implements neither delete interface, so used by itself it is the source for which both commands
// must stay off.
struct Rows : WGTableViewDataSource {
    int numberOfRowsInTableView(WGTableView&) override { return 3; }
    std::string objectValueForTableColumn(WGTableView&, const std::string&, int row) override
    {
        return "row " + std::to_string(row);
    }
};

// Takes both kinds of delete and logs them in one list, so the order of calls can be compared as
// well as their number.
struct Deleting : Rows, TBTableViewDeleteWithWarning, TBTableViewRippleDelete {
    void tableViewDeleteWithWarning(TBTableView&) override { calls.push_back("delete with warning"); }
    void tableViewDelete(TBTableView&) override { calls.push_back("ripple delete"); }
    std::vector<std::string> calls;
};

// Leaves out the ripple interface. What a source inherits decides which commands the table offers.
struct WarningOnly : Rows, TBTableViewDeleteWithWarning {
    void tableViewDeleteWithWarning(TBTableView&) override { ++calls; }
    int calls = 0;
};

class TBTableViewTest : public ::testing::Test {
protected:
    // The body runs after the member initialisers, so the window already exists when the table is
    // added to it.
    TBTableViewTest()
    {
        table = std::make_shared<TBTableView>(ui::Rect(0, 0, 200, 100));
        window.contentView()->addSubview(table);
        // The column is as wide as the table, so a click at x 20 falls inside it.
        table->addTableColumn({"name", 200});
    }
    static ui::Event key(char32_t c)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = ui::utf8(c);
        return e;
    }
    // Members are built in this order and destroyed in reverse: the application needs the backend
    // and the loop, and the window needs the application.
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect{0, 0, 200, 100}};
    std::shared_ptr<TBTableView> table;
};

TEST_F(TBTableViewTest, TheDeleteKeysAndCommandsReachADataSourceThatTakesThem)
{
    Deleting source;
    table->setDataSource(&source);
    table->keyDown(key(ui::kDeleteCharacter));
    EXPECT_TRUE(source.calls.empty()) << "no row selected";
    EXPECT_FALSE(table->validateUserInterfaceItem(TBTableView::kDeleteCommand));

    // A click makes it first responder and selects the row under it.
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    // Events carry window coordinates, so the point in the table is converted first. At y 25 it
    // falls on the second row, index 1.
    click.locationInWindow = table->convertToWindow(ui::Point{20, 25});
    table->mouseDown(click);
    ASSERT_EQ(window.firstResponder(), table.get());
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(table->validateUserInterfaceItem(TBTableView::kDeleteCommand));
    EXPECT_TRUE(table->validateUserInterfaceItem(TBTableView::kRippleDeleteCommand));
    // A command that is not a delete is still answered, so the delete checks do not swallow the
    // others.
    EXPECT_TRUE(table->validateUserInterfaceItem("copy:"));

    // Both delete keys ask with warning; the ripple delete comes through its command.
    table->keyDown(key(ui::kDeleteCharacter));
    table->keyDown(key(ui::kDeleteFunctionKey));
    EXPECT_TRUE(table->tryToPerform(TBTableView::kRippleDeleteCommand, nullptr));
    EXPECT_EQ(source.calls,
              (std::vector<std::string>{"delete with warning", "delete with warning", "ripple delete"}));

    // Not first responder: nothing.
    window.makeFirstResponder(nullptr);
    // Called directly, without a key event or validation, so the methods themselves must check for
    // focus.
    table->deleteSelection(nullptr);
    table->rippleDelete(nullptr);
    EXPECT_EQ(source.calls.size(), 3u);
}

TEST_F(TBTableViewTest, ADataSourceWithoutRippleDeleteLeavesThatCommandOff)
{
    WarningOnly source;
    table->setDataSource(&source);
    table->selectRowIndexes({0, 2}, false);
    window.makeFirstResponder(table.get());
    EXPECT_TRUE(table->validateUserInterfaceItem(TBTableView::kDeleteCommand));
    EXPECT_FALSE(table->validateUserInterfaceItem(TBTableView::kRippleDeleteCommand));
    ui::MenuItem item("Ripple Delete", TBTableView::kRippleDeleteCommand);
    // Asking with a menu item must give the same answer as asking by command alone.
    EXPECT_FALSE(table->validate(TBTableView::kRippleDeleteCommand, &item));
    table->rippleDelete(nullptr);
    table->keyDown(key(ui::kDeleteFunctionKey));
    // Two rows are selected, yet the key makes one call for the whole selection, and the ripple
    // delete before it adds none.
    EXPECT_EQ(source.calls, 1);

    // A plain data source takes neither.
    Rows plain;
    // What the table may offer has to follow the new source; the old one's count staying at 1
    // shows that it is no longer called.
    table->setDataSource(&plain);
    EXPECT_FALSE(table->validateUserInterfaceItem(TBTableView::kDeleteCommand));
    table->keyDown(key(ui::kDeleteCharacter));
    EXPECT_EQ(source.calls, 1);
}

} // namespace tbtableview_test
