/*
 * Lets table and outline cells show real views: a cell owns a view, places it in the row's frame
 * and puts it into the control view when drawn. needsToRemainInViewHierarchy() selects between two
 * schemes. Either each row has a cell whose view stays a subview, or one shared cell inserts its
 * view, paints it and takes it out again for each row. The table and outline views pass row counts
 * on to their columns, which grow or shrink their cell lists to match. They also warn a column
 * before removing it, so that its views leave the screen.
 */
#include <Talvex/UI/QVViewCell.h>

#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

QVViewCellContent::~QVViewCellContent() = default;

QVViewCell::QVViewCell() { setObjectValue(WGObjectValue{}); }

// Leaves _view out: a view can sit in only one superview, so a copied cell does not share it.
QVViewCell::QVViewCell(const QVViewCell& other) : WGCell(other), _forceImmediate(other._forceImmediate) {}

// The superview may hold the view as well, so without this it could stay visible after its cell is
// gone.
QVViewCell::~QVViewCell() { removeViewFromSuperview(); }

std::shared_ptr<WGCell> QVViewCell::copy() const { return copyOf(*this); }

// Setting the same view again leaves it where it is. The old view is detached before the pointer
// changes, because removeViewFromSuperview works on _view. The new one joins a superview only when
// drawn.
void QVViewCell::setView(std::shared_ptr<ui::View> view)
{
    if (_view == view)
        return;
    removeViewFromSuperview();
    _view = std::move(view);
}

void QVViewCell::setObjectValue(const WGObjectValue& value)
{
    // The value lives in the view, not in the cell. With no view, or one that does not implement
    // QVViewCellContent, the cast gives null and the value is dropped.
    if (auto* content = dynamic_cast<QVViewCellContent*>(_view.get()))
        content->setObjectValue(value);
}

WGObjectValue QVViewCell::objectValue() const
{
    if (auto* content = dynamic_cast<QVViewCellContent*>(_view.get()))
        return content->objectValue();
    return {};
}

void QVViewCell::removeViewFromSuperview()
{
    if (_view && _view->superview())
        _view->removeFromSuperview();
}

namespace {

// The smallest whole-number rectangle around r: origin (10.3, 5.5) with size 20 by 10 becomes
// origin (10, 5) with size 21 by 11.
ui::Rect outward(const ui::Rect& r)
{
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return ui::Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

} // namespace

void QVViewCell::setViewFrame(const ui::Rect& viewFrame, const ui::Rect& cellFrame, ui::View&)
{
    if (!_view)
        return;
    const ui::Rect rounded = outward(viewFrame);
    // The view is resized only when its size differs, at its old origin; the content may then
    // choose another size, so width and height are read back afterwards.
    if (_view->frame().size != rounded.size) {
        _view->setFrame(ui::Rect(_view->frame().minX(), _view->frame().minY(), rounded.width(), rounded.height()));
        if (auto* content = dynamic_cast<QVViewCellContent*>(_view.get()))
            content->sizeToFit();
    }
    const double w = _view->frame().width(), h = _view->frame().height();
    // Centres the view vertically: in a cell 20 high, a view that settled on 14 starts 3 lower
    // than the frame. Only the origin of the rounded result is used, so the view keeps its own
    // size.
    const ui::Rect placed = outward(ui::Rect(rounded.minX(), rounded.minY() + (cellFrame.height() - h) * 0.5, w, h));
    _view->setFrame(ui::Rect(placed.minX(), placed.minY(), w, h));
}

void QVViewCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    if (!_view)
        return;
    setControlView(&controlView);
    setViewFrame(cellFrame, cellFrame, controlView);
    if (_view->superview() != &controlView) {
        // Keeps the view alive during the move even if _view is changed meanwhile.
        std::shared_ptr<ui::View> held = _view;
        held->removeFromSuperview();
        controlView.addSubview(held);
    }
    // A shared cell has to give up its view after painting, because the next row draws with the
    // same one. A view that stays is painted here only when _forceImmediate asks for it.
    if (!needsToRemainInViewHierarchy()) {
        _view->drawTree(painter, _view->frame());
        removeViewFromSuperview();
    } else if (_forceImmediate) {
        _view->drawTree(painter, _view->frame());
    }
}

// --- Columns

QVViewCellOutlineColumn::QVViewCellOutlineColumn(std::string identifier, MakeCell make)
    : WGTableColumn(std::move(identifier)), _make(std::move(make))
{
    setDataCell(newViewCell());
}

QVViewCellOutlineColumn::~QVViewCellOutlineColumn() = default;

std::shared_ptr<QVViewCell> QVViewCellOutlineColumn::newViewCell() const
{
    return _make ? _make() : std::make_shared<QVViewCell>();
}

// Rows outside the list, such as -1 or rows not yet counted, get the data cell. In the shared
// scheme the list holds just that cell, so every row ends up with it.
WGCell* QVViewCellOutlineColumn::dataCellForRow(long row) const
{
    if (row >= 0 && row < static_cast<long>(_cells.size()))
        return _cells[row].get();
    return dataCell();
}

void QVViewCellOutlineColumn::appendRows(long count)
{
    for (long i = 0; i < count; ++i) {
        // The first row reuses the data cell; starting from empty, three rows need only two new
        // cells.
        if (_cells.empty())
            _cells.push_back(std::static_pointer_cast<QVViewCell>(sharedDataCell()));
        else
            _cells.push_back(newViewCell());
    }
}

void QVViewCellOutlineColumn::removeRows(long count)
{
    for (long i = 0; i < count && !_cells.empty(); ++i) {
        // Popping may not destroy the cell, since the first one is also the column's data cell, so
        // its view is detached explicitly.
        _cells.back()->removeViewFromSuperview();
        _cells.pop_back();
    }
}

// Adjusts the list at its end only, so the remaining rows keep their cells and views: going from 5
// rows to 3 drops the last two. The cast relies on the constructor having installed a QVViewCell
// as the data cell.
void QVViewCellOutlineColumn::noteRowCount(long rows)
{
    auto* data = static_cast<QVViewCell*>(dataCell());
    if (data->needsToRemainInViewHierarchy()) {
        const long have = static_cast<long>(_cells.size());
        if (rows > have)
            appendRows(rows - have);
        else if (rows < have)
            removeRows(have - rows);
    } else {
        _cells.assign(1, std::static_pointer_cast<QVViewCell>(sharedDataCell()));
    }
}

void QVViewCellOutlineColumn::noteNumberOfOutlineRowsChanged(WGOutlineView& outline)
{
    noteRowCount(outline.numberOfRows());
}

void QVViewCellOutlineColumn::willRemoveFromOutlineView(WGOutlineView&)
{
    // Detaches the views but keeps the cells in the list.
    for (auto& c : _cells)
        c->removeViewFromSuperview();
}

void QVViewCellTableColumn::noteNumberOfTableRowsChanged(WGTableView& table) { noteRowCount(table.numberOfRows()); }

void QVViewCellTableColumn::willRemoveFromTableView(WGTableView&)
{
    for (auto& c : cells())
        c->removeViewFromSuperview();
}

// --- Views

QVViewCellOutlineView::QVViewCellOutlineView(const ui::Rect& frame) : WGOutlineView(frame)
{
    workaroundReorderResizeProblem();
}

QVViewCellOutlineView::~QVViewCellOutlineView()
{
    // The callbacks hold a bare pointer to this view, so they must be gone before it is.
    for (auto token : _observers)
        rt::NotificationCenter::defaultCenter().removeObserver(token);
}

void QVViewCellOutlineView::workaroundReorderResizeProblem()
{
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    for (const char* name : {kWGOutlineViewColumnDidMoveNotification, kWGOutlineViewColumnDidResizeNotification})
        _observers.push_back(centre.addObserver(
            name, nullptr, [this](const rt::Notification& n) { didReorderOrResizeNotification(n); }));
    // Any outline's expansion may change what this one shows.
    _observers.push_back(centre.addObserver(kWGOutlineViewItemDidExpandNotification, nullptr,
                                            [this](const rt::Notification& n) { outlineViewItemDidExpand(n); }));
    _observers.push_back(centre.addObserver(kWGOutlineViewItemDidCollapseNotification, nullptr,
                                            [this](const rt::Notification& n) { outlineViewItemDidCollapse(n); }));
}

void QVViewCellOutlineView::didReorderOrResizeNotification(const rt::Notification& notification)
{
    // The observers listen to every sender, so changes in other outlines are filtered out here.
    if (notification.object == this)
        setNeedsDisplay();
}

void QVViewCellOutlineView::outlineViewItemDidExpand(const rt::Notification&) { noteNumberOfRowsChanged(); }

void QVViewCellOutlineView::outlineViewItemDidCollapse(const rt::Notification&) { noteNumberOfRowsChanged(); }

void QVViewCellOutlineView::noteNumberOfRowsChanged()
{
    // Columns adjust their cells first, so that the base class finds a cell for each row when it
    // handles the new count.
    for (const auto& c : tableColumns())
        c->noteNumberOfOutlineRowsChanged(*this);
    WGOutlineView::noteNumberOfRowsChanged();
}

void QVViewCellOutlineView::removeTableColumn(WGTableColumn* column)
{
    // Told first, while the column is still part of the outline, so it can take its views out.
    if (column)
        column->willRemoveFromOutlineView(*this);
    WGOutlineView::removeTableColumn(column);
}

WGDragOperation QVViewCellOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    // Drags within the application allow every operation; drags to other applications can only
    // copy.
    return local ? kWGDragOperationEvery : kWGDragOperationCopy;
}

QVViewCellTableView::QVViewCellTableView(const ui::Rect& frame) : WGTableView(frame)
{
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    for (const char* name : {"NSTableViewColumnDidMoveNotification", "NSTableViewColumnDidResizeNotification"})
        _observers.push_back(centre.addObserver(
            name, nullptr, [this](const rt::Notification& n) { didReorderOrResizeNotification(n); }));
}

void QVViewCellTableView::didReorderOrResizeNotification(const rt::Notification& notification)
{
    if (notification.object == this)
        setNeedsDisplay();
}

QVViewCellTableView::~QVViewCellTableView()
{
    for (auto token : _observers)
        rt::NotificationCenter::defaultCenter().removeObserver(token);
}

void QVViewCellTableView::addViewCellColumn(std::shared_ptr<WGTableColumn> column)
{
    if (!column)
        return;
    // The base class receives just the identifier and width, while _columns keeps the column
    // object itself. Per-row cells appear with the next noteNumberOfRowsChanged().
    column->setTableView(this);
    addTableColumn({column->identifier(), column->width()});
    _columns.push_back(std::move(column));
}

void QVViewCellTableView::removeViewCellColumn(WGTableColumn* column)
{
    auto it = std::find_if(_columns.begin(), _columns.end(), [column](auto& c) { return c.get() == column; });
    if (it == _columns.end())
        return;
    // Must come before the erase, which may destroy the column. A column not in the list, null
    // included, has already returned above.
    column->willRemoveFromTableView(*this);
    _columns.erase(it);
}

void QVViewCellTableView::noteNumberOfRowsChanged()
{
    for (const auto& c : _columns)
        c->noteNumberOfTableRowsChanged(*this);
    setNeedsDisplay();
}

void QVViewCellTableView::reloadDataAndNote()
{
    // Reloading comes first so that the columns see the new row count.
    reloadData();
    noteNumberOfRowsChanged();
}
