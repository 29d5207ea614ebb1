/*
 * Draws the controller's rows with one shared cell and turns mouse events into button tracking or
 * row drags. Before the cell lays out, draws or tracks a row, it is pointed at that row's entry,
 * so its current entry is state that these methods share. A press goes to the cell first; if the
 * cell does not take it, the row is remembered and enough movement starts a drag session. On the
 * receiving side each drag update stores the accepted row in _dropRow, which draw marks and
 * performDragOperation hands to the controller.
 */
#include <Talvex/UI/QVOpticalFlowTableView.h>

#include <Talvex/UI/OFProgressCell.h>
#include <Talvex/UI/QVOpticalFlowProgressController.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>

#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <cmath>

QVOpticalFlowTableView::QVOpticalFlowTableView(const ui::Rect& frame) : WGTableView(frame) {}

QVOpticalFlowTableView::~QVOpticalFlowTableView()
{
    // The session's end handler captures this view, so it is cleared before the view goes.
    if (_dragSession)
        _dragSession->ended = nullptr;
}

// Rows are stacked from the top edge without gaps: at a height of 61, row 2 begins 122 below it.
ui::Rect QVOpticalFlowTableView::rectOfRow(int row) const
{
    return ui::Rect(bounds().minX(), bounds().minY() + row * rowHeight(), bounds().width(), rowHeight());
}

ui::DragOperation QVOpticalFlowTableView::draggingSourceOperationMaskForLocal(bool local) const
{
    // Rows can only be moved, and only within the application; other applications are offered
    // nothing.
    return local ? ui::kDragOperationMove : ui::kDragOperationNone;
}

void QVOpticalFlowTableView::layoutRowControls()
{
    if (!_cell || !_controller)
        return;
    // The cell's entry is put back after the loop, so a refresh that comes during a press does not
    // leave the cell on the last row.
    OFProgressEntry* saved = _cell->entry();
    for (int r = 0; r < numberOfRows(); ++r) {
        _cell->setEntry(_controller->entryAtIndex(static_cast<std::uint32_t>(r)));
        _cell->updateControls(rectOfRow(r), *this);
    }
    _cell->setEntry(saved);
}

void QVOpticalFlowTableView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    if (!_cell || !_controller)
        return;
    for (int r = 0; r < numberOfRows(); ++r) {
        const ui::Rect rowRect = rectOfRow(r);
        // Rows are parted by a faint line.
        painter.setFillColor(ui::Color::white(0.3));
        painter.fillRect(ui::Rect(rowRect.minX(), rowRect.maxY() - 1, rowRect.width(), 1));
        _cell->setEntry(_controller->entryAtIndex(static_cast<std::uint32_t>(r)));
        _cell->drawWithFrame(painter, rowRect, *this);
    }
    if (_dropRow >= 0) {
        painter.setFillColor(ui::Color::rgb(0.35, 0.55, 0.95));
        // The 2-high marker is centred on the row's upper edge: for row 2 at a height of 61 it
        // covers 121 to 123. A drop after the last job is marked at that job's lower edge.
        painter.fillRect(ui::Rect(bounds().minX(), bounds().minY() + _dropRow * rowHeight() - 1, bounds().width(), 2));
    }
}

void QVOpticalFlowTableView::mouseDown(const ui::Event& e)
{
    _pressedRow = -1;
    _tracking = false;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const int row = rowAtPoint(p);
    if (row >= 0 && _cell && _controller) {
        _cell->setEntry(_controller->entryAtIndex(static_cast<std::uint32_t>(row)));
        // A press the cell tracks, such as one on a button, leaves _pressedRow at -1, so it can
        // never become a row drag, even after tracking has ended.
        if (_cell->hitTestForEvent(e, rectOfRow(row), *this) == kWGCellHitTrackableArea &&
            _cell->trackMouse(e, rectOfRow(row), *this, true)) {
            _tracking = true;
            return;
        }
        _pressedRow = row;
        _pressPoint = p;
    }
    WGTableView::mouseDown(e);
}

void QVOpticalFlowTableView::mouseDragged(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    if (_tracking) {
        if (_cell && !_cell->continueTracking(p, *this))
            _tracking = false;
        return;
    }
    if (_pressedRow < 0 || _dragSession || !_controller)
        return;
    // Movement under 4 on both axes still counts as a click: (3, 3) does nothing, (4, 0) starts
    // the drag.
    if (std::abs(p.x - _pressPoint.x) < 4 && std::abs(p.y - _pressPoint.y) < 4)
        return;
    const int row = _pressedRow;
    // Cleared before the row is offered, so a refused row, such as a task's, is not offered again
    // until the next press.
    _pressedRow = -1;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!_controller->writeRowsWithIndexes({row}, board))
        return;
    _dragSession = std::make_unique<ui::DragSession>(board, this, draggingSourceOperationMaskForLocal(true),
                                                     draggingSourceOperationMaskForLocal(false));
    ui::Point offset;
    ui::Image image = dragImageForRows({row}, _pressPoint, &offset);
    _dragSession->setImage(std::move(image), offset);
    _dragSession->ended = [this](ui::DragOperation) {
        _dropRow = -1;
        layoutRowControls();
        setNeedsDisplay();
        // This handler is run by the session itself, so the session is handed over for later
        // release rather than destroyed here.
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    _dragSession->begin(e.modifierFlags);
}

void QVOpticalFlowTableView::mouseUp(const ui::Event& e)
{
    if (_tracking && _cell)
        _cell->stopTracking(convertFromWindow(e.locationInWindow), *this, true);
    _tracking = false;
    _pressedRow = -1;
}

ui::Image QVOpticalFlowTableView::dragImageForRows(const std::vector<int>& rows, ui::Point pointer, ui::Point* offset)
{
    if (rows.empty() || !_cell || !_controller)
        return {};
    const int row = rows.front();
    const ui::Rect rowRect = rectOfRow(row);
    // The offset leads from the pointer to the row's centre, with y counted the opposite way. For
    // row 0, 360 by 61, pressed at (100, 20), it is (80, -10.5).
    if (offset)
        *offset = ui::Point{rowRect.minX() + rowRect.width() / 2 - pointer.x,
                            pointer.y - (rowRect.minY() + rowRect.height() / 2)};
    const int w = std::max(1, static_cast<int>(std::ceil(rowRect.width())));
    const int h = std::max(1, static_cast<int>(std::ceil(rowRect.height())));
    ui::Image image(w, h);
    image.fill(0, 0, 0, 0);
    OFProgressEntry* entry = _controller->entryAtIndex(static_cast<std::uint32_t>(row));
    if (!entry)
        return image;
    const ui::Rect inset = ui::Rect(0, 0, rowRect.width(), rowRect.height()).insetBy(4, 1);
    _cell->setEntry(entry);
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        // The cell lays the row's controls out in the image's coordinates.
        _cell->drawInteriorWithFrame(painter, inset, *this);
        for (const std::shared_ptr<ui::View>& control :
             {std::shared_ptr<ui::View>(entry->row1Text()), std::shared_ptr<ui::View>(entry->row2Text()),
              std::shared_ptr<ui::View>(entry->row3Text()), std::shared_ptr<ui::View>(entry->progressIndicator())}) {
            if (!control->superview())
                continue;
            painter.save();
            // Each control draws from its own origin, so the painter is moved to the control's
            // frame and restored afterwards. Controls without a superview were not placed by the
            // cell and are left out.
            painter.translate(control->frame().minX(), control->frame().minY());
            control->draw(painter, control->bounds());
            painter.restore();
        }
    });
    // The row at 75 % opacity.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* px = image.row(y);
        for (int x = 0; x < w; ++x)
            px[4 * x + 3] = static_cast<std::uint8_t>(std::lround(px[4 * x + 3] * 0.75));
    }
    // The controls go back to the row in the table.
    layoutRowControls();
    return image;
}

// Splits a row into an upper quarter (above it), a lower quarter (above the next) and a middle
// half (on it). At a height of 61, y = 70 gives above row 1, y = 90 on row 1 and y = 110 above row
// 2. Points past either end give row 0 or the row count.
void QVOpticalFlowTableView::proposedDrop(ui::Point p, int& row, bool& onRow) const
{
    const int rows = numberOfRows();
    onRow = false;
    if (rowHeight() <= 0) {
        row = rows;
        return;
    }
    const double y = p.y - bounds().minY();
    const int r = static_cast<int>(std::floor(y / rowHeight()));
    if (y < 0) {
        row = 0;
        return;
    }
    if (r >= rows) {
        row = rows;
        return;
    }
    const double fraction = (y - r * rowHeight()) / rowHeight();
    if (fraction < 0.25) {
        row = r;
    } else if (fraction > 0.75) {
        row = r + 1;
    } else {
        row = r;
        onRow = true;
    }
}

ui::DragOperation QVOpticalFlowTableView::validateRowDrop(const ui::DraggingInfo& info)
{
    // Reset first, so each refusal below also takes away the marker of an earlier position.
    _dropRow = -1;
    if (!_controller || !info.pasteboard)
        return ui::kDragOperationNone;
    int row = -1;
    bool onRow = false;
    proposedDrop(convertFromWindow(info.locationInWindow), row, onRow);
    const std::optional<int> drop = _controller->validateDrop(*info.pasteboard, row, onRow);
    setNeedsDisplay();
    if (!drop)
        return ui::kDragOperationNone;
    _dropRow = *drop;
    return ui::kDragOperationMove;
}

ui::DragOperation QVOpticalFlowTableView::draggingEntered(const ui::DraggingInfo& info)
{
    return validateRowDrop(info);
}

ui::DragOperation QVOpticalFlowTableView::draggingUpdated(const ui::DraggingInfo& info)
{
    return validateRowDrop(info);
}

void QVOpticalFlowTableView::draggingExited(const ui::DraggingInfo&)
{
    _dropRow = -1;
    setNeedsDisplay();
}

bool QVOpticalFlowTableView::performDragOperation(const ui::DraggingInfo& info)
{
    // The drop uses the row accepted by the last update and does not work it out again from the
    // pointer. It is copied before the reset; -1 means nothing was accepted, and the drop fails.
    const int row = _dropRow;
    _dropRow = -1;
    setNeedsDisplay();
    return _controller && info.pasteboard && row >= 0 && _controller->acceptDrop(*info.pasteboard, row);
}
