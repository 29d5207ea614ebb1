/*
 * Shows rows of text and check box cells whose contents come from a data source, and keeps the set
 * of selected row indexes. The row count is asked for anew on each use, so reloadData has to be
 * called after the data shrinks to drop selected indexes past the end. A click is turned into a
 * row and column, may flip a check box, then updates the selection and reports a change. Drawing,
 * hit testing and frameOfCell share the same row height, column widths and left inset.
 */
#include <widgetry/WGTableView.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>

#include <cmath>

WGTableViewDataSource::~WGTableViewDataSource() = default;

bool WGTableViewDataSource::tableViewShouldSelectRow(WGTableView&, int) { return true; }

void WGTableViewDataSource::selectionDidChangeInTableView(WGTableView&) {}

void WGTableViewDataSource::willDisplayCell(WGTableView&, const std::string&, int, ui::TextAttributes&) {}

void WGTableViewDataSource::setObjectValueForTableColumn(WGTableView&, const std::string&, const std::string&, int) {}

namespace {

/// Where the cells of the columns begin: the text's inset from the row's left.
constexpr double kWGTableCellInset = 4;

} // namespace

WGTableView::WGTableView(const ui::Rect& frame) : ui::View(frame) {}

WGTableView::~WGTableView() = default;

void WGTableView::setDataSource(WGTableViewDataSource* source)
{
    _dataSource = source;
    reloadData();
}

int WGTableView::numberOfRows() const
{
    // No data source, or a negative count from it, means no rows. The const_cast is there because
    // the data source takes a non-const table.
    return _dataSource ? std::max(0, _dataSource->numberOfRowsInTableView(const_cast<WGTableView&>(*this))) : 0;
}

void WGTableView::reloadData()
{
    const int rows = numberOfRows();
    std::erase_if(_selected, [rows](int r) { return r >= rows; });
    setNeedsDisplay();
}

// Adds to the selection or replaces it, skipping indexes that are out of range. The data source is
// not told; mouseDown does that for clicks.
void WGTableView::selectRowIndexes(const std::set<int>& rows, bool extend)
{
    if (!extend)
        _selected.clear();
    const int count = numberOfRows();
    for (int r : rows)
        if (r >= 0 && r < count)
            _selected.insert(r);
    setNeedsDisplay();
}

void WGTableView::deselectAll()
{
    _selected.clear();
    setNeedsDisplay();
}

int WGTableView::rowAtPoint(ui::Point p) const
{
    if (_rowHeight <= 0 || p.y < bounds().minY())
        return -1;
    // With a row height of 20, a point 45 past minY lies in row 2. Points beyond the last row give
    // -1, as do those before the first.
    const int row = static_cast<int>(std::floor((p.y - bounds().minY()) / _rowHeight));
    return row < numberOfRows() ? row : -1;
}

int WGTableView::columnAtPoint(ui::Point p) const
{
    // With widths of 50 and 80, column 0 covers 4 up to 54 and column 1 covers 54 up to 134,
    // measured from the left edge. The inset itself belongs to no column.
    double x = bounds().minX() + kWGTableCellInset;
    for (std::size_t i = 0; i < _columns.size(); ++i) {
        if (p.x >= x && p.x < x + _columns[i].width)
            return static_cast<int>(i);
        x += _columns[i].width;
    }
    return -1;
}

ui::Rect WGTableView::frameOfCell(int column, int row) const
{
    if (column < 0 || column >= static_cast<int>(_columns.size()) || row < 0 || row >= numberOfRows())
        return ui::Rect();
    double x = bounds().minX() + kWGTableCellInset;
    for (int i = 0; i < column; ++i)
        x += _columns[static_cast<std::size_t>(i)].width;
    return ui::Rect(x, bounds().minY() + row * _rowHeight, _columns[static_cast<std::size_t>(column)].width,
                    _rowHeight);
}

void WGTableView::mouseDown(const ui::Event& e)
{
    if (window())
        window()->makeFirstResponder(this);
    const ui::Point where = convertFromWindow(e.locationInWindow);
    const int row = rowAtPoint(where);
    const int column = columnAtPoint(where);
    // A check box is on only when its text is exactly "1", so any other text is turned to "1" by a
    // click. The click then goes on to select the row as usual.
    if (_dataSource && row >= 0 && column >= 0 && _columns[static_cast<std::size_t>(column)].checkBox) {
        const std::string id = _columns[static_cast<std::size_t>(column)].identifier;
        const bool on = _dataSource->objectValueForTableColumn(*this, id, row) == "1";
        _dataSource->setObjectValueForTableColumn(*this, on ? "0" : "1", id, row);
        reloadData();
    }
    // Shift and Command both add the clicked row; neither removes a row that is already selected.
    const bool extend = (e.modifierFlags & (ui::kShiftKeyMask | ui::kCommandKeyMask)) != 0;
    const std::set<int> before = _selected;
    if (row < 0) {
        if (!extend)
            deselectAll();
    } else if (!_dataSource || _dataSource->tableViewShouldSelectRow(*this, row)) {
        selectRowIndexes({row}, extend);
    }
    // Comparing with the earlier set keeps a click on the sole selected row from being reported as
    // a change.
    if (_dataSource && _selected != before)
        _dataSource->selectionDidChangeInTableView(*this);
}

void WGTableView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    const int rows = numberOfRows();
    for (int r = 0; r < rows; ++r) {
        const ui::Rect rowRect(bounds().minX(), bounds().minY() + r * _rowHeight, bounds().width(), _rowHeight);
        if (_selected.count(r)) {
            painter.setFillColor(ui::Color::rgb(0.25, 0.4, 0.65));
            painter.fillRect(rowRect);
        }
        double x = rowRect.minX() + kWGTableCellInset;
        // The data source is used without a check because numberOfRows gives 0 without one, so
        // this loop does not run. Rows that may not be selected are drawn dimmer.
        const bool enabled = _dataSource->tableViewShouldSelectRow(*this, r);
        for (const Column& c : _columns) {
            ui::TextAttributes a;
            a.font.size = 11;
            a.color = ui::Color::white(enabled ? 0.88 : 0.45);
            // Called after the default font size and colour are set, so the data source can
            // replace them for this cell.
            _dataSource->willDisplayCell(*this, c.identifier, r, a);
            std::string text = _dataSource->objectValueForTableColumn(*this, c.identifier, r);
            if (c.checkBox)
                text = text == "1" ? "[x]" : "[ ]";
            painter.drawText(text, ui::Rect(x, rowRect.minY(), c.width - 8, _rowHeight), a);
            x += c.width;
        }
    }
}
