#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>

class WGPopUpButtonCell;

/// The kit's pop-up button: a cell with a list of items, the selected one
/// shown as the title. This interface layer has no pop-up menus, so a
/// press selects the next item (after the last, the first) and sends the
/// action; selectItemAtIndex and sendAction do the same from code.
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

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    void sendAction();

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::shared_ptr<WGPopUpButtonCell> _cell;
    Action _action;
};
