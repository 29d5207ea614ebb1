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

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    void sendAction();

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::shared_ptr<WGPopUpButtonCell> _cell;
    std::shared_ptr<ui::Menu> _menu;
    Action _action;
};
