// The pop-up button with a menu: a press pops the menu up (without an
// application it only opens), the menu reports open, highlight, choice and
// close in order, a choice selects its item and sends the action, the title
// can be another than the selected item's, and image items.

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(WGPopUpButton, AMenuReportsItsStepsInOrderAndAChoiceSelectsAndActs)
{
    WGPopUpButton button(ui::Rect(0, 0, 120, 20));
    auto menu = std::make_shared<ui::Menu>();
    button.setMenu(menu);
    for (const char* title : {"Alpha", "Beta", "Gamma"})
        button.addMenuItem(std::make_shared<ui::MenuItem>(title, ""));
    menu->insertItem(ui::MenuItem::separator(), 3);
    EXPECT_EQ(button.numberOfItems(), 3) << "the cell follows items added through the button";
    std::vector<std::string> steps;
    menu->setOpenHandler([&](ui::Menu&) { steps.push_back("open"); });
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
    ui::MenuItem stranger("Delta", "");
    menu->chosen(&stranger);
    EXPECT_EQ(actions, 1);
    // Highlights of a closed menu are not reported.
    menu->highlighted(menu->itemWithTitle("Beta"));
    EXPECT_EQ(steps.size(), 5u);
}

TEST(WGPopUpButton, TheTitleNeedNotBeTheSelectedItemsAndItemsMayBePictures)
{
    WGPopUpButton button(ui::Rect(0, 0, 120, 20));
    button.addMenuItem(std::make_shared<ui::MenuItem>("One", ""));
    ASSERT_NE(button.menu(), nullptr) << "made by the first item";
    button.selectItemAtIndex(0);
    EXPECT_EQ(button.cell().shownTitle(), "One");
    button.cell().setUsesItemFromMenu(false);
    button.cell().setTitleItem("-");
    EXPECT_EQ(button.cell().shownTitle(), "-");
    EXPECT_EQ(button.titleOfSelectedItem(), "One");

    auto picture = std::make_shared<ui::Image>(30, 8, 2.0);
    ui::MenuItem* item = button.itemAtIndex(0);
    item->setImage(picture);
    item->setTitleFont("DejaVu Sans", 14);
    EXPECT_EQ(item->image()->size().width, 15);
    EXPECT_EQ(item->titleFontSize(), 14);
    button.removeAllItems();
    EXPECT_EQ(button.numberOfItems(), 0);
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
    for (const Case& c : {Case{WGControlSize::regular, 13}, Case{WGControlSize::small, 11}, Case{WGControlSize::mini, 9}}) {
        cell.setControlSize(c.size);
        EXPECT_EQ(cell.font(), WGFont::systemFontOfSize(c.points)) << int(c.size);
    }
    // A font set stays whatever the size becomes.
    ui::Font bold = WGFont::boldSystemFontOfSize(12);
    cell.setFont(bold);
    cell.setControlSize(WGControlSize::regular);
    EXPECT_EQ(cell.font(), bold);
    cell.setAlignment(ui::TextAlignment::right);
    const ui::TextAttributes attrs = cell.titleAttributes(ui::Color::white(0.5));
    EXPECT_EQ(attrs.font, bold);
    EXPECT_EQ(attrs.alignment, ui::TextAlignment::right);
    EXPECT_EQ(attrs.lineBreak, ui::LineBreak::truncateTail);
    EXPECT_EQ(attrs.color, ui::Color::white(0.5));
}
