/*
 * Gives an outline rows of differing heights, dividers that can be dragged to resize a row, and
 * rows that can be dragged out. Heights come from the data source when it is also a height
 * delegate; row origins are summed from them, with the last measured row cached as a starting
 * point, so whatever changes heights must drop that cache through tile. A press on a divider
 * starts a resize that mouseDragged and mouseUp carry on, while other presses take the ordinary
 * click path and may become a row drag past a threshold.
 */
#include <Talvex/UI/VHOutlineView.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>

#include <algorithm>
#include <cmath>

QVOutlineVarRowHeightDelegate::~QVOutlineVarRowHeightDelegate() = default;

double QVOutlineVarRowHeightDelegate::heightForItem(VHOutlineView& outline, WGOutlineItem*)
{
    // The overload without a row gives the uniform height. Asking for the height of a given row
    // here could lead straight back to this method and never end.
    return outline.rowHeight();
}

bool QVOutlineVarRowHeightDelegate::canChangeHeightOfItem(VHOutlineView&, WGOutlineItem*) { return false; }

double QVOutlineVarRowHeightDelegate::checkChangeToHeightOfItem(VHOutlineView&, WGOutlineItem*, double proposed)
{
    return proposed;
}

void QVOutlineVarRowHeightDelegate::changingHeightOfItem(VHOutlineView&, WGOutlineItem*, double) {}
void QVOutlineVarRowHeightDelegate::changedHeightOfItem(VHOutlineView&, WGOutlineItem*, double) {}

VHOutlineView::VHOutlineView(const ui::Rect& frame) : WGOutlineView(frame) { _variableHeightInit(); }

VHOutlineView::~VHOutlineView()
{
    // The observer, the task posted by appWillBecomeActive and the drag session's end callback all
    // hold this view's pointer. Each is cut off here, or it could call into a destroyed view.
    if (_activeObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_activeObserver);
    *_alive = false;
    if (_dragSession)
        _dragSession->ended = nullptr;
}

void VHOutlineView::_variableHeightInit()
{
    // -1 means that no row is cached; 0 would pass for a measured first row.
    lastCachedRectRow = -1;
    myOutlineFlags = {};
    _drawDividers = true;
    acceptFirstMouse = true;
    _activeObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kWGApplicationWillBecomeActiveNotification, nullptr, [this](const rt::Notification&) { appWillBecomeActive(); });
}

void VHOutlineView::setDataSource(WGOutlineViewDataSource* source)
{
    // The data source doubles as the height delegate if it has that type. Both flags are set only
    // along with a non-null delegate, which is why the code that tests them uses the pointer
    // unchecked. They are set before the base call so that heights it asks for come from the new
    // source.
    _heightDelegate = dynamic_cast<QVOutlineVarRowHeightDelegate*>(source);
    myOutlineFlags.delegateSupportsVariableHeightRows = _heightDelegate && _heightDelegate->respondsToHeightForItem();
    myOutlineFlags.canDragRowHeight = _heightDelegate && _heightDelegate->respondsToChangedHeightOfItem();
    WGOutlineView::setDataSource(source);
}

// --- Row geometry

double VHOutlineView::rowHeight(long row) const
{
    // During a resize the trial height stands in for the delegate's, so the layout follows the
    // pointer before the delegate has been told of a final height.
    if (myOutlineFlags.draggingRowHeight && row == resizingRow)
        return resizingRowHeight;
    if (myOutlineFlags.delegateSupportsVariableHeightRows)
        return _heightDelegate->heightForItem(const_cast<VHOutlineView&>(*this), itemAtRow(row));
    return WGOutlineView::rowHeight(row);
}

double VHOutlineView::verticalOriginForRow(long row) const
{
    const double spacing = intercellSpacing().height;
    long r = 0;
    double y = 0;
    // The sum can start from the cached row only when the wanted row is not above it. With heights
    // 20, 30 and 40 and spacing 2, row 2 starts at 22 + 32 = 54; asking for row 3 next adds just
    // 42 to that and gives 96.
    if (lastCachedRectRow >= 0 && row >= lastCachedRectRow) {
        r = lastCachedRectRow;
        y = lastCachedRect.minY();
    }
    for (; r < row; ++r)
        y += rowHeight(r) + spacing;
    lastCachedRect = ui::Rect(bounds().minX(), y, bounds().width(), rowHeight(row) + spacing);
    lastCachedRectRow = row;
    return y;
}

ui::Rect VHOutlineView::rectOfRow(long row) const
{
    if (row < 0 || row >= numberOfRows())
        return ui::Rect();
    // The cached rectangle includes the spacing below the row, like the one built at the end.
    if (row == lastCachedRectRow)
        return lastCachedRect;
    const double y = verticalOriginForRow(row);
    return ui::Rect(bounds().minX(), y, bounds().width(), rowHeight(row) + intercellSpacing().height);
}

long VHOutlineView::rowAtPoint(ui::Point p) const
{
    if (!myOutlineFlags.delegateSupportsVariableHeightRows)
        return WGOutlineView::rowAtPoint(p);
    if (p.y < bounds().minY() || p.y >= bounds().minY() + bounds().height())
        return -1;
    const double spacing = intercellSpacing().height;
    long r = 0;
    double y = 0;
    // The walk may start at the cached row only if the point is not above its top. The spacing
    // belongs to the row before it and the comparison is strict: with heights 20 and 30 and
    // spacing 2, y = 21 is in row 0 and y = 22 in row 1. A point below the last row gives -1.
    if (lastCachedRectRow >= 0 && p.y >= lastCachedRect.minY()) {
        r = lastCachedRectRow;
        y = lastCachedRect.minY();
    }
    const long n = numberOfRows();
    for (; r < n; ++r) {
        y += rowHeight(r) + spacing;
        if (y > p.y)
            return r;
    }
    return -1;
}

WGRange VHOutlineView::rowsInRect(const ui::Rect& rect) const { return WGOutlineView::rowsInRect(rect); }

ui::Rect VHOutlineView::rectOfRowAssumingRowExists(long row) const
{
    const long n = numberOfRows();
    if (n == 0)
        return WGOutlineView::rectOfRowAssumingRowExists(row);
    if (row >= 0 && row < n)
        return rectOfRow(row);
    const ui::Rect last = rectOfRow(n - 1);
    // Rows past the end are taken to be as high as the last one. With 3 rows, the last at 54 and
    // 42 high, row 4 is moved down by 2 * 42 and starts at 138.
    return last.offsetBy(0, static_cast<double>(row - n + 1) * last.height());
}

ui::Rect VHOutlineView::frameOfCellAtColumn(long column, long row) const
{
    return WGOutlineView::frameOfCellAtColumn(column, row);
}

ui::Rect VHOutlineView::frameOfOutlineCellAtRow(long row) const { return WGOutlineView::frameOfOutlineCellAtRow(row); }

ui::Rect VHOutlineView::dividerRectOfRow(long row) const
{
    const ui::Rect r = rectOfRow(row);
    return ui::Rect(r.minX(), r.minY() + r.height() - 2, r.width(), 2);
}

// --- Layout

void VHOutlineView::beginLayoutChange() { lastCachedRectRow = -1; }

// The cursor areas lie on the dividers, so they go stale whenever rows move.
void VHOutlineView::endLayoutChange() { invalidateCursorRects(); }

void VHOutlineView::tile()
{
    // Dropped before the base call as well, so that its measuring does not build on origins from
    // the old heights.
    beginLayoutChange();
    WGOutlineView::tile();
    // The base measured the rows before it took its new width: the cached
    // rectangle may hold the old one.
    beginLayoutChange();
    endLayoutChange();
}

void VHOutlineView::sizeToFit()
{
    beginLayoutChange();
    WGOutlineView::sizeToFit();
    // The base measured the rows before it took its new width: the cached
    // rectangle may hold the old one.
    beginLayoutChange();
    endLayoutChange();
}

void VHOutlineView::reloadData() { WGOutlineView::reloadData(); }

void VHOutlineView::noteNumberOfRowsChanged() { WGOutlineView::noteNumberOfRowsChanged(); }

// --- Drawing

void VHOutlineView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    WGOutlineView::draw(painter, dirty);
    if (!_drawDividers)
        return;
    painter.save();
    painter.setStrokeColor(ContextSpecificAdditions::qvOutlineViewDividerLineColor());
    painter.setLineWidth(1);
    const WGRange rows = rowsInRect(dirty);
    for (long r = rows.location; r < rows.location + rows.length; ++r) {
        const ui::Rect rr = rectOfRow(r);
        // A line of width 1 is centred on its y, so half a unit up it fills the row's last unit:
        // for a row from 0 to 22, the stretch from 21 to 22.
        const double y = rr.minY() + rr.height() - 0.5;
        painter.strokeLine(ui::Point{rr.minX(), y}, ui::Point{rr.minX() + rr.width(), y});
    }
    painter.restore();
}

// --- Events

bool VHOutlineView::windowWasKeyForClick() const { return !window() || window()->isKeyWindow(); }

void VHOutlineView::mouseDown(const ui::Event& e)
{
    CurrentEventScope scope(*this, e);
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // Dividers are tried before the ordinary click, and a press that starts a resize returns
    // early, leaving the selection alone. If the delegate refuses the row, the search stops and
    // the press counts as a normal click.
    if (myOutlineFlags.canDragRowHeight) {
        const WGRange rows = rowsInRect(bounds());
        for (long r = rows.location; r < rows.location + rows.length; ++r) {
            if (!dividerRectOfRow(r).contains(p))
                continue;
            if (_heightDelegate->canChangeHeightOfItem(*this, itemAtRow(r))) {
                resizingRow = r;
                startingLocation = p;
                startingHeight = rectOfRow(r).height();
                resizingRowHeight = startingHeight;
                myOutlineFlags.draggingRowHeight = 1;
                disableCursorRects();
                return;
            }
            break;
        }
    }
    // Read before handleClick so that it tells the window's state at the press. A view without a
    // window counts as key and skips the extra selection below.
    const bool wasKey = windowWasKeyForClick();
    handleClick(e);
    if (!wasKey && acceptFirstMouse) {
        const long row = rowAtPoint(p);
        if (row >= 0)
            selectRowIndexes({row}, (e.modifierFlags & (ui::kShiftKeyMask | ui::kCommandKeyMask)) != 0);
    }
}

// --- Dragging rows out

void VHOutlineView::armRowDrag(ui::Point p, bool mayDrag)
{
    _rowDragOrigin = p;
    // No row drag is armed during a divider resize or while an earlier session still exists.
    _mayDragRows = mayDrag && !isDraggingRowHeight() && !_dragSession;
}

// This default refuses, so startRowDrag stops before making a session; rows can leave only where
// an override writes them and returns true.
bool VHOutlineView::writeDraggedRows(const std::vector<WGOutlineItem*>&, rt::Pasteboard&, unsigned) { return false; }

void VHOutlineView::draggedRowsEnded(ui::DragOperation) {}

void VHOutlineView::startRowDrag(const ui::Event& e)
{
    std::vector<WGOutlineItem*> items;
    for (long r : selectedRowIndexes())
        if (WGOutlineItem* item = itemAtRow(r))
            items.push_back(item);
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!writeDraggedRows(items, board, e.modifierFlags))
        return;
    _dragSession = std::make_unique<ui::DragSession>(board, this, draggingSourceOperationMaskForLocal(true),
                                                     draggingSourceOperationMaskForLocal(false));
    // Set before begin so that an end reported early is not lost. The callback belongs to the
    // session itself, so the session is handed to releaseAfterCallbacks instead of being destroyed
    // on the spot.
    _dragSession->ended = [this](ui::DragOperation operation) {
        draggedRowsEnded(operation);
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    _dragSession->begin(e.modifierFlags);
}

double VHOutlineView::proposedHeightFor(const ui::Event& e) const
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    return p.y - startingLocation.y + startingHeight;
}

void VHOutlineView::mouseDragged(const ui::Event& e)
{
    if (!myOutlineFlags.draggingRowHeight) {
        WGOutlineView::mouseDragged(e);
        if (!_mayDragRows || _dragSession)
            return;
        const ui::Point p = convertFromWindow(e.locationInWindow);
        // The drag waits until the pointer has moved by the threshold in at least one direction,
        // so a slightly shaky click stays a click.
        if (std::abs(p.x - _rowDragOrigin.x) < kDragThreshold && std::abs(p.y - _rowDragOrigin.y) < kDragThreshold)
            return;
        // Disarmed first: one press makes one attempt, even when writeDraggedRows refuses.
        _mayDragRows = false;
        startRowDrag(e);
        return;
    }
    const ui::View* clip = clipView();
    // The scroll position is noted before tile and put back after it, so the content keeps its
    // place while the row changes height.
    const ui::Point origin = clip ? clip->bounds().origin : ui::Point{};
    WGOutlineItem* item = itemAtRow(resizingRow);
    resizingRowHeight = _heightDelegate->checkChangeToHeightOfItem(*this, item, proposedHeightFor(e));
    tile();
    if (clip)
        scrollClipViewTo(origin);
    setNeedsDisplay();
    _heightDelegate->changingHeightOfItem(*this, item, resizingRowHeight);
}

void VHOutlineView::mouseUp(const ui::Event& e)
{
    _mayDragRows = false;
    if (!myOutlineFlags.draggingRowHeight) {
        WGOutlineView::mouseUp(e);
        return;
    }
    // The old top has to be measured before the delegate learns the height, since its answer may
    // move the rows above too.
    const double oldTop = rectOfRow(resizingRow).minY();
    WGOutlineItem* item = itemAtRow(resizingRow);
    const double height = _heightDelegate->checkChangeToHeightOfItem(*this, item, proposedHeightFor(e));
    resizingRowHeight = height;
    // From here rowHeight no longer returns the trial height, so a delegate that supplies heights
    // must have stored the new one by the time tile measures.
    myOutlineFlags.draggingRowHeight = 0;
    _heightDelegate->changedHeightOfItem(*this, item, height);
    tile();
    const double delta = rectOfRow(resizingRow).minY() - oldTop;
    if (delta != 0 && clipView()) {
        const ui::Rect visible = visibleRect();
        // Scrolls by as much as the row's top moved, within the content. From 100 with a shift of
        // 30 the target is 130; with 300 visible of 400 it is pulled back to 100.
        double targetY = std::max(0.0, visible.minY() + delta);
        if (targetY + visible.height() > frame().height())
            targetY = frame().height() - visible.height();
        scrollClipViewTo(ui::Point{visible.minX(), targetY});
    }
    setNeedsDisplay();
    // Pairs with disableCursorRects in mouseDown.
    enableCursorRects();
    invalidateCursorRects();
}

void VHOutlineView::resetCursorRects()
{
    if (!myOutlineFlags.canDragRowHeight)
        return;
    // Only the rows in view: the pointer is never over the others, and a
    // long list would otherwise ask every row at each layout. Scrolling
    // makes them afresh.
    const ui::Rect visible = visibleRect();
    const WGRange rows = rowsInRect(visible);
    for (long r = rows.location; r < rows.location + rows.length; ++r) {
        // The same question mouseDown asks, so the resize cursor appears only where a press would
        // start a resize.
        if (!_heightDelegate->canChangeHeightOfItem(*this, itemAtRow(r)))
            continue;
        const ui::Rect d = dividerRectOfRow(r);
        addCursorRect(ui::Rect(visible.minX(), d.minY(), visible.width(), d.height()), "resizeUpDown");
    }
}

bool VHOutlineView::acceptsFirstMouse(const ui::Event&) const { return acceptFirstMouse; }

void VHOutlineView::appWillBecomeActive()
{
    // Until the posted task runs, a click in a window that is not key does not get mouseDown's
    // extra selection.
    acceptFirstMouse = false;
    ui::Application* app = ui::Application::shared();
    if (!app) {
        // Without an application there is no loop to post to, and the flag would stay off.
        acceptFirstMouse = true;
        return;
    }
    // The task may run after the view is gone, so it checks this token before touching the view.
    std::weak_ptr<bool> alive = _alive;
    app->loop().post(
        [this, alive] {
            if (auto a = alive.lock(); a && *a)
                reenableAcceptFirstMouse();
        },
        rt::kDefaultMode);
}

void VHOutlineView::reenableAcceptFirstMouse() { acceptFirstMouse = true; }

WGDragOperation VHOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    // Rows dropped outside the application can only be copied.
    return local ? kWGDragOperationEvery : kWGDragOperationCopy;
}

std::shared_ptr<ui::Menu> VHOutlineView::menuForEvent(const ui::Event& e)
{
    if (ui::Window* w = window()) {
        if (w->firstResponder() != this)
            w->makeFirstResponder(this);
        if (!w->isKeyWindow())
            if (ui::Application* app = ui::Application::shared())
                app->makeKey(w);
    }
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const long row = rowAtPoint(p);
    const long column = columnAtPoint(p);
    WGCell* cell = nullptr;
    ui::Rect cellFrame;
    if (column >= 0) {
        cell = tableColumns()[column]->dataCellForRow(row);
        cellFrame = frameOfCellAtColumn(column, row);
    }
    if (row >= 0) {
        WGOutlineItem* item = itemAtRow(row);
        if (!item)
            return nullptr;
        // A click on an unselected row selects that row alone, unless the delegate objects; one on
        // a selected row keeps the whole selection for the menu.
        if (!isRowSelected(row) && (!delegate() || delegate()->shouldSelectItem(*this, item)))
            selectRowIndexes({row}, false);
        // The cell's own menu comes first; without one, or outside the rows, the view's menu is
        // used.
        if (cell)
            if (auto m = cell->menuForEvent(e, cellFrame, *this))
                return m;
    }
    return menu();
}
