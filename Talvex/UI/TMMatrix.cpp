/*
 * Shows a data source's objects in a grid fitted to the visible width, and turns clicks, keys and
 * drags into selection changes, actions and calls on the source. reloadData empties the grid, has
 * resize work out the columns and renew make the cells, and only then hands out the documents; a
 * later resize keeps cells by index. The selection is a row and column, mirrored by the cell's
 * highlight, which dragging and revealing read. The source is a raw pointer that the observers
 * hold too, so it must be replaced through setDataSource before it goes away.
 */
#include <Talvex/UI/TMMatrix.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/TMCell.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/Workspace.h>

#include <widgetry/WGScrollView.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Menu.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/Window.h>

#include <cmath>
#include <string>

const char* const TMMatrixSelectionWillChangeNotification = "TMMatrixSelectionWillChange";
const char* const TMMatrixSelectionDidChangeNotification = "TMMatrixSelectionDidChange";
const char* const TMMatrixSelectionIsChangingNotification = "TMMatrixSelectionIsChanging";

namespace {

// The first code point of UTF-8 text, 0 for none.
char32_t tmFirstCharacter(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80)
        return b0;
    // The lead byte gives the length. A continuation byte (0x80 to 0xBF) cannot start a character,
    // so it gets length 1 and, like text cut short, yields 0.
    int length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (length == 1 || text.size() < std::size_t(length))
        return 0;
    // The mask keeps the lead byte's own bits and each further byte adds six. For EF 9C 80 that is
    // 0xF, then 0x3DC, then 0xF700.
    char32_t c = b0 & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[std::size_t(i)]) & 0x3F);
    return c;
}

} // namespace

TMMatrixDataSource::~TMMatrixDataSource() = default;

TMMatrix::TMMatrix(const ui::Rect& frame) : ui::View(frame), _prototype(std::make_shared<TMCell>()) {}

TMMatrix::~TMMatrix()
{
    // The notification center outlives the matrix, so observers left in it would go on calling the
    // source.
    unregisterObservers();
    // A drag still under way ends without telling the grid that is going.
    if (_dragSession)
        _dragSession->ended = nullptr;
}

void TMMatrix::registerObservers()
{
    if (_dataSource == nullptr)
        return;
    auto& center = rt::NotificationCenter::defaultCenter();
    // The callbacks hold the source itself and not the matrix, so they stay bound to the source of
    // this moment; a change of source needs a new registration.
    TMMatrixDataSource* source = _dataSource;
    _observers.push_back(center.addObserver(TMMatrixSelectionDidChangeNotification, this,
                                            [source](const rt::Notification& n) { source->matrixSelectionDidChange(n); }));
    _observers.push_back(center.addObserver(TMMatrixSelectionWillChangeNotification, this,
                                            [source](const rt::Notification& n) { source->matrixSelectionWillChange(n); }));
    _observers.push_back(center.addObserver(TMMatrixSelectionIsChangingNotification, this,
                                            [source](const rt::Notification& n) { source->matrixSelectionIsChanging(n); }));
}

void TMMatrix::unregisterObservers()
{
    for (const rt::NotificationCenter::ObserverToken token : _observers)
        rt::NotificationCenter::defaultCenter().removeObserver(token);
    // setDataSource and the destructor both come through here; emptying the list keeps a token
    // from being removed twice.
    _observers.clear();
}

void TMMatrix::setDataSource(TMMatrixDataSource* dataSource)
{
    if (dataSource == _dataSource)
        return;
    // The old source's observers must go before the pointer changes, and registerObservers reads
    // the new one. The cells are not refilled here: that takes reloadData.
    unregisterObservers();
    _dataSource = dataSource;
    registerObservers();
}

void TMMatrix::setPrototype(std::shared_ptr<TMCell> prototype)
{
    // Never null, since renew copies from it without a test. Cells already made stay as they are
    // until the grid is rebuilt.
    _prototype = prototype ? std::move(prototype) : std::make_shared<TMCell>();
}

void TMMatrix::setDefaultCellSize(ui::Size size)
{
    // Fractions are cut off, so 120.9 by 90.5 becomes 120 by 90, and a size that comes to the
    // present one causes no new layout.
    const ui::Size whole{std::trunc(size.width), std::trunc(size.height)};
    if (whole.width == _defaultCellSize.width && whole.height == _defaultCellSize.height)
        return;
    _defaultCellSize = whole;
    resize();
}

void TMMatrix::setIntercellSpacing(ui::Size spacing)
{
    _spacing = spacing;
    resize();
}

double TMMatrix::visibleWidth() const
{
    // The clip view's width is used and not the matrix's own, because resize sets the latter from
    // this result.
    if (const auto* clip = dynamic_cast<const WGClipView*>(superview()))
        return clip->bounds().width();
    return _availableWidth;
}

void TMMatrix::renew(int rows, int columns)
{
    // Must be read before _columns changes, as the index is counted in the old columns.
    const int oldIndex = selectedIndex();
    std::vector<std::shared_ptr<TMCell>> cells;
    cells.reserve(std::size_t(rows * columns));
    for (int i = 0; i < rows * columns; ++i) {
        // Cells keep their index and their document. Further ones are copied from the prototype,
        // whose copy() must give a TMCell because the cast is unchecked, and stay empty until
        // reloadData fills them.
        if (std::size_t(i) < _cells.size()) {
            cells.push_back(_cells[std::size_t(i)]);
        } else {
            auto cell = std::static_pointer_cast<TMCell>(_prototype->copy());
            cell->setDocument(nullptr);
            cells.push_back(cell);
        }
        // Cleared on each cell, since the highlight is put back below at the selection's new
        // place.
        cells.back()->setHighlighted(false);
    }
    _cells = std::move(cells);
    _rows = rows;
    _columns = columns;
    _selectedRow = -1;
    _selectedColumn = -1;
    // The selection follows its item to its place in the new columns.
    if (oldIndex >= 0 && oldIndex < rows * columns) {
        // Index 7 is row 2, column 1 in three columns, and row 1, column 2 in five. An index past
        // the new grid leaves no selection. Neither case posts a notification.
        _selectedRow = oldIndex / columns;
        _selectedColumn = oldIndex % columns;
        if (holdsObject(_selectedRow, _selectedColumn))
            cellAt(_selectedRow, _selectedColumn)->setHighlighted(true);
    }
}

void TMMatrix::resize()
{
    const std::size_t count = _dataSource != nullptr ? _dataSource->numberOfObjectsInMatrix(*this) : 0;
    const float available = float(visibleWidth());
    const float s = float(_spacing.width);
    const float w = float(_defaultCellSize.width);
    // With 430 available, cells of 100 and spacing 10, this gives floor(430 / 110) = 3 columns.
    // The 110 left after three cells and two gaps adds 36 to each cell, so they are 136 wide and
    // fill 428.
    int columns = int(std::floor(available / (s + w)));
    // Keeps the divisor below from being zero. In a view narrower than one cell the share to add
    // is negative and the cell shrinks: 80 available for a cell of 100 gives 80.
    if (columns < 1)
        columns = 1;
    const float c = float(columns);
    const float cellWidth = w + std::floor((available - c * w - (c - 1) * s) / c);
    _cellSize = ui::Size{double(cellWidth), _defaultCellSize.height};
    // Rounds up, so seven objects in three columns take three rows, and the last two cells stay
    // empty.
    const int rows = int(std::ceil(float(count) / c));
    // With an unchanged shape the cells stay, documents included, even if the source's objects
    // have changed; reloadData is what fetches them again.
    if (rows != _rows || columns != _columns)
        renew(rows, columns);
    const double width = _columns * _cellSize.width + (_columns - 1) * _spacing.width;
    const double height = _rows > 0 ? _rows * _cellSize.height + (_rows - 1) * _spacing.height : 0;
    // Only the size is set here; the origin stays where the enclosing view has put it.
    if (frame().width() != width || frame().height() != height)
        setFrame(ui::Rect(frame().minX(), frame().minY(), width, height));
    setNeedsDisplay();
}

// Only redraws and does not lay out again, because resize itself sets the frame.
void TMMatrix::frameDidChange(const ui::Rect& /*old*/) { setNeedsDisplay(); }

void TMMatrix::reloadData()
{
    // Old cells and selection are dropped before resize: with _rows at 0, any object makes the row
    // count differ, so renew builds fresh cells and finds no selection to restore. No selection
    // notification is posted.
    _cells.clear();
    _rows = 0;
    _selectedRow = -1;
    _selectedColumn = -1;
    resize();
    const std::size_t count = _dataSource != nullptr ? _dataSource->numberOfObjectsInMatrix(*this) : 0;
    const bool showAll = _dataSource != nullptr && _dataSource->showAll();
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        // The title is built when the cell is next drawn, so the extension setting reaches it in
        // time. Cells past the last object get a null document.
        _cells[i]->setShowsExtensions(showAll);
        _cells[i]->setDocument(i < count ? _dataSource->objectValueForIndex(*this, int(i)) : nullptr);
    }
    setNeedsDisplay();
}

TMCell* TMMatrix::cellAt(int row, int column) const
{
    // Null outside the grid lets callers pass an unset selection of -1, -1 without a test of their
    // own.
    if (row < 0 || column < 0 || row >= _rows || column >= _columns)
        return nullptr;
    // Cells lie row by row: row 2, column 1 of three columns is index 7.
    return _cells[std::size_t(row * _columns + column)].get();
}

bool TMMatrix::holdsObject(int row, int column) const
{
    const TMCell* cell = cellAt(row, column);
    return cell != nullptr && cell->representedObject() != nullptr;
}

ui::Rect TMMatrix::cellFrame(int row, int column) const
{
    // Each step is a cell plus its spacing: with cells 136 wide and spacing 10, column 2 starts at
    // x 292.
    return ui::Rect(column * (_cellSize.width + _spacing.width), row * (_cellSize.height + _spacing.height),
                    _cellSize.width, _cellSize.height);
}

bool TMMatrix::getRowColumn(ui::Point p, int& row, int& column) const
{
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c)
            if (cellFrame(r, c).contains(p)) {
                row = r;
                column = c;
                return true;
            }
    // A point in the spacing between cells belongs to none, just like one outside the grid.
    row = column = -1;
    return false;
}

int TMMatrix::selectedIndex() const
{
    return _selectedRow < 0 ? -1 : _selectedRow * _columns + _selectedColumn;
}

std::shared_ptr<TMDocument> TMMatrix::selectedObject() const
{
    const TMCell* cell = cellAt(_selectedRow, _selectedColumn);
    return cell != nullptr ? cell->representedObject() : nullptr;
}

void TMMatrix::post(const char* name) { rt::NotificationCenter::defaultCenter().post(name, this); }

void TMMatrix::moveSelectionTo(int row, int column)
{
    // Posted while the old selection is still in place; the second notification follows once
    // position and highlight are both set. Callers decide whether a move is needed, as nothing
    // here compares the old place with the new.
    post(TMMatrixSelectionWillChangeNotification);
    for (const auto& cell : _cells)
        cell->setHighlighted(false);
    _selectedRow = row;
    _selectedColumn = column;
    if (TMCell* cell = cellAt(row, column); cell != nullptr && cell->representedObject())
        cell->setHighlighted(true);
    setNeedsDisplay();
    post(TMMatrixSelectionDidChangeNotification);
}

void TMMatrix::clearSelectionAndPost()
{
    post(TMMatrixSelectionWillChangeNotification);
    for (const auto& cell : _cells)
        cell->setHighlighted(false);
    _selectedRow = _selectedColumn = -1;
    setNeedsDisplay();
    post(TMMatrixSelectionDidChangeNotification);
}

void TMMatrix::selectIndex(int index)
{
    // An index outside the grid, -1 included, clears the selection and posts only if there was
    // one. Selecting the present index again does post.
    if (index < 0 || index >= _rows * _columns) {
        if (_selectedRow >= 0)
            clearSelectionAndPost();
        return;
    }
    moveSelectionTo(index / _columns, index % _columns);
}

bool TMMatrix::isFirstResponder() const { return window() != nullptr && window()->firstResponder() == this; }

void TMMatrix::mouseDown(const ui::Event& e)
{
    // Starts a new press: mouseDragged tries at most one drag until the next one.
    _didDrag = false;
    if (window() != nullptr && !isFirstResponder())
        window()->makeFirstResponder(this);
    // Kept because a drag is anchored at the press, while mouseDragged sees a later position.
    _downEvent = e;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    int row = -1;
    int column = -1;
    if (getRowColumn(p, row, column)) {
        // Leaves out the clicks that change nothing: on the selected cell, or on an empty cell
        // with no selection to clear.
        if ((row != _selectedRow || column != _selectedColumn) && (_selectedRow >= 0 || holdsObject(row, column))) {
            if (holdsObject(row, column))
                moveSelectionTo(row, column);
            else
                clearSelectionAndPost();
        }
        // Tested after the selection has moved, so a double click acts on the cell under it.
        if (e.clickCount == 2 && holdsObject(_selectedRow, _selectedColumn) && _action)
            _action(*this);
    } else if (_selectedRow >= 0) {
        clearSelectionAndPost();
    }
}

void TMMatrix::rightMouseDown(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    int row = -1;
    int column = -1;
    // Emptied first, so that after a click without a menu no earlier one is left here.
    _lastContextMenu.reset();
    if (!getRowColumn(p, row, column)) {
        if (_selectedRow >= 0)
            clearSelectionAndPost();
        return;
    }
    if (row != _selectedRow || column != _selectedColumn) {
        // Another cell: the selection moves to it first (an empty cell
        // clears it, and shows no menu).
        if (_selectedRow < 0 && !holdsObject(row, column))
            return;
        if (!holdsObject(row, column)) {
            clearSelectionAndPost();
            return;
        }
        moveSelectionTo(row, column);
    }
    // The menu at the pointer; none for a choice without a file.
    _lastContextMenu = menuForEvent(e);
    if (_lastContextMenu)
        if (ui::Window* w = window())
            w->application().backend().popUpContextMenu(_lastContextMenu, *w, e.locationInWindow);
}

std::shared_ptr<ui::Menu> TMMatrix::menuForEvent(const ui::Event&)
{
    if (!hasContextMenu())
        return nullptr;
    auto menu = std::make_shared<ui::Menu>();
    ui::MenuItem& item =
        menu->addItem(QVLocalizedString(KWString("Project Browser Menu Reveal in Finder")).toUTF8(), "showInFinder:");
    // The matrix is named as the target because its own perform handles this command.
    item.setTarget(this);
    return menu;
}

bool TMMatrix::showInFinder()
{
    // Goes by the highlight and not by the stored row and column. Documents without a resolved
    // path are passed over, and with no path left the result is false.
    std::vector<std::string> paths;
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c)
            if (const TMCell* cell = cellAt(r, c); cell && cell->isHighlighted())
                if (const std::shared_ptr<TMDocument>& document = cell->representedObject())
                    if (!document->resolvedPath().empty())
                        paths.push_back(document->resolvedPath());
    return !paths.empty() && rt::Workspace::current().revealInFileManager(paths);
}

bool TMMatrix::respondsToCommand(const std::string& name) const
{
    // The name must stay the same here, in perform and in menuForEvent, or the menu item loses its
    // effect.
    return name == "showInFinder:" || ui::View::respondsToCommand(name);
}

bool TMMatrix::perform(const std::string& name, void* sender)
{
    if (name == "showInFinder:") {
        showInFinder();
        // Tells that the command was handled, whether or not a file was revealed.
        return true;
    }
    return ui::View::perform(name, sender);
}

bool TMMatrix::hasContextMenu() const
{
    const std::shared_ptr<TMDocument> document = selectedObject();
    return document != nullptr && !document->resolvedPath().empty();
}

void TMMatrix::mouseDragged(const ui::Event& e)
{
    if (_didDrag)
        return;
    int row = -1;
    int column = -1;
    if (!getRowColumn(convertFromWindow(e.locationInWindow), row, column))
        return;
    // The cell under the pointer decides only whether to begin; what is dragged comes from the
    // press in _downEvent.
    const TMCell* cell = cellAt(row, column);
    if (cell != nullptr && cell->representedObject() && cell->representedObject()->isDocumentOnDisk())
        startDrag(_downEvent);
}

bool TMMatrix::startDrag(const ui::Event& downEvent)
{
    // Set before anything can fail, so a press with nothing to drag is not tried again at each
    // further move.
    _didDrag = true;
    int row = -1;
    int column = -1;
    // The result can be ignored: a press between cells leaves -1, -1, cellAt gives null, and the
    // drag ends at the empty list below.
    getRowColumn(convertFromWindow(downEvent.locationInWindow), row, column);
    const TMCell* pressed = cellAt(row, column);
    std::vector<std::shared_ptr<TMDocument>> dragged;
    // A highlighted cell takes all highlighted ones along; any other goes alone.
    if (pressed != nullptr && pressed->isHighlighted()) {
        for (const auto& cell : _cells)
            if (cell->isHighlighted() && cell->representedObject())
                dragged.push_back(cell->representedObject());
    } else if (pressed != nullptr && pressed->representedObject()) {
        dragged.push_back(pressed->representedObject());
    }
    if (dragged.empty())
        return false;
    // One archive per line: archives are single-line JSON.
    std::string data;
    for (const auto& document : dragged)
        data += document->archive() + "\n";
    rt::Pasteboard& board = rt::Pasteboard::drag();
    board.declareTypes({TMDocument::kPasteType});
    board.setData(data, TMDocument::kPasteType);

    // The drag shows the dragged pictures where their cells stand, and
    // slides back when the drop is refused (the back-end's default).
    std::vector<const TMCell*> cells;
    std::vector<ui::Rect> frames;
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c) {
            const TMCell* cell = cellAt(r, c);
            // The same choice as for the archives above, made again with row and column at hand
            // because each picture needs its frame. The && binds before the ?, so a null press
            // falls to the last part. cells and frames stay in step, one entry each.
            const bool isDragged = pressed != nullptr && pressed->isHighlighted() ? cell->isHighlighted() : cell == pressed;
            if (isDragged && cell->representedObject()) {
                cells.push_back(cell);
                frames.push_back(cellFrame(r, c));
            }
        }
    ui::Rect unionFrame;
    ui::Image image = dragImageForCells(cells, frames, unionFrame);
    const ui::Point down = convertFromWindow(downEvent.locationInWindow);
    // A running session is cancelled before the assignment below destroys it.
    if (_dragSession && _dragSession->isActive())
        _dragSession->cancel();
    _dragSession = std::make_unique<ui::DragSession>(board, this, ui::kDragOperationCopy | ui::kDragOperationMove,
                                                     ui::kDragOperationCopy);
    // The hot spot is the press's place within the image, so that the image
    // lies exactly over the dragged cells.
    _dragSession->setImage(std::move(image), ui::Point{down.x - unionFrame.minX(), down.y - unionFrame.minY()});
    // This runs inside the session's own callback, and destroying the session here would destroy
    // the function being run, so the release is put off. The callback uses this, which is why the
    // destructor clears it.
    _dragSession->ended = [this](ui::DragOperation) {
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    // Begins last, once image and callback are in place.
    _dragSession->begin(downEvent.modifierFlags);
    return true;
}

ui::Image TMMatrix::dragImageForCells(const std::vector<const TMCell*>& cells, const std::vector<ui::Rect>& frames,
                                      ui::Rect& unionFrame)
{
    unionFrame = ui::Rect();
    // Starts from the first frame, so that the default rectangle plays no part in the union.
    for (std::size_t i = 0; i < frames.size(); ++i)
        unionFrame = i == 0 ? frames[i] : unionFrame.united(frames[i]);
    // Rounded up so that a fraction at the edge is not cut: 136.5 needs 137 pixels.
    const int width = static_cast<int>(std::ceil(unionFrame.width()));
    const int height = static_cast<int>(std::ceil(unionFrame.height()));
    if (cells.empty() || width <= 0 || height <= 0)
        return ui::Image();
    ui::Image image(width, height);
    const ui::Color background = ContextSpecificAdditions::qvTemplateBrowserBackgroundColor();
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        painter.setFillColor(background);
        painter.fill(ui::Path::rect(ui::Rect(0, 0, width, height)));
        // Set after the fill, so the background is opaque and only the pictures are half
        // transparent.
        painter.setAlpha(0.5);
        for (std::size_t i = 0; i < cells.size() && i < frames.size(); ++i) {
            const ui::Image& picture = cells[i]->picture();
            // A cell that has not been drawn since it got its document may have no picture yet.
            if (picture.isNull())
                continue;
            const ui::Rect cell(frames[i].minX() - unionFrame.minX(),
                                frames[i].minY() - unionFrame.minY() + TMCell::textHeight(), frames[i].width(),
                                frames[i].height());
            painter.drawImage(picture, TMCell::fittedImageRect(TMCell::imageFrameForBounds(cell), picture.size()));
        }
    });
    return image;
}

bool TMMatrix::validateDelete(bool ripple) const
{
    // A selected position is not enough: its cell must hold a document.
    if (_dataSource == nullptr || !selectedObject())
        return false;
    return ripple ? _dataSource->respondsToDelete() : _dataSource->respondsToDeleteWithWarning();
}

void TMMatrix::deleteSelection()
{
    // validateDelete has already ruled out a null source, so the pointer can be used directly.
    if (isFirstResponder() && validateDelete(false))
        _dataSource->deleteWithWarning(*this);
}

void TMMatrix::rippleDeleteSelection()
{
    if (isFirstResponder() && validateDelete(true))
        _dataSource->deleteAtOnce(*this);
}

void TMMatrix::keyDown(const ui::Event& e)
{
    // Modifiers are left out of the character, so the delete key is still recognised with Command
    // held and the mask below can choose the ripple delete.
    const char32_t key = tmFirstCharacter(e.charactersIgnoringModifiers);
    const std::size_t count = _dataSource != nullptr ? _dataSource->numberOfObjectsInMatrix(*this) : 0;
    switch (key) {
    case 3:
    case 10:
    case 13:
        // Does what a double click does. The key is used up even without a selection.
        if (holdsObject(_selectedRow, _selectedColumn) && _action)
            _action(*this);
        return;
    case 9:
        return; // the window moves on to the next key view
    case 127:
    case ui::kDeleteFunctionKey:
        if (e.modifierFlags & ui::kCommandKeyMask)
            rippleDeleteSelection();
        else
            deleteSelection();
        return;
    case ui::kUpArrowKey:
    case ui::kDownArrowKey:
    case ui::kLeftArrowKey:
    case ui::kRightArrowKey: {
        if (count == 0 || _columns <= 0)
            return;
        // With nothing selected, Down and Right start at the first object, Up and Left at the
        // last: for seven objects in three columns that is index 6, at row 2, column 0.
        if (_selectedRow < 0) {
            const int last = int(count) - 1;
            if (key == ui::kDownArrowKey || key == ui::kRightArrowKey)
                moveSelectionTo(0, 0);
            else
                moveSelectionTo(last / _columns, last % _columns);
            return;
        }
        int row = _selectedRow;
        int column = _selectedColumn;
        if (key == ui::kUpArrowKey)
            --row;
        else if (key == ui::kDownArrowKey)
            ++row;
        else if (key == ui::kLeftArrowKey)
            --column;
        else
            ++column;
        // Arrows neither wrap nor enter empty cells. With seven objects in three columns, Down
        // from row 1, column 2 meets an empty cell and the selection stays. A row past the end is
        // caught by holdsObject.
        if (row < 0 || column < 0 || column >= _columns || !holdsObject(row, column))
            return;
        if (row == _selectedRow && column == _selectedColumn)
            return;
        moveSelectionTo(row, column);
        return;
    }
    default:
        ui::View::keyDown(e);
    }
}

void TMMatrix::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    // Goes through all cells whatever part is dirty; empty ones draw nothing. This pass also makes
    // pending cells load their title and picture, which the drag image then uses.
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c)
            cellAt(r, c)->drawInterior(painter, cellFrame(r, c), this);
}
