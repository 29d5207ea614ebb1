/*
 * Turns keys, clicks, row drags and drops on the media table into calls on the shared command
 * table, the scene and the list module. A drop point becomes an item and index in proposedDropAt;
 * updateDrop asks the list about that proposal and keeps it in _dropHighlight, and
 * performDragOperation works it out afresh before handing it over. Without a list, drops and
 * outgoing drags are refused and the context menu is the base class's.
 */
#include <Talvex/UI/QVFootageListOutlineView.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <widgetry/WGCommandsController.h>

#include <algorithm>
#include <cmath>

namespace {

/// The function keys the command table takes first.
bool isCommandKey(const std::string& characters)
{
    // U+F702 left, U+F703 right, U+F72C page up, U+F72D page down, in UTF-8.
    static const char* const keys[] = {"\xEF\x9C\x82", "\xEF\x9C\x83", "\xEF\x9C\xAC", "\xEF\x9C\xAD"};
    for (const char* key : keys)
        if (characters.rfind(key, 0) == 0)
            return true;
    return false;
}

} // namespace

QVFootageListOutlineView::QVFootageListOutlineView(const ui::Rect& frame) : VHOutlineView(frame) {}

QVFootageListOutlineView::~QVFootageListOutlineView() = default;

void QVFootageListOutlineView::keyDown(const ui::Event& e)
{
    if (isCommandKey(e.charactersIgnoringModifiers)) {
        // The command table's binding of the key (its first character) with
        // the device-independent modifiers only.
        WGCommandsController& commands = WGCommandsController::sharedController();
        // Each key that passes isCommandKey is three bytes long in UTF-8, so three bytes are
        // exactly one character.
        const std::string first = e.charactersIgnoringModifiers.substr(0, 3);
        if (const std::shared_ptr<const WGCommand> command =
                commands.commandWithCharacter(first, e.modifierFlags & ui::kDeviceIndependentModifierFlagsMask))
            if (commands.performCommand(*command))
                return;
    }
    VHOutlineView::keyDown(e);
}

void QVFootageListOutlineView::mouseDown(const ui::Event& e)
{
    // Disarmed before anything else, because the double-click branch returns without arming again.
    armRowDrag({}, false);
    const ui::Point p = convertFromWindow(e.locationInWindow);
    if (e.clickCount == 2) {
        // The media viewer on the row's file; nothing else.
        auto* row = dynamic_cast<QVFootageNodeWrapper*>(itemAtRow(rowAtPoint(p)));
        // The cast gives null for any other kind of item and footage() gives null for an object
        // that is not footage; either way the double click ends here.
        if (QVFootage* footage = row ? row->footage() : nullptr)
            QVFootageViewerWindow::showViewer(footage->getURL());
        return;
    }
    VHOutlineView::mouseDown(e);
    // A press that stays on a selected row may become a drag of the
    // selection (not a row-height drag, which the base took).
    const long row = rowAtPoint(p);
    // Asked after the base has handled the press, so the selection tested is the one the press
    // left behind.
    armRowDrag(p, row >= 0 && isRowSelected(row));
}

bool QVFootageListOutlineView::writeDraggedRows(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board,
                                                unsigned)
{
    return _list && _list->writeItems(items, board);
}

void QVFootageListOutlineView::draggedRowsEnded(ui::DragOperation)
{
    // Done however the drag ended, since the operation is ignored.
    QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
}

// --- Drops

std::vector<std::string> QVFootageListOutlineView::registeredDraggedTypes() const
{
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType};
}

QVFootageListOutlineView::ProposedDrop QVFootageListOutlineView::proposedDropAt(ui::Point p) const
{
    ProposedDrop out;
    const long row = rowAtPoint(p);
    if (row < 0) {
        // Below every row: after the last.
        out.index = numberOfRows();
        return out;
    }
    const ui::Rect r = rectOfRow(row);
    // How far down the row the point lies, from 0 to 1; the floor of 1.0 avoids dividing by a zero
    // height. In a row 40 high that starts at 100, y = 108 gives 0.2 (before the row), 120 gives
    // 0.5 (onto it) and 135 gives 0.875 (after it).
    const double f = (p.y - r.minY()) / std::max(1.0, r.height());
    if (f >= 0.25 && f <= 0.75) {
        out.item = itemAtRow(row);
        out.index = -1;
        out.row = row;
        return out;
    }
    out.index = f < 0.5 ? row : row + 1;
    // The gap after the last row has no row to mark: with 5 rows, the lower quarter of row 4 gives
    // index 5 and row −1.
    out.row = out.index < numberOfRows() ? out.index : -1;
    return out;
}

ui::DragOperation QVFootageListOutlineView::updateDrop(const ui::DraggingInfo& info)
{
    ui::DragOperation operation = ui::kDragOperationNone;
    ProposedDrop proposed;
    if (_list && info.pasteboard) {
        proposed = proposedDropAt(convertFromWindow(info.locationInWindow));
        operation = _list->validateDrop(*info.pasteboard, info.sourceOperationMask, proposed.item, proposed.index);
    }
    // A refused drop resets the highlight, so no row stays marked from an earlier position.
    _dropHighlight = operation != ui::kDragOperationNone ? proposed : ProposedDrop();
    setNeedsDisplay();
    return operation;
}

ui::DragOperation QVFootageListOutlineView::draggingEntered(const ui::DraggingInfo& info) { return updateDrop(info); }

ui::DragOperation QVFootageListOutlineView::draggingUpdated(const ui::DraggingInfo& info) { return updateDrop(info); }

void QVFootageListOutlineView::draggingExited(const ui::DraggingInfo&)
{
    _dropHighlight = ProposedDrop();
    setNeedsDisplay();
}

bool QVFootageListOutlineView::performDragOperation(const ui::DraggingInfo& info)
{
    _dropHighlight = ProposedDrop();
    setNeedsDisplay();
    if (!_list || !info.pasteboard)
        return false;
    // Computed from the release point, as the stored highlight has just been reset; the list gets
    // the same kinds of argument as in validateDrop.
    const ProposedDrop proposed = proposedDropAt(convertFromWindow(info.locationInWindow));
    return _list->acceptDrop(*info.pasteboard, info.sourceOperationMask, proposed.item, proposed.index);
}

std::shared_ptr<ui::Menu> QVFootageListOutlineView::menuForEvent(const ui::Event& e)
{
    QVDocument* document = _list ? _list->currentQVDocument() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    const long row = rowAtPoint(convertFromWindow(e.locationInWindow));
    if (!scene)
        return VHOutlineView::menuForEvent(e);
    if (row < 0) {
        scene->clearSelection();
        document->postNotification(0x20);
        return menu();
    }
    auto* wrapper = dynamic_cast<QVFootageNodeWrapper*>(itemAtRow(row));
    if (QVSceneNode* node = wrapper ? wrapper->sceneNode() : nullptr) {
        // A node that is already selected keeps the whole selection, so a right-click on one of
        // several selected rows does not reduce it to one.
        if (!node->isSelected()) {
            scene->selectObject(node, false, false);
            document->postNotification(0x20);
        }
    }
    // Also returned when the row has no scene node; it is null until setObjectMenu has been given
    // a menu.
    return _objectMenu;
}
