#pragma once

#include <Talvex/UI/VHOutlineView.h>

#include <ui/DragSession.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
///
/// A double click on a row with footage opens the media viewer on its
/// file. Selected rows dragged out of the table go as a paste list; files
/// and paste lists dropped onto it go to the drag manager through the list.
class QV_EXPORT QVFootageListOutlineView : public VHOutlineView, public ui::DragDestination {
public:
    explicit QVFootageListOutlineView(const ui::Rect& frame = ui::Rect());
    ~QVFootageListOutlineView() override;

    /// The list the view shows (not owned).
    void setList(QVFootageListModule* list) { _list = list; }
    QVFootageListModule* list() const { return _list; }

    const std::shared_ptr<ui::Menu>& objectMenu() const { return _objectMenu; }
    void setObjectMenu(std::shared_ptr<ui::Menu> menu) { _objectMenu = std::move(menu); }

    void keyDown(const ui::Event& e) override;
    /// A double click on a row with footage opens the media viewer on the
    /// footage's file; a double click elsewhere does nothing. Other clicks
    /// as usual; a press on a selected row may start a drag of the
    /// selected rows.
    void mouseDown(const ui::Event& e) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;

    /// Where a drop at p (view coordinates) goes, as the table proposes
    /// it: onto a row (index −1) over its middle half, else between rows
    /// at the top level (item null, the index of the row after).
    struct ProposedDrop {
        WGOutlineItem* item = nullptr;
        long index = -1;
        long row = -1;
    };
    ProposedDrop proposedDropAt(ui::Point p) const;
    /// The row a drop would go onto or before (−1: none), as last shown.
    long dropHighlightRow() const { return _dropHighlight.row; }

    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

protected:
    bool writeDraggedRows(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board,
                          unsigned modifierFlags) override;
    /// The board's paste list goes with the drag.
    void draggedRowsEnded(ui::DragOperation operation) override;

private:
    ui::DragOperation updateDrop(const ui::DraggingInfo& info);

    QVFootageListModule* _list = nullptr;
    std::shared_ptr<ui::Menu> _objectMenu;
    ProposedDrop _dropHighlight;
};
