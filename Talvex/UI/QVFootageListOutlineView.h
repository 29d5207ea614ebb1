#pragma once

#include <Talvex/UI/VHOutlineView.h>

#include <functional>
#include <memory>

class QVFootageListModule;

/// The media list's table: a variable-row-height outline view whose rows
/// the user makes taller by dragging.
///
/// Left arrow, right arrow, page up and page down go to the command table
/// first (the main menu's key equivalents); every other key, and those when
/// no command performs, moves the selection as usual. A right-click over no
/// row clears the scene's selection and shows the view's own menu; over a
/// row whose object is not selected it selects that object alone; over a
/// row it shows the object menu. Its header (a QVLayerListOutlineHeaderView)
/// carries the column menu, which a right-click on it opens.
class QV_EXPORT QVFootageListOutlineView : public VHOutlineView {
public:
    explicit QVFootageListOutlineView(const ui::Rect& frame = ui::Rect());
    ~QVFootageListOutlineView() override;

    /// The list the view shows (not owned).
    void setList(QVFootageListModule* list) { _list = list; }
    QVFootageListModule* list() const { return _list; }

    const std::shared_ptr<ui::Menu>& objectMenu() const { return _objectMenu; }
    void setObjectMenu(std::shared_ptr<ui::Menu> menu) { _objectMenu = std::move(menu); }

    void keyDown(const ui::Event& e) override;
    /// A double click on a row with footage would open the media viewer,
    /// which does not exist yet: it does nothing. Other clicks as usual.
    void mouseDown(const ui::Event& e) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;

private:
    QVFootageListModule* _list = nullptr;
    std::shared_ptr<ui::Menu> _objectMenu;
};
