/*
 * Holds a column's identifier, title, cell and width, keeping the width within its limits whenever
 * one of the three is set.
 */
#include <widgetry/WGTableColumn.h>

#include <algorithm>

WGTableColumn::WGTableColumn(std::string identifier)
    : _identifier(std::move(identifier)), _title(_identifier), _dataCell(std::make_shared<WGTextFieldCell>())
{
}

WGTableColumn::~WGTableColumn() = default;

// A maximum below the minimum gives way: limits of 50 and 20 hold the width at 50.
void WGTableColumn::setWidth(double width) { _width = std::clamp(width, _minWidth, std::max(_minWidth, _maxWidth)); }

void WGTableColumn::setMinWidth(double width)
{
    _minWidth = std::max(0.0, width);
    setWidth(_width);
}

void WGTableColumn::setMaxWidth(double width)
{
    _maxWidth = width;
    setWidth(_width);
}

void WGTableColumn::setDataCell(std::shared_ptr<WGCell> cell)
{
    if (cell)
        _dataCell = std::move(cell);
}

WGCell* WGTableColumn::dataCellForRow(long) const { return _dataCell.get(); }

void WGTableColumn::noteNumberOfOutlineRowsChanged(WGOutlineView&) {}
void WGTableColumn::willRemoveFromOutlineView(WGOutlineView&) {}
void WGTableColumn::noteNumberOfTableRowsChanged(WGTableView&) {}
void WGTableColumn::willRemoveFromTableView(WGTableView&) {}
