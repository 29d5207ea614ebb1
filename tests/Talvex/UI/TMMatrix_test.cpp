// The template grid: layout, the selection kept by item across column
// changes, clicks, keys, delete routing, drag out and the cell's frames.

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/UI/TMCell.h>
#include <Talvex/UI/TMMatrix.h>

#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/Workspace.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Image.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tmmatrix_test {

// Here support for the deletes is reported by the respondsTo methods, not by extra base classes.
// The source keeps the documents alive and counts the two selection notifications separately, so a
// test can see that both arrive.
struct Source : TMMatrixDataSource {
    explicit Source(int count, bool onDisk = true)
    {
        for (int i = 0; i < count; ++i) {
            // Index 2 gives "/t/T2/T2.plxn". Without onDisk the path is empty, which is how the
            // tests make a built-in choice that has no file.
            const std::string path = onDisk ? "/t/T" + std::to_string(i) + "/T" + std::to_string(i) + ".plxn" : "";
            auto document = TMDocument::documentWithPath(path, path, nullptr);
            document->setTitle("T" + std::to_string(i));
            documents.push_back(document);
        }
    }
    std::size_t numberOfObjectsInMatrix(TMMatrix&) override { return documents.size(); }
    std::shared_ptr<TMDocument> objectValueForIndex(TMMatrix&, int index) override
    {
        // There is no range check, so the matrix must ask only for indexes from 0 up to the count
        // minus one.
        return documents[std::size_t(index)];
    }
    bool respondsToDeleteWithWarning() const override { return true; }
    void deleteWithWarning(TMMatrix&) override { calls.push_back("delete with warning"); }
    bool respondsToDelete() const override { return true; }
    void deleteAtOnce(TMMatrix&) override { calls.push_back("delete"); }
    void matrixSelectionWillChange(const rt::Notification&) override { ++will; }
    void matrixSelectionDidChange(const rt::Notification&) override { ++did; }
    std::vector<std::shared_ptr<TMDocument>> documents;
    std::vector<std::string> calls;
    int will = 0;
    int did = 0;
};

class TMMatrixTest : public ::testing::Test {
protected:
    TMMatrixTest()
    {
        matrix = std::make_shared<TMMatrix>(ui::Rect(0, 0, 600, 400));
        window.contentView()->addSubview(matrix);
        // The action counts how often a template is opened, which is how the tests notice a double
        // click or Return.
        matrix->setAction([this](TMMatrix&) { ++opened; });
    }
    static ui::Event key(char32_t c, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = ui::utf8(c);
        e.modifierFlags = flags;
        return e;
    }
    // Needs a finished layout, since the point comes from the cell's frame. It also works for a
    // grid position without an object, such as (1, 2) with five objects in three columns.
    ui::Event click(int row, int column, int count = 1) const
    {
        const ui::Rect cell = matrix->cellFrame(row, column);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = count;
        // The point lies 10 points in from the cell's minimum corner; the drag test below expects
        // that same 10 as the image offset.
        e.locationInWindow = matrix->convertToWindow(ui::Point{cell.minX() + 10, cell.minY() + 10});
        return e;
    }
    void layOut(Source& source, double width, double spacing)
    {
        matrix->setDataSource(&source);
        matrix->setAvailableWidth(width);
        matrix->setIntercellSpacing(ui::Size{spacing, spacing});
        // Comes last so that the source, width and spacing are all in place. It also deselects, so
        // a test starts from no selection after each call.
        matrix->reloadData();
    }
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect{0, 0, 800, 600}};
    std::shared_ptr<TMMatrix> matrix;
    int opened = 0;
};

TEST_F(TMMatrixTest, LayoutSharesTheSpareWidth)
{
    struct LayoutCase {
        double width;
        double spacing;
        int count;
        int columns;
        double cellWidth;
        int rows;
    };
    // The column counts match floor(width / (185 + spacing)) with a minimum of 1: 600 / 205 gives
    // 2, 100 / 205 gives 0 and so 1, and 800 / 186 gives 4. In the last of these the spare 800 -
    // 740 - 3 = 57 is shared as floor(57 / 4) = 14, making cells of 199. Five objects in four
    // columns need 2 rows, and no objects need none.
    const LayoutCase cases[] = {
        {600, 20, 4, 2, 290, 2}, // 185 + floor((600 - 370 - 20) / 2)
        {100, 20, 3, 1, 100, 3}, // narrower than one cell: one narrower column
        {800, 1, 5, 4, 199, 2},  {0, 1, 0, 1, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        Source source(c.count);
        layOut(source, c.width, c.spacing);
        EXPECT_EQ(matrix->numberOfColumns(), c.columns) << c.width;
        EXPECT_EQ(matrix->cellSize().width, c.cellWidth) << c.width;
        // Spare width widens the cells but leaves their height alone, so they need not be square.
        EXPECT_EQ(matrix->cellSize().height, 185);
        EXPECT_EQ(matrix->numberOfRows(), c.rows) << c.width;
        // The matrix does not own its data source: let go of it before it goes.
        matrix->setDataSource(nullptr);
    }
    // Fractions are cut, so 100.9 becomes 100 and not 101.
    matrix->setDefaultCellSize(ui::Size{100.9, 80.2});
    EXPECT_EQ(matrix->defaultCellSize().width, 100);
    EXPECT_EQ(matrix->defaultCellSize().height, 80);
}

TEST_F(TMMatrixTest, SelectionFollowsItsItemAcrossColumnChanges)
{
    Source source(5);
    layOut(source, 600, 20); // 2 columns
    // With two columns, index 4 is row 4 / 2 = 2 and column 4 % 2 = 0. With three it becomes row 4
    // / 3 = 1 and column 4 % 3 = 1, so the row and column have to be worked out again from the
    // index.
    matrix->selectIndex(4);
    EXPECT_EQ(matrix->selectedRow(), 2);
    EXPECT_EQ(matrix->selectedColumn(), 0);
    matrix->setAvailableWidth(800); // 3 columns of 185 + spacing 20
    // This lays the grid out again without reloading; a reload would drop the selection this test
    // follows.
    matrix->resize();
    ASSERT_EQ(matrix->numberOfColumns(), 3);
    EXPECT_EQ(matrix->selectedRow(), 1);
    EXPECT_EQ(matrix->selectedColumn(), 1);
    EXPECT_EQ(matrix->selectedObject(), source.documents[4]);
    // The highlight has to move with the selection to the cell that now shows the item.
    EXPECT_TRUE(matrix->cellAt(1, 1)->isHighlighted());
    // reloadData deselects.
    matrix->reloadData();
    EXPECT_EQ(matrix->selectedIndex(), -1);
}

TEST_F(TMMatrixTest, ClicksKeysAndDeletes)
{
    Source source(5);
    layOut(source, 800, 20); // 3 columns, 2 rows; (1, 2) is empty
    matrix->mouseDown(click(1, 2));
    EXPECT_EQ(matrix->selectedIndex(), -1);
    EXPECT_EQ(source.will, 0); // an empty cell with nothing selected: nothing
    // Even a click that selects nothing gives the matrix focus, which the delete keys below depend
    // on.
    ASSERT_EQ(window.firstResponder(), matrix.get());

    matrix->mouseDown(click(0, 1));
    EXPECT_EQ(matrix->selectedIndex(), 1);
    EXPECT_EQ(source.will, 1);
    EXPECT_EQ(source.did, 1);
    // The second click of a pair runs the action, while the single click before it only selected.
    matrix->mouseDown(click(0, 1, 2));
    EXPECT_EQ(opened, 1);
    matrix->mouseDown(click(1, 2)); // an empty cell clears the selection
    EXPECT_EQ(matrix->selectedIndex(), -1);

    struct KeyCase {
        char32_t key;
        int expectedIndex;
    };
    // No selection: up selects the last object, down the first; no wrapping,
    // no moving onto the empty cell.
    const KeyCase keys[] = {{ui::kUpArrowKey, 4},   {ui::kRightArrowKey, 4}, {ui::kUpArrowKey, 1},
                            {ui::kRightArrowKey, 2}, {ui::kRightArrowKey, 2}, {ui::kDownArrowKey, 2},
                            {ui::kLeftArrowKey, 1},  {ui::kUpArrowKey, 1}};
    // The steps build on each other. Up from nothing gives 4 at (1, 1); right would reach the
    // empty (1, 2), so it stays. Up gives 1, right gives 2, and right again is stopped by the
    // row's end. Down from 2 would reach the empty cell, left gives 1, and up is stopped by the
    // top row.
    for (const KeyCase& k : keys) {
        matrix->keyDown(key(k.key));
        EXPECT_EQ(matrix->selectedIndex(), k.expectedIndex) << std::hex << std::uint32_t(k.key);
    }
    matrix->selectIndex(-1);
    matrix->keyDown(key(ui::kDownArrowKey));
    EXPECT_EQ(matrix->selectedIndex(), 0);
    matrix->keyDown(key(ui::kReturnCharacter));
    // The double click above counted 1, and Return on the selected object makes it 2.
    EXPECT_EQ(opened, 2);

    matrix->keyDown(key(ui::kDeleteCharacter));
    // Unlike in the outline view, Command with forward delete skips the warning here.
    matrix->keyDown(key(ui::kDeleteFunctionKey, ui::kCommandKeyMask));
    EXPECT_EQ(source.calls, (std::vector<std::string>{"delete with warning", "delete"}));
    window.makeFirstResponder(nullptr);
    // The event is handed straight to the matrix, so it is the matrix's own focus check that stops
    // it.
    matrix->keyDown(key(ui::kDeleteCharacter));
    EXPECT_EQ(source.calls.size(), 2u);

    // A template has the reveal menu; a click outside every cell clears.
    EXPECT_TRUE(matrix->hasContextMenu());
    ui::Event outside;
    outside.type = ui::EventType::leftMouseDown;
    // Two rows of 185 and one gap of 20 take 390 points, so y 590 lies below the cells.
    outside.locationInWindow = matrix->convertToWindow(ui::Point{790, 590});
    matrix->mouseDown(outside);
    EXPECT_EQ(matrix->selectedIndex(), -1);
    EXPECT_FALSE(matrix->hasContextMenu());
}

// A right click on a template selects it and opens a menu of one item that
// reveals its file; a built-in choice without a file opens none; an empty
// cell clears the selection and opens none.
TEST_F(TMMatrixTest, ARightClickOnATemplateOffersOnlyToRevealItsFile)
{
    rt::RecordingWorkspace workspace;
    // While the scope lives, requests to reveal a file go to the recorder, where the test can read
    // their paths. The recorder is declared first so that it outlives the scope.
    rt::WorkspaceScope scope(workspace);
    Source source(5);
    layOut(source, 800, 20); // 3 columns, 2 rows; (1, 2) is empty
    ui::Event right = click(0, 2);
    // The helper builds a left press, so only the type is changed and the location is kept.
    right.type = ui::EventType::rightMouseDown;
    matrix->rightMouseDown(right);
    EXPECT_EQ(matrix->selectedIndex(), 2) << "selected first";
    const std::shared_ptr<ui::Menu> menu = matrix->lastContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 1u);
    // This reference points into the menu, which the shared pointer above keeps alive even after
    // the matrix replaces its own.
    const ui::MenuItem& reveal = *menu->items().front();
    EXPECT_EQ(reveal.title(), QVLocalizedString(KWString("Project Browser Menu Reveal in Finder")).toUTF8());
    EXPECT_EQ(reveal.command(), "showInFinder:");
    EXPECT_EQ(reveal.target(), matrix.get());
    EXPECT_TRUE(reveal.keyEquivalent().empty());
    // Performing the command by the name the item carries shows that the matrix really handles
    // what its menu sends.
    ASSERT_TRUE(matrix->perform(reveal.command(), nullptr));
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].paths, (std::vector<std::string>{"/t/T2/T2.plxn"}));

    // An empty cell: the selection goes, no menu.
    right = click(1, 2);
    right.type = ui::EventType::rightMouseDown;
    matrix->rightMouseDown(right);
    EXPECT_EQ(matrix->selectedIndex(), -1);
    // The menu of the earlier click must be forgotten, or a stale one would still be reported
    // here.
    EXPECT_EQ(matrix->lastContextMenu(), nullptr);

    // The built-in choices have no file: no menu, even when selected.
    Source blank(2, false);
    layOut(blank, 800, 20);
    right = click(0, 1);
    right.type = ui::EventType::rightMouseDown;
    matrix->rightMouseDown(right);
    // A choice without a file can still be selected; it is only the menu that is withheld.
    EXPECT_EQ(matrix->selectedIndex(), 1);
    EXPECT_EQ(matrix->lastContextMenu(), nullptr);
    // Repeated with the choice already selected, in case the menu depended on the selection having
    // just changed.
    matrix->rightMouseDown(right);
    EXPECT_EQ(matrix->lastContextMenu(), nullptr);
    EXPECT_FALSE(matrix->showInFinder());
    // The one call is from the template above, so the refused request never reached the workspace.
    EXPECT_EQ(workspace.calls.size(), 1u);
}

TEST_F(TMMatrixTest, DragsTheSelectionOnceAPress)
{
    Source source(3);
    layOut(source, 800, 20);
    const ui::Event press = click(0, 2);
    matrix->mouseDown(press);
    // The drag event keeps the location of the press, so the matrix starts dragging without asking
    // for a minimum distance.
    ui::Event drag = press;
    drag.type = ui::EventType::leftMouseDragged;
    matrix->mouseDragged(drag);
    EXPECT_TRUE(matrix->didDrag());
    const auto data = rt::Pasteboard::drag().dataForType(TMDocument::kPasteType);
    ASSERT_TRUE(data.has_value());
    // The board holds one archive per line, so the text is cut at the first newline before it is
    // read back.
    const auto back = TMDocument::unarchive(data->substr(0, data->find('\n')));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "T2");

    // The built-in choices have no file: nothing is dragged.
    Source blanks(2, false);
    layOut(blanks, 800, 20);
    // An unchanged count shows that the drag board was not even cleared, which looking at its data
    // could not tell apart.
    const auto before = rt::Pasteboard::drag().changeCount();
    matrix->mouseDown(click(0, 0));
    ui::Event drag2 = click(0, 0);
    drag2.type = ui::EventType::leftMouseDragged;
    matrix->mouseDragged(drag2);
    // The drag above had set this flag, so the new press must have reset it.
    EXPECT_FALSE(matrix->didDrag());
    EXPECT_EQ(rt::Pasteboard::drag().changeCount(), before);
    EXPECT_FALSE(matrix->hasContextMenu()); // no file, no menu
}

TEST_F(TMMatrixTest, ADragStartsWithThePicturesOverTheDraggedCellsAndEndsOnce)
{
    Source source(3);
    for (const auto& document : source.documents)
        document->setImageResourceName("M_TemplateBrowser_Plexa-Project");
    layOut(source, 800, 20);
    // Another cell is selected beforehand, so that the press below falls outside the selection.
    matrix->selectIndex(0);
    ASSERT_EQ(matrix->selectedIndex(), 0);
    // A press on an unselected cell drags that cell alone.
    const ui::Event press = click(0, 1);
    matrix->mouseDown(press);
    ui::Event drag = press;
    drag.type = ui::EventType::leftMouseDragged;
    matrix->mouseDragged(drag);
    ui::DragSession* session = matrix->dragSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(session->source(), matrix.get());
    const ui::Rect cell = matrix->cellFrame(0, 1);
    // The image is as large as one cell; had the selected cell 0 been taken along, it would have
    // to be wider.
    EXPECT_EQ(session->image().pixelWidth(), static_cast<int>(cell.width()));
    EXPECT_EQ(session->image().pixelHeight(), static_cast<int>(cell.height()));
    // The press was 10 points into the cell: the image lies over it.
    EXPECT_EQ(session->imageOffset().x, 10);
    EXPECT_EQ(session->imageOffset().y, 10);
    int ended = 0;
    // The handler already in place is copied before the new one replaces it and is still called,
    // so whatever the matrix does at the end of a drag is not skipped.
    session->ended = [&, previous = session->ended](ui::DragOperation operation) {
        ++ended;
        previous(operation);
    };
    session->cancel();
    EXPECT_EQ(ended, 1);
    // The matrix has let go of the session by now, so the raw pointer taken above must not be used
    // any more.
    EXPECT_EQ(matrix->dragSession(), nullptr);
    loop.runUntilIdle();
}

TEST(TMCell, TheDragImageHoldsEachPictureAtHalfOpacityOverTheBackground)
{
    auto document = TMDocument::documentWithPath("/t/A/A.plxn", "/t/A/A.plxn", nullptr);
    document->setImageResourceName("M_TemplateBrowser_Plexa-Project");
    TMCell first;
    first.setDocument(document);
    // Must follow setDocument, because the picture and the title come from the document.
    first.setImageAndText();
    ASSERT_FALSE(first.picture().isNull());
    TMCell second;
    second.setDocument(document);
    second.setImageAndText();
    const std::vector<ui::Rect> frames = {ui::Rect(0, 0, 185, 185), ui::Rect(410, 205, 185, 185)};
    ui::Rect unionFrame;
    const ui::Image image = TMMatrix::dragImageForCells({&first, &second}, frames, unionFrame);
    // The union runs from the first frame's corner to the far corner of the second: 410 + 185 =
    // 595 and 205 + 185 = 390.
    EXPECT_EQ(unionFrame, ui::Rect(0, 0, 595, 390));
    ASSERT_EQ(image.pixelWidth(), 595);
    ASSERT_EQ(image.pixelHeight(), 390);
    // Between the cells only the background; inside a picture a blend of it
    // and the picture, never the opaque picture itself.
    auto rgba = [&](int x, int y) { return image.pixel(x, y); };
    // x 300 lies in the gap between the first cell's right edge at 185 and the second's left edge
    // at 410. The point (590, 10) is above the second cell, which starts at y 205, so it must show
    // the same colour.
    const std::uint32_t background = rgba(300, 100);
    EXPECT_EQ(rgba(590, 10), background);
    const ui::Rect picture = TMCell::fittedImageRect(
        TMCell::imageFrameForBounds(ui::Rect(0, TMCell::textHeight(), 185, 185)), first.picture().size());
    // Samples every seventh pixel, 2 pixels in from the edges to avoid the border. A minimum count
    // is asked for, not all of them, since a picture may hold spots that blend to the background's
    // own colour.
    int blended = 0;
    for (int y = static_cast<int>(picture.minY()) + 2; y < static_cast<int>(picture.maxY()) - 2; y += 7)
        for (int x = static_cast<int>(picture.minX()) + 2; x < static_cast<int>(picture.maxX()) - 2; x += 7)
            blended += rgba(x, y) != background ? 1 : 0;
    EXPECT_GT(blended, 20);
    // Nothing to drag: no image.
    EXPECT_TRUE(TMMatrix::dragImageForCells({}, {}, unionFrame).isNull());
}

TEST(TMCell, FramesOfPictureAndTitle)
{
    const ui::Rect bounds(0, 0, 185, 185);
    const double h = TMCell::textHeight();
    EXPECT_EQ(h, 18);
    const ui::Rect text = TMCell::textFrameForBounds(bounds);
    // With a text height of 18 the title starts at 185 - 18 + 2 = 169 and is 14 high, which leaves
    // 2 points above and below it.
    EXPECT_EQ(text.minY(), 185 - h + 2);
    EXPECT_EQ(text.height(), h - 4);
    EXPECT_EQ(text.width(), 181);
    const ui::Rect image = TMCell::imageFrameForBounds(bounds);
    EXPECT_EQ(image.minX(), 4);
    // The picture gets what the title leaves, less 4 points at the top and the bottom: 185 - 18 -
    // 8 = 159.
    EXPECT_EQ(image.height(), 185 - h - 8);
    // A 16:9 picture in a 177 x 159 frame: full width, bottom-aligned.
    const ui::Rect fitted = TMCell::fittedImageRect(ui::Rect(4, 4, 177, 159), ui::Size{1920, 1080});
    EXPECT_EQ(fitted.width(), 177);
    // Scaling to the full width gives 177 * 1080 / 1920 = 99.56, rounded to 100. The bottom edge
    // stays at 4 + 159 = 163, so the spare height lies above the picture.
    EXPECT_EQ(fitted.height(), 100);
    EXPECT_EQ(fitted.maxY(), 163);
    EXPECT_EQ(fitted.minX(), 4);
}

} // namespace tmmatrix_test
