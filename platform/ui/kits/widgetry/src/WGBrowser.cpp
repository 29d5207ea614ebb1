/*
 * Shows a row of columns side by side, each a list of rows (a matrix) inside its own scroll view,
 * with row counts and cell contents asked of a delegate. Clicks and arrow keys reach a matrix,
 * which hands them to the browser; the browser sets the selection and then runs its action with
 * the column. Setting a matrix's selection directly runs no action. Selecting a row reloads no
 * other column here, so whoever handles the action calls reloadColumn for the columns that depend
 * on it.
 */
#include <widgetry/WGBrowser.h>
#include <widgetry/WGFieldEditor.h>

#include <widgetry/WGScrollView.h>
#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

/// The first character of a key's text (UTF-8), 0 when there is none.
char32_t browserFirstCharacter(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return c;
    // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) gives 0, and a text
    // cut short is refused below, so the loop never reads past the end.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length)
        return 0;
    // Keeps the lead byte's payload bits; each later byte adds six. For C3 A9 the length is 2, C3
    // & 1F is 3, and (3 << 6) | 29 gives E9.
    char32_t code = c & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b(i) & 0x3F);
    }
    return code;
}

/// A grey between the window background and the text: the lines between columns.
constexpr ui::Color kBrowserGridColor = ui::Color::white(0.35);

} // namespace

// --- WGBrowserCell ----------------------------------------------------------------------------

WGBrowserCell::WGBrowserCell() { setLineBreakMode(ui::LineBreak::truncateTail); }
WGBrowserCell::~WGBrowserCell() = default;

std::shared_ptr<WGCell> WGBrowserCell::copy() const { return std::make_shared<WGBrowserCell>(*this); }

// A leaf is drawn as plain text. Any other cell gives up to 12 points at its right end to the
// triangle: in a cell 100 wide from x 0 the text gets 88 and the triangle spans x 92 to 96.
void WGBrowserCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    if (_leaf) {
        WGTextFieldCell::drawInteriorWithFrame(painter, cellFrame, controlView);
        return;
    }
    const double arrow = std::min(12.0, cellFrame.width());
    WGTextFieldCell::drawInteriorWithFrame(
        painter, ui::Rect(cellFrame.minX(), cellFrame.minY(), cellFrame.width() - arrow, cellFrame.height()),
        controlView);
    // A small triangle pointing right, centred in the last 12 points.
    const double cx = cellFrame.maxX() - arrow / 2, cy = cellFrame.minY() + cellFrame.height() / 2;
    ui::Path path;
    path.moveTo(ui::Point{cx - 2, cy - 4}).lineTo(ui::Point{cx + 2, cy}).lineTo(ui::Point{cx - 2, cy + 4}).close();
    painter.setFillColor(textColor());
    painter.fill(path);
}

// The editor sits 2 points in from the sides and 1 from top and bottom; a tiny cell gives an empty
// size, not a negative one.
ui::Rect WGBrowserCell::editFrame(const ui::Rect& f) const
{
    return ui::Rect(f.minX() + 2, f.minY() + 1, std::max(0.0, f.width() - 4), std::max(0.0, f.height() - 2));
}

WGBrowserDelegate::~WGBrowserDelegate() = default;

// --- WGBrowserMatrix --------------------------------------------------------------------------

WGBrowserMatrix::WGBrowserMatrix(WGBrowser* browser, int column) : _browser(browser), _column(column) {}
WGBrowserMatrix::~WGBrowserMatrix() = default;

// The column owns one cell, copied from the browser's prototype on first use and reused for all
// its rows. It is made again only when the prototype's class differs, so changes to a prototype of
// the same class do not reach a cell already made.
WGBrowserCell& WGBrowserMatrix::cell()
{
    const std::shared_ptr<WGBrowserCell>& prototype = _browser ? _browser->cellPrototype() : nullptr;
    const WGBrowserCell* mine = _cell.get();
    const WGBrowserCell* model = prototype.get();
    if (!mine || (model && typeid(*mine) != typeid(*model))) {
        std::shared_ptr<WGCell> made = prototype ? prototype->copy() : std::make_shared<WGBrowserCell>();
        // copy returns the base cell type; if the copy is not a browser cell the cast gives null,
        // and a plain cell stands in so that the returned reference is valid.
        _cell = std::dynamic_pointer_cast<WGBrowserCell>(made);
        if (!_cell)
            _cell = std::make_shared<WGBrowserCell>();
    }
    return *_cell;
}

// The height is asked of the prototype, not of the column's own cell, so all columns with the same
// width and prototype agree.
double WGBrowserMatrix::rowHeight() const
{
    const std::shared_ptr<WGBrowserCell>& prototype = _browser ? _browser->cellPrototype() : nullptr;
    return prototype ? prototype->cellSize(bounds().width()).height : WGBrowserCell::kDefaultHeight;
}

// Negative counts become 0. The selection survives if its row still exists: with row 7 selected,
// going from 10 rows to 5 clears it, going to 8 keeps it. The frame's height follows the count,
// which gives the scroll view its extent.
void WGBrowserMatrix::setNumberOfRows(long rows)
{
    _rows = std::max(0L, rows);
    if (_selectedRow >= _rows)
        _selectedRow = -1;
    setFrame(ui::Rect(frame().minX(), frame().minY(), frame().width(), rowHeight() * static_cast<double>(_rows)));
    setNeedsDisplay();
}

// A row out of range clears the selection (-1). No action is sent; that is the browser's part, in
// selectRowInColumn.
void WGBrowserMatrix::setSelectedRow(long row)
{
    if (row < -1 || row >= _rows)
        row = -1;
    if (row != _selectedRow) {
        _selectedRow = row;
        setNeedsDisplay();
    }
}

ui::Rect WGBrowserMatrix::cellFrameAtRow(long row) const
{
    return ui::Rect(0, rowHeight() * static_cast<double>(row), bounds().width(), rowHeight());
}

long WGBrowserMatrix::rowAtPoint(ui::Point p) const
{
    // Negative y must be refused before the division, since the cast cuts towards zero and would
    // turn a point just above the list into row 0. With rows 20 high, y 45 gives row 2.
    if (p.y < 0 || p.x < 0 || p.x >= bounds().width())
        return -1;
    const long row = static_cast<long>(p.y / rowHeight());
    return row < _rows ? row : -1;
}

void WGBrowserMatrix::willDisplayCell(WGBrowserCell& c, long row)
{
    if (_browser && _browser->delegate())
        _browser->delegate()->willDisplayCell(*_browser, c, row, _column);
}

ui::Color WGBrowserMatrix::selectionColor() const { return ui::Color::rgb(0.25, 0.4, 0.65); }

void WGBrowserMatrix::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::SystemColor::windowBackgroundColor());
    painter.fillRect(bounds());
    WGBrowserCell& c = cell();
    // The same cell serves every row in turn, so the delegate has to set whatever differs between
    // rows; anything it leaves alone carries over from the row before.
    for (long row = 0; row < _rows; ++row) {
        const ui::Rect f = cellFrameAtRow(row);
        if (row == _selectedRow) {
            painter.setFillColor(selectionColor());
            painter.fillRect(f);
        }
        willDisplayCell(c, row);
        // Set after the delegate's turn, so the highlight always follows the selection.
        c.setHighlighted(row == _selectedRow);
        c.drawWithFrame(painter, f, *this);
    }
}

void WGBrowserMatrix::mouseDown(const ui::Event& e)
{
    // Taking the focus first makes the arrow keys go to the column that was clicked.
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    const long row = rowAtPoint(convertFromWindow(e.locationInWindow));
    if (!_browser)
        return;
    // A press below the last row clears the selection and still sends the action, so a handler
    // must expect selectedRowInColumn to give -1.
    if (row < 0) {
        setSelectedRow(-1);
        _browser->sendAction(_column);
        return;
    }
    _browser->selectRowInColumn(row, _column);
}

// Up and down move the selection, left and right move the focus between columns. Arrow keys are
// consumed even when there is nowhere to go; other keys pass to the base class.
void WGBrowserMatrix::keyDown(const ui::Event& e)
{
    const char32_t key = browserFirstCharacter(e.charactersIgnoringModifiers);
    if (!_browser) {
        ui::View::keyDown(e);
        return;
    }
    if (key == ui::kUpArrowKey) {
        if (_selectedRow > 0)
            _browser->selectRowInColumn(_selectedRow - 1, _column);
        return;
    }
    if (key == ui::kDownArrowKey) {
        // With nothing selected the row is -1, so down picks row 0 when there is one; up does
        // nothing then.
        if (_selectedRow + 1 < _rows)
            _browser->selectRowInColumn(_selectedRow + 1, _column);
        return;
    }
    if (key == ui::kRightArrowKey || key == ui::kLeftArrowKey) {
        // Null past the first or last column, in which case the focus stays. A column entered
        // without a selection gets its row 0 selected, which also sends the action.
        WGBrowserMatrix* other = _browser->matrixInColumn(_column + (key == ui::kRightArrowKey ? 1 : -1));
        if (other && window()) {
            window()->makeFirstResponder(other);
            if (other->selectedRow() < 0 && other->numberOfRows() > 0)
                _browser->selectRowInColumn(0, other->column());
        }
        return;
    }
    ui::View::keyDown(e);
}

// One edit at a time: with an editor open or a row that does not exist it returns false and
// changes nothing.
bool WGBrowserMatrix::editRow(long row, const std::string& text, FieldEditorClient client)
{
    if (_editor || row < 0 || row >= _rows)
        return false;
    _endedEditor.reset();
    _editedRow = row;
    _editor = std::make_shared<WGFieldEditor>(cell().editFrame(cellFrameAtRow(row)), std::move(client));
    WGFieldEditor::present(_editor, *this, text);
    return true;
}

void WGBrowserMatrix::endEditing()
{
    if (!_editor)
        return;
    // Cleared before the editor is taken away, so code run by takeAway already finds no edited
    // row.
    _editedRow = -1;
    WGFieldEditor::takeAway(_editor, _endedEditor, *this);
}

// --- WGBrowser --------------------------------------------------------------------------------

WGBrowser::WGBrowser() : _prototype(std::make_shared<WGBrowserCell>()) {}
WGBrowser::~WGBrowser() = default;

void WGBrowser::setCellPrototype(std::shared_ptr<WGBrowserCell> cell)
{
    // Null is replaced by a plain cell, so the prototype is never null.
    _prototype = cell ? std::move(cell) : std::make_shared<WGBrowserCell>();
    // Setting each count to itself recomputes the matrix's height from the new prototype's row
    // height.
    for (Column& c : _columns)
        c.matrix->setNumberOfRows(c.matrix->numberOfRows());
}

std::shared_ptr<WGBrowserMatrix> WGBrowser::createColumn(int column)
{
    return std::make_shared<WGBrowserMatrix>(this, column);
}

// Columns are dropped and added at the right end, so those that remain keep their rows, selection
// and border colour. The delegate is not asked for rows here; call loadColumnZero or reloadColumn
// afterwards.
void WGBrowser::setMaxVisibleColumns(int columns)
{
    columns = std::max(0, columns);
    _maxVisibleColumns = columns;
    while (static_cast<int>(_columns.size()) > columns) {
        _columns.back().scrollView->removeFromSuperview();
        _columns.pop_back();
    }
    while (static_cast<int>(_columns.size()) < columns) {
        // The column exists (in the grid colour) while it is made, so that
        // the maker may give it a look of its own.
        Column c;
        c.border = kBrowserGridColor;
        _columns.push_back(std::move(c));
        const int index = static_cast<int>(_columns.size()) - 1;
        // During this call the new column counts in numberOfColumns and its border colour can be
        // set, but matrixInColumn still gives null for it.
        std::shared_ptr<WGBrowserMatrix> matrix = createColumn(index);
        auto scrollView = std::make_shared<WGScrollView>();
        scrollView->setHasVerticalScroller(true);
        scrollView->setupWithOverlayScrollers();
        scrollView->setDocumentView(matrix);
        addSubview(scrollView);
        Column& made = _columns[static_cast<std::size_t>(index)];
        made.matrix = std::move(matrix);
        made.scrollView = std::move(scrollView);
    }
    layoutColumns();
    setNeedsDisplay();
}

WGBrowserMatrix* WGBrowser::matrixInColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? _columns[static_cast<std::size_t>(column)].matrix.get()
                                                     : nullptr;
}

WGScrollView* WGBrowser::scrollViewOfColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? _columns[static_cast<std::size_t>(column)].scrollView.get()
                                                     : nullptr;
}

ui::Color WGBrowser::borderColorOfColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? _columns[static_cast<std::size_t>(column)].border
                                                     : kBrowserGridColor;
}

void WGBrowser::setBorderColorOfColumn(int column, const ui::Color& color)
{
    if (column >= 0 && column < numberOfColumns()) {
        _columns[static_cast<std::size_t>(column)].border = color;
        setNeedsDisplay();
    }
}

void WGBrowser::setHasBorder(bool on)
{
    _hasBorder = on;
    layoutColumns();
    setNeedsDisplay();
}

// Reloads all columns from left to right, not just the first.
void WGBrowser::loadColumnZero()
{
    for (int column = 0; column < numberOfColumns(); ++column)
        reloadColumn(column);
}

void WGBrowser::reloadColumn(int column)
{
    WGBrowserMatrix* matrix = matrixInColumn(column);
    if (!matrix)
        return;
    // Without a delegate the column is emptied. A selected row that still exists stays selected,
    // even if it now shows something else.
    matrix->setNumberOfRows(_delegate ? _delegate->numberOfRowsInColumn(*this, column) : 0);
    setNeedsDisplay();
}

long WGBrowser::selectedRowInColumn(int column) const
{
    const WGBrowserMatrix* matrix = matrixInColumn(column);
    return matrix ? matrix->selectedRow() : -1;
}

// A row out of range is ignored, where setSelectedRow would clear the selection. Selecting the row
// already selected sends the action again.
void WGBrowser::selectRowInColumn(long row, int column)
{
    WGBrowserMatrix* matrix = matrixInColumn(column);
    if (!matrix || row < 0 || row >= matrix->numberOfRows())
        return;
    matrix->setSelectedRow(row);
    sendAction(column);
}

void WGBrowser::sendAction(int column)
{
    if (_action)
        _action(*this, column);
}

ui::Color WGBrowser::backgroundColor() const { return ui::SystemColor::windowBackgroundColor(); }

ui::Rect WGBrowser::frameOfColumn(int column) const
{
    const int n = numberOfColumns();
    if (column < 0 || column >= n)
        return ui::Rect();
    const double inset = _hasBorder ? 1 : 0;
    const double width = std::max(0.0, bounds().width() - 2 * inset);
    // Each edge is the floor of a running share, so rounding leaves no gap at the right end.
    // Columns after the first start one point later, leaving room for the line draw puts there:
    // 300 points in 3 columns without a border give 0 to 100, 101 to 200 and 201 to 300.
    const double start = inset + std::floor(width * column / n) + (column > 0 ? 1 : 0);
    const double end = inset + std::floor(width * (column + 1) / n);
    return ui::Rect(start, inset, std::max(0.0, end - start), std::max(0.0, bounds().height() - 2 * inset));
}

// A matrix without rows has no height and paints no background of its own, so the browser greys
// the column's frame.
void WGBrowser::drawEmptyColumns(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::Color::white(0.2));
    for (int column = 0; column < numberOfColumns(); ++column)
        if (_columns[static_cast<std::size_t>(column)].matrix->numberOfRows() == 0)
            painter.fillRect(frameOfColumn(column));
}

void WGBrowser::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    painter.setFillColor(backgroundColor());
    painter.fillRect(bounds());
    drawEmptyColumns(painter, dirty);
    // The line right of every column but the last, in that column's colour.
    for (int column = 0; column + 1 < numberOfColumns(); ++column) {
        const ui::Rect f = frameOfColumn(column);
        painter.setFillColor(borderColorOfColumn(column));
        painter.fillRect(ui::Rect(f.maxX(), f.minY(), 1, f.height()));
    }
    if (_hasBorder) {
        painter.setStrokeColor(kBrowserGridColor);
        painter.setLineWidth(1);
        // The half point offset makes the one point stroke cover exactly the outermost point,
        // which frameOfColumn leaves free when there is a border.
        painter.strokeRect(ui::Rect(0.5, 0.5, std::max(0.0, bounds().width() - 1), std::max(0.0, bounds().height() - 1)));
    }
}

void WGBrowser::frameDidChange(const ui::Rect&) { layoutColumns(); }

// Needs the matrix and scroll view of each column in place, so setMaxVisibleColumns calls it only
// after its loops.
void WGBrowser::layoutColumns()
{
    for (int column = 0; column < numberOfColumns(); ++column) {
        Column& c = _columns[static_cast<std::size_t>(column)];
        // The scroll view is sized first because the matrix takes its width from it.
        c.scrollView->setFrame(frameOfColumn(column));
        c.matrix->setFrame(ui::Rect(0, 0, c.scrollView->bounds().width(),
                                    c.matrix->rowHeight() * static_cast<double>(c.matrix->numberOfRows())));
    }
}
