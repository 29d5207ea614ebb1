#include <Talvex/UI/QVLibraryBrowser.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/Pasteboard.h>
#include <runtime/PropertyList.h>

#include <ui/Color.h>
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
    setTextColor(ui::SystemColor::controlText());
    setLineBreakMode(ui::LineBreak::truncateTail);
}

std::shared_ptr<WGCell> QVLibraryBrowserCell::copy() const { return std::make_shared<QVLibraryBrowserCell>(*this); }

void QVLibraryBrowserCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame,
                                                 ui::View& controlView)
{
    painter.setFillColor(ui::SystemColor::windowBackground());
    painter.fillRect(ui::Rect(cellFrame.minX(), cellFrame.minY(), std::min(5.0, cellFrame.width()), cellFrame.height()));
    const ui::Rect rest(cellFrame.minX() + 5, cellFrame.minY(), std::max(0.0, cellFrame.width() - 5),
                        cellFrame.height());
    WGTextFieldCell::drawInteriorWithFrame(painter, rest, controlView);
}

ui::Rect QVLibraryBrowserCell::editFrame(const ui::Rect& f)
{
    return ui::Rect(f.minX() + 20, f.minY() + 3, f.width() - 24, f.height() - 6);
}

// --- QVLibraryBrowserMatrix --------------------------------------------------------------------

QVLibraryBrowserMatrix::QVLibraryBrowserMatrix(QVLibraryBrowser* browser, int column)
    : _browser(browser), _column(column)
{
}

void QVLibraryBrowserMatrix::setRows(std::vector<QVLibraryTopPaneEntry*> rows)
{
    _rows = std::move(rows);
    if (_selectedRow >= numberOfRows())
        _selectedRow = -1;
    if (_dropTargetRow >= numberOfRows())
        _dropTargetRow = -1;
    setFrame(ui::Rect(frame().minX(), frame().minY(), frame().width(),
                      QVLibraryBrowserCell::kHeight * static_cast<double>(_rows.size())));
    setNeedsDisplay();
}

QVLibraryTopPaneEntry* QVLibraryBrowserMatrix::representedObject(long row) const
{
    return row >= 0 && row < numberOfRows() ? _rows[static_cast<std::size_t>(row)] : nullptr;
}

void QVLibraryBrowserMatrix::setSelectedRow(long row)
{
    if (row < -1 || row >= numberOfRows())
        row = -1;
    if (row != _selectedRow) {
        _selectedRow = row;
        setNeedsDisplay();
    }
}

ui::Rect QVLibraryBrowserMatrix::cellFrameAtRow(long row) const
{
    return ui::Rect(0, QVLibraryBrowserCell::kHeight * static_cast<double>(row), bounds().width(),
                    QVLibraryBrowserCell::kHeight);
}

long QVLibraryBrowserMatrix::rowAtPoint(ui::Point p) const
{
    if (p.y < 0 || p.x < 0 || p.x >= bounds().width())
        return -1;
    const long row = static_cast<long>(p.y / QVLibraryBrowserCell::kHeight);
    return row < numberOfRows() ? row : -1;
}

void QVLibraryBrowserMatrix::setDropTargetRow(long row)
{
    if (row != _dropTargetRow) {
        _dropTargetRow = row;
        setNeedsDisplay();
    }
}

void QVLibraryBrowserMatrix::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::SystemColor::windowBackground());
    painter.fillRect(bounds());
    for (long row = 0; row < numberOfRows(); ++row) {
        const ui::Rect f = cellFrameAtRow(row);
        if (row == _selectedRow) {
            painter.setFillColor(ui::Color::rgb(0.25, 0.4, 0.65));
            painter.fillRect(f);
        }
        _cell.setObjectValue(_rows[static_cast<std::size_t>(row)]->getDisplayName());
        _cell.setHighlighted(row == _selectedRow);
        _cell.drawWithFrame(painter, f, *this);
    }
    if (_dropTargetRow >= 0 && _dropTargetRow < numberOfRows()) {
        const ui::Rect f = cellFrameAtRow(_dropTargetRow);
        painter.setStrokeColor(ui::SystemColor::controlText());
        painter.setLineWidth(2);
        painter.strokeRect(ui::Rect(f.minX() + 1, f.minY() + 1, f.width() - 2, f.height() - 2));
        painter.setLineWidth(1);
    }
}

void QVLibraryBrowserMatrix::mouseDown(const ui::Event& e)
{
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    const long row = rowAtPoint(convertFromWindow(e.locationInWindow));
    // A click into empty space keeps the row that was selected and sends
    // the action again.
    if (_browser)
        _browser->selectRowInColumn(row >= 0 ? row : _selectedRow, _column);
}

void QVLibraryBrowserMatrix::keyDown(const ui::Event& e)
{
    std::u32string chars;
    qvDecodeUTF8(e.charactersIgnoringModifiers, chars);
    if (chars.empty() || !_browser)
        return;
    const char32_t key = chars.front();
    if (key == 10 || key == 13 || key == 127 || key == ui::kDeleteFunctionKey)
        return; // renaming a folder starts from a second click
    if (key == ui::kUpArrowKey) {
        if (_selectedRow > 0)
            _browser->selectRowInColumn(_selectedRow - 1, _column);
        return;
    }
    if (key == ui::kDownArrowKey) {
        if (_selectedRow + 1 < numberOfRows())
            _browser->selectRowInColumn(_selectedRow + 1, _column);
        return;
    }
    if (key == ui::kRightArrowKey || key == ui::kLeftArrowKey) {
        QVLibraryBrowserMatrix* other = _browser->matrixInColumn(key == ui::kRightArrowKey ? 1 : 0);
        if (other && other != this && window()) {
            window()->makeFirstResponder(other);
            if (other->selectedRow() < 0 && other->numberOfRows() > 0)
                _browser->selectRowInColumn(0, other->column());
        }
        return;
    }
    if (key >= 0xF700 && key <= 0xF8FE) {
        ui::View::keyDown(e);
        return;
    }
    // Type-select in the column's own order, unreadable rows included.
    QVLibraryModule& library = _browser->delegate().getController();
    library.appendSearchString(e.characters, e.timestamp);
    const std::string search = library.getSearchString();
    long target = _selectedRow;
    if (numberOfRows() > 0) {
        target = numberOfRows() - 1;
        for (long row = 0; row < numberOfRows(); ++row)
            if (QVLibraryText::compareLocalized(_rows[static_cast<std::size_t>(row)]->getDisplayName(), search) >= 0) {
                target = row;
                break;
            }
    }
    if (target >= 0)
        _browser->selectRowInColumn(target, _column);
}

// --- QVLibraryBrowser --------------------------------------------------------------------------

QVLibraryBrowser::QVLibraryBrowser(QVLibraryTopPaneController& delegate) : _delegate(delegate)
{
    for (int column = 0; column < 2; ++column) {
        _matrices[column] = std::make_shared<QVLibraryBrowserMatrix>(this, column);
        _scrollViews[column] = std::make_shared<WGScrollView>();
        _scrollViews[column]->setHasVerticalScroller(true);
        _scrollViews[column]->setupWithOverlayScrollers();
        _scrollViews[column]->setDocumentView(_matrices[column]);
        addSubview(_scrollViews[column]);
    }
}

QVLibraryBrowser::~QVLibraryBrowser() = default;

QVLibraryBrowserMatrix* QVLibraryBrowser::matrixInColumn(int column) const
{
    return column == 0 || column == 1 ? _matrices[column].get() : nullptr;
}

void QVLibraryBrowser::loadColumns()
{
    std::vector<QVLibraryTopPaneEntry*> categories;
    long selected = -1;
    for (std::size_t i = 0; i < _delegate.numberOfCategories(); ++i) {
        categories.push_back(_delegate.getCategory(i));
        if (categories.back() == _delegate.selectedCategory())
            selected = static_cast<long>(i);
    }
    _matrices[0]->setRows(std::move(categories));
    _matrices[0]->setSelectedRow(selected);
    reloadColumn1();
}

void QVLibraryBrowser::reloadColumn1()
{
    std::vector<QVLibraryTopPaneEntry*> rows;
    QVLibraryTopPaneEntry* category = _matrices[0]->representedObject(_matrices[0]->selectedRow());
    if (category)
        for (std::size_t i = 0; i < category->numberOfDescendants(); ++i)
            rows.push_back(category->getDescendant(i));
    _matrices[1]->setRows(std::move(rows));
    _matrices[1]->setSelectedRow(category && category->numberOfDescendants() > 0
                                     ? static_cast<long>(category->getSelectedDescendant())
                                     : -1);
}

void QVLibraryBrowser::selectRowInColumn(long row, int column)
{
    QVLibraryBrowserMatrix* matrix = matrixInColumn(column);
    if (!matrix || row < 0 || row >= matrix->numberOfRows())
        return;
    matrix->setSelectedRow(row);
    sendAction(column);
}

void QVLibraryBrowser::sendAction(int column)
{
    QVLibraryModule& library = _delegate.getController();
    if (column == 1) {
        const long row = _matrices[1]->selectedRow();
        if (row >= 0)
            _delegate.selectRow(static_cast<std::size_t>(row));
        return;
    }
    QVLibraryTopPaneEntry* category = _matrices[0]->representedObject(_matrices[0]->selectedRow());
    if (!category)
        return;
    QVLibraryEntry* folder = _delegate.switchToCategory(*category);
    category->createDescendants(folder, &library.getViewFilter());
    reloadColumn1();
    // The folder last chosen under the category, when it still exists.
    const std::size_t sub = category->getSelectedDescendant();
    if (sub < category->numberOfDescendants())
        _delegate.selectRow(sub);
}

bool QVLibraryBrowser::canDeleteSelectedFolder() const
{
    QVLibraryTopPaneEntry* row = _matrices[1]->representedObject(_matrices[1]->selectedRow());
    if (!row || row->getIsAllItem())
        return false;
    QVLibraryEntry* folder = row->getLibraryEntryFromRoot(_delegate.getController().getRootEntry());
    return folder && (folder->isInUserDir() || folder->isInPreTollanUserDir()) && !folder->isInGlobalDir() &&
           !folder->isInAppBundle() && folder->canBeDeleted();
}

bool QVLibraryBrowser::deleteSelectedFolder()
{
    if (!canDeleteSelectedFolder())
        return false;
    QVLibraryTopPaneEntry* row = _matrices[1]->representedObject(_matrices[1]->selectedRow());
    QVLibraryModule& library = _delegate.getController();
    QVLibraryEntry* folder = row->getLibraryEntryFromRoot(library.getRootEntry());
    _delegate.switchToAllDir();
    folder->select();
    const bool deleted = library.getRootEntry() && library.getRootEntry()->deleteSelected();
    if (deleted) {
        library.didModifyEntries();
        library.refreshList();
    }
    return deleted;
}

void QVLibraryBrowser::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::SystemColor::windowBackground());
    painter.fillRect(bounds());
    // The line between the two columns.
    painter.setFillColor(ui::SystemColor::black());
    painter.fillRect(ui::Rect(std::floor(bounds().width() / 2), 0, 1, bounds().height()));
}

void QVLibraryBrowser::frameDidChange(const ui::Rect&) { layoutColumns(); }

void QVLibraryBrowser::layoutColumns()
{
    const double half = std::floor(bounds().width() / 2);
    _scrollViews[0]->setFrame(ui::Rect(0, 0, half, bounds().height()));
    _scrollViews[1]->setFrame(ui::Rect(half + 1, 0, std::max(0.0, bounds().width() - half - 1), bounds().height()));
    for (int column = 0; column < 2; ++column)
        _matrices[column]->setFrame(ui::Rect(0, 0, _scrollViews[column]->bounds().width(),
                                             QVLibraryBrowserCell::kHeight *
                                                 static_cast<double>(_matrices[column]->numberOfRows())));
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
        return _column == 0 ? ui::kDragOperationLink : ui::kDragOperationNone;
    }
    QVLibraryTopPaneController& pane = _browser->delegate();
    QVLibraryModule& module = pane.getController();
    const long row = rowAtPoint(convertFromWindow(info.locationInWindow));
    QVLibraryTopPaneEntry* entry = representedObject(row);
    long target = -1;
    module.setDropParent(module.getTopEntry());
    if (entry && info.pasteboard) {
        if (_column == 0 && pane.categoryAcceptsPasteList(*entry, *info.pasteboard)) {
            target = row;
        } else if (_column == 1 && !entry->getIsAllItem()) {
            if (QVLibraryEntry* folder = entry->getLibraryEntryFromRoot(module.getRootEntry())) {
                target = row;
                module.setDropParent(folder);
            }
        }
    }
    setDropTargetRow(target);
    if (target < 0)
        return ui::kDragOperationNone;
    const ui::DragOperation operation = module.draggingUpdated(info, this);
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
    if (libraryBrowserIsFolderDrag(info)) {
        if (_column != 0)
            return false;
        rt::PropertyList paths;
        const std::optional<std::string> xml = info.pasteboard->stringForType(QVLibraryModule::kLibFolderPboardType);
        if (!xml || !rt::PropertyList::readXML(*xml, paths) || paths.type() != rt::PropertyList::Type::Array)
            return false;
        QVLibraryModule& module = _browser->delegate().getController();
        for (const rt::PropertyList& path : paths.array())
            if (path.type() == rt::PropertyList::Type::String && !path.string().empty())
                module.addTopPaneEntry(path.string());
        return true;
    }
    if (updateDropTarget(info) == ui::kDragOperationNone)
        return false;
    QVLibraryModule& module = _browser->delegate().getController();
    const bool done = module.performDragOperation(info);
    setDropTargetRow(-1);
    return done;
}
