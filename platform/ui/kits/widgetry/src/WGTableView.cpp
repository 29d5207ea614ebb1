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

WGTableView::WGTableView(const ui::Rect& frame) : ui::View(frame) {}

WGTableView::~WGTableView() = default;

void WGTableView::setDataSource(WGTableViewDataSource* source)
{
    _dataSource = source;
    reloadData();
}

int WGTableView::numberOfRows() const
{
    return _dataSource ? std::max(0, _dataSource->numberOfRowsInTableView(const_cast<WGTableView&>(*this))) : 0;
}

void WGTableView::reloadData()
{
    const int rows = numberOfRows();
    std::erase_if(_selected, [rows](int r) { return r >= rows; });
    setNeedsDisplay();
}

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
    const int row = static_cast<int>(std::floor((p.y - bounds().minY()) / _rowHeight));
    return row < numberOfRows() ? row : -1;
}

void WGTableView::mouseDown(const ui::Event& e)
{
    if (window())
        window()->makeFirstResponder(this);
    const int row = rowAtPoint(convertFromWindow(e.locationInWindow));
    const bool extend = (e.modifierFlags & (ui::kShiftKeyMask | ui::kCommandKeyMask)) != 0;
    const std::set<int> before = _selected;
    if (row < 0) {
        if (!extend)
            deselectAll();
    } else if (!_dataSource || _dataSource->tableViewShouldSelectRow(*this, row)) {
        selectRowIndexes({row}, extend);
    }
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
        double x = rowRect.minX() + 4;
        const bool enabled = _dataSource->tableViewShouldSelectRow(*this, r);
        for (const Column& c : _columns) {
            ui::TextAttributes a;
            a.font.size = 11;
            a.color = ui::Color::white(enabled ? 0.88 : 0.45);
            _dataSource->willDisplayCell(*this, c.identifier, r, a);
            painter.drawText(_dataSource->objectValueForTableColumn(*this, c.identifier, r),
                             ui::Rect(x, rowRect.minY(), c.width - 8, _rowHeight), a);
            x += c.width;
        }
    }
}
