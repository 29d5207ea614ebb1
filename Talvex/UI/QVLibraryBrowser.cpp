/*
 * Shows the library's category pane in two columns and turns mouse, keyboard and drag input on
 * them into calls to the controller and the library module. Column 0 holds the controller's
 * categories and column 1 the descendants of the category selected in column 0, so column 0 has to
 * be filled and selected first. The rows are plain pointers to entries the columns do not own;
 * when the controller's entries change, the columns must be loaded again. A row's library folder
 * is not kept either, but looked up from the library's root entry at each use.
 */
#include <Talvex/UI/QVLibraryBrowser.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/PropertyList.h>

#include <kernwell/KWBitmap.h>
#include <ui/Color.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Window.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGScrollView.h>

#include <algorithm>
#include <cmath>
#include <string>

// --- QVLibraryBrowserCell ----------------------------------------------------------------------

QVLibraryBrowserCell::QVLibraryBrowserCell()
{
    // These are the cell's starting values. Cells shown in a column get the controller's line
    // break mode in willDisplayCell; the cell that dragImageForRow makes for itself keeps
    // truncation.
    setTextColor(ui::SystemColor::controlTextColor());
    setLineBreakMode(ui::LineBreak::truncateTail);
}

// The copy has this class's own type, so a cell cloned from the browser's prototype still draws
// the strip and the icon.
std::shared_ptr<WGCell> QVLibraryBrowserCell::copy() const { return std::make_shared<QVLibraryBrowserCell>(*this); }

void QVLibraryBrowserCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame,
                                                 ui::View& controlView)
{
    painter.setFillColor(ui::SystemColor::windowBackgroundColor());
    // A cell narrower than 5 points gets a strip of its own width, so the fill never leaves the
    // frame.
    painter.fillRect(ui::Rect(cellFrame.minX(), cellFrame.minY(), std::min(5.0, cellFrame.width()), cellFrame.height()));
    // The row's icon left of its name, where the field editor leaves it.
    double textLeft = 5;
    if (!image().isNull()) {
        const double size = QVLibraryBrowserMatrix::kIconSize;
        painter.drawImage(image(), ui::Rect(cellFrame.minX() + QVLibraryBrowserMatrix::kIconLeft,
                                            cellFrame.minY() + std::floor((cellFrame.height() - size) / 2), size, size));
        // With an icon the text starts at 4 + 16 + 2 = 22 points: a cell 100 wide leaves 78 for
        // the name. Without one it starts at 5, right after the strip.
        textLeft = QVLibraryBrowserMatrix::kIconLeft + size + 2;
    }
    const ui::Rect rest(cellFrame.minX() + textLeft, cellFrame.minY(), std::max(0.0, cellFrame.width() - textLeft),
                        cellFrame.height());
    // The call names WGTextFieldCell, so anything WGBrowserCell would draw in the interior itself
    // is passed over.
    WGTextFieldCell::drawInteriorWithFrame(painter, rest, controlView);
}

ui::Rect QVLibraryBrowserCell::editFrame(const ui::Rect& f) const
{
    // The field starts where the icon ends (4 + 16) and stops 4 points short of the right edge. A
    // row 100 wide and 20 high gives a field 76 wide and 14 high.
    return ui::Rect(f.minX() + 20, f.minY() + 3, f.width() - 24, f.height() - 6);
}

// --- QVLibraryBrowserMatrix --------------------------------------------------------------------

QVLibraryBrowserMatrix::QVLibraryBrowserMatrix(QVLibraryBrowser* browser, int column)
    : WGBrowserMatrix(browser, column), _browser(browser)
{
}

// Leaves the selection to the caller, which sets it after the rows.
void QVLibraryBrowserMatrix::setRows(std::vector<QVLibraryTopPaneEntry*> rows)
{
    _rows = std::move(rows);
    // With four new rows the last index is 3, so a mark on row 4 is dropped here, while a mark on
    // row 3 stays.
    if (_dropTargetRow >= static_cast<long>(_rows.size()))
        _dropTargetRow = -1;
    // representedObject checks a row against this count before it indexes _rows, so the count must
    // follow every change of the list.
    setNumberOfRows(static_cast<long>(_rows.size()));
}

void QVLibraryBrowserMatrix::willDisplayCell(WGBrowserCell& cell, long row)
{
    QVLibraryTopPaneEntry* entry = representedObject(row);
    // Set even when there is no entry, so that no earlier picture stays in the cell.
    cell.setImage(entry ? rowIcon(*entry) : ui::Image());
    if (entry)
        cell.setObjectValue(entry->getDisplayName());
    // The names are laid out as the category pane says.
    if (_browser) {
        const ui::TextAttributes& names = _browser->delegate().stringAttributes();
        cell.setLineBreakMode(names.lineBreak);
        cell.setMinimumLineHeight(names.minimumLineHeight);
    }
}

ui::Image QVLibraryBrowserMatrix::rowIcon(QVLibraryTopPaneEntry& entry)
{
    // Categories show their own artwork, folders their small icons; rows of
    // the user's folders wear the library badge.
    QVLibraryIconRef icon;
    if (column() == 0) {
        // The look-up adds an empty slot for a new name. Categories that name the same icon share
        // one load, and a load that gave nothing is tried again the next time the row is shown.
        auto& named = _categoryIcons[entry.getIconName()];
        if (!named)
            named = QVLibraryEntry::loadLibraryIcon(entry.getIconName());
        icon = named;
    } else {
        QVLibraryModule* library = getLibraryController();
        if (QVLibraryEntry* folder = library ? entry.getLibraryEntryFromRoot(library->getRootEntry()) : nullptr)
            icon = folder->getSmallPreviewIcon(kIconSize, kIconSize, true);
    }
    if (!icon || !icon->bitmap)
        return ui::Image();
    // The badge is part of the cache key, since the same bitmap may be shown plain in one row and
    // badged in another.
    const bool badged = entry.getIsInUserDir();
    // One picture a bitmap (the cache holds the bitmap, so its address is
    // never another's).
    auto& shown = _rowImages[{icon->bitmap, badged}];
    if (shown.isNull())
        shown = QVLibraryModuleBase::smallIconImage(icon, badged);
    return shown;
}

QVLibraryTopPaneEntry* QVLibraryBrowserMatrix::representedObject(long row) const
{
    // Answers null for −1 as well, so the results of selectedRow and rowAtPoint can be passed in
    // unchecked.
    return row >= 0 && row < numberOfRows() ? _rows[static_cast<std::size_t>(row)] : nullptr;
}

void QVLibraryBrowserMatrix::setDropTargetRow(long row)
{
    // Drag updates set the same row over and over; only a change costs a redraw.
    if (row != _dropTargetRow) {
        _dropTargetRow = row;
        setNeedsDisplay();
    }
}

void QVLibraryBrowserMatrix::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    WGBrowserMatrix::draw(painter, dirty);
    // Drawn after the rows, so the ring lies on top of them.
    if (_dropTargetRow >= 0 && _dropTargetRow < numberOfRows()) {
        const ui::Rect f = cellFrameAtRow(_dropTargetRow);
        painter.setStrokeColor(ui::SystemColor::controlTextColor());
        painter.setLineWidth(2);
        painter.strokeRect(ui::Rect(f.minX() + 1, f.minY() + 1, f.width() - 2, f.height() - 2));
        painter.setLineWidth(1);
    }
}

void QVLibraryBrowserMatrix::setDownEvent(const ui::Event* e)
{
    // The event is copied, so the caller's need not outlive this call.
    if (e)
        _downEvent = *e;
    else
        _downEvent.reset();
}

void QVLibraryBrowserMatrix::mouseDragged(const ui::Event& e)
{
    if (_downEvent && !_dragSession && rowAtPoint(convertFromWindow(e.locationInWindow)) >= 0) {
        // The drag starts from the press and not from the present event, so that the picture is
        // held at the point that was pressed.
        const ui::Event press = *_downEvent;
        startDrag(press);
    }
    // The press is used up by the first movement, whether or not a drag came of it. Moving from
    // empty space onto a row therefore starts nothing until the next press.
    _downEvent.reset();
}

bool QVLibraryBrowserMatrix::startDrag(const ui::Event& e)
{
    // A library is found only through the browser, so once this is not null _browser can be used
    // below without a check.
    QVLibraryModule* library = getLibraryController();
    QVLibraryTopPaneEntry* row = representedObject(selectedRow());
    if (!library || !row || _dragSession)
        return false;
    // The "all" item stands for no single folder and is never dragged.
    QVLibraryEntry* folder = row->getIsAllItem() ? nullptr : row->getLibraryEntryFromRoot(library->getRootEntry());
    if (!folder)
        return false;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!library->writeEntriesToPasteboard({folder}, board))
        return false;
    // Reached only when the drag is certain to start; a refused drag leaves a pending rename
    // alone.
    _browser->delegate().cancelPendingEdit();
    _dragSession = std::make_unique<ui::DragSession>(board, this, ui::kDragOperationEvery,
                                                     ui::kDragOperationCopy | ui::kDragOperationLink);
    // The row's picture (its folder's icon and its name) lies over the
    // row, held where the row was pressed.
    const ui::Rect pressed = cellFrameAtRow(selectedRow());
    const ui::Point down = convertFromWindow(e.locationInWindow);
    // The offset is measured from the row's corner: a press at (30, 47) in a row whose frame
    // starts at (0, 40) holds the picture at (30, 7).
    _dragSession->setImage(dragImageForRow(selectedRow()), ui::Point{down.x - pressed.minX(), down.y - pressed.minY()});
    // The session itself calls this, so it must not be destroyed on the spot; its release waits
    // until its callbacks are done. Until then isDragging stays true and startDrag refuses a
    // second session. The handler has to be in place before begin.
    _dragSession->ended = [this](ui::DragOperation) {
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    _dragSession->begin(e.modifierFlags);
    return true;
}

ui::Image QVLibraryBrowserMatrix::dragImageForRow(long row)
{
    QVLibraryTopPaneEntry* entry = representedObject(row);
    QVLibraryModule* library = getLibraryController();
    const ui::Rect frame = cellFrameAtRow(row);
    // Rounded up so the picture covers a fractional frame: 180.4 points become 181.
    const int width = static_cast<int>(std::ceil(frame.width()));
    const int height = static_cast<int>(std::ceil(frame.height()));
    if (!entry || width <= 0 || height <= 0)
        return ui::Image();
    // The folder's own small icon, else the icon of its row (a category's),
    // else its category's.
    QVLibraryIconRef small;
    if (QVLibraryEntry* folder = library ? entry->getLibraryEntryFromRoot(library->getRootEntry()) : nullptr)
        small = folder->getSmallPreviewIcon(kIconSize, kIconSize, true);
    // Climbs from the row through its parents and stops at the first icon with a bitmap. When none
    // has one, the picture shows the name alone.
    for (QVLibraryTopPaneEntry* row = entry; row && !(small && small->bitmap); row = row->getParent())
        small = QVLibraryEntry::loadLibraryIcon(row->getIconName());
    ui::Image icon;
    if (small && small->bitmap)
        icon = KWImageFromBitmap(*small->bitmap);
    // This cell gets no image, so it indents its text by 5. Its frame below starts at 4 + 16 − 3 =
    // 17, which puts the name at 22, exactly where a row with an icon has it.
    QVLibraryBrowserCell cell;
    cell.setObjectValue(entry->getDisplayName());
    cell.setHighlighted(false);
    ui::Image image(width, height);
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        painter.setFillColor(ui::SystemColor::windowBackgroundColor());
        painter.fillRect(ui::Rect(0, 0, width, height));
        const double y = (height - kIconSize) / 2;
        if (!icon.isNull())
            painter.drawImage(icon, ui::Rect(kIconLeft, y, kIconSize, kIconSize));
        // The name where the field editor puts it: right of the icon.
        cell.drawInteriorWithFrame(painter, ui::Rect(kIconLeft + kIconSize - 3, 0, width - (kIconLeft + kIconSize - 3), height),
                                   *this);
    });
    return image;
}

void QVLibraryBrowserMatrix::mouseDown(const ui::Event& e)
{
    // A click ends the renaming under way (the name as typed is taken) and
    // a rename due to start.
    if (_browser) {
        _browser->delegate().textDidEndEditing();
        _browser->delegate().cancelPendingEdit();
    }
    // Key presses then come to this column's keyDown.
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    setDownEvent(&e);
    // Negative over empty space, which the choice below relies on.
    const long row = rowAtPoint(convertFromWindow(e.locationInWindow));
    // A click into empty space keeps the row that was selected and sends
    // the action again.
    if (_browser)
        _browser->selectRowInColumn(row >= 0 ? row : selectedRow(), column());
}

void QVLibraryBrowserMatrix::keyDown(const ui::Event& e)
{
    std::u32string chars;
    qvDecodeUTF8(e.charactersIgnoringModifiers, chars);
    if (chars.empty() || !_browser)
        return;
    const char32_t key = chars.front();
    // Whatever key follows, a rename still waiting to start is dropped first.
    _browser->delegate().cancelPendingEdit();
    // Return renames the selected folder of the second column.
    if (key == 10 || key == 13) {
        if (column() == 1 && selectedRow() >= 0)
            _browser->delegate().startEdit(*this, selectedRow());
        // Return is used up here even in the first column or without a selection, so it never gets
        // into the search text.
        return;
    }
    // The delete keys are swallowed too: they neither extend the search text nor delete anything
    // from here.
    if (key == 127 || key == ui::kDeleteFunctionKey)
        return;
    // Arrows and the other function keys: the kit's moves between rows
    // and columns.
    if (key >= 0xF700 && key <= 0xF8FE) {
        WGBrowserMatrix::keyDown(e);
        return;
    }
    // Type-select in the column's own order, unreadable rows included.
    QVLibraryModule& library = _browser->delegate().getController();
    // The module keeps the search text, so both columns add to the same one; the timestamp goes
    // along with the characters.
    library.appendSearchString(e.characters, e.timestamp);
    const std::string search = library.getSearchString();
    long target = selectedRow();
    if (numberOfRows() > 0) {
        // The last row is the answer when every name sorts before the text. With Apple, Maple and
        // Oak, typing "m" selects Maple and "z" selects Oak.
        target = numberOfRows() - 1;
        for (long row = 0; row < numberOfRows(); ++row)
            if (QVLibraryText::compareLocalized(_rows[static_cast<std::size_t>(row)]->getDisplayName(), search) >= 0) {
                target = row;
                break;
            }
    }
    if (target >= 0)
        _browser->selectRowInColumn(target, column());
}

// --- QVLibraryBrowser --------------------------------------------------------------------------

QVLibraryBrowser::QVLibraryBrowser(QVLibraryTopPaneController& delegate) : _delegate(delegate)
{
    setHasBorder(false);
    setCellPrototype(std::make_shared<QVLibraryBrowserCell>());
    setMaxVisibleColumns(2);
}

QVLibraryBrowser::~QVLibraryBrowser() = default;

std::shared_ptr<WGBrowserMatrix> QVLibraryBrowser::createColumn(int column)
{
    // Every column made, now or later, is bordered by a black line.
    setBorderColorOfColumn(column, ui::SystemColor::blackColor());
    return std::make_shared<QVLibraryBrowserMatrix>(this, column);
}

QVLibraryBrowserMatrix* QVLibraryBrowser::matrixInColumn(int column) const
{
    // The cast holds because createColumn makes no other kind of matrix; it must change together
    // with that method.
    return static_cast<QVLibraryBrowserMatrix*>(WGBrowser::matrixInColumn(column));
}

void QVLibraryBrowser::loadColumns()
{
    std::vector<QVLibraryTopPaneEntry*> categories;
    long selected = -1;
    for (std::size_t i = 0; i < _delegate.numberOfCategories(); ++i) {
        categories.push_back(_delegate.getCategory(i));
        // The selection is matched by the entry's address. If no category matches, −1 is set and
        // the second column comes out empty.
        if (categories.back() == _delegate.selectedCategory())
            selected = static_cast<long>(i);
    }
    matrixInColumn(0)->setRows(std::move(categories));
    matrixInColumn(0)->setSelectedRow(selected);
    // Must come last, as it reads the selection just set in the first column.
    reloadColumn1();
}

void QVLibraryBrowser::reloadColumn1()
{
    std::vector<QVLibraryTopPaneEntry*> rows;
    QVLibraryTopPaneEntry* category = matrixInColumn(0)->representedObject(matrixInColumn(0)->selectedRow());
    if (category)
        for (std::size_t i = 0; i < category->numberOfDescendants(); ++i)
            rows.push_back(category->getDescendant(i));
    matrixInColumn(1)->setRows(std::move(rows));
    // Each category remembers its own selected descendant, so returning to a category brings back
    // the row chosen there. An empty or missing category selects nothing.
    matrixInColumn(1)->setSelectedRow(category && category->numberOfDescendants() > 0
                                     ? static_cast<long>(category->getSelectedDescendant())
                                     : -1);
}

void QVLibraryBrowser::sendAction(int column) { _delegate.browserSingleClick(*this, column); }

bool QVLibraryBrowser::canDeleteSelectedFolder() const
{
    QVLibraryTopPaneEntry* row = matrixInColumn(1)->representedObject(matrixInColumn(1)->selectedRow());
    if (!row || row->getIsAllItem())
        return false;
    QVLibraryEntry* folder = row->getLibraryEntryFromRoot(_delegate.getController().getRootEntry());
    // Lying in a user directory is not enough: a folder that also counts as global or as part of
    // the application is refused, and the folder can still refuse through canBeDeleted.
    return folder && (folder->isInUserDir() || folder->isInPreTollanUserDir()) && !folder->isInGlobalDir() &&
           !folder->isInAppBundle() && folder->canBeDeleted();
}

bool QVLibraryBrowser::deleteSelectedFolder()
{
    if (!canDeleteSelectedFolder())
        return false;
    // Row and folder are fetched before switchToAllDir, because the selected row may be another
    // one afterwards.
    QVLibraryTopPaneEntry* row = matrixInColumn(1)->representedObject(matrixInColumn(1)->selectedRow());
    QVLibraryModule& library = _delegate.getController();
    QVLibraryEntry* folder = row->getLibraryEntryFromRoot(library.getRootEntry());
    _delegate.switchToAllDir();
    // deleteSelected takes no entry and works on what is selected beneath the root, so the folder
    // has to be selected first.
    folder->select();
    const bool deleted = library.getRootEntry() && library.getRootEntry()->deleteSelected();
    if (deleted) {
        library.didModifyEntries();
        library.refreshList();
    }
    return deleted;
}

QVLibraryModule* QVLibraryBrowserMatrix::getLibraryController() const
{
    return _browser ? &_browser->delegate().getController() : nullptr;
}

// --- Drops ----------------------------------------------------------------------------------

std::vector<std::string> QVLibraryBrowserMatrix::registeredDraggedTypes() const
{
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType, QVLibraryModule::kLibFolderPboardType};
}

namespace {

/// A drag of library folders (and no objects).
bool libraryBrowserIsFolderDrag(const ui::DraggingInfo& info)
{
    // A pasteboard that carries both folders and objects counts as a drag of objects.
    return info.pasteboard && info.pasteboard->hasType(QVLibraryModule::kLibFolderPboardType) &&
           !QVPasteList::pasteBoardHasQVPasteEntries(*info.pasteboard);
}

} // namespace

ui::DragOperation QVLibraryBrowserMatrix::updateDropTarget(const ui::DraggingInfo& info)
{
    // Folders go into the first column as rows of their own, linked; no
    // row is marked.
    if (libraryBrowserIsFolderDrag(info)) {
        setDropTargetRow(-1);
        return column() == 0 ? ui::kDragOperationLink : ui::kDragOperationNone;
    }
    QVLibraryTopPaneController& pane = _browser->delegate();
    QVLibraryModule& module = pane.getController();
    const long row = rowAtPoint(convertFromWindow(info.locationInWindow));
    QVLibraryTopPaneEntry* entry = representedObject(row);
    long target = -1;
    // Reset at each movement, so a folder the pointer has left does not remain the destination.
    // Over a category the top entry stays the drop parent.
    module.setDropParent(module.getTopEntry());
    if (entry && info.pasteboard) {
        if (column() == 0 && pane.categoryAcceptsPasteList(*entry, *info.pasteboard)) {
            target = row;
        } else if (column() == 1 && !entry->getIsAllItem() &&
                   pane.categoryAcceptsPasteList(entry->getParent() ? *entry->getParent() : *entry, *info.pasteboard)) {
            // A folder of a category takes what its category takes.
            if (QVLibraryEntry* folder = entry->getLibraryEntryFromRoot(module.getRootEntry())) {
                // Marked only once the folder is found; a row without one takes no drop.
                target = row;
                module.setDropParent(folder);
            }
        }
    }
    setDropTargetRow(target);
    // The module is asked only when a row can take the drop, and by then the drop parent is set.
    if (target < 0)
        return ui::kDragOperationNone;
    const ui::DragOperation operation = module.draggingUpdated(info, this);
    // The module may still refuse; the ring then goes, so it never marks a row that takes nothing.
    if (operation == ui::kDragOperationNone)
        setDropTargetRow(-1);
    return operation;
}

ui::DragOperation QVLibraryBrowserMatrix::draggingEntered(const ui::DraggingInfo& info)
{
    return updateDropTarget(info);
}

ui::DragOperation QVLibraryBrowserMatrix::draggingUpdated(const ui::DraggingInfo& info)
{
    return updateDropTarget(info);
}

void QVLibraryBrowserMatrix::draggingExited(const ui::DraggingInfo& info)
{
    setDropTargetRow(-1);
    _browser->delegate().getController().draggingExited(info, this);
}

bool QVLibraryBrowserMatrix::performDragOperation(const ui::DraggingInfo& info)
{
    // Folders need their own path, since updateDropTarget marks no row for them and sets no drop
    // parent.
    if (libraryBrowserIsFolderDrag(info)) {
        if (column() != 0)
            return false;
        rt::PropertyList paths;
        const std::optional<std::string> xml = info.pasteboard->stringForType(QVLibraryModule::kLibFolderPboardType);
        // The folders travel as an XML property list holding an array of paths; anything else is
        // refused before an entry is added.
        if (!xml || !rt::PropertyList::readXML(*xml, paths) || paths.type() != rt::PropertyList::Type::Array)
            return false;
        QVLibraryModule& module = _browser->delegate().getController();
        for (const rt::PropertyList& path : paths.array())
            if (path.type() == rt::PropertyList::Type::String && !path.string().empty())
                module.addTopPaneEntry(path.string());
        return true;
    }
    // Worked out afresh at the drop, because the module's performDragOperation is given no row and
    // the drop parent must fit the place of release.
    if (updateDropTarget(info) == ui::kDragOperationNone)
        return false;
    QVLibraryModule& module = _browser->delegate().getController();
    const bool done = module.performDragOperation(info);
    // The ring goes whether the drop succeeded or failed.
    setDropTargetRow(-1);
    return done;
}
