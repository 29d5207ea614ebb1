#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>

class WGPopUpButtonCell;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// The kit's pop-up button: a cell with a list of items, the selected one
/// shown as the title. Without a menu a press selects the next item (after
/// the last, the first) and sends the action; selectItemAtIndex and
/// sendAction do the same from code. With a menu (setMenu) a press pops the
/// menu up through the back-end; choosing an item selects it and sends the
/// action. The menu's open, highlight and close handlers stay the owner's.
///
/// A button that pulls down (setPullsDown) shows its menu's item 0 as a
/// fixed face and lists the other items below itself, none checked;
/// choosing one leaves the selection alone and sends the item's command
/// to its target (or along the chain), or, for an item without a command,
/// the button's action (chosenItem tells which). Items of submenus are
/// sent the same way.
class WG_EXPORT WGPopUpButton : public ui::View {
public:
    using Action = std::function<void(WGPopUpButton& sender)>;

    explicit WGPopUpButton(const ui::Rect& frame = ui::Rect(), std::shared_ptr<WGPopUpButtonCell> cell = nullptr);
    ~WGPopUpButton() override;

    WGPopUpButtonCell& cell() const { return *_cell; }
    void setCell(std::shared_ptr<WGPopUpButtonCell> cell);
    void addItemWithTitle(std::string title);
    int indexOfSelectedItem() const;
    void selectItemAtIndex(int index);
    std::string titleOfSelectedItem() const;

    /// The menu the button pops up (null: none); its items' titles become
    /// the cell's items.
    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    void setMenu(std::shared_ptr<ui::Menu> menu);
    /// Appends an item to the menu (made when there is none).
    void addMenuItem(std::shared_ptr<ui::MenuItem> item);
    void removeAllItems();
    int numberOfItems() const;
    /// The menu's item at index, or null.
    ui::MenuItem* itemAtIndex(int index) const;
    /// Pops the menu up (as a press does).
    void popUp();
    /// Takes the menu items' titles again after they changed (the
    /// selection stays).
    void synchronizeTitles();

    bool pullsDown() const;
    void setPullsDown(bool on);
    /// What a pull-down lists: the menu without item 0, sharing its items
    /// (null before the first pull or without a menu).
    const std::shared_ptr<ui::Menu>& pulledMenu() const { return _pulledMenu; }
    /// The item whose choice sends the button's action (during the action;
    /// null otherwise).
    ui::MenuItem* chosenItem() const { return _chosenItem; }
    /// Sends a chosen item's command to its target, or along the chain from
    /// the application's key window; false when nothing performed it.
    static bool sendItemCommand(ui::MenuItem& item);
    /// The shown title's width plus the arrow and insets; the height of the
    /// control size (regular 20, small 16, mini 13). The origin stays.
    void sizeToFit();

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    void sendAction();

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::shared_ptr<WGPopUpButtonCell> _cell;
    std::shared_ptr<ui::Menu> _menu;
    std::shared_ptr<ui::Menu> _pulledMenu;
    ui::MenuItem* _chosenItem = nullptr;
    Action _action;
};
