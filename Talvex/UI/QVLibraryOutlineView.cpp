/*
 * Turns mouse, key and drag events on a library list into calls on its module, which supplies the
 * rows and carries out opening, renaming and drops. A press stores the hit cell, and the release
 * may schedule a rename that reads it half a second later; a drag, a new press or a direct edit
 * drops that schedule. While a cell is edited, a separate field lies over it and reports back
 * through callbacks. Handlers that reach the module test its pointer first.
 */
#include <Talvex/UI/QVLibraryOutlineView.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <widgetry/WGFieldEditor.h>
#include <Talvex/Undo/QVPasteList.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

QVLibraryOutlineView::QVLibraryOutlineView(QVLibraryModuleBase* module) : _module(module)
{
    setDataSource(module);
    setDelegate(module);
    setIntercellSpacing(ui::Size{8, 4});
}

// The scheduled call captures this view, so it must not outlive it.
QVLibraryOutlineView::~QVLibraryOutlineView() { cancelPendingEdit(); }

void QVLibraryOutlineView::cancelPendingEdit()
{
    // The main loop may be absent, so it is tested; the id is cleared either way.
    if (_pendingEdit && rt::MainLoop::main())
        rt::MainLoop::main()->cancelPerform(_pendingEdit);
    _pendingEdit = 0;
}

// --- Renaming in place ----------------------------------------------------------------------

void QVLibraryOutlineView::startEdit()
{
    const long row = _hitRow, column = _hitColumn;
    // Copied and cleared before the checks, so an early return leaves no old cell for a later call
    // to edit.
    _hitRow = _hitColumn = -1;
    if (row < 0 || column < 0 || _fieldEditor || !_module || row >= numberOfRows() || !isRowSelected(row) ||
        column >= static_cast<long>(tableColumns().size()))
        return;
    WGOutlineItem* item = itemAtRow(row);
    WGTableColumn* tableColumn = tableColumns()[static_cast<std::size_t>(column)].get();
    if (!item || !_module->shouldEditTableColumn(tableColumn, item))
        return;
    // The text shown before editing is kept by value in the callback below, to tell a real change
    // from an untouched name.
    const std::string text = wgStringValue(_module->objectValueForTableColumn(*this, tableColumn, item));
    _endedFieldEditor.reset();
    _editedRow = row;
    _editedColumn = column;
    WGFieldEditor::Client client;
    client.textDidEndEditing = [this, text](const std::string& typed) {
        // Copied first because removeFieldEditor() sets both members back to -1.
        const long editedRow = _editedRow, editedColumn = _editedColumn;
        removeFieldEditor();
        // The rows may have changed while the field was up, so the position is checked again.
        // Testing the row against zero covers the column too, as both are set and reset together.
        if (!_module || typed == text || editedRow < 0 || editedRow >= numberOfRows() ||
            editedColumn >= static_cast<long>(tableColumns().size()))
            return;
        // The module renames the entry; Return puts no other row into editing.
        if (WGOutlineItem* edited = itemAtRow(editedRow))
            _module->setObjectValue(*this, typed, tableColumns()[static_cast<std::size_t>(editedColumn)].get(),
                                    edited);
    };
    client.cancelEdit = [this] { removeFieldEditor(); };
    _fieldEditor = std::make_shared<WGFieldEditor>(frameOfCellAtColumn(column, row), std::move(client));
    _fieldEditor->setSendsActionOnEndEditing(true);
    WGFieldEditor::present(_fieldEditor, *this, text);
}

void QVLibraryOutlineView::editColumnRow(long column, long row)
{
    // A rename still waiting from a click uses the same stored cell and would otherwise fire after
    // this one.
    cancelPendingEdit();
    _hitRow = static_cast<int>(row);
    _hitColumn = static_cast<int>(column);
    // The checks in startEdit() apply here as well: a row that is not selected is not edited.
    startEdit();
}

void QVLibraryOutlineView::endEditing()
{
    if (!_fieldEditor)
        return;
    if (_fieldEditor->isEditing())
        _fieldEditor->commitEditing(); // hands the text over and takes the field away
    removeFieldEditor();
}

void QVLibraryOutlineView::removeFieldEditor()
{
    _editedRow = _editedColumn = -1;
    WGFieldEditor::takeAway(_fieldEditor, _endedFieldEditor, *this);
}

void QVLibraryOutlineView::keyDown(const ui::Event& e)
{
    std::u32string chars;
    qvDecodeUTF8(e.charactersIgnoringModifiers, chars);
    if (chars.empty())
        return;
    const char32_t key = chars.front();
    // Line feed and carriage return both make the selected entry the root folder. With no
    // selection the key is swallowed.
    if (key == 10 || key == 13) {
        if (_module && selectedRow() >= 0)
            _module->setRootFolder(QVLibraryModuleBase::entryOfItem(itemAtRow(selectedRow())));
        return;
    }
    // Swallowed here, so that a delete key does not become part of the type-select string.
    if (key == 127 || key == ui::kDeleteFunctionKey)
        return;
    // Has to come before the tests below, which would pass the key on to the outline or to
    // type-select.
    if (key == ui::kUpArrowKey && (e.modifierFlags & ui::kCommandKeyMask))
        return;
    if (key >= 0xF700 && key <= 0xF8FE) {
        WGOutlineView::keyDown(e);
        return;
    }
    typeSelect(e);
}

// Selects the first readable entry whose name sorts at or after the typed text. With Alpha, Beta
// and Gamma, "b" selects Beta, and "z" runs to the end and selects Gamma.
void QVLibraryOutlineView::typeSelect(const ui::Event& e)
{
    if (!_module)
        return;
    _module->appendSearchString(e.characters, e.timestamp);
    const std::string search = _module->getSearchString();
    std::vector<std::pair<QVLibraryEntry*, long>> rows;
    for (long row = 0; row < numberOfRows(); ++row)
        if (QVLibraryEntry* entry = QVLibraryModuleBase::entryOfItem(itemAtRow(row)))
            rows.emplace_back(entry, row);
    // The loop below stops at the first name that is not smaller, which needs names in ascending
    // order whatever order the rows are in. Each entry carries its row number along, and the
    // stable sort keeps equal names in row order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first->compareDisplayName(*b.first) < 0; });
    long target = -1;
    for (const auto& [entry, row] : rows) {
        if (!entry->isReadable())
            continue;
        target = row; // the last readable one when none comes after
        if (QVLibraryText::compareLocalized(entry->getDisplayName(), search) >= 0)
            break;
    }
    if (target < 0)
        return;
    selectRowIndexes({target}, false);
    // Scrolls no further than needed. With 100 to 300 visible, a row from 310 to 330 scrolls the
    // top to 330 - 200 = 130; a row already in view moves nothing.
    const ui::Rect r = rectOfRow(target);
    const ui::Rect visible = visibleRect();
    if (r.minY() < visible.minY())
        scrollClipViewTo(ui::Point{visible.minX(), r.minY()});
    else if (r.maxY() > visible.maxY())
        scrollClipViewTo(ui::Point{visible.minX(), r.maxY() - visible.height()});
}

void QVLibraryOutlineView::mouseDown(const ui::Event& e)
{
    // Done before the row is looked up, so the press is matched against the rows as they stand
    // after the module has taken the typed name.
    endEditing();
    cancelPendingEdit();
    _hitRow = _hitColumn = -1;
    _didDrag = false;
    _mayDrag = false;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const long row = rowAtPoint(p);
    QVLibraryEntry* entry = row >= 0 ? QVLibraryModuleBase::entryOfItem(itemAtRow(row)) : nullptr;
    if (!entry || !entry->isReadable()) {
        WGOutlineView::mouseDown(e);
        return;
    }
    if (e.clickCount == 2) {
        if (_module)
            _module->openEntry(entry);
        return;
    }
    // Asked before the outline handles the press, which can change the selection. A first click
    // therefore only selects, and a later one can start a rename.
    if (isRowSelected(row)) {
        _hitRow = static_cast<int>(row);
        _hitColumn = static_cast<int>(columnAtPoint(p));
    }
    WGOutlineView::mouseDown(e);
    _didDrag = false;
    _mouseDownPoint = p;
    // Asked after the outline has handled the press, so a row selected by this very press can be
    // dragged at once.
    _mayDrag = isRowSelected(row);
}

void QVLibraryOutlineView::mouseDragged(const ui::Event& e)
{
    WGOutlineView::mouseDragged(e);
    if (!_mayDrag || _dragSession)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // Each axis is measured alone: a move of 3 by 3 is still a click, 4 by 0 is a drag.
    if (std::abs(p.x - _mouseDownPoint.x) <= 3 && std::abs(p.y - _mouseDownPoint.y) <= 3)
        return;
    _mayDrag = false;
    _didDrag = true;
    // Without a hit cell the release cannot schedule a rename.
    _hitRow = _hitColumn = -1;
    startDrag(e);
}

void QVLibraryOutlineView::mouseUp(const ui::Event& e)
{
    _mayDrag = false;
    // A release on the text of a row that was selected before the press
    // starts editing it half a second later; a second click in that time
    // (a double click) cancels it, and so does a drag.
    const ui::Point p = convertFromWindow(e.locationInWindow);
    if (_hitRow >= 0 && _hitColumn >= 0 && !_didDrag && !_dragSession &&
        frameOfCellAtColumn(_hitColumn, _hitRow).contains(p) && rt::MainLoop::main()) {
        cancelPendingEdit();
        _pendingEdit = rt::MainLoop::main()->performAfter(0.5, [this] {
            // The id is spent once the call runs; clearing it keeps hasPendingEdit() true to the
            // facts.
            _pendingEdit = 0;
            startEdit();
        });
    }
    _didDrag = false;
    WGOutlineView::mouseUp(e);
}

void QVLibraryOutlineView::startDrag(const ui::Event& e)
{
    if (!_module)
        return;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!_module->writeEntriesToPasteboard(_module->getSelectedEntries(), board))
        return;
    _dragSession = std::make_unique<ui::DragSession>(board, this, draggingSourceOperationMaskForLocal(true),
                                                     draggingSourceOperationMaskForLocal(false));
    // Set before begin(), so the handler is in place however soon the drag ends.
    _dragSession->ended = [this](ui::DragOperation operation) {
        _didDrag = true;
        // Dropped on the Trash: the dragged files go.
        if (operation == ui::kDragOperationDelete && _module) {
            _module->dragEndedOnTrash(rt::Pasteboard::drag());
        } else if (_module && numberOfSelectedRows() == 1) {
            // Elsewhere: the one selected row is shown in the preview again.
            _module->updateApplyButtonState();
            _module->setPreviewedEntry(QVLibraryModuleBase::entryOfItem(itemAtRow(selectedRow())));
        }
        // The board's copies go with the drag.
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        // This closure belongs to the session, so destroying the session here would free the
        // code's own captures while it runs.
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    _dragSession->begin(e.modifierFlags);
}

std::shared_ptr<ui::Menu> QVLibraryOutlineView::menuForEvent(const ui::Event& e)
{
    const long row = rowAtPoint(convertFromWindow(e.locationInWindow));
    QVLibraryEntry* entry = row >= 0 ? QVLibraryModuleBase::entryOfItem(itemAtRow(row)) : nullptr;
    // A row outside the selection is selected first, so the menu acts on what was clicked. A row
    // already selected leaves a multiple selection whole.
    if (entry && entry->isReadable() && !isRowSelected(row) &&
        (!_module || _module->shouldSelectItem(*this, itemAtRow(row))))
        selectRowIndexes({row}, false);
    if (_module && entry)
        return _module->menuForSelection(_module->commandTarget());
    return WGOutlineView::menuForEvent(e);
}

void QVLibraryListOutlineHeaderView::mouseDown(const ui::Event& e)
{
    // The typed name is handed over before the header acts on the click, while the edited row and
    // column still match the cell.
    if (auto* list = dynamic_cast<QVLibraryOutlineView*>(tableView()))
        list->endEditing();
    if (ui::Window* w = window())
        w->makeFirstResponder(tableView());
    WGTableHeaderView::mouseDown(e);
}

QVNavOutlineDateCell::QVNavOutlineDateCell() { setEditable(false); }

// Copies as its own class, so the copy keeps the drawing below.
std::shared_ptr<WGCell> QVNavOutlineDateCell::copy() const { return std::make_shared<QVNavOutlineDateCell>(*this); }

void QVNavOutlineDateCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    ui::Rect lower = cellFrame;
    // A frame 17 high draws as 15; one of 1 is held at 0 instead of going negative.
    lower.size.height = std::max(0.0, cellFrame.height() - 2);
    WGTextFieldCell::drawWithFrame(painter, lower, controlView);
}

// --- Drops ----------------------------------------------------------------------------------

std::vector<std::string> QVLibraryOutlineView::registeredDraggedTypes() const
{
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType};
}

ui::DragOperation QVLibraryOutlineView::draggingEntered(const ui::DraggingInfo& info)
{
    if (!_module)
        return ui::kDragOperationNone;
    _module->draggingEntered(info);
    return draggingUpdated(info);
}

// The last argument is 0 for a file and -1 for a folder or for the space below the rows, where the
// entry is null.
ui::DragOperation QVLibraryOutlineView::draggingUpdated(const ui::DraggingInfo& info)
{
    if (!_module)
        return ui::kDragOperationNone;
    const long row = rowAtPoint(convertFromWindow(info.locationInWindow));
    QVLibraryEntry* entry = row >= 0 ? QVLibraryModuleBase::entryOfItem(itemAtRow(row)) : nullptr;
    // A closed folder the drag rests on opens.
    dragHoverRow(row);
    // A file's row proposes a drop between rows, which goes to its folder.
    return _module->validateOutlineDrop(info, entry, entry && entry->isLeaf() ? 0 : -1);
}

void QVLibraryOutlineView::draggingExited(const ui::DraggingInfo& info)
{
    // Leaving counts as a drag that dropped nothing.
    dragHoverEnded(false);
    if (_module)
        _module->draggingExited(info, this);
}

bool QVLibraryOutlineView::performDragOperation(const ui::DraggingInfo& info)
{
    // Validates once more at the release point, so that getDropParent() is read after the module
    // has seen the final position.
    if (!_module || draggingUpdated(info) == ui::kDragOperationNone) {
        dragHoverEnded(false);
        return false;
    }
    const bool done = _module->acceptOutlineDrop(info, _module->getDropParent(), -1);
    dragHoverEnded(done);
    return done;
}
