/*
 * Stacks check-box buttons in rows and makes them act as a group in which a click leaves at most
 * one on. Each cell's action leads to cellClicked, which settles the states and then runs the
 * matrix's own action; selectCellWithTag does not run that action itself. Cells and tags sit in
 * two parallel lists indexed by row.
 */
#include <widgetry/WGMatrix.h>

WGMatrix::WGMatrix(const ui::Rect& frame, double rowHeight) : ui::View(frame), _rowHeight(rowHeight) {}

WGMatrix::~WGMatrix() = default;

WGButton& WGMatrix::addRow(const std::string& title, long tag)
{
    const int row = numberOfRows();
    // The row number is the count before the add: with a row height of 20, the third cell (row 2)
    // starts at y 40.
    auto cell = std::make_shared<WGButton>(ui::Rect(0, row * _rowHeight, frame().width(), _rowHeight));
    cell->setButtonType(WGButton::Type::checkBox);
    cell->setTitle(title);
    // The matrix decides what a click does to the cells.
    cell->setAction([this, row](WGButton&) { cellClicked(row); });
    addSubview(cell);
    _cells.push_back(cell);
    _tags.push_back(tag);
    return *cell;
}

WGButton* WGMatrix::cellAtRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? _cells[static_cast<std::size_t>(row)].get() : nullptr;
}

// A row out of range gives -1, so selectedTag answers -1 when nothing is on, just as it would for
// a row tagged -1.
long WGMatrix::tagOfRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? _tags[static_cast<std::size_t>(row)] : -1;
}

WGButton* WGMatrix::cellWithTag(long tag) const
{
    for (int row = 0; row < numberOfRows(); ++row)
        if (tagOfRow(row) == tag)
            return cellAtRow(row);
    return nullptr;
}

bool WGMatrix::selectCellWithTag(long tag)
{
    // An unknown tag ends here, before a cell is touched, so the old selection stands.
    WGButton* chosen = cellWithTag(tag);
    if (!chosen)
        return false;
    for (const auto& cell : _cells)
        cell->setState(cell.get() == chosen ? WGButton::kOnState : WGButton::kOffState);
    return true;
}

int WGMatrix::selectedRow() const
{
    for (int row = 0; row < numberOfRows(); ++row)
        if (cellAtRow(row)->state() == WGButton::kOnState)
            return row;
    return -1;
}

long WGMatrix::selectedTag() const { return tagOfRow(selectedRow()); }

void WGMatrix::clickRow(int row)
{
    if (WGButton* cell = cellAtRow(row))
        cell->performClick();
}

void WGMatrix::cellClicked(int row)
{
    // The cell's click has switched it already: on, the others go off; off
    // again, it stays on unless the selection may be empty.
    WGButton* clicked = cellAtRow(row);
    for (int other = 0; other < numberOfRows(); ++other)
        if (other != row)
            cellAtRow(other)->setState(WGButton::kOffState);
    if (clicked->state() != WGButton::kOnState && !_allowsEmptySelection)
        clicked->setState(WGButton::kOnState);
    if (_action)
        _action(*this);
}
