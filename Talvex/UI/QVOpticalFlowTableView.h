#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/DragSession.h>
#include <widgetry/WGTableView.h>

#include <memory>
#include <vector>

class OFProgressCell;
class QVOpticalFlowProgressController;

/// The table of the background-task window. Its one column ("0") draws
/// every row with the controller's row cell (the kit's table has no cells
/// of its own, so this table holds it); a press on a row's button is
/// tracked by the cell; a drag of an analysis row moves it in the queue.
class QV_EXPORT QVOpticalFlowTableView : public WGTableView, public ui::DragDestination {
public:
    explicit QVOpticalFlowTableView(const ui::Rect& frame = ui::Rect());
    ~QVOpticalFlowTableView() override;

    QVOpticalFlowProgressController* controller() const { return _controller; }
    /// Not retained.
    void setController(QVOpticalFlowProgressController* controller) { _controller = controller; }
    void setDataCell(std::shared_ptr<OFProgressCell> cell) { _cell = std::move(cell); }
    OFProgressCell* dataCell() const { return _cell.get(); }
    void registerForDraggedTypes(std::vector<std::string> types) { _draggedTypes = std::move(types); }

    /// The row's rectangle in the bounds.
    ui::Rect rectOfRow(int row) const;
    /// Move for drags inside the application, nothing to other programs.
    ui::DragOperation draggingSourceOperationMaskForLocal(bool local) const;
    /// The dragged row at 75 % opacity; `offset`, when given, keeps the
    /// image under the pointer where the row was grabbed (pointer in the
    /// view's coordinates).
    ui::Image dragImageForRows(const std::vector<int>& rows, ui::Point pointer, ui::Point* offset);
    /// The drop position a point of the view proposes: the row and whether
    /// it is on the row (its middle half) or above it.
    void proposedDrop(ui::Point p, int& row, bool& onRow) const;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

    std::vector<std::string> registeredDraggedTypes() const override { return _draggedTypes; }
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// Lays every row's controls out in the table (after a reload).
    void layoutRowControls();
    /// The row a drop would go above (−1 when none is proposed).
    int dropRow() const { return _dropRow; }

private:
    ui::DragOperation validateRowDrop(const ui::DraggingInfo& info);

    QVOpticalFlowProgressController* _controller = nullptr;
    std::shared_ptr<OFProgressCell> _cell;
    std::vector<std::string> _draggedTypes;
    /// The row a press fell on, while no button tracks it (a drag may start).
    int _pressedRow = -1;
    ui::Point _pressPoint;
    bool _tracking = false;
    bool _dragged = false;
    int _dropRow = -1;
    std::unique_ptr<ui::DragSession> _dragSession;
};
