/*
 * Shows a data source's tree as a flat list of rows and handles its columns, selection, expansion,
 * drawing, events and accessibility. rebuildRows walks the tree into _rows and _rowOfItem, going
 * down only into items held in _expanded; the geometry methods turn row and column numbers into
 * rectangles, which drawing, clicks and accessibility all use. Row numbers change with a rebuild,
 * so whatever must outlast one is carried over by item. Items are plain pointers, so the data
 * source has to keep them alive while shown. The header view turns clicks on columns into sort
 * descriptors.
 */
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSyntheticUIElement.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Color.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <cmath>
#include <utility>

WGOutlineItem::~WGOutlineItem() = default;

WGOutlineViewDataSource::~WGOutlineViewDataSource() = default;

WGObjectValue WGOutlineViewDataSource::objectValueForTableColumn(WGOutlineView&, WGTableColumn*, WGOutlineItem*)
{
    return {};
}

// Edited values are dropped unless a data source overrides this.
void WGOutlineViewDataSource::setObjectValue(WGOutlineView&, const WGObjectValue&, WGTableColumn*, WGOutlineItem*) {}

void WGOutlineViewDataSource::sortDescriptorsDidChange(WGOutlineView&, const std::vector<WGSortDescriptor>&) {}

WGOutlineViewDelegate::~WGOutlineViewDelegate() = default;
void WGOutlineViewDelegate::willDisplayCell(WGOutlineView&, WGCell&, WGTableColumn*, WGOutlineItem*) {}
// The defaults allow selecting, expanding and collapsing, so a delegate overrides just the
// questions it wants to answer with no.
bool WGOutlineViewDelegate::shouldSelectItem(WGOutlineView&, WGOutlineItem*) { return true; }
bool WGOutlineViewDelegate::shouldExpandItem(WGOutlineView&, WGOutlineItem*) { return true; }
bool WGOutlineViewDelegate::shouldCollapseItem(WGOutlineView&, WGOutlineItem*) { return true; }
void WGOutlineViewDelegate::outlineViewSelectionDidChange(WGOutlineView&) {}
void WGOutlineViewDelegate::outlineViewItemDidExpand(WGOutlineView&, WGOutlineItem*) {}
void WGOutlineViewDelegate::outlineViewItemDidCollapse(WGOutlineView&, WGOutlineItem*) {}
void WGOutlineViewDelegate::didClickTableColumn(WGOutlineView&, WGTableColumn*) {}

// Makes an event the current one for the length of a block and puts the former one back on every
// way out, so nested handlers restore the outer event. Only the address is kept: the event must
// outlive the scope.
WGOutlineView::CurrentEventScope::CurrentEventScope(WGOutlineView& view, const ui::Event& e)
    : _view(view), _previous(view._currentEvent)
{
    view._currentEvent = &e;
}

WGOutlineView::CurrentEventScope::~CurrentEventScope() { _view._currentEvent = _previous; }

// The elements of the rows (accessibility).
/// A row: its item tells it apart and finds its row again on every
/// question, so the element answers for the row the item is at now. It
/// answers the attributes of its cells' elements.
class WGOutlineView::RowElement final : public WGSyntheticUIElement, public WGSyntheticUIElementDelegate {
public:
    RowElement(WGOutlineView& view, const WGOutlineItem* item)
        : WGSyntheticUIElement(ui::kAccessibilityRoleRow, &view, item), _view(view), _item(item)
    {
    }

    // Gives -1 once the item is no longer shown; position, size and description are then empty and
    // enabled is false.
    long row() const { return _view.rowForItem(_item); }

    ui::AccessibilityValue accessibilityAttributeValue(ui::AccessibilityAttribute attribute) override
    {
        using A = ui::AccessibilityAttribute;
        const long r = row();
        switch (attribute) {
        case A::role:
        case A::parent: return WGSyntheticUIElement::accessibilityAttributeValue(attribute);
        case A::position:
        case A::size: {
            if (r < 0)
                return {};
            const ui::Rect screen = _view.convertRectToScreen(_view.rectOfRow(r));
            if (attribute == A::position)
                return screen.origin;
            return screen.size;
        }
        case A::enabled: return r >= 0;
        case A::description: {
            // The row reads as its outline column's cell.
            const long c = outlineColumn();
            if (r < 0 || c < 0)
                return {};
            return cellValue(c, attribute);
        }
        case A::children: {
            std::vector<ui::AccessibilityElement*> cells;
            if (r < 0)
                return cells;
            for (const std::shared_ptr<WGTableColumn>& column : _view._columns) {
                if (column->isHidden())
                    continue;
                // The lookup adds an empty entry for a new column, filled just below. Later
                // questions get the same element back, so a cell keeps its identity from one
                // question to the next.
                std::unique_ptr<WGSyntheticUIElement>& e = _cells[column.get()];
                if (!e)
                    e = std::make_unique<WGSyntheticUIElement>(ui::kAccessibilityRoleCell, this, column.get());
                cells.push_back(e.get());
            }
            return cells;
        }
        default: return {};
        }
    }

    ui::AccessibilityElement* accessibilityHitTest(ui::Point screenPoint) override
    {
        const long r = row();
        if (r < 0)
            return this;
        const ui::Point p = _view.convertFromScreen(screenPoint);
        for (ui::AccessibilityElement* e : accessibilityChildren()) {
            // The cast relies on the children case above, which lists nothing but
            // WGSyntheticUIElement objects.
            auto* cell = static_cast<WGSyntheticUIElement*>(e);
            const long c = columnIndex(cell);
            if (c >= 0 && _view.frameOfCellAtColumn(c, r).contains(p))
                return cell;
        }
        // A point between the cells, in the spacing or the indent, belongs to the row itself.
        return this;
    }

    // Answers for a cell's element, which was given this row as its delegate. Position and size
    // come from the view's geometry, everything else from the column's cell once it is prepared
    // for this row.
    ui::AccessibilityValue syntheticUIElementAttributeValue(WGSyntheticUIElement& element,
                                                            ui::AccessibilityAttribute attribute) override
    {
        using A = ui::AccessibilityAttribute;
        const long r = row();
        const long c = columnIndex(&element);
        if (r < 0 || c < 0)
            return {};
        if (attribute == A::position || attribute == A::size) {
            const ui::Rect screen = _view.convertRectToScreen(_view.frameOfCellAtColumn(c, r));
            if (attribute == A::position)
                return screen.origin;
            return screen.size;
        }
        return cellValue(c, attribute);
    }

private:
    long outlineColumn() const
    {
        for (long c = 0; c < _view.numberOfColumns(); ++c)
            if (_view._columns[c].get() == _view._outlineColumn)
                return _view._columns[c]->isHidden() ? -1 : c;
        return -1;
    }

    // The context is compared with the columns by address and not followed, so an element whose
    // column has been removed gets -1, as does one whose column is hidden.
    long columnIndex(const WGSyntheticUIElement* cell) const
    {
        for (long c = 0; c < _view.numberOfColumns(); ++c)
            if (_view._columns[c].get() == cell->context())
                return _view._columns[c]->isHidden() ? -1 : c;
        return -1;
    }

    // One cell can serve many rows, so it has to be prepared for this row right before it is
    // asked.
    ui::AccessibilityValue cellValue(long column, ui::AccessibilityAttribute attribute)
    {
        WGCell* cell = _view.preparedCellAtColumn(column, row());
        return cell ? cell->accessibilityAttributeValue(attribute) : ui::AccessibilityValue();
    }

    WGOutlineView& _view;
    const WGOutlineItem* _item;
    std::map<const WGTableColumn*, std::unique_ptr<WGSyntheticUIElement>> _cells;
};

WGOutlineView::WGOutlineView(const ui::Rect& frame) : ui::View(frame) {}

// Columns and header are shared and may outlive the view, so their pointers back to it are
// cleared. A hover wait still pending is cancelled because its callback works on this view.
WGOutlineView::~WGOutlineView()
{
    if (_hoverPerform)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->cancelPerform(_hoverPerform);
    for (auto& c : _columns)
        c->setOutlineView(nullptr);
    if (_header)
        _header->setTableView(nullptr);
}

// --- Data

void WGOutlineView::setDataSource(WGOutlineViewDataSource* source)
{
    _dataSource = source;
    reloadData();
}

// Goes depth first, so an item is followed at once by its shown descendants: with A open over A1
// and A2, and B after it, the rows are A, A1, A2, B with levels 0, 1, 1, 0. The data source must
// be set.
void WGOutlineView::appendChildren(WGOutlineItem* parent, long level)
{
    const long n = _dataSource->numberOfChildrenOfItem(*this, parent);
    for (long i = 0; i < n; ++i) {
        WGOutlineItem* item = _dataSource->child(*this, i, parent);
        _rows.push_back({item, parent, level});
        // emplace keeps the first entry, so an item listed twice is found at its upper row.
        _rowOfItem.emplace(item, static_cast<long>(_rows.size()) - 1);
        // A null item is not entered: null stands for the root, and its children would be the
        // whole tree again.
        if (item && _expanded.count(item) && _dataSource->isItemExpandable(*this, item))
            appendChildren(item, level + 1);
    }
}

void WGOutlineView::rebuildRows()
{
    // The rows are about to be renumbered, so the selection, the last selected row and the anchor
    // are noted as items and looked up again after the walk. Nobody is told here if selected items
    // vanish; collapseItem checks for that itself.
    std::vector<const WGOutlineItem*> selectedItems;
    for (long r : _selected)
        if (r < numberOfRows())
            selectedItems.push_back(_rows[r].item);
    const WGOutlineItem* last = _lastSelected >= 0 && _lastSelected < numberOfRows() ? _rows[_lastSelected].item : nullptr;
    const WGOutlineItem* anchor = _anchorRow >= 0 && _anchorRow < numberOfRows() ? _rows[_anchorRow].item : nullptr;

    _rows.clear();
    _rowOfItem.clear();
    if (_dataSource)
        appendChildren(nullptr, 0);

    // Expanded items that are no longer shown are forgotten.
    std::erase_if(_expanded, [this](const WGOutlineItem* item) { return !_rowOfItem.count(item); });
    // So are the accessibility elements of their rows.
    std::erase_if(_rowElements, [this](const auto& entry) { return !_rowOfItem.count(entry.first); });
    // A click waiting to narrow the selection forgets it: its row may
    // stand for another item now.
    _narrowToRowOnMouseUp = -1;
    _selected.clear();
    for (const WGOutlineItem* item : selectedItems)
        if (long r = rowForItem(item); r >= 0)
            _selected.insert(r);
    _lastSelected = last ? rowForItem(last) : -1;
    // The last selected row has to be one of the selected rows, or none.
    if (_lastSelected >= 0 && !_selected.count(_lastSelected))
        _lastSelected = -1;
    _anchorRow = anchor ? rowForItem(anchor) : -1;
}

void WGOutlineView::reloadData()
{
    rebuildRows();
    noteNumberOfRowsChanged();
}

// Both arguments are ignored: the whole tree is read again.
void WGOutlineView::reloadItem(WGOutlineItem*, bool) { reloadData(); }

void WGOutlineView::noteNumberOfRowsChanged()
{
    tile();
    setNeedsDisplay();
}

// --- Columns

void WGOutlineView::addTableColumn(std::shared_ptr<WGTableColumn> column)
{
    if (!column)
        return;
    column->setOutlineView(this);
    _columns.push_back(std::move(column));
    setNeedsDisplay();
}

void WGOutlineView::removeTableColumn(WGTableColumn* column)
{
    auto it = std::find_if(_columns.begin(), _columns.end(), [column](auto& c) { return c.get() == column; });
    if (it == _columns.end())
        return;
    // A plain pointer that must not outlive the column, which the erase below may destroy.
    // outlineTableColumn then falls back to the first column.
    if (_outlineColumn == column)
        _outlineColumn = nullptr;
    (*it)->setOutlineView(nullptr);
    _columns.erase(it);
    setNeedsDisplay();
}

WGTableColumn* WGOutlineView::tableColumnWithIdentifier(const std::string& identifier) const
{
    const long i = columnWithIdentifier(identifier);
    return i >= 0 ? _columns[i].get() : nullptr;
}

long WGOutlineView::columnWithIdentifier(const std::string& identifier) const
{
    for (std::size_t i = 0; i < _columns.size(); ++i)
        if (_columns[i]->identifier() == identifier)
            return static_cast<long>(i);
    return -1;
}

long WGOutlineView::indexOfColumn(const WGTableColumn* column) const
{
    for (std::size_t i = 0; i < _columns.size(); ++i)
        if (_columns[i].get() == column)
            return static_cast<long>(i);
    return -1;
}

WGTableColumn* WGOutlineView::outlineTableColumn() const
{
    if (_outlineColumn)
        return _outlineColumn;
    return _columns.empty() ? nullptr : _columns.front().get();
}

// A column takes its width plus the horizontal spacing: with widths 100 and 50, a spacing of 4 and
// bounds from 0, column 1 starts at x 104 and is 54 wide. Hidden columns take no room and give an
// empty rectangle.
ui::Rect WGOutlineView::rectOfColumn(long column) const
{
    if (column < 0 || column >= numberOfColumns() || _columns[column]->isHidden())
        return ui::Rect();
    double x = bounds().minX();
    for (long c = 0; c < column; ++c)
        if (!_columns[c]->isHidden())
            x += _columns[c]->width() + _spacing.width;
    return ui::Rect(x, bounds().minY(), _columns[column]->width() + _spacing.width, bounds().height());
}

long WGOutlineView::columnAtPoint(ui::Point p) const
{
    for (long c = 0; c < numberOfColumns(); ++c) {
        const ui::Rect r = rectOfColumn(c);
        // The right edge is left out, so a point on a border belongs to the next column alone.
        if (!r.isEmpty() && p.x >= r.minX() && p.x < r.maxX())
            return c;
    }
    return -1;
}

void WGOutlineView::setSortDescriptors(std::vector<WGSortDescriptor> descriptors)
{
    if (descriptors == _sortDescriptors)
        return;
    std::vector<WGSortDescriptor> old = std::move(_sortDescriptors);
    // Stored before the data source is told: its callback reads the new order from the view and
    // gets the old one as an argument. Setting the same order again from there ends at the
    // comparison above.
    _sortDescriptors = std::move(descriptors);
    if (_dataSource)
        _dataSource->sortDescriptorsDidChange(*this, old);
    if (_header)
        _header->setNeedsDisplay();
}

// --- Metrics

void WGOutlineView::setRowHeight(double height)
{
    _rowHeight = height;
    tile();
}

void WGOutlineView::setIntercellSpacing(ui::Size spacing)
{
    _spacing = spacing;
    tile();
}

// --- Rows and items

WGOutlineItem* WGOutlineView::itemAtRow(long row) const
{
    return row >= 0 && row < numberOfRows() ? _rows[row].item : nullptr;
}

long WGOutlineView::rowForItem(const WGOutlineItem* item) const
{
    auto it = _rowOfItem.find(item);
    return it == _rowOfItem.end() ? -1 : it->second;
}

long WGOutlineView::levelForRow(long row) const { return row >= 0 && row < numberOfRows() ? _rows[row].level : -1; }

long WGOutlineView::levelForItem(const WGOutlineItem* item) const { return levelForRow(rowForItem(item)); }

// Null means either a top-level item or one that is not shown.
WGOutlineItem* WGOutlineView::parentForItem(const WGOutlineItem* item) const
{
    const long r = rowForItem(item);
    return r >= 0 ? _rows[r].parent : nullptr;
}

bool WGOutlineView::isExpandable(WGOutlineItem* item) const
{
    // The data source's methods take a view that is not const, hence the cast in this const
    // question.
    return item && _dataSource && _dataSource->isItemExpandable(const_cast<WGOutlineView&>(*this), item);
}

bool WGOutlineView::isItemExpanded(const WGOutlineItem* item) const { return _expanded.count(item) != 0; }

// Opens one shown item after asking the delegate. For an item that is open already the question
// and the notices are skipped, but with expandChildren its children are still visited.
void WGOutlineView::expandItem(WGOutlineItem* item, bool expandChildren)
{
    if (!isExpandable(item) || rowForItem(item) < 0)
        return;
    bool changed = false;
    if (!_expanded.count(item) && (!_delegate || _delegate->shouldExpandItem(*this, item))) {
        _expanded.insert(item);
        changed = true;
        // The rebuild comes before the delegate hears of it and before the children are visited
        // below, since a child can be expanded only once it has a row.
        rebuildRows();
        noteNumberOfRowsChanged();
        if (_delegate)
            _delegate->outlineViewItemDidExpand(*this, item);
        rt::NotificationCenter::defaultCenter().post(kWGOutlineViewItemDidExpandNotification, this);
    }
    if (expandChildren && _expanded.count(item)) {
        const long n = _dataSource->numberOfChildrenOfItem(*this, item);
        // Collected before any is expanded, because each expansion calls out to the delegate and
        // to observers while the list is being worked through.
        std::vector<WGOutlineItem*> children;
        for (long i = 0; i < n; ++i)
            children.push_back(_dataSource->child(*this, i, item));
        for (WGOutlineItem* c : children)
            expandItem(c, true);
    }
    (void)changed;
}

// Opens several items with one rebuild, where expandItem would need one for each. Rows are not
// rebuilt inside the loop, so an item hidden under a parent opened by this same call has no row
// yet and is passed over.
void WGOutlineView::expandItems(const std::vector<WGOutlineItem*>& items)
{
    std::vector<WGOutlineItem*> expanded;
    for (WGOutlineItem* item : items)
        if (isExpandable(item) && rowForItem(item) >= 0 && !_expanded.count(item) &&
            (!_delegate || _delegate->shouldExpandItem(*this, item))) {
            // Entered at once, so an item given twice is asked about, opened and reported once.
            _expanded.insert(item);
            expanded.push_back(item);
        }
    if (expanded.empty())
        return;
    rebuildRows();
    noteNumberOfRowsChanged();
    for (WGOutlineItem* item : expanded) {
        if (_delegate)
            _delegate->outlineViewItemDidExpand(*this, item);
        rt::NotificationCenter::defaultCenter().post(kWGOutlineViewItemDidExpandNotification, this);
    }
}

void WGOutlineView::dragHoverRow(long row)
{
    WGOutlineItem* item = itemAtRow(row);
    // Resting on the same row must not restart the wait, or a drag that keeps reporting its place
    // would never open anything.
    if (item == _hoverItem)
        return;
    _hoverItem = item;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (_hoverPerform && loop)
        loop->cancelPerform(_hoverPerform);
    _hoverPerform = 0;
    if (!item || !loop || isItemExpanded(item) || !isExpandable(item))
        return;
    _hoverPerform = loop->performAfter(
        autoExpandDelay(),
        [this, alive = std::weak_ptr<int>(_hoverAlive), item] {
            // The weak pointer tells whether the view still lives; if not, no member may be
            // touched.
            if (!alive.lock())
                return;
            _hoverPerform = 0;
            autoExpandItem(item);
        },
        rt::kCommonModes);
}

void WGOutlineView::autoExpandItem(WGOutlineItem* item)
{
    // Still resting there, and the row still shown and closed.
    if (!item || _hoverItem != item || rowForItem(item) < 0 || isItemExpanded(item))
        return;
    expandItem(item);
    // The delegate may have refused, so only an item that did open is noted for closing later.
    if (isItemExpanded(item))
        _autoExpanded.push_back(item);
}

void WGOutlineView::dragHoverEnded(bool deposited)
{
    if (_hoverPerform)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->cancelPerform(_hoverPerform);
    _hoverPerform = 0;
    _hoverItem = nullptr;
    std::vector<WGOutlineItem*> opened;
    // Emptied before the question below, so the next drag starts with a clean list even when
    // nothing is collapsed.
    opened.swap(_autoExpanded);
    if (!shouldCollapseAutoExpandedItemsForDeposited(deposited))
        return;
    // The last opened first: a row opened inside another closes before it.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        if (rowForItem(*it) >= 0 && isItemExpanded(*it))
            collapseItem(*it);
}

// While this answers false, rows opened by hovering stay open, whether or not something was
// dropped.
bool WGOutlineView::shouldCollapseAutoExpandedItemsForDeposited(bool) const { return false; }

void WGOutlineView::collapseItem(WGOutlineItem* item, bool collapseChildren)
{
    if (!item || !_expanded.count(item))
        return;
    // Descendants close first, while they still have rows, each with its own question to the
    // delegate and its own notices. They stay closed even if the delegate then refuses the item
    // itself.
    if (collapseChildren && _dataSource) {
        const long n = _dataSource->numberOfChildrenOfItem(*this, item);
        std::vector<WGOutlineItem*> children;
        for (long i = 0; i < n; ++i)
            children.push_back(_dataSource->child(*this, i, item));
        for (WGOutlineItem* c : children)
            collapseItem(c, true);
    }
    if (_delegate && !_delegate->shouldCollapseItem(*this, item))
        return;
    const std::set<long> before = _selected;
    std::vector<const WGOutlineItem*> selectedItems;
    for (long r : _selected)
        selectedItems.push_back(_rows[r].item);
    // The rebuild also forgets open descendants that go out of sight, so opening this item again
    // shows them closed.
    _expanded.erase(item);
    rebuildRows();
    noteNumberOfRowsChanged();
    if (_delegate)
        _delegate->outlineViewItemDidCollapse(*this, item);
    rt::NotificationCenter::defaultCenter().post(kWGOutlineViewItemDidCollapseNotification, this);
    // A rebuild can lose selected items but not gain any, so comparing counts is enough. Selected
    // rows that merely moved to another number are not reported.
    if (_selected.size() != selectedItems.size())
        notifySelectionChanged();
}

// --- Selection

long WGOutlineView::selectedRow() const
{
    if (_lastSelected >= 0 && _selected.count(_lastSelected))
        return _lastSelected;
    // The set is ordered, so this is the topmost selected row.
    return _selected.empty() ? -1 : *_selected.begin();
}

void WGOutlineView::notifySelectionChanged()
{
    setNeedsDisplay();
    if (_delegate)
        _delegate->outlineViewSelectionDidChange(*this);
    rt::NotificationCenter::defaultCenter().post(kWGOutlineViewSelectionDidChangeNotification, this);
}

// Replaces or extends the selection, dropping rows out of range, and notifies only on a real
// change. The delegate's shouldSelectItem is not asked here; handleClick and keyDown ask it about
// their row beforehand.
void WGOutlineView::selectRowIndexes(const std::set<long>& rows, bool extend)
{
    std::set<long> next = extend ? _selected : std::set<long>();
    long last = -1;
    for (long r : rows)
        if (r >= 0 && r < numberOfRows()) {
            next.insert(r);
            last = r;
        }
    // A click makes its own row the last selected.
    if (_clickingRow >= 0 && next.count(_clickingRow))
        last = _clickingRow;
    // Set even when the selected rows turn out the same, so the last selected row can move without
    // a notification.
    if (last >= 0)
        _lastSelected = last;
    if (next == _selected)
        return;
    _selected = std::move(next);
    notifySelectionChanged();
}

void WGOutlineView::deselectRow(long row)
{
    // _lastSelected may still name this row, which is why selectedRow checks it against the set.
    if (_selected.erase(row))
        notifySelectionChanged();
}

void WGOutlineView::deselectAll()
{
    if (_selected.empty())
        return;
    _selected.clear();
    notifySelectionChanged();
}

// --- Geometry

double WGOutlineView::rowHeight(long) const { return _rowHeight; }

// Rows share one height and start at y 0: with a height of 16 and a spacing of 2, row 3 covers y
// 54 to 72.
ui::Rect WGOutlineView::rectOfRow(long row) const
{
    if (row < 0 || row >= numberOfRows())
        return ui::Rect();
    const double h = _rowHeight + _spacing.height;
    return ui::Rect(bounds().minX(), row * h, bounds().width(), h);
}

long WGOutlineView::rowAtPoint(ui::Point p) const
{
    const double h = _rowHeight + _spacing.height;
    // Written as !(h > 0), the test also turns away NaN, and no division by zero can follow.
    if (p.y < bounds().minY() || p.y >= bounds().maxY() || !(h > 0) || p.y < 0)
        return -1;
    // With rows 18 apart, y 53.9 falls in row 2 and y 54 in row 3. A point below the last row
    // gives -1.
    const long row = static_cast<long>(std::floor(p.y / h));
    return row < numberOfRows() ? row : -1;
}

// Gives the rows a rectangle touches as a start and a length. With ten rows 18 apart in bounds 400
// tall, y 100 to 300 starts in row 5 and ends below the rows, so the last row, 9, is taken: start
// 5, length 5.
WGRange WGOutlineView::rowsInRect(const ui::Rect& rect) const
{
    const ui::Rect r = rect.intersection(bounds());
    long first = rowAtPoint(ui::Point{r.minX(), r.minY()});
    long last = rowAtPoint(ui::Point{r.minX(), r.maxY()});
    if (first == -1 && last == -1)
        return WGRange{0, 0};
    // rowAtPoint leaves out the bottom edge of the bounds and knows no row below the last one, so
    // an end there is moved back to the last row.
    if (last == -1)
        last = r.maxY() < 0 ? 0 : numberOfRows() - 1;
    if (first == -1)
        first = r.minY() < 0 ? 0 : numberOfRows() - 1;
    return WGRange{first, last - first + 1};
}

ui::Rect WGOutlineView::rectOfRowAssumingRowExists(long row) const
{
    const double h = _rowHeight + _spacing.height;
    return ui::Rect(bounds().minX(), row * h, bounds().width(), h);
}

// Takes the spacing off the row, half on each side rounded down, and the indent off the outline
// column. With a spacing of 3 by 2, an indentation of 16 and a first column 100 wide, its cell at
// level 1 starts at x 1 + 32 = 33, is 68 wide and lies 1 below the row's top.
ui::Rect WGOutlineView::frameOfCellAtColumn(long column, long row) const
{
    if (column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows())
        return ui::Rect();
    ui::Rect r = rectOfRow(row);
    double x = r.minX();
    for (long c = 0; c < column; ++c)
        if (!_columns[c]->isHidden())
            x += _columns[c]->width() + _spacing.width;
    x += std::floor(_spacing.width * 0.5);
    const double y = r.minY() + std::floor(_spacing.height * 0.5);
    double w = _columns[column]->width();
    const double h = r.height() - _spacing.height;
    if (_columns[column].get() == outlineTableColumn()) {
        const double indent = _indentation * (levelForRow(row) + 1);
        x += indent;
        w -= indent;
    }
    return ui::Rect(x, y, w, h);
}

ui::Rect WGOutlineView::frameOfOutlineCellAtRow(long row) const
{
    WGTableColumn* oc = outlineTableColumn();
    if (row < 0 || row >= numberOfRows() || !oc)
        return ui::Rect();
    const long col = indexOfColumn(oc);
    const ui::Rect columnRect = rectOfColumn(col);
    const double w = std::min(12.0, oc->width());
    const double h = rowHeight(row);
    const double y = rectOfRow(row).minY() + std::floor(_spacing.height * 0.5);
    double x = columnRect.minX() + 2;
    // The marker stands 2 from the column's left edge at each level unless it follows the cell.
    // Then it ends 2 past the indent: with an indentation of 16, level 1 and a width of 12, it
    // spans x 22 to 34 of the column.
    if (_markerFollowsCell) {
        const double indent = std::trunc(_indentation * (levelForRow(row) + 1));
        // An indent wider than the column leaves no place for the marker; drawRow takes the empty
        // rectangle as no triangle.
        if (indent > oc->width())
            return ui::Rect();
        x = columnRect.minX() + 2 + indent - w;
    }
    return ui::Rect(x, y, w, h);
}

double WGOutlineView::totalRowsHeight() const
{
    const long n = numberOfRows();
    return n > 0 ? rectOfRow(n - 1).maxY() : 0;
}

ui::Rect WGOutlineView::visibleRect() const
{
    if (ui::View* clip = clipView()) {
        const ui::Rect cb = clip->bounds();
        // The clip view's bounds in this view's coordinates.
        const ui::Point o = convertFrom(cb.origin, clip);
        return ui::Rect(o.x, o.y, cb.width(), cb.height());
    }
    return bounds();
}

void WGOutlineView::scrollClipViewTo(ui::Point p)
{
    ui::View* clip = clipView();
    if (!clip || clip->bounds().origin == p)
        return;
    if (auto* scrolling = dynamic_cast<WGClipView*>(clip))
        scrolling->scrollPoint(p); // the scroll view's scrollers follow
    else
        clip->setBoundsOrigin(p);
    // Cursor rectangles follow what is in view.
    invalidateCursorRects();
}

void WGOutlineView::setWidthFollowsColumns(bool follows)
{
    if (follows == _widthFollowsColumns)
        return;
    _widthFollowsColumns = follows;
    tile();
}

double WGOutlineView::columnsWidth() const
{
    double width = 0;
    for (const auto& column : _columns)
        if (!column->isHidden())
            width += column->width() + _spacing.width;
    return width;
}

// Sizes the view to its rows and to the clip view around it. The height is at least the clip
// view's, so the empty area below the rows still belongs to this view: rows 180 tall in a clip
// view 400 tall give 400.
void WGOutlineView::tile()
{
    double width = frame().width(), height = totalRowsHeight();
    if (ui::View* clip = clipView()) {
        width = clip->bounds().width();
        height = std::max(height, clip->bounds().height());
    }
    // Columns wider than the clip view widen the frame in this mode, so the part that does not fit
    // can be scrolled to.
    if (_widthFollowsColumns)
        width = std::max(width, columnsWidth());
    // An unchanged size leaves the frame alone, so frameDidChange has nothing to pass on to the
    // clip view.
    if (width != frame().width() || height != frame().height())
        setFrame(ui::Rect(frame().minX(), frame().minY(), width, height));
    if (_header)
        _header->setNeedsDisplay();
    setNeedsDisplay();
}

void WGOutlineView::sizeToFit() { tile(); }

void WGOutlineView::frameDidChange(const ui::Rect&)
{
    setNeedsDisplay();
    if (auto* clip = dynamic_cast<WGClipView*>(clipView()))
        clip->documentFrameDidChange();
}

void WGOutlineView::setHeaderView(std::shared_ptr<WGTableHeaderView> header)
{
    // Detached before the new one is attached; in this order, setting the same header again still
    // leaves it attached.
    if (_header)
        _header->setTableView(nullptr);
    _header = std::move(header);
    if (_header)
        _header->setTableView(this);
}

// --- Cells

WGCell* WGOutlineView::preparedCellAtColumn(long column, long row)
{
    if (column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows())
        return nullptr;
    WGTableColumn* c = _columns[column].get();
    // A column may have no cell for a row, so callers have to expect null.
    WGCell* cell = c->dataCellForRow(row);
    if (!cell)
        return nullptr;
    WGOutlineItem* item = itemAtRow(row);
    if (_dataSource)
        cell->setObjectValue(_dataSource->objectValueForTableColumn(*this, c, item));
    cell->setHighlighted(isRowSelected(row));
    cell->setControlView(this);
    // The cell serves every row: what it answers is this row's alone.
    cell->clearAccessibilityOverrides();
    // Asked last, so the delegate can override whatever was set above, accessibility answers
    // included; clearing those after this call would lose them.
    if (_delegate)
        _delegate->willDisplayCell(*this, *cell, c, item);
    return cell;
}

// --- Accessibility

ui::AccessibilityElement* WGOutlineView::accessibilityElementForRow(long row)
{
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    const WGOutlineItem* item = _rows[row].item;
    // Kept by item and not by row number, so the same element goes on serving the item when rows
    // above it come or go.
    std::unique_ptr<RowElement>& e = _rowElements[item];
    if (!e)
        e = std::make_unique<RowElement>(*this, item);
    return e.get();
}

ui::AccessibilityValue WGOutlineView::accessibilityAttributeValue(ui::AccessibilityAttribute attribute)
{
    if (attribute == ui::AccessibilityAttribute::role)
        return std::string(ui::kAccessibilityRoleOutline);
    if (attribute != ui::AccessibilityAttribute::children)
        return ui::View::accessibilityAttributeValue(attribute);
    // The subviews (an editor, while a cell is edited) and then the rows.
    ui::AccessibilityValue subviews = ui::View::accessibilityAttributeValue(attribute);
    std::vector<ui::AccessibilityElement*> children;
    // If the base class answers something other than a list, get_if gives null and the children
    // start with the rows.
    if (auto* v = std::get_if<std::vector<ui::AccessibilityElement*>>(&subviews))
        children = std::move(*v);
    for (long r = 0; r < numberOfRows(); ++r)
        children.push_back(accessibilityElementForRow(r));
    return children;
}

ui::AccessibilityElement* WGOutlineView::accessibilityHitTest(ui::Point screenPoint)
{
    // Subviews get the first chance. Only a hit on this view itself is looked up among the rows,
    // and below the last row the view stays the answer.
    ui::AccessibilityElement* hit = ui::View::accessibilityHitTest(screenPoint);
    if (hit != this)
        return hit;
    const long r = rowAtPoint(convertFromScreen(screenPoint));
    ui::AccessibilityElement* row = accessibilityElementForRow(r);
    return row ? row->accessibilityHitTest(screenPoint) : hit;
}

// --- Drawing

void WGOutlineView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // The order is that of the layers: the selection covers the background, and the cells are
    // painted over both.
    drawBackgroundInClipRect(painter, dirty);
    highlightSelectionInClipRect(painter, dirty);
    const WGRange rows = rowsInRect(dirty);
    for (long r = rows.location; r < rows.location + rows.length; ++r)
        drawRow(painter, r, dirty);
}

void WGOutlineView::drawBackgroundInClipRect(ui::Painter& painter, const ui::Rect& clip)
{
    if (_background.alpha <= 0)
        return;
    painter.setFillColor(_background);
    painter.fillRect(clip);
}

void WGOutlineView::highlightSelectionInClipRect(ui::Painter& painter, const ui::Rect& clip)
{
    painter.setFillColor(_selectionColor);
    for (long r : _selected) {
        const ui::Rect rr = rectOfRow(r).intersection(clip);
        if (!rr.isEmpty())
            painter.fillRect(rr);
    }
}

void WGOutlineView::drawRow(ui::Painter& painter, long row, const ui::Rect& clip)
{
    for (long c = 0; c < numberOfColumns(); ++c) {
        if (_columns[c]->isHidden())
            continue;
        const ui::Rect frame = frameOfCellAtColumn(c, row);
        if (frame.isEmpty() || !frame.intersects(clip))
            continue;
        WGCell* cell = preparedCellAtColumn(c, row);
        if (!cell)
            continue;
        // Saved and restored around each cell, so that one cell's clip does not cut into the next.
        painter.save();
        painter.clipRect(frame);
        cell->drawWithFrame(painter, frame, *this);
        painter.restore();
    }
    // The triangle comes last and outside the cells' clips, because the outline cell's frame
    // begins only after the indent.
    WGOutlineItem* item = itemAtRow(row);
    if (isExpandable(item)) {
        const ui::Rect f = frameOfOutlineCellAtRow(row);
        if (!f.isEmpty())
            drawDisclosureTriangle(painter, f, isItemExpanded(item));
    }
}

// Has a fixed size around the middle of the frame, pointing down (8 by 5) when open and right (5
// by 8) when closed.
void WGOutlineView::drawDisclosureTriangle(ui::Painter& painter, const ui::Rect& f, bool expanded)
{
    const double cx = f.minX() + f.width() * 0.5, cy = f.minY() + f.height() * 0.5;
    ui::Path p;
    if (expanded)
        p.moveTo({cx - 4, cy - 2}).lineTo({cx + 4, cy - 2}).lineTo({cx, cy + 3}).close();
    else
        p.moveTo({cx - 2, cy - 4}).lineTo({cx + 3, cy}).lineTo({cx - 2, cy + 4}).close();
    painter.setFillColor(ui::Color::white(0.8));
    painter.fill(p);
}

// --- Events

bool WGOutlineView::acceptsFirstMouse(const ui::Event&) const { return false; }

WGDragOperation WGOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    // A local drag may do anything; one that is not local is offered no operation.
    return local ? kWGDragOperationEvery : kWGDragOperationNone;
}

// Settles a press in steps: outside the rows it clears the selection, on the triangle it opens or
// closes the item and ends, and otherwise the selection changes first and the cell then gets its
// chance to track the mouse.
void WGOutlineView::handleClick(const ui::Event& e)
{
    CurrentEventScope scope(*this, e);
    if (window())
        window()->makeFirstResponder(this);
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const long row = rowAtPoint(p);
    const long column = columnAtPoint(p);
    _clickedRow = row;
    _clickedColumn = column;
    // Reset at each press, so that nothing left from an earlier one can narrow the selection at
    // the next mouse-up.
    _narrowToRowOnMouseUp = -1;
    _pressLocation = p;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    if (row < 0) {
        // With shift or command held, a press that misses the rows keeps the selection.
        if (!shift && !command)
            selectRowIndexes({}, false);
        return;
    }
    WGOutlineItem* item = itemAtRow(row);
    if (isExpandable(item) && frameOfOutlineCellAtRow(row).contains(p)) {
        // The option key takes the children along, down through all levels.
        if (isItemExpanded(item))
            collapseItem(item, (e.modifierFlags & ui::kOptionKeyMask) != 0);
        else
            expandItem(item, (e.modifierFlags & ui::kOptionKeyMask) != 0);
        return;
    }
    if (!_delegate || _delegate->shouldSelectItem(*this, item)) {
        // Tells selectRowIndexes to take this row as the last selected instead of the highest row
        // of the set.
        _clickingRow = row;
        if (command) {
            // Worked out on a copy: selectRowIndexes compares the result with _selected and would
            // see no change had that been edited in place.
            std::set<long> next = _selected;
            if (next.count(row))
                next.erase(row);
            else
                next.insert(row);
            selectRowIndexes(next, false);
            if (next.count(row))
                _lastSelected = row;
            _anchorRow = row;
        } else if (shift && _anchorRow >= 0 && _anchorRow < numberOfRows()) {
            // The anchor stays put and the range runs either way: anchor 5 and a press on row 2
            // add rows 2 to 5. Rows selected earlier stay selected, because the range extends the
            // set.
            std::set<long> range;
            for (long r = std::min(_anchorRow, row); r <= std::max(_anchorRow, row); ++r)
                range.insert(r);
            selectRowIndexes(range, true);
            _lastSelected = row;
        } else if (!shift && _selected.size() > 1 && _selected.count(row)) {
            // A press on a row of a multiple selection leaves the selection
            // alone for now: a cell that tracks it edits every selected row
            // and a drag takes them all; a plain click narrows it to the row
            // at the mouse-up.
            _narrowToRowOnMouseUp = row;
        } else {
            // A shift press without a usable anchor also ends up here and adds its row to the
            // selection.
            selectRowIndexes({row}, shift);
            _anchorRow = row;
        }
        _clickingRow = -1;
    }
    // Reached even when the delegate refused the selection, so a cell can be used in a row that
    // cannot be selected.
    if (column >= 0) {
        const ui::Rect frame = frameOfCellAtColumn(column, row);
        // Prepared after the selection has changed, so the cell is tracked with its present
        // highlight.
        WGCell* cell = preparedCellAtColumn(column, row);
        if (cell && frame.contains(p) && cell->trackMouse(e, frame, *this, true)) {
            // The cell took the press, so the mouse-up must leave a multiple selection whole.
            _narrowToRowOnMouseUp = -1;
            if (_dataSource && cell->reportsValueAfterTracking())
                _dataSource->setObjectValue(*this, cell->objectValue(), _columns[column].get(), item);
            setNeedsDisplay();
        }
    }
}

void WGOutlineView::mouseDown(const ui::Event& e) { handleClick(e); }

void WGOutlineView::mouseDragged(const ui::Event& e)
{
    if (_narrowToRowOnMouseUp < 0)
        return;
    // Each axis is measured alone from the place of the press: were the threshold 4, a move of 3
    // by 3 would still be a click and one of 4 by 0 a drag.
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // A press that moves this far is a drag: it keeps the whole selection.
    if (std::abs(p.x - _pressLocation.x) >= kDragThreshold || std::abs(p.y - _pressLocation.y) >= kDragThreshold)
        _narrowToRowOnMouseUp = -1;
}

void WGOutlineView::mouseUp(const ui::Event& e)
{
    // Takes the waiting row and clears it in one step, before the selection change calls out to
    // the delegate. A value of -1 means no press is waiting.
    const long row = std::exchange(_narrowToRowOnMouseUp, -1);
    if (row < 0 || row >= numberOfRows())
        return;
    CurrentEventScope scope(*this, e);
    _clickingRow = row;
    selectRowIndexes({row}, false);
    _clickingRow = -1;
    _anchorRow = row;
}

void WGOutlineView::rightMouseDown(const ui::Event& e)
{
    CurrentEventScope scope(*this, e);
    // The member holds a reference, so the menu stays alive after this call returns.
    _lastContextMenu = menuForEvent(e);
    // The menu the view answers opens at the pointer.
    if (_lastContextMenu)
        if (ui::Window* w = window())
            w->application().backend().popUpContextMenu(_lastContextMenu, *w, e.locationInWindow);
}

std::shared_ptr<ui::Menu> WGOutlineView::menuForEvent(const ui::Event&) { return _menu; }

void WGOutlineView::keyDown(const ui::Event& e)
{
    CurrentEventScope scope(*this, e);
    const std::string& c = e.charactersIgnoringModifiers;
    const bool extend = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (c == ui::utf8(ui::kUpArrowKey) || c == ui::utf8(ui::kDownArrowKey)) {
        const long n = numberOfRows();
        if (n == 0)
            return;
        const long current = selectedRow();
        // With nothing selected, up starts at the last row and down at the first. Otherwise the
        // step is one row, and the clamp holds it at the ends: up from row 0 stays on row 0.
        long next = current < 0 ? (c == ui::utf8(ui::kUpArrowKey) ? n - 1 : 0)
                                : current + (c == ui::utf8(ui::kUpArrowKey) ? -1 : 1);
        next = std::clamp(next, 0L, n - 1);
        if (!_delegate || _delegate->shouldSelectItem(*this, itemAtRow(next)))
            selectRowIndexes({next}, extend);
        _anchorRow = next;
        return;
    }
    if (c == ui::utf8(ui::kLeftArrowKey) || c == ui::utf8(ui::kRightArrowKey)) {
        const bool expand = c == ui::utf8(ui::kRightArrowKey);
        for (long r : std::set<long>(_selected)) {
            WGOutlineItem* item = itemAtRow(r);
            if (expand)
                expandItem(item);
            else
                collapseItem(item);
        }
        return;
    }
    ui::View::keyDown(e);
}

void WGOutlineView::invalidateCursorRects()
{
    if (!_cursorRectsEnabled)
        return;
    // The old rectangles go first, or they would remain beside the new ones.
    discardCursorRects();
    resetCursorRects();
}

// --- Header

WGTableHeaderView::WGTableHeaderView(const ui::Rect& frame) : ui::View(frame) {}

WGTableHeaderView::~WGTableHeaderView() = default;

// Takes x and width from the table's column and the height from the header, so both views must
// share their horizontal coordinates. A hidden or unknown column gives an empty rectangle, which
// draw passes over.
ui::Rect WGTableHeaderView::headerRectOfColumn(long column) const
{
    if (!_table)
        return ui::Rect();
    const ui::Rect r = _table->rectOfColumn(column);
    if (r.isEmpty())
        return ui::Rect();
    return ui::Rect(r.minX(), bounds().minY(), r.width(), bounds().height());
}

long WGTableHeaderView::columnAtPoint(ui::Point p) const
{
    // The height is checked against the header's own bounds, since the table's columnAtPoint looks
    // at x alone.
    if (!_table || p.y < bounds().minY() || p.y >= bounds().maxY())
        return -1;
    return _table->columnAtPoint(p);
}

void WGTableHeaderView::mouseDown(const ui::Event& e)
{
    if (!_table)
        return;
    const long c = columnAtPoint(convertFromWindow(e.locationInWindow));
    if (c < 0)
        return;
    WGTableColumn* column = _table->tableColumns()[c].get();
    const WGSortDescriptor& proto = column->sortDescriptorPrototype();
    if (!proto.key.empty()) {
        std::vector<WGSortDescriptor> sorts = _table->sortDescriptors();
        WGSortDescriptor first = proto;
        // A click on the column that leads the order turns its direction round; any other column
        // starts with the direction of its prototype.
        if (!sorts.empty() && sorts.front().key == proto.key)
            first.ascending = !sorts.front().ascending;
        // The older entry with this key goes before the new one is put in front, so the key stands
        // once and the former order breaks ties: sorted by name, a click on size gives size, then
        // name.
        std::erase_if(sorts, [&](const WGSortDescriptor& s) { return s.key == proto.key; });
        sorts.insert(sorts.begin(), first);
        _table->setSortDescriptors(std::move(sorts));
    }
    // Told once the new order is in place, and also for a column without a sort key.
    if (_table->delegate())
        _table->delegate()->didClickTableColumn(*_table, column);
    setNeedsDisplay();
}

void WGTableHeaderView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::Color::white(0.16));
    painter.fillRect(bounds());
    if (!_table)
        return;
    ui::TextAttributes a;
    a.font.size = 10;
    a.color = ui::Color::white(0.7);
    a.lineBreak = ui::LineBreak::truncateTail;
    for (long c = 0; c < _table->numberOfColumns(); ++c) {
        const ui::Rect r = headerRectOfColumn(c);
        if (r.isEmpty())
            continue;
        painter.drawText(_table->tableColumns()[c]->headerTitle(), r.insetBy(3, 2), a);
    }
}
