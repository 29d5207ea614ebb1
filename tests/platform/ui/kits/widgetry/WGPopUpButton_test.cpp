// The pop-up button with a menu: a press pops the menu up (without an
// application it only opens), the menu reports open, highlight, choice and
// close in order, a choice selects its item and sends the action, the title
// can be another than the selected item's, and image items.

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// The test stands in for whatever shows the menu: it calls highlighted, chosen and closed itself.
// All three handlers write into one list, so the order between different kinds of step is checked
// as well.
TEST(WGPopUpButton, AMenuReportsItsStepsInOrderAndAChoiceSelectsAndActs)
{
    WGPopUpButton button(ui::Rect(0, 0, 120, 20));
    auto menu = std::make_shared<ui::Menu>();
    button.setMenu(menu);
    for (const char* title : {"Alpha", "Beta", "Gamma"})
        button.addMenuItem(std::make_shared<ui::MenuItem>(title, ""));
    // Put straight into the menu and not through the button, so the menu now holds four items
    // while the button still counts 3.
    menu->insertItem(ui::MenuItem::separator(), 3);
    EXPECT_EQ(button.numberOfItems(), 3) << "the cell follows items added through the button";
    std::vector<std::string> steps;
    menu->setOpenHandler([&](ui::Menu&) { steps.push_back("open"); });
    // A null item is written down as "none", so a highlight that lands on nothing still leaves a
    // step in the list.
    menu->setHighlightHandler([&](ui::Menu&, ui::MenuItem* item) { steps.push_back(item ? item->title() : "none"); });
    menu->setCloseHandler([&](ui::Menu&) { steps.push_back("close"); });
    int actions = 0;
    button.setAction([&](WGPopUpButton&) { ++actions; });

    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    button.mouseDown(press);
    ASSERT_TRUE(menu->isOpen());
    menu->highlighted(menu->itemWithTitle("Beta"));
    menu->highlighted(menu->items()[3].get()); // a separator highlights nothing
    menu->highlighted(menu->itemWithTitle("Gamma"));
    // A choice leaves no entry in steps; it shows in the action count and the selected index. The
    // five steps are therefore one open, three highlights and one close.
    menu->chosen(menu->itemWithTitle("Gamma"));
    menu->closed();
    menu->closed(); // once only
    EXPECT_EQ(steps, (std::vector<std::string>{"open", "Beta", "none", "Gamma", "close"}));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(button.indexOfSelectedItem(), 2);
    EXPECT_EQ(button.titleOfSelectedItem(), "Gamma");

    // A disabled item or one of another menu is no choice.
    menu->itemWithTitle("Alpha")->setEnabled(false);
    menu->chosen(menu->itemWithTitle("Alpha"));
    // Never added to the menu, so its address matches none of the menu's items.
    ui::MenuItem stranger("Delta", "");
    menu->chosen(&stranger);
    EXPECT_EQ(actions, 1);
    // Highlights of a closed menu are not reported.
    menu->highlighted(menu->itemWithTitle("Beta"));
    // Still the five steps from before the close: neither the refused choices nor the late
    // highlight added one.
    EXPECT_EQ(steps.size(), 5u);
}

// Items added by title before the button has a menu stay when a menu item
// follows: the menu made then lists them first, and the selection stays.
TEST(WGPopUpButton, ItemsAddedByTitleStayWhenAMenuItemFollows)
{
    WGPopUpButton button(ui::Rect(0, 0, 120, 20));
    for (const char* title : {"Square", "Wide", "Tall"})
        button.addItemWithTitle(title);
    // Selected while there is no menu yet, so the check for "Wide" at index 1 further down shows
    // that making the menu does not reset the selection.
    button.selectItemAtIndex(1);
    ASSERT_EQ(button.menu(), nullptr);
    // The first menu item makes the menu, which has to take over the three titles before the
    // separator is appended. Otherwise the indexes of the cell and the menu would drift apart.
    button.addMenuItem(ui::MenuItem::separator());
    button.addMenuItem(std::make_shared<ui::MenuItem>("Custom", ""));
    ASSERT_NE(button.menu(), nullptr);
    // The same items read in two ways, by index from the cell and as objects from the menu. The
    // sizes must agree because a choice in the menu is turned into an index of the button.
    std::vector<std::string> cell, menu;
    for (int i = 0; i < button.numberOfItems(); ++i)
        cell.push_back(button.cell().itemTitleAtIndex(i));
    for (const auto& item : button.menu()->items())
        menu.push_back(item->isSeparator() ? "-" : item->title());
    EXPECT_EQ(menu, (std::vector<std::string>{"Square", "Wide", "Tall", "-", "Custom"}));
    EXPECT_EQ(cell.size(), menu.size());
    // Three titles and the separator take indexes 0 to 3, so the separator uses up an index in the
    // cell too.
    EXPECT_EQ(cell[4], "Custom");
    EXPECT_EQ(button.titleOfSelectedItem(), "Wide");
    // A choice in the menu selects by the menu's order.
    int actions = 0;
    button.setAction([&](WGPopUpButton&) { ++actions; });
    // Opened directly, without a press. The choice of "Tall" then moves the selection from 1 to 2.
    button.menu()->opened();
    button.menu()->chosen(button.menu()->itemWithTitle("Tall"));
    EXPECT_EQ(button.indexOfSelectedItem(), 2);
    EXPECT_EQ(actions, 1);
}

TEST(WGPopUpButton, TheTitleNeedNotBeTheSelectedItemsAndItemsMayBePictures)
{
    WGPopUpButton button(ui::Rect(0, 0, 120, 20));
    button.addMenuItem(std::make_shared<ui::MenuItem>("One", ""));
    ASSERT_NE(button.menu(), nullptr) << "made by the first item";
    button.selectItemAtIndex(0);
    EXPECT_EQ(button.cell().shownTitle(), "One");
    // From here the face shows the title item and no longer the selected item; the selection
    // itself is untouched, as titleOfSelectedItem shows.
    button.cell().setUsesItemFromMenu(false);
    button.cell().setTitleItem("-");
    EXPECT_EQ(button.cell().shownTitle(), "-");
    EXPECT_EQ(button.titleOfSelectedItem(), "One");

    // 30 pixels wide at a scale of 2, so the size in points checked below is 30 / 2 = 15.
    auto picture = std::make_shared<ui::Image>(30, 8, 2.0);
    // A plain pointer to an item held by the menu; it is not used again once removeAllItems has
    // run.
    ui::MenuItem* item = button.itemAtIndex(0);
    item->setImage(picture);
    item->setTitleFont("DejaVu Sans", 14);
    EXPECT_EQ(item->image()->size().width, 15);
    EXPECT_EQ(item->titleFontSize(), 14);
    button.removeAllItems();
    EXPECT_EQ(button.numberOfItems(), 0);
    // An empty button answers -1 and null, so callers have to check before using either.
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
    EXPECT_EQ(button.itemAtIndex(0), nullptr);
}

TEST(WGPopUpButton, TheCellsControlSizeGivesItsFontUntilOneIsSetAndTheTitleSitsAsAligned)
{
    WGPopUpButtonCell cell;
    EXPECT_EQ(cell.controlSize(), WGControlSize::small) << "the kit's rows are of the small size";
    EXPECT_EQ(cell.alignment(), ui::TextAlignment::left);
    struct Case {
        WGControlSize size;
        double points;
    };
    // No font has been set on the cell yet, so font() follows each change of the control size.
    for (const Case& c : {Case{WGControlSize::regular, 13}, Case{WGControlSize::small, 11}, Case{WGControlSize::mini, 9}}) {
        cell.setControlSize(c.size);
        EXPECT_EQ(cell.font(), WGFont::systemFontOfSize(c.points)) << int(c.size);
    }
    // A font set stays whatever the size becomes.
    ui::Font bold = WGFont::boldSystemFontOfSize(12);
    cell.setFont(bold);
    // The regular size alone would give the 13 point system font; the bold 12 point one set before
    // it must win.
    cell.setControlSize(WGControlSize::regular);
    EXPECT_EQ(cell.font(), bold);
    cell.setAlignment(ui::TextAlignment::right);
    // The caller gives only the colour. Font and alignment come from the cell, and a title too
    // long for the face is cut at its end.
    const ui::TextAttributes attrs = cell.titleAttributes(ui::Color::white(0.5));
    EXPECT_EQ(attrs.font, bold);
    EXPECT_EQ(attrs.alignment, ui::TextAlignment::right);
    EXPECT_EQ(attrs.lineBreak, ui::LineBreak::truncateTail);
    EXPECT_EQ(attrs.color, ui::Color::white(0.5));
}

namespace {

/// Counts the commands it is sent, by tag.
class WgpbTagTarget final : public ui::Responder {
public:
    bool respondsToCommand(const std::string& name) const override { return name == "add:"; }
    bool perform(const std::string& name, void* sender) override
    {
        // A null sender is refused before the cast below reads a tag from it.
        if (name != "add:" || !sender)
            return false;
        // The cast is unchecked: whoever sends "add:" to this target must pass a ui::MenuItem as
        // the sender.
        tags.push_back(static_cast<ui::MenuItem*>(sender)->tag());
        return true;
    }
    // Grows over the whole test and is never cleared, so expected lists are running totals.
    std::vector<long> tags;
};

} // namespace

TEST(WGPopUpButton, APullDownShowsItsFirstItemAndSendsTheChosenItemsOwnCommand)
{
    // Declared before the menus and the button, so it is destroyed after the items that were given
    // its address.
    WgpbTagTarget target;
    auto menu = std::make_shared<ui::Menu>();
    menu->addItem("Add", "");
    auto command = [&](const char* title, long tag) {
        auto item = std::make_shared<ui::MenuItem>(title, "add:");
        item->setTarget(&target);
        item->setTag(tag);
        return item;
    };
    menu->addItem(command("Paint", 1000));
    auto sub = std::make_shared<ui::Menu>("Finish");
    sub->addItem(command("Gloss", 3001));
    auto holder = std::make_shared<ui::MenuItem>("Finish", "");
    holder->setSubmenu(sub);
    menu->addItem(holder);
    menu->addItem(std::make_shared<ui::MenuItem>("Plain", ""));
    // Checked on purpose: without this, finding every pulled item off would prove nothing.
    menu->items()[1]->setState(ui::ControlState::on);

    WGPopUpButton button;
    button.setMenu(menu);
    button.setPullsDown(true);
    ASSERT_TRUE(button.pullsDown());
    // Index 3 is "Plain". It must survive every choice made while the button pulls down, and it
    // becomes the face once the button is a pop-up again.
    button.selectItemAtIndex(3);
    EXPECT_EQ(button.cell().shownTitle(), "Add") << "the face is item 0 whatever is selected";
    int actions = 0;
    std::string chosenByAction;
    button.setAction([&](WGPopUpButton& sender) {
        ++actions;
        // chosenItem is read inside the action because it is null again by the time chosen
        // returns, as the loop below checks.
        chosenByAction = sender.chosenItem() ? sender.chosenItem()->title() : "";
    });

    button.popUp();
    // Fetched after popUp, which fills it. The button's menu has four items and the face is left
    // out, which gives 3, with "Paint" moving from index 1 to 0.
    ui::Menu* pulled = button.pulledMenu().get();
    ASSERT_NE(pulled, nullptr);
    ASSERT_TRUE(pulled->isOpen());
    ASSERT_EQ(pulled->items().size(), 3u) << "the face is not listed";
    EXPECT_EQ(pulled->items()[0]->title(), "Paint");
    for (const auto& item : pulled->items())
        EXPECT_EQ(item->state(), ui::ControlState::off) << item->title() << ": nothing is checked";

    // Each choice: what the target saw, whether the action ran, and the
    // selection left alone.
    struct Case {
        ui::Menu* menu;
        ui::MenuItem* item;
        std::vector<long> tags;
        int actions;
        const char* byAction;
    };
    // The rows build on each other and must run in this order. "Paint" and "Gloss" have a command,
    // so the target gets 1000 and then 3001 and the button's action stays quiet. "Plain" has none,
    // so the action runs once. The last row changes nothing and repeats the values before it.
    const std::vector<Case> cases = {
        {pulled, pulled->items()[0].get(), {1000}, 0, ""},
        {sub.get(), sub->items()[0].get(), {1000, 3001}, 0, ""},
        {pulled, pulled->items()[2].get(), {1000, 3001}, 1, "Plain"},
        {pulled, menu->items()[0].get(), {1000, 3001}, 1, "Plain"}, // the face is no item of the list
    };
    for (const Case& c : cases) {
        c.menu->chosen(c.item);
        EXPECT_EQ(target.tags, c.tags) << c.item->title();
        EXPECT_EQ(actions, c.actions) << c.item->title();
        EXPECT_EQ(chosenByAction, c.byAction) << c.item->title();
        EXPECT_EQ(button.indexOfSelectedItem(), 3) << c.item->title();
        EXPECT_EQ(button.chosenItem(), nullptr);
    }
    pulled->closed();

    // Back to a pop-up: a choice selects again.
    button.setPullsDown(false);
    // The selection was 3 all along; only the rule for what the face shows has changed.
    EXPECT_EQ(button.cell().shownTitle(), "Plain");
}

TEST(WGPopUpButton, SizedToFitItIsAsWideAsItsTitleAndArrowAndAsHighAsItsControlSize)
{
    struct Case {
        WGControlSize size;
        double height;
    };
    // Taken from the small pass of the loop, to compare with a longer title on a button left at
    // its default size.
    double shortWidth = 0;
    for (const Case& c : {Case{WGControlSize::regular, 20}, Case{WGControlSize::small, 16}, Case{WGControlSize::mini, 13}}) {
        // Starts with no size and away from the origin, so the size can only come from sizeToFit
        // and a moved corner would show.
        WGPopUpButton button(ui::Rect(5, 7, 0, 0));
        button.cell().setControlSize(c.size);
        button.addMenuItem(std::make_shared<ui::MenuItem>("Add Layer", ""));
        button.setPullsDown(true);
        button.sizeToFit();
        EXPECT_EQ(button.frame().height(), c.height) << int(c.size);
        EXPECT_EQ(button.frame().minX(), 5);
        EXPECT_EQ(button.frame().minY(), 7);
        // Titles are measured by the back-end's painter; without one only
        // the arrow and insets count.
        if (ui::canPaintIntoImage()) {
            EXPECT_GT(button.frame().width(), 24) << "the title's width and the arrow's";
        } else {
            EXPECT_EQ(button.frame().width(), 24);
        }
        // Equal to its own ceiling means a whole number: a measured title width with a fraction
        // must not reach the frame.
        EXPECT_EQ(button.frame().width(), std::ceil(button.frame().width()));
        if (c.size == WGControlSize::small)
            shortWidth = button.frame().width();
    }
    WGPopUpButton wider;
    wider.addMenuItem(std::make_shared<ui::MenuItem>("Add Layer and More", ""));
    wider.setPullsDown(true);
    wider.sizeToFit();
    if (ui::canPaintIntoImage()) {
        EXPECT_GT(wider.frame().width(), shortWidth);
    }
    WGPopUpButton empty;
    empty.sizeToFit();
    EXPECT_EQ(empty.frame().width(), 24) << "no title: the arrow and insets";
}
