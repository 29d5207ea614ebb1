/*
 * Runs an outline list of layers: it paints row backgrounds, edits names and numbers in place, and
 * handles keys, menus, drags and drops. Model changes go through the data source, which
 * setDataSource narrows to the richer type these features need. An edit starts in beginEditingName
 * or beginEditingValue, gets its characters from keyDown, and ends in commitEditing or
 * abortEditing; two flags that exclude each other say which kind is running. The edited cell is
 * remembered by row and column number, so reloadData ends an edit before the rows can move. During
 * a drag, proposedDropAt turns a point into a parent and index, the data source judges it, and
 * draw marks the result. The header view ends a running edit before it handles its own clicks.
 */
#include <Talvex/UI/QVLayerListOutlineView.h>

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <Talvex/Undo/QVPasteList.h>

#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/DragSession.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

QVLayerListOutlineDataSource::~QVLayerListOutlineDataSource() = default;

// Kind 0 is not 1, so drawRow still fills an unselected row with the colour for this kind.
int QVLayerListOutlineDataSource::backgroundColorForRow(QVLayerListOutlineView&, long) { return 0; }

// False lets a press in the column change the selection as usual; see selectRowIndexes.
bool QVLayerListOutlineDataSource::shouldIgnoreSelectionButKeepTrackingInColumn(QVLayerListOutlineView&,
                                                                                WGTableColumn*)
{
    return false;
}

std::shared_ptr<ui::Menu> QVLayerListOutlineDataSource::contextMenuForItem(QVLayerListOutlineView&, WGOutlineItem*,
                                                                           int)
{
    return nullptr;
}

std::string QVLayerListOutlineDataSource::nameForEditing(WGOutlineItem*) { return {}; }
// False means the name was not taken, and commitEditing passes that answer on to its caller.
bool QVLayerListOutlineDataSource::setNameValue(WGOutlineItem*, const std::string&) { return false; }
bool QVLayerListOutlineDataSource::writeItems(const std::vector<WGOutlineItem*>&, rt::Pasteboard&, unsigned)
{
    return false;
}
ui::DragOperation QVLayerListOutlineDataSource::validateDrop(rt::Pasteboard&, ui::DragOperation, WGOutlineItem*, long,
                                                             WGTableColumn*)
{
    return ui::kDragOperationNone;
}
bool QVLayerListOutlineDataSource::acceptDrop(rt::Pasteboard&, ui::DragOperation, WGOutlineItem*, long, WGTableColumn*)
{
    return false;
}
void QVLayerListOutlineDataSource::dragEnded(rt::Pasteboard&, ui::DragOperation) {}
// With no menu, popUpBlendMenu returns false and mouseDown treats the click as an ordinary press.
std::shared_ptr<ui::Menu> QVLayerListOutlineDataSource::blendMenuForItem(WGOutlineItem*) { return nullptr; }

QVLayerListOutlineView::QVLayerListOutlineView(const ui::Rect& frame) : VHOutlineView(frame)
{
    // The list installs its own header class because a click there has to end a running edit of
    // the table first.
    setHeaderView(std::make_shared<QVLayerListOutlineHeaderView>(ui::Rect(0, 0, frame.width(), 17)));
}

QVLayerListOutlineView::~QVLayerListOutlineView() = default;

void QVLayerListOutlineView::setDataSource(WGOutlineViewDataSource* source)
{
    // A null source, or one of another type, leaves _layerSource null while the base class still
    // gets the source. Editing, drops and menus therefore test _layerSource before they use it.
    _layerSource = dynamic_cast<QVLayerListOutlineDataSource*>(source);
    VHOutlineView::setDataSource(source);
}

WGDragOperation QVLayerListOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    // Inside the application the drop target may choose any operation; elsewhere the rows can only
    // be copied.
    return local ? kWGDragOperationEvery : kWGDragOperationCopy;
}

void QVLayerListOutlineView::setEditingName(bool editing)
{
    // Switching one kind of edit on switches the other off, so keyDown and textDidEndEditing can
    // treat them as alternatives. Switching one off leaves the other as it is, which lets
    // abortEditing clear both in turn.
    _isEditingName = editing;
    if (editing)
        _isEditingParameter = false;
}

void QVLayerListOutlineView::setEditingParameter(bool editing)
{
    _isEditingParameter = editing;
    if (editing)
        _isEditingName = false;
}

// --- Drawing

ui::Color QVLayerListOutlineView::getRowColor(int kind)
{
    // Any kind outside 1 to 3, such as the default 0, gets the plain row colour.
    switch (kind) {
    case 1:
        return ContextSpecificAdditions::qvLayerListLayerRowColor();
    case 2:
        return ContextSpecificAdditions::qvLayerListBehaviorEffectRowColor();
    case 3:
        return ContextSpecificAdditions::qvLayerListRelatedRowColor();
    default:
        return ContextSpecificAdditions::qvLayerListRowColor();
    }
}

void QVLayerListOutlineView::drawRow(ui::Painter& painter, long row, const ui::Rect& clip)
{
    if (_layerSource) {
        const int kind = _layerSource->backgroundColorForRow(*this, row);
        // Rows of kind 1 and selected rows get no fill here; their background is left to the base
        // class.
        if (kind != 1 && !isRowSelected(row)) {
            const ui::Rect r = rectOfRow(row).intersection(clip);
            if (!r.isEmpty()) {
                painter.setFillColor(rowColorForKind(kind));
                painter.fillRect(r);
            }
        }
    }
    // The base class draws after the fill, otherwise the colour would cover the row's contents.
    VHOutlineView::drawRow(painter, row, clip);
}

// --- Keys

namespace {

// Decodes the first UTF-8 sequence, or gives 0 for empty text. The lead byte tells how many bytes
// follow and how many of its own bits count. For EF 9C 80, n is 2 and the mask 0x0F: 0xF, then
// 0x3DC, then 0xF700, the start of the range keyDown treats as function keys. The loop also stops
// at the end of the string, so a cut-off sequence reads nothing past it.
char32_t firstCharacter(const std::string& utf8)
{
    if (utf8.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    if (s[0] < 0x80)
        return s[0];
    int n = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    char32_t c = s[0] & (0x3F >> n);
    for (int i = 1; i <= n && i < static_cast<int>(utf8.size()); ++i)
        c = (c << 6) | (s[i] & 0x3F);
    return c;
}

bool isArrow(char32_t c)
{
    return c == ui::kUpArrowKey || c == ui::kDownArrowKey || c == ui::kLeftArrowKey || c == ui::kRightArrowKey;
}

bool isPageKey(char32_t c)
{
    return c == ui::kHomeKey || c == ui::kEndKey || c == ui::kPageUpKey || c == ui::kPageDownKey;
}

} // namespace

/// The command bound to the key's first character with its
/// device-independent modifiers.
std::shared_ptr<const WGCommand> QVLayerListOutlineView::commandForKey(const ui::Event& e)
{
    const std::string& all = e.charactersIgnoringModifiers;
    std::size_t n = all.empty() ? 0 : 1;
    // Continuation bytes look like 10xxxxxx, so this widens n to the whole first character and the
    // lookup never gets half a sequence. Empty text stays at 0 and looks up an empty string.
    while (n < all.size() && (static_cast<unsigned char>(all[n]) & 0xC0) == 0x80)
        ++n;
    return WGCommandsController::sharedController().commandWithCharacter(
        all.substr(0, n), e.modifierFlags & ui::kDeviceIndependentModifierFlagsMask);
}

bool QVLayerListOutlineView::performKeyCommand(const ui::Event& e)
{
    // The application's command table.
    const std::shared_ptr<const WGCommand> command = commandForKey(e);
    // False, for no bound command or one that was not performed, lets keyDown hand the key to the
    // base class.
    return command && WGCommandsController::sharedController().performCommand(*command);
}

void QVLayerListOutlineView::keyDown(const ui::Event& e)
{
    CurrentEventScope scope(*this, e);
    const char32_t c = firstCharacter(e.charactersIgnoringModifiers);
    // While a value is edited every key ends here, so neither the command table nor the list's own
    // navigation sees it.
    if (_isEditingParameter) {
        if (c == ui::kReturnCharacter || c == 3 /* Enter */) {
            // Text that is no number beeps and leaves the edit open, with what was typed still in
            // place.
            commitEditing();
        } else if (c == ui::kEscapeCharacter) {
            abortEditing();
        } else if (c == ui::kDeleteCharacter) {
            // Removing one byte removes one character, because textDidChange lets through only
            // ASCII signs, digits, point and exponent. No new check is needed: a number's
            // beginning stays one when its end is cut off.
            if (_replaceOnType)
                _editedValue.clear();
            else if (!_editedValue.empty())
                _editedValue.pop_back();
        } else if (!(e.modifierFlags & (ui::kCommandKeyMask | ui::kControlKeyMask)) && c >= 0x20 && c != 0x7F &&
                   !(c >= 0xF700 && c <= 0xF8FF)) {
            // Only printable text comes this far: control characters, function keys and Command or
            // Control chords fail the test above. With the old value still marked for replacement,
            // typing 5 and then 0 gives "50", not the old digits with "50" behind them.
            if (_replaceOnType)
                _editedValue.clear();
            _editedValue += e.characters;
            textDidChange();
        }
        // Any key ends the replace state, even one that was ignored, so later typing adds to the
        // text that is there.
        _replaceOnType = false;
        setNeedsDisplay();
        return;
    }
    if (_isEditingName) {
        // The keys work on a copy of the field's text, which goes back in one place below.
        std::string text = _fieldEditor.stringValue();
        bool changed = false;
        if (c == ui::kReturnCharacter || c == 3 /* Enter */) {
            commitEditing();
        } else if (c == ui::kEscapeCharacter) {
            abortEditing();
        } else if (c == ui::kDeleteCharacter && _replaceOnType) {
            // The whole name counts as selected just after the edit began, so Delete empties it.
            // Committing the empty text keeps the old name.
            text.clear();
            changed = true;
        } else if (c == ui::kDeleteCharacter) {
            // One character (a whole UTF-8 sequence) off the end.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                text.pop_back();
            if (!text.empty())
                text.pop_back();
            changed = true;
        } else if (!(e.modifierFlags & (ui::kCommandKeyMask | ui::kControlKeyMask)) && c >= 0x20 && c != 0x7F &&
                   !(c >= 0xF700 && c <= 0xF8FF)) {
            if (_replaceOnType)
                text.clear();
            text += e.characters;
            changed = true;
        }
        // After a commit or an abort the field has been emptied, and writing the old copy back
        // would fill it again. Only the branches that changed the text set this flag.
        if (changed) {
            _fieldEditor.setObjectValue(text);
            textDidChange();
        }
        _replaceOnType = false;
        setNeedsDisplay();
        return;
    }
    if (c == ui::kReturnCharacter && numberOfSelectedRows() == 1 && !(e.modifierFlags & ui::kCommandKeyMask)) {
        // When the row cannot be edited, for example because it is locked, Return goes on to the
        // ordinary key handling below.
        if (beginEditingName(selectedRow()))
            return;
    }
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    // Command with an arrow is not for the list: the next responder gets it, and without one the
    // key is dropped.
    if (command && isArrow(c)) {
        if (nextResponder())
            nextResponder()->keyDown(e);
        return;
    }
    // These keys try the command table first and fall back to the base class if nothing takes
    // them. Up and Down without Command are not looked up, so they go straight to the base class.
    const bool lookup = (command && isPageKey(c)) ||
                        (!command && (c == ui::kLeftArrowKey || c == ui::kRightArrowKey || isPageKey(c))) ||
                        (c == U' ' && !_isEditingName);
    if (lookup && performKeyCommand(e))
        return;
    VHOutlineView::keyDown(e);
}

void QVLayerListOutlineView::keyUp(const ui::Event& e)
{
    // Space coming up while no name is edited: the Space command's up action.
    if (!_isEditingName && firstCharacter(e.charactersIgnoringModifiers) == U' ')
        if (const std::shared_ptr<const WGCommand> command = commandForKey(e))
            if (WGCommandsController::sharedController().performUpCommand(*command, *this))
                return;
    // Reached by every other key, and by Space when no command is bound to it or its up action was
    // not performed.
    VHOutlineView::keyUp(e);
}

// --- Mouse

void QVLayerListOutlineView::mouseDown(const ui::Event& e)
{
    // selectRowIndexes and beginEditingName ask currentEvent() for this press while it is being
    // handled.
    CurrentEventScope scope(*this, e);
    if (_isEditingName || _isEditingParameter) {
        // A click elsewhere ends the edit (a value that is no number is
        // dropped); a click into the edited cell keeps it.
        const ui::Point p = convertFromWindow(e.locationInWindow);
        if (rowAtPoint(p) != _theEditingRow || columnAtPoint(p) != _theEditingColumn) {
            // A refused or empty name also makes commitEditing false, but its edit is already over
            // by then. Only a value that does not parse is still being edited here, and that one
            // is given up. A commit reloads the list, which is why the code below works out row
            // and column again.
            if (!commitEditing() && _isEditingParameter)
                abortEditing();
        } else {
            return;
        }
    }
    // Disarming comes before the early returns, so a press that opens a menu or an editor cannot
    // start a drag armed by an earlier press.
    armRowDrag({}, false);
    if (e.clickCount == 1 && _layerSource) {
        const ui::Point p = convertFromWindow(e.locationInWindow);
        const long column = columnAtPoint(p);
        // False means there was no menu to show for this row, and the click goes on as an ordinary
        // press.
        if (column >= 0 && tableColumns()[column]->identifier() == "Blend" && popUpBlendMenu(rowAtPoint(p)))
            return;
    }
    if (e.clickCount == 2 && _layerSource) {
        const ui::Point p = convertFromWindow(e.locationInWindow);
        const long row = rowAtPoint(p);
        const long column = columnAtPoint(p);
        auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
        if (item && column >= 0 && tableColumns()[column]->identifier() == "Name") {
            WGCell* cell = tableColumns()[column]->dataCellForRow(row);
            // Not on the name cell's buttons: those keep their own clicks.
            const bool onButton =
                cell && (cell->hitTestForEvent(e, frameOfCellAtColumn(column, row), *this) & kWGCellHitTrackableArea);
            if (!onButton && beginEditingName(row))
                return;
        }
        // A row without opacity, or a locked one, refuses the edit, and the double click is then
        // handled as an ordinary press.
        if (item && column >= 0 && tableColumns()[column]->identifier() == "Opacity" && beginEditingValue(row))
            return;
        // The row must already be selected and its node able to be isolated; otherwise the double
        // click falls through to the base class.
        if (item && column >= 0 && tableColumns()[column]->identifier() == "Preview" && item->isSelected()) {
            QVSceneNode* node = item->sceneNode();
            if (node && node->canIsolateInViewer()) {
                _layerSource->showItemInViewer(item);
                return;
            }
        }
    }
    // The flag surrounds the base call so that selectRowIndexes can tell a selection made by the
    // mouse from one made by keys or code.
    _isInMouseDown = true;
    VHOutlineView::mouseDown(e);
    _isInMouseDown = false;
    // A drag that starts on a selected row's name or preview drags the
    // selected rows.
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // Asked only after the base class has handled the press, because isRowSelected must see the
    // selection that press produced.
    const long row = rowAtPoint(p);
    const long column = columnAtPoint(p);
    // Not while the press drags a row's height.
    armRowDrag(p, row >= 0 && isRowSelected(row) && column >= 0 &&
                      (tableColumns()[column]->identifier() == "Name" ||
                       tableColumns()[column]->identifier() == "Preview"));
}

void QVLayerListOutlineView::mouseUp(const ui::Event& e)
{
    // A plain press on a row of a multiple selection chooses its row only
    // now; the clicks that keep the selection keep it here too.
    _isInMouseDown = true;
    VHOutlineView::mouseUp(e);
    _isInMouseDown = false;
}

bool QVLayerListOutlineView::writeDraggedRows(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board,
                                              unsigned modifierFlags)
{
    return _layerSource && _layerSource->writeItems(items, board, modifierFlags);
}

void QVLayerListOutlineView::draggedRowsEnded(ui::DragOperation operation)
{
    // The data source is handed the drag board here, so this has to come before the board's paste
    // list is dropped below.
    draggedImageEndedAt(dragSession()->info().locationInWindow, operation);
    // The board's copies go with the drag (a cancelled copying drag
    // leaves nothing behind).
    QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
}

void QVLayerListOutlineView::draggedImageEndedAt(ui::Point, ui::DragOperation operation)
{
    // The data source deletes the rows' objects when they went to the trash.
    if (_layerSource)
        _layerSource->dragEnded(rt::Pasteboard::drag(), operation);
}

// --- Name editing

bool QVLayerListOutlineView::beginEditingName(long row)
{
    // Answers false with nothing changed when the row cannot be named, so callers can go on with
    // the key or click.
    const long column = columnWithIdentifier("Name");
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    if (!_layerSource || !item || column < 0 || !item->objectManipulator())
        return false;
    // Only a click tells where the edit is: a key's location is no row's.
    const ui::Event* event = currentEvent();
    if (event && event->type != ui::EventType::leftMouseDown)
        event = nullptr;
    // The last argument marks the whole name for replacement by the first typed character.
    return editColumn(column, row, event, true);
}

bool QVLayerListOutlineView::editColumn(long column, long row, const ui::Event* event, bool select)
{
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    // A locked row keeps its name.
    if (!item || item->isLocked() || column < 0 || column >= numberOfColumns())
        return false;
    // An edit still open is dropped, not committed: a commit would reload the list, and the row
    // number passed in might then mean another row.
    if (_isEditingName || _isEditingParameter)
        abortEditing();
    // The row has to be recorded first, since textShouldBeginEditing looks its item up by
    // _theEditingRow.
    setEditingColumn(column);
    setEditingRow(row);
    // The cell, holding this row's name and icon, starts the edit.
    auto* cell = dynamic_cast<QVLayerNameStatusCell*>(preparedCellAtColumn(column, row));
    if (!cell)
        return false;
    // A fresh field keeps the text and style of the last edit out of this one. The cell is given
    // the field to set up and returns the rectangle where draw paints the text.
    _fieldEditor = WGTextFieldCell();
    _editFrame = cell->editWithFrame(frameOfCellAtColumn(column, row), *this, _fieldEditor, event);
    // Both flags were off before the cell was called, so a set flag means the cell accepted the
    // edit. If it did not, or the row may not be edited, the field is emptied again.
    if (!_isEditingName || !textShouldBeginEditing()) {
        setEditingName(false);
        _fieldEditor.setObjectValue(std::string());
        return false;
    }
    _replaceOnType = select;
    // The field is a plain cell that draw paints, and the typing arrives through this view's
    // keyDown, so the view itself needs the keyboard focus.
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    setNeedsDisplay();
    return true;
}

bool QVLayerListOutlineView::textShouldBeginEditing()
{
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(_theEditingRow));
    return item && !item->isLocked();
}

void QVLayerListOutlineView::textDidChange()
{
    // Names change as typed; a value keeps only what can begin a number.
    if (!_isEditingParameter || _isEditingName)
        return;
    if (isValidPartialNumber(_editedValue))
        return;
    std::string rest = _editedValue;
    // Cuts bytes off the end until the rest can begin a number: "12x" becomes "12" and "1ee"
    // becomes "1e". Empty text counts as a beginning too, so a lone "x" leaves nothing.
    while (!rest.empty()) {
        rest.pop_back();
        if (isValidPartialNumber(rest)) {
            _editedValue = rest;
            return;
        }
    }
    if (isValidPartialNumber(rest))
        _editedValue = rest;
}

bool QVLayerListOutlineView::textShouldEndEditing()
{
    if (!_isEditingParameter)
        return true;
    // Unfinished text such as "", "-" or "1e" is fine while typing but is no number, so it is
    // stopped here with a beep.
    double value = 0;
    if (parseNumber(_editedValue, value))
        return true;
    rt::Interaction::current().beep();
    return false;
}

void QVLayerListOutlineView::frameDidChange(const ui::Rect& old)
{
    // _editFrame was measured once when the name edit began and would no longer fit after a
    // resize. A value edit may stay open, because draw measures its cell anew each time.
    if (_isEditingName && (old.width() != frame().width() || old.height() != frame().height()))
        commitEditing();
    VHOutlineView::frameDidChange(old);
}

bool QVLayerListOutlineView::beginEditingValue(long row)
{
    const long column = columnWithIdentifier("Opacity");
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    if (!_layerSource || !item || column < 0 || tableColumns()[column]->isHidden() || !item->objectManipulator() ||
        !item->hasOpacity() || item->isLocked())
        return false;
    if (_isEditingName)
        commitEditing();
    char text[32];
    // Four significant digits are shown: 1 gives "1" and 0.33333 gives "0.3333".
    std::snprintf(text, sizeof text, "%.4g", item->opacity());
    _editedValue = text;
    // The first typed character or Delete replaces the number shown.
    _replaceOnType = true;
    setEditingRow(row);
    setEditingColumn(column);
    setEditingParameter(true);
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    setNeedsDisplay();
    return true;
}

// Returns true once the menu has been opened, which tells mouseDown that the press is used up.
bool QVLayerListOutlineView::popUpBlendMenu(long row)
{
    const long column = columnWithIdentifier("Blend");
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    if (!_layerSource || !item || column < 0 || tableColumns()[column]->isHidden() || !item->objectManipulator() ||
        !item->hasOpacity() || item->isLocked())
        return false;
    std::shared_ptr<ui::Menu> menu = _layerSource->blendMenuForItem(item);
    if (!menu || menu->items().empty())
        return false;
    // The row is found again by its object when the choice comes: the list
    // may have been rebuilt while the menu was up.
    const std::uint32_t id = item->nodeID();
    menu->setChooseHandler([this, id](ui::Menu& m, ui::MenuItem* chosen) {
        // The data source gets the item's position in the menu, as a double, so the order of the
        // items is part of the contract. Closing without a choice gives -1 and changes nothing.
        const int position = chosen ? m.indexOfItem(chosen) : -1;
        const long blend = columnWithIdentifier("Blend");
        if (position < 0 || blend < 0 || !dataSource())
            return;
        // If no row shows that object any longer, the choice is dropped.
        for (long r = 0; r < numberOfRows(); ++r)
            if (auto* w = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(r)); w && w->nodeID() == id) {
                dataSource()->setObjectValue(*this, static_cast<double>(position), tableColumns()[blend].get(), w);
                setNeedsDisplay();
                return;
            }
    });
    // Both handlers capture the view and not the menu: a menu that owned a reference to itself
    // would never be freed.
    menu->setCloseHandler([this](ui::Menu&) {
        // Let go once the menu's own calls have returned (without a main
        // loop the menu stays until the next one).
        if (ui::Application* app = ui::Application::shared()) {
            std::shared_ptr<ui::Menu> done = std::move(_blendCellMenu);
            app->loop().post([done] {});
        }
    });
    // The checked item is passed on as the current choice; with several checked the last one
    // counts, and -1 means none.
    int selected = -1;
    for (std::size_t i = 0; i < menu->items().size(); ++i)
        if (menu->items()[i]->state() == ui::ControlState::on)
            selected = static_cast<int>(i);
    // The member keeps the menu alive after this method returns. It is set before the menu opens
    // because the close handler takes the menu from it.
    _blendCellMenu = menu;
    const ui::Rect cell = frameOfCellAtColumn(column, row);
    if (ui::Application* app = ui::Application::shared())
        app->backend().popUpMenu(*menu, *this, cell, selected);
    else
        menu->opened();
    return true;
}

bool QVLayerListOutlineView::isValidPartialNumber(const std::string& text)
{
    // Reads an optional sign, digits with at most one point, and an optional exponent, each of
    // which may still be unfinished. So "", "-", "." and "1e-" pass, while "1-2" fails because
    // reading stops at the second sign with text left over.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '-' || text[i] == '+'))
        ++i;
    bool digits = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            digits = true;
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // An exponent needs a digit before it: "e5" and ".e5" can never become a number, however
        // much is added.
        if (!digits)
            return false;
        ++i;
        if (i < n && (text[i] == '-' || text[i] == '+'))
            ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
    }
    // Text left after the last part read means that no number begins this way.
    return i == n;
}

bool QVLayerListOutlineView::parseNumber(const std::string& text, double& value)
{
    // Only plain decimal numbers: no "inf", "nan", hexadecimal or spaces,
    // whatever the process's locale.
    if (text.empty() || !isValidPartialNumber(text))
        return false;
    // from_chars accepts a leading minus but no plus, so a plus is stepped over. A second sign
    // such as "+-5" has already been refused by the check above.
    const char* first = text.data();
    if (*first == '+')
        ++first;
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), parsed);
    // For "1e-" from_chars reads the 1 and stops at the e, short of the end, so the text is
    // refused. "1e999" is refused as out of range. The caller's value is left untouched in each
    // case.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool QVLayerListOutlineView::commitEditing()
{
    if (!_isEditingName && !_isEditingParameter)
        return false;
    // False from here leaves the edit open, whereas false from the last line comes after it has
    // closed. Callers tell the two apart by asking whether a value is still being edited.
    if (!textShouldEndEditing())
        return false;
    // What the data source took: a name it refused (or an empty one) and
    // a row gone answer false.
    _committed = false;
    textDidEndEditing();
    return _committed;
}

void QVLayerListOutlineView::textDidEndEditing()
{
    _committed = false;
    // Item, column and document are fetched first, while the remembered row still matches the
    // list; the reload below may move it.
    WGOutlineItem* item = itemAtRow(_theEditingRow);
    const long column = _theEditingColumn;
    WGTableColumn* tableColumn =
        column >= 0 && column < static_cast<long>(tableColumns().size()) ? tableColumns()[column].get() : nullptr;
    QVDocument* document = _layerSource ? _layerSource->currentQVDocument() : nullptr;
    if (_isEditingName) {
        const std::string name = _fieldEditor.stringValue();
        // The flag must be off before anything reloads: reloadData commits a running name edit and
        // would otherwise come back in here. The text is copied first because the field is emptied
        // next.
        setEditingName(false);
        _fieldEditor.setObjectValue(std::string());
        // An empty name leaves the old one.
        if (!name.empty() && _layerSource && item)
            _committed = _layerSource->setNameValue(item, name);
    } else if (_isEditingParameter) {
        double value = 0;
        // commitEditing has already checked that the text parses, so the result is not tested
        // again.
        parseNumber(_editedValue, value);
        setEditingParameter(false);
        _editedValue.clear();
        if (item && tableColumn && dataSource()) {
            // setObjectValue's outcome is not looked at: a value counts as committed once it has
            // been handed over, while a name depends on the data source's answer.
            dataSource()->setObjectValue(*this, value, tableColumn, item);
            _committed = true;
        }
    } else {
        return;
    }
    reloadData();
    // Sent after any ended edit, even when the name was refused.
    if (document)
        document->postNotification(kQVNotifyChangeDone);
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    setNeedsDisplay();
}

void QVLayerListOutlineView::abortEditing()
{
    if (!_isEditingName && !_isEditingParameter)
        return;
    // Nothing goes to the data source and nothing is reloaded. The row and column numbers keep
    // their old values, which have no effect on drawing while both flags are off.
    setEditingName(false);
    setEditingParameter(false);
    _fieldEditor.setObjectValue(std::string());
    _editedValue.clear();
    setNeedsDisplay();
}

void QVLayerListOutlineView::reloadData()
{
    // Rows may move under an edit: it ends first.
    if (_isEditingName)
        commitEditing();
    // A value half typed is not sent anywhere.
    if (_isEditingParameter)
        abortEditing();
    // After a name commit this is the second pass: textDidEndEditing has already called reloadData
    // with the flag off, which is what ends the recursion.
    VHOutlineView::reloadData();
}

void QVLayerListOutlineView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // The base class paints first, so the edit field and the drop mark lie on top of the rows.
    VHOutlineView::draw(painter, dirty);
    if (_isEditingName && _theEditingRow >= 0 && _theEditingRow < numberOfRows() && !_editFrame.isEmpty()) {
        // The field editor where the name cell put it: the text typed so
        // far on the editor's own background (the cell drew the ring).
        painter.setFillColor(ui::Color::rgb(1, 1, 1, 1));
        painter.fillRect(_editFrame);
        ui::TextAttributes style = _fieldEditor.textAttributes();
        style.lineBreak = ui::LineBreak::clip;
        painter.drawText(_fieldEditor.stringValue(),
                         ui::Rect(_editFrame.minX() + 2, _editFrame.minY(), std::max(0.0, _editFrame.width() - 4),
                                  _editFrame.height()),
                         style);
    }
    if (_isEditingParameter && _theEditingRow >= 0 && _theEditingRow < numberOfRows()) {
        // The field over the value: the number typed so far.
        const ui::Rect cell = frameOfCellAtColumn(_theEditingColumn, _theEditingRow);
        // The field is at most 18 high and centred in taller rows: a cell 40 high at y 100 puts it
        // at 100 + (40 - 18) / 2 = 111.
        const double h = std::min(cell.height(), 18.0);
        const ui::Rect field(cell.minX() + 1, cell.minY() + (cell.height() - h) / 2, std::max(0.0, cell.width() - 2), h);
        painter.setFillColor(ui::Color::rgb(1, 1, 1, 1));
        painter.fillRect(field);
        painter.setStrokeColor(ui::Color::rgb(0.3, 0.5, 0.9, 1));
        painter.setLineWidth(2);
        painter.strokeRect(field);
        ui::TextAttributes style;
        style.font.size = 11;
        style.color = ui::Color::rgb(0, 0, 0, 1);
        painter.drawText(_editedValue, ui::Rect(field.minX() + 3, field.minY() + 2, field.width() - 6, h - 2), style);
    }
    // There is a mark to draw when a row is given, or when the drop goes to the end of the top
    // level, which has an index but neither row nor parent.
    if (_dropHighlight.row >= 0 || (_dropHighlight.index >= 0 && !_dropHighlight.item)) {
        painter.setStrokeColor(ui::Color::rgb(0.4, 0.6, 1, 1));
        painter.setFillColor(ui::Color::rgb(0.4, 0.6, 1, 1));
        painter.setLineWidth(2);
        if (_dropHighlight.onto) {
            painter.strokeRect(rectOfRow(_dropHighlight.row));
        } else {
            const ui::Rect r = _dropHighlight.row >= 0 ? rectOfRow(_dropHighlight.row) : ui::Rect();
            // The line lies above the given row, or below all rows when there is none. It is 2
            // high and straddles the edge: for a row starting at 60 it covers 59 to 61.
            const double y = _dropHighlight.row >= 0 ? r.minY() : totalRowsHeight();
            painter.fillRect(ui::Rect(bounds().minX(), y - 1, bounds().width(), 2));
        }
    }
}

// --- Drops

std::vector<std::string> QVLayerListOutlineView::registeredDraggedTypes() const
{
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType};
}

QVLayerListOutlineView::ProposedDrop QVLayerListOutlineView::proposedDropAt(ui::Point p) const
{
    ProposedDrop out;
    const long row = rowAtPoint(p);
    // The index of a row among its parent's shown children.
    auto childIndex = [this](long r) {
        WGOutlineItem* parent = parentForItem(itemAtRow(r));
        long index = 0;
        const long level = levelForRow(r);
        // Walks upwards and counts siblings until a shallower row, the parent, ends the group.
        // With levels 0, 1, 2, 1 the last row skips the level 2 row, counts the level 1 row and
        // stops at level 0, giving index 1.
        for (long k = r - 1; k >= 0; --k) {
            if (levelForRow(k) < level)
                break;
            if (levelForRow(k) == level && parentForItem(itemAtRow(k)) == parent)
                ++index;
        }
        return index;
    };
    if (row < 0) {
        // Below every row: after the last top-level row.
        long top = 0;
        // Only level 0 rows count, because the index is one among top-level items and not a row
        // number.
        for (long r = 0; r < numberOfRows(); ++r)
            if (levelForRow(r) == 0)
                ++top;
        out.index = top;
        out.row = -1;
        return out;
    }
    const ui::Rect r = rectOfRow(row);
    // The height of the point within its row, from 0 at the top to 1 at the bottom; the floor of 1
    // keeps an empty row from dividing by zero.
    const double f = (p.y - r.minY()) / std::max(1.0, r.height());
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    QVSceneNode* node = item ? item->sceneNode() : nullptr;
    const bool canHold = node && node->canHaveDescendants();
    // The middle half of a row that can hold children means a drop into it, with index -1 for no
    // particular place. In a row 20 high at y 100, a point at 112 gives 0.6: into a group, but
    // after a layer that holds nothing.
    if (canHold && f >= 0.25 && f <= 0.75) {
        out.item = itemAtRow(row);
        out.index = -1;
        out.row = row;
        out.onto = true;
        return out;
    }
    out.item = parentForItem(itemAtRow(row));
    if (f < 0.5) {
        out.index = childIndex(row);
        out.row = row;
    } else {
        // The index counts siblings, while out.row only says above which shown row the line is
        // drawn; -1 means there is no row below.
        out.index = childIndex(row) + 1;
        out.row = row + 1 < numberOfRows() ? row + 1 : -1;
    }
    return out;
}

ui::DragOperation QVLayerListOutlineView::updateDrop(const ui::DraggingInfo& info)
{
    if (!_layerSource || !info.pasteboard) {
        _dropHighlight = ProposedDrop();
        return ui::kDragOperationNone;
    }
    const ui::Point p = convertFromWindow(info.locationInWindow);
    const ProposedDrop proposed = proposedDropAt(p);
    const long column = columnAtPoint(p);
    const ui::DragOperation operation =
        _layerSource->validateDrop(*info.pasteboard, info.sourceOperationMask, proposed.item, proposed.index,
                                   column >= 0 ? tableColumns()[column].get() : nullptr);
    // The mark follows the data source's answer, so a refused place shows none. Drawing reads this
    // stored copy and does not work the place out again.
    _dropHighlight = operation != ui::kDragOperationNone ? proposed : ProposedDrop();
    // A drag resting on a closed group opens it.
    dragHoverRow(proposed.onto ? proposed.row : -1);
    setNeedsDisplay();
    return operation;
}

ui::DragOperation QVLayerListOutlineView::draggingEntered(const ui::DraggingInfo& info) { return updateDrop(info); }

ui::DragOperation QVLayerListOutlineView::draggingUpdated(const ui::DraggingInfo& info) { return updateDrop(info); }

void QVLayerListOutlineView::draggingExited(const ui::DraggingInfo&)
{
    _dropHighlight = ProposedDrop();
    dragHoverEnded(false);
    setNeedsDisplay();
}

bool QVLayerListOutlineView::performDragOperation(const ui::DraggingInfo& info)
{
    _dropHighlight = ProposedDrop();
    // The hover state ends before the place is worked out below, so that uses the rows as they
    // stand after this call.
    dragHoverEnded(true);
    setNeedsDisplay();
    if (!_layerSource || !info.pasteboard)
        return false;
    const ui::Point p = convertFromWindow(info.locationInWindow);
    // The place is taken from the release point, since the stored highlight has just been cleared.
    const ProposedDrop proposed = proposedDropAt(p);
    const long column = columnAtPoint(p);
    return _layerSource->acceptDrop(*info.pasteboard, info.sourceOperationMask, proposed.item, proposed.index,
                                    column >= 0 ? tableColumns()[column].get() : nullptr);
}

void QVLayerListOutlineView::selectRowIndexes(const std::set<long>& rows, bool extend)
{
    // Selection by keys or by code skips these tests and always reaches the base class.
    if (_isInMouseDown && currentEvent()) {
        const long column = columnAtPoint(convertFromWindow(currentEvent()->locationInWindow));
        // A press beside the columns leaves the selection as it was.
        if (column < 0)
            return;
        if (_layerSource &&
            _layerSource->shouldIgnoreSelectionButKeepTrackingInColumn(*this, tableColumns()[column].get()))
            return;
    }
    VHOutlineView::selectRowIndexes(rows, extend);
}

std::shared_ptr<ui::Menu> QVLayerListOutlineView::menuForEvent(const ui::Event& e)
{
    // The list takes the focus before any menu is validated, because the items are enabled from
    // the responder chain.
    if (ui::Window* w = window()) {
        if (w->firstResponder() != this)
            w->makeFirstResponder(this);
        if (!w->isKeyWindow())
            if (ui::Application* app = ui::Application::shared())
                app->makeKey(w);
    }
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const long row = rowAtPoint(p);
    const long column = columnAtPoint(p);
    QVDocument* document = _layerSource ? _layerSource->currentQVDocument() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (row < 0) {
        if (scene) {
            // A click below the rows is about no object, so the selection is cleared before the
            // list's general menu opens.
            scene->clearSelection();
            document->postNotification(kQVNotifyObjectChange);
        }
        validateOwnMenu(menu().get());
        return menu();
    }
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    // A row that is already selected is left alone, so the menu can act on a multiple selection.
    if (item && !item->isSelected() && scene) {
        if (QVObjectManipulator* object = item->objectManipulator()) {
            scene->selectObject(object, false, false);
            document->postNotification(kQVNotifyObjectChange);
        }
    }
    // The blend submenu shows the modes of the selection as it now stands.
    if (_objectBlendMenu)
        if (ui::Responder* target = targetForCommand("blendMenuNeedsUpdate:"))
            target->perform("blendMenuNeedsUpdate:", _objectBlendMenu.get());
    if (column >= 0 && tableColumns()[column]->identifier() == "Name") {
        WGCell* cell = tableColumns()[column]->dataCellForRow(row);
        // The name cell supplies its own menu, since what it offers can depend on the part of the
        // cell that was hit.
        return cell ? cell->menuForEvent(e, frameOfCellAtColumn(column, row), *this) : nullptr;
    }
    validateOwnMenu(_objectMenu.get());
    return _objectMenu;
}

void QVLayerListOutlineView::validateOwnMenu(ui::Menu* menu) const
{
    // The list's own menus are made once and enabled from the responder
    // chain each time they open; the cells' menus come made for the click.
    if (menu)
        if (ui::Application* app = ui::Application::shared())
            app->validateMenu(*menu);
}

void QVLayerListOutlineHeaderView::mouseDown(const ui::Event& e)
{
    // Clicking the header ends an edit of its table first: a name or value
    // is committed as the field stands (a value that is no number is
    // dropped), then the table is the window's first responder.
    if (auto* outline = dynamic_cast<QVLayerListOutlineView*>(tableView()))
        if ((outline->isEditingName() || outline->isEditingParameter()) && !outline->commitEditing() &&
            outline->isEditingParameter())
            outline->abortEditing();
    if (window() && tableView())
        window()->makeFirstResponder(tableView());
    WGTableHeaderView::mouseDown(e);
}

void QVLayerListOutlineHeaderView::rightMouseDown(const ui::Event&)
{
    // Without a request callback the right click does nothing, and the base class is not called
    // either way.
    if (_request)
        _request(*this);
}

bool QVLayerListOutlineHeaderView::popUpColumnMenu(const std::function<void(ui::MenuItem& item)>& validate)
{
    if (!_menu)
        return false;
    // Validation runs at every opening, so the items show the present state although the menu
    // itself is kept.
    for (const auto& item : _menu->items())
        if (item && validate)
            validate(*item);
    // The empty rectangle puts the menu at the header's origin, and -1 means no item is
    // preselected.
    if (ui::Application* app = ui::Application::shared())
        app->backend().popUpMenu(*_menu, *this, ui::Rect(0, 0, 0, 0), -1);
    else
        _menu->opened();
    return true;
}
