// The template browser's outline: delete routing, the first drag feedback,
// drop acceptance, and the header cell's frames.

#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/Library/TMThemeHeader.h>
#include <Talvex/UI/TBOutlineView.h>
#include <Talvex/UI/TMHeaderCell.h>

#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tboutlineview_test {

// Carries no data: the tests need only distinct addresses to hand out as items.
struct Item : WGOutlineItem {};

// Inherits both delete interfaces, so the outline can offer both commands. The calls are logged in
// order in one list, which shows which route a key or command took.
struct Rows : WGOutlineViewDataSource, TBOutlineViewDeleteWithWarning, TBOutlineViewRippleDelete {
    // A null item means the root, which has two children; the rows themselves have none, so the
    // outline is flat.
    long numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item) override { return item ? 0 : 2; }
    // The items live inside the source, so the pointers handed out are valid only as long as it
    // is.
    WGOutlineItem* child(WGOutlineView&, long index, WGOutlineItem*) override { return &items[std::size_t(index)]; }
    bool isItemExpandable(WGOutlineView&, WGOutlineItem*) override { return false; }
    void outlineViewDeleteWithWarning(TBOutlineView&) override { calls.push_back("delete with warning"); }
    void outlineViewDelete(TBOutlineView&) override { calls.push_back("delete"); }
    Item items[2];
    std::vector<std::string> calls;
};

ui::Event key(char32_t c, ui::ModifierFlags flags = 0)
{
    ui::Event e;
    e.type = ui::EventType::keyDown;
    // Both character fields get the same text, so the event reads the same whether or not the
    // reader ignores modifiers.
    e.characters = e.charactersIgnoringModifiers = ui::utf8(c);
    e.modifierFlags = flags;
    return e;
}

TEST(TBOutlineView, DeletesReachTheDataSourceOnlyWithASelectionWhileFirstResponder)
{
    // The application is built from the backend and the loop, and the window from the application,
    // so they are declared in this order and destroyed in reverse.
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect{0, 0, 200, 200}};
    auto outline = std::make_shared<TBOutlineView>(ui::Rect(0, 0, 200, 200));
    window.contentView()->addSubview(outline);
    Rows source;
    outline->setDataSource(&source);
    outline->reloadData();
    // Focus is given first, so that the missing selection is the one thing holding back the key
    // press below.
    window.makeFirstResponder(outline.get());

    outline->keyDown(key(ui::kDeleteCharacter));
    EXPECT_TRUE(source.calls.empty()); // no row selected
    EXPECT_FALSE(outline->validateUserInterfaceItem(TBOutlineView::kDeleteCommand));

    outline->selectRowIndexes({1}, false);
    EXPECT_TRUE(outline->validateUserInterfaceItem(TBOutlineView::kDeleteCommand));
    EXPECT_TRUE(outline->validateUserInterfaceItem(TBOutlineView::kRippleDeleteCommand));
    // Command with forward delete still asks with warning.
    outline->keyDown(key(ui::kDeleteFunctionKey, ui::kCommandKeyMask));
    // The ripple delete is reached by its command, not by a key, and is the one that logs the
    // plain "delete".
    EXPECT_TRUE(outline->tryToPerform(TBOutlineView::kRippleDeleteCommand, nullptr));
    EXPECT_EQ(source.calls, (std::vector<std::string>{"delete with warning", "delete"}));

    // No call here touches the selection; taking focus away is enough to stop both methods, even
    // when they are called directly.
    window.makeFirstResponder(nullptr);
    outline->deleteSelection(nullptr);
    outline->rippleDelete(nullptr);
    EXPECT_EQ(source.calls.size(), 2u);
}

TEST(TBOutlineView, DragFeedbackAndDropAcceptance)
{
    rt::Pasteboard board("tboutlineview-test");
    // Puts one archive per line on the board. With the flag set, a second document from a system
    // collection follows the ordinary one, giving a mixed drag.
    const auto documents = [&](bool system) {
        TMDocument document("/t/A/A.plxn", "/t/A/A.plxn", nullptr);
        std::string data = document.archive() + "\n";
        if (system) {
            TMCollection collection("/c", "/c", nullptr);
            collection.setIsSystemCollection(true);
            TMDocument systemDocument("/c/B/B.plxn", "/c/B/B.plxn", &collection);
            data += systemDocument.archive() + "\n";
        }
        // The types are declared anew for each case, so the one board can serve them in turn.
        board.declareTypes({TMDocument::kPasteType});
        board.setData(data, TMDocument::kPasteType);
    };
    // Takes the paths as one string with a newline after each.
    const auto files = [&](const std::string& names) {
        board.declareTypes({rt::Pasteboard::kTypeFileNames});
        board.setString(names, rt::Pasteboard::kTypeFileNames);
    };

    documents(true);
    // One system document among ordinary ones is enough to make the whole drag a copy; without it
    // the same drag is a move.
    EXPECT_EQ(TBOutlineView::draggingEntered(board), kWGDragOperationCopy);
    EXPECT_TRUE(TBOutlineView::prepareForDragOperation(board));
    documents(false);
    EXPECT_EQ(TBOutlineView::draggingEntered(board), kWGDragOperationMove);
    TMCollection collection("/c", "/c", nullptr);
    board.declareTypes({TMCollection::kPasteType});
    board.setData(collection.archive(), TMCollection::kPasteType);
    EXPECT_EQ(TBOutlineView::draggingEntered(board), kWGDragOperationMove);
    EXPECT_TRUE(TBOutlineView::prepareForDragOperation(board));

    files("/x/a.plxi\n/x/b.plxi\n");
    // The first feedback for files does not look at their kind: it offers a copy even for a list
    // that is turned down on the drop.
    EXPECT_EQ(TBOutlineView::draggingEntered(board), kWGDragOperationCopy);
    EXPECT_FALSE(TBOutlineView::prepareForDragOperation(board)); // title files alone
    files("/x/a.plxi\n/x/b.PLXN\n");
    EXPECT_FALSE(TBOutlineView::prepareForDragOperation(board)); // exact case only
    files("/x/a.plxi\n/x/b.plxt\n");
    // One accepted file is enough: the .plxi that was refused alone does not block the list once a
    // .plxt joins it.
    EXPECT_TRUE(TBOutlineView::prepareForDragOperation(board));

    board.declareTypes({rt::Pasteboard::kTypeString});
    board.setString("text", rt::Pasteboard::kTypeString);
    // A type the outline does not know gets no operation and no drop.
    EXPECT_EQ(TBOutlineView::draggingEntered(board), kWGDragOperationNone);
    EXPECT_FALSE(TBOutlineView::prepareForDragOperation(board));
}

TEST(TMHeaderCell, ItemsUnderAHeaderAreIndented)
{
    const ui::Rect bounds(0, 10, 200, 20);
    // The same cell is reused for all items, so each setItem must replace both the title and the
    // indent of the one before.
    TMHeaderCell cell;
    TMCollectionHeader header("", "", nullptr);
    header.setTitle("Compositions");
    cell.setItem(&header);
    EXPECT_EQ(cell.stringValue(), "Compositions");
    EXPECT_EQ(cell.textFrameForBounds(bounds).minX(), 0);
    cell.setItem(TMThemeHeader::themeHeader().get());
    EXPECT_EQ(cell.textFrameForBounds(bounds).minX(), 0);
    TMTheme theme("Sports", false);
    cell.setItem(&theme);
    EXPECT_EQ(cell.textFrameForBounds(bounds).minX(), TMHeaderCell::kItemIndent);
    TMCollection collection("/c/Mine", "/c/Mine", nullptr);
    cell.setItem(&collection);
    // Together with the check against kItemIndent above, this pins the indent at 15 points.
    EXPECT_EQ(cell.textFrameForBounds(bounds).minX(), 15);
    // No title was set on this collection; the cell shows the last part of its path.
    EXPECT_EQ(cell.stringValue(), "Mine");
    const ui::Rect drawing = TMHeaderCell::drawingRectForBounds(bounds);
    // The 2 points come off the top alone: bounds from 10 to 30 become 12 to 30, so the bottom
    // edge stays put.
    EXPECT_EQ(drawing.minY(), 12);
    EXPECT_EQ(drawing.height(), 18);
    EXPECT_TRUE(TMHeaderCell::imageFrameForBounds(bounds).isEmpty());
    cell.setHighlighted(true);
    EXPECT_EQ(cell.textColor().red, 1);
}

} // namespace tboutlineview_test
