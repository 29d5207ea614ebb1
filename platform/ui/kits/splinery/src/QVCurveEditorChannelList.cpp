/*
 * Draws the channels of the attached curve view as rows of equal height and turns presses on them
 * into selections in that view. A row number is an index into the view's channel vector, so a row
 * means another channel once the view is given other channels. Two selections live side by side:
 * the rows held here for highlighting and dragging, and the view's own list of curves and keys.
 * mouseDown remembers the pressed row, mouseDragged may turn it into a drag session, and mouseUp
 * forgets it. Whether a drag or a drop is accepted is decided by the list controller.
 */
#include <splinery/QVCurveEditorChannelList.h>

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveEditorCtrlBase.h>
#include <splinery/QVCurveEditorListController.h>
#include <splinery/QVCurveEditorViewBase.h>

#include <paramlink/QVChannel.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kResetChannelCommand = "animMenuResetChannel:";

} // namespace

QVCurveEditorChannelList::QVCurveEditorChannelList(const ui::Rect& frame) : ui::View(frame)
{
    // The view and its controller are looked up when the command fires, not when it is registered,
    // so either may come or go in the meantime.
    addCommand(kResetChannelCommand, [this](void*) {
        if (_view && _view->controller())
            _view->controller()->resetSelectedChannels();
    });
}

QVCurveEditorChannelList::~QVCurveEditorChannelList() = default;

std::string QVCurveEditorChannelList::nameOfChannel(const QVChannel& channel) const
{
    if (_view)
        if (QVCurveEditorAppDelegate* delegate = _view->appDelegate())
            return delegate->displayNameOfChannel(channel).toUTF8();
    return channel.getName().toUTF8();
}

std::optional<std::size_t> QVCurveEditorChannelList::rowAt(ui::Point p) const
{
    if (!_view || p.y < 0)
        return std::nullopt;
    // The test for a negative y has to come first, as converting a negative double to an unsigned
    // type is undefined. A point exactly on a row's top edge belongs to that row: y equal to
    // kRowHeight gives row 1.
    const auto row = static_cast<std::size_t>(std::floor(p.y / kRowHeight));
    if (row >= _view->channels().size())
        return std::nullopt;
    return row;
}

std::string QVCurveEditorChannelList::columnAt(ui::Point p) const
{
    return p.x - bounds().minX() < kColorColumnWidth ? "Color" : "Name";
}

// Answers null for a row past the end, so a caller holding row numbers from before a change of
// channels must expect null.
QVChannel* QVCurveEditorChannelList::channelOfRow(std::size_t row) const
{
    return _view && row < _view->channels().size() ? _view->channels()[row] : nullptr;
}

void QVCurveEditorChannelList::selectRow(std::size_t row, bool extend)
{
    if (!extend)
        _selectedRows.clear();
    if (!isRowSelected(row))
        _selectedRows.push_back(row);
    setNeedsDisplay();
}

bool QVCurveEditorChannelList::isRowSelected(std::size_t row) const
{
    return std::find(_selectedRows.begin(), _selectedRows.end(), row) != _selectedRows.end();
}

void QVCurveEditorChannelList::rightMouseDown(const ui::Event& e)
{
    const std::optional<std::size_t> row = rowAt(convertFromWindow(e.locationInWindow));
    if (!_view || !row)
        return;
    QVChannel* channel = _view->channels()[*row];
    // The view's selection is replaced by this one channel because the menu's command resets
    // whatever channels that selection names.
    _view->selection().clear();
    _view->selection().addCurve(channel);
    for (std::uint64_t handle : channel->getKeyframes())
        _view->selection().add(channel, handle);
    _view->setNeedsDisplay();
    selectRow(*row, false);
    _channelMenu = std::make_shared<ui::Menu>();
    ui::MenuItem& reset = _channelMenu->addItem("Reset Channel", kResetChannelCommand);
    reset.setTarget(this);
    reset.setEnabled(_view->controller() != nullptr);
    if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(_channelMenu, *w, e.locationInWindow);
}

ui::DragOperation QVCurveEditorChannelList::draggingEntered(const ui::DraggingInfo& info)
{
    if (!_curveListController)
        return ui::kDragOperationNone;
    // Below the last row the row argument is empty; the controller is asked all the same.
    return _curveListController->validateDrop(info, rowAt(convertFromWindow(info.locationInWindow)), -1);
}

bool QVCurveEditorChannelList::performDragOperation(const ui::DraggingInfo& info)
{
    return _curveListController && _curveListController->acceptDrop(info, rowAt(convertFromWindow(info.locationInWindow)), -1);
}

void QVCurveEditorChannelList::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::rgb(0.2, 0.2, 0.2));
    painter.fillRect(b);
    if (!_view)
        return;
    ui::TextAttributes text;
    text.font.size = 11;
    text.color = ui::Color::rgb(0.85, 0.85, 0.85);
    text.lineBreak = ui::LineBreak::truncateTail;
    const std::vector<QVChannel*>& channels = _view->channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const double y = b.minY() + kRowHeight * static_cast<double>(i);
        if (isRowSelected(i)) {
            painter.setFillColor(ui::Color::rgb(0.28, 0.36, 0.5));
            painter.fillRect(ui::Rect(b.minX(), y, b.width(), kRowHeight));
        }
        // The swatch takes its colour by row index, as the view does for the curve of that index,
        // so the two match.
        painter.setFillColor(_view->colorForChannel(i));
        painter.fillRect(ui::Rect(b.minX() + 6, y + 5, 8, 8));
        painter.drawText(nameOfChannel(*channels[i]), ui::Rect(b.minX() + 20, y + 2, b.width() - 24, kRowHeight - 2),
                         text);
    }
}

void QVCurveEditorChannelList::mouseDown(const ui::Event& e)
{
    _pressedAt = convertFromWindow(e.locationInWindow);
    const std::optional<std::size_t> row = rowAt(_pressedAt);
    // Stored even when empty, so a press below the rows wipes the row of an earlier press and
    // mouseDragged starts nothing.
    _pressedRow = row;
    if (!_view || !row)
        return;
    if (!(e.modifierFlags & ui::kShiftKeyMask))
        _view->selection().clear();
    // The row picks the whole curve, and with it its keys.
    QVChannel* channel = _view->channels()[*row];
    _view->selection().addCurve(channel);
    for (std::uint64_t handle : channel->getKeyframes())
        _view->selection().add(channel, handle);
    _view->setNeedsDisplay();
}

void QVCurveEditorChannelList::mouseDragged(const ui::Event& e)
{
    if (!_pressedRow || _dragSession || !_curveListController)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // Moving kDragStart along either axis is enough to start; a smaller move on both still counts
    // as a click.
    if (std::abs(p.x - _pressedAt.x) < kDragStart && std::abs(p.y - _pressedAt.y) < kDragStart)
        return;
    std::vector<std::size_t> rows = _selectedRows;
    // With rows 1 and 3 selected, dragging row 3 carries both, while dragging row 2 carries row 2
    // alone.
    if (!isRowSelected(*_pressedRow))
        rows = {*_pressedRow};
    // Forgotten before the write, so that a refused write is not tried again at each further move
    // of the same press.
    _pressedRow.reset();
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!_curveListController->writeItems(rows, board))
        return;
    _dragSession = std::make_unique<ui::DragSession>(board, this, ui::kDragOperationEvery, ui::kDragOperationNone);
    // Set before begin, so that an end reported during begin is not missed. Resetting the pointer
    // directly here would destroy this callback while it runs, hence the detour through
    // releaseAfterCallbacks.
    _dragSession->ended = [this](ui::DragOperation) {
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    _dragSession->begin(e.modifierFlags);
}

void QVCurveEditorChannelList::mouseUp(const ui::Event& /*e*/) { _pressedRow.reset(); }
