// The outline view as readers see it: its rows are elements, each row's
// cells are elements answering what the column's cell, set up for that row,
// answers, its accessibility overrides first.

#include <widgetry/WGCell.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGTableColumn.h>

#include <ui/Accessibility.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using A = ui::AccessibilityAttribute;

struct Item : WGOutlineItem {
    explicit Item(std::string n) : name(std::move(n)) {}
    std::string name;
    bool disabled = false;
};

/// Three rows; the delegate gives only the named rows' cells their name as
/// overrides, the way a list names the rows that stand for an object.
struct Source : WGOutlineViewDataSource, WGOutlineViewDelegate {
    // The outline works with raw pointers to the items. Holding each by unique_ptr keeps its
    // address when the vector shifts, which the test that removes rows depends on.
    std::vector<std::unique_ptr<Item>> items;
    long numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item) override
    {
        // A null item stands for the root, which holds all the rows; an item has no children, so
        // the outline is flat.
        return item ? 0 : static_cast<long>(items.size());
    }
    // The index is not checked here: the caller has to stay below the count given above. The
    // source keeps ownership.
    WGOutlineItem* child(WGOutlineView&, long index, WGOutlineItem*) override { return items[index].get(); }
    bool isItemExpandable(WGOutlineView&, WGOutlineItem*) override { return false; }
    void willDisplayCell(WGOutlineView&, WGCell& cell, WGTableColumn*, WGOutlineItem* item) override
    {
        auto* i = static_cast<Item*>(item);
        // Set both ways for each row, because the rows of a column share one cell; setting it only
        // for disabled rows would leave the next row disabled too.
        cell.setEnabled(!i->disabled);
        // A row without a name sets no overrides and clears none. Forgetting those of the row
        // before is left to the outline.
        if (i->name.empty())
            return;
        // Counted in bytes, which for these plain ASCII names is the number of characters: 10 for
        // "Background".
        const auto length = static_cast<std::int64_t>(i->name.size());
        cell.setAccessibilityOverrideValue(A::description, i->name);
        cell.setAccessibilityOverrideValue(A::numberOfCharacters, length);
        cell.setAccessibilityOverrideValue(A::visibleCharacterRange, ui::AccessibilityRange{0, length});
        // An empty string is set on purpose: "nothing is selected" is a different answer from
        // having no answer at all.
        cell.setAccessibilityOverrideValue(A::selectedText, std::string());
        cell.setAccessibilityOverrideValue(A::selectedTextRange, ui::AccessibilityRange{0, 0});
    }
};

class OutlineAccessibilityTest : public ::testing::Test {
protected:
    OutlineAccessibilityTest()
    {
        source.items.push_back(std::make_unique<Item>("Background"));
        source.items.push_back(std::make_unique<Item>(""));
        source.items.push_back(std::make_unique<Item>("Title"));
        source.items[2]->disabled = true;
        for (const char* id : {"Show", "Name", "Lock"}) {
            auto column = std::make_shared<WGTableColumn>(id);
            column->setWidth(40);
            // One cell for the column, used for each of its rows in turn.
            column->setDataCell(std::make_shared<WGCell>());
            outline.addTableColumn(column);
        }
        // The second column, "Name", is the outline column, the one a row's own description is
        // taken from.
        outline.setOutlineTableColumn(outline.tableColumns()[1].get());
        outline.setDelegate(&source);
        // Set once the items and columns are in place. Nothing here calls reloadData, so the tests
        // count on this being enough for the rows to appear.
        outline.setDataSource(&source);
    }
    ui::AccessibilityElement* cellOf(long row, std::size_t column)
    {
        // The row must exist, since a row past the end gives a null element and this dereferences
        // it. The column counts shown columns only, as hidden ones have no element.
        std::vector<ui::AccessibilityElement*> cells = outline.accessibilityElementForRow(row)->accessibilityChildren();
        return column < cells.size() ? cells[column] : nullptr;
    }

    // Declared before the outline, so it is destroyed after it and the outline's pointers to it
    // stay good to the end.
    Source source;
    WGOutlineView outline{ui::Rect(0, 0, 200, 200)};
};

TEST_F(OutlineAccessibilityTest, TheOutlinesChildrenAreItsRowsAndARowsAreItsShownColumnsCells)
{
    EXPECT_EQ(outline.accessibilityRole(), ui::kAccessibilityRoleOutline);
    const std::vector<ui::AccessibilityElement*> rows = outline.accessibilityChildren();
    ASSERT_EQ(rows.size(), 3u);
    for (long r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        ui::AccessibilityElement* row = rows[r];
        // Asking again gives the same object: row elements are kept, not made anew for each
        // question.
        EXPECT_EQ(row, outline.accessibilityElementForRow(r));
        EXPECT_EQ(row->accessibilityRole(), ui::kAccessibilityRoleRow);
        EXPECT_EQ(row->accessibilityParent(), &outline);
        // Elements report their frames in screen coordinates, so the outline's own rectangles are
        // converted before comparing.
        EXPECT_EQ(row->accessibilityFrame(), outline.convertRectToScreen(outline.rectOfRow(r)));
        const std::vector<ui::AccessibilityElement*> cells = row->accessibilityChildren();
        ASSERT_EQ(cells.size(), 3u);
        for (long c = 0; c < 3; ++c) {
            EXPECT_EQ(cells[c]->accessibilityRole(), ui::kAccessibilityRoleCell);
            EXPECT_EQ(cells[c]->accessibilityParent(), row);
            EXPECT_EQ(cells[c]->accessibilityFrame(), outline.convertRectToScreen(outline.frameOfCellAtColumn(c, r)));
            // The point in the middle of a cell hits its element.
            const ui::Rect f = cells[c]->accessibilityFrame();
            // The hit test goes down to the cell; it does not stop at the row that contains it.
            EXPECT_EQ(outline.accessibilityHitTest({f.minX() + f.width() / 2, f.minY() + f.height() / 2}), cells[c]);
        }
    }
    // A hidden column has no element.
    outline.tableColumns()[0]->setHidden(true);
    EXPECT_EQ(outline.accessibilityElementForRow(0)->accessibilityChildren().size(), 2u);
    // Rows are numbered 0 to 2, so 3 is just past the end and answers null.
    EXPECT_EQ(outline.accessibilityElementForRow(3), nullptr);
}

TEST_F(OutlineAccessibilityTest, ACellAnswersItsRowsOverridesAndARowWithoutThemAnswersTheCellsOwn)
{
    struct Case {
        long row;
        std::string description;
        std::int64_t characters;
        bool enabled;
    };
    // Row 0 comes first and last, so its overrides must return after two other rows have used the
    // cell. A character count of -1 is the answer of a cell that has none set.
    const Case cases[] = {{0, "Background", 10, true}, {1, "", -1, true}, {2, "Title", 5, false}, {0, "Background", 10, true}};
    // Asked in this order, a row without overrides comes after one that
    // had them: the cell, shared by the rows, answers nothing of them.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row);
        ui::AccessibilityElement* cell = cellOf(k.row, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->accessibilityDescriptionValue(), k.description);
        EXPECT_EQ(cell->accessibilityNumberOfCharacters(), k.characters);
        EXPECT_EQ(cell->accessibilityIsEnabled(), k.enabled);
        EXPECT_EQ(outline.accessibilityElementForRow(k.row)->accessibilityDescriptionValue(), k.description)
            << "a row reads as its outline column's cell";
        if (k.characters >= 0) {
            EXPECT_EQ(cell->accessibilityVisibleCharacterRange(), (ui::AccessibilityRange{0, k.characters}));
            EXPECT_EQ(cell->accessibilitySelectedTextRange(), (ui::AccessibilityRange{0, 0}));
            // The raw attribute tells an empty string from no value, while the plain getter on the
            // next line returns just a string.
            EXPECT_TRUE(std::holds_alternative<std::string>(cell->accessibilityAttributeValue(A::selectedText)));
            EXPECT_EQ(cell->accessibilitySelectedText(), "");
        } else {
            // The monostate alternative means no answer. Had the previous row's overrides stayed
            // on the shared cell, a string would be found here.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(cell->accessibilityAttributeValue(A::selectedText)));
            EXPECT_TRUE(
                std::holds_alternative<std::monostate>(cell->accessibilityAttributeValue(A::visibleCharacterRange)));
        }
    }
}

TEST_F(OutlineAccessibilityTest, ARowKeepsItsElementWhileItsItemIsShownAndLosesItAfter)
{
    ui::AccessibilityElement* title = outline.accessibilityElementForRow(2);
    // Serials are kept as numbers because the elements are destroyed further down, when a pointer
    // to them could no longer be used.
    const std::uint64_t serial = title->accessibilitySerial();
    const std::uint64_t cellSerial = cellOf(2, 1)->accessibilitySerial();
    EXPECT_EQ(outline.accessibilityChildren()[2], title);
    // The first row goes: the title's row moves up and keeps its element.
    source.items.erase(source.items.begin());
    // Erasing destroyed the item, so the outline must reload before it is asked anything that
    // would reach for the old pointer.
    outline.reloadData();
    // The element follows the item, not the row number: the title was row 2 and is now row 1, with
    // its frame moved to match.
    EXPECT_EQ(outline.accessibilityElementForRow(1), title);
    EXPECT_EQ(title->accessibilityFrame(), outline.convertRectToScreen(outline.rectOfRow(1)));
    EXPECT_EQ(cellOf(1, 1)->accessibilitySerial(), cellSerial);
    // Once the title's item is gone its element is gone with its cells.
    source.items.pop_back();
    outline.reloadData();
    // What is left is the row without a name.
    EXPECT_EQ(outline.accessibilityChildren().size(), 1u);
    // The lookup goes by serial and leaves `title` alone, since that pointer is no longer valid
    // here.
    EXPECT_EQ(ui::AccessibilityElement::elementWithSerial(serial), nullptr);
    EXPECT_EQ(ui::AccessibilityElement::elementWithSerial(cellSerial), nullptr);
}

} // namespace
