#pragma once

#include <splinery/SplineryExport.h>

#include <ui/DragSession.h>
#include <ui/View.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVChannel;
namespace ui {
class Menu;
}
class QVCurveEditorListController;
class QVCurveEditorViewBase;

/// The list beside the curves: one row per channel the curve view shows,
/// its colour and name (the application's display name); a click on a row
/// selects every keypoint of that channel in the view, Shift adding.
///
/// Two columns: "Color" (the curve's swatch, the first kColorColumnWidth
/// points) and "Name". Rows picked in the list are its selected rows; drops
/// and drags out of the list go to its list controller: a press on a row
/// moved 4 points or more drags the picked rows (the pressed one alone when
/// it is not picked) as the controller writes them, offering every
/// operation inside the application and none outside.
class SP_EXPORT QVCurveEditorChannelList : public ui::View, public ui::DragDestination {
public:
    static constexpr double kRowHeight = 18;
    static constexpr double kColorColumnWidth = 18;

    explicit QVCurveEditorChannelList(const ui::Rect& frame = ui::Rect());
    ~QVCurveEditorChannelList() override;

    void setCurveView(QVCurveEditorViewBase* view) { _view = view; }
    QVCurveEditorViewBase* curveView() const { return _view; }
    /// The row under a point, if any.
    std::optional<std::size_t> rowAt(ui::Point p) const;
    /// The name a row shows (a subclass hook: the channel's own name).
    virtual std::string nameOfChannel(const QVChannel& channel) const;

    /// The identifier of the column under a point ("Color" or "Name").
    std::string columnAt(ui::Point p) const;
    /// The channel a row shows, or null.
    QVChannel* channelOfRow(std::size_t row) const;

    // --- Rows picked in the list ----------------------------------------------------------------
    const std::vector<std::size_t>& selectedRows() const { return _selectedRows; }
    void selectRow(std::size_t row, bool extend);
    void deselectAll() { _selectedRows.clear(); }
    bool isRowSelected(std::size_t row) const;

    void setListController(QVCurveEditorListController* controller) { _curveListController = controller; }
    QVCurveEditorListController* listController() const { return _curveListController; }
    /// The types of drags the list takes (its controller registers them).
    void registerForDraggedTypes(std::vector<std::string> types) { _draggedTypes = std::move(types); }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The distance a press travels before it drags, in points.
    static constexpr double kDragStart = 4;
    /// The library's right click on a row: the row's curve is picked (as a
    /// click picks it) and the channel menu pops up, whose "Reset Channel"
    /// (animMenuResetChannel:) has the controller reset the picked channels.
    void rightMouseDown(const ui::Event& e) override;
    /// The channel menu the last right click popped up (null before).
    const std::shared_ptr<ui::Menu>& channelMenu() const { return _channelMenu; }

    std::vector<std::string> registeredDraggedTypes() const override { return _draggedTypes; }
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

private:
    QVCurveEditorViewBase* _view = nullptr;
    QVCurveEditorListController* _curveListController = nullptr;
    std::vector<std::size_t> _selectedRows;
    std::vector<std::string> _draggedTypes;
    std::optional<std::size_t> _pressedRow;
    ui::Point _pressedAt;
    std::unique_ptr<ui::DragSession> _dragSession;
    std::shared_ptr<ui::Menu> _channelMenu;
};
