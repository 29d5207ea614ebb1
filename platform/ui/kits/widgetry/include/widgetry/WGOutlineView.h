#pragma once

#include <widgetry/WGCell.h>
#include <widgetry/WGTableColumn.h>
#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui {
class Menu;
}

class WGOutlineView;
class WGTableHeaderView;

/// A row object of an outline. The outline never owns its items: the data
/// source keeps them alive from the moment it hands one out until the next
/// reload.
class WG_EXPORT WGOutlineItem {
public:
    virtual ~WGOutlineItem();
};

/// A run of rows.
struct WGRange {
    long location = 0;
    long length = 0;
    bool operator==(const WGRange&) const = default;
};

/// Drag operations, as bits.
using WGDragOperation = unsigned;
inline constexpr WGDragOperation kWGDragOperationNone = 0;
inline constexpr WGDragOperation kWGDragOperationCopy = 1;
inline constexpr WGDragOperation kWGDragOperationLink = 2;
inline constexpr WGDragOperation kWGDragOperationGeneric = 4;
inline constexpr WGDragOperation kWGDragOperationPrivate = 8;
inline constexpr WGDragOperation kWGDragOperationMove = 16;
inline constexpr WGDragOperation kWGDragOperationDelete = 32;
inline constexpr WGDragOperation kWGDragOperationEvery = ~0u;

/// Posted on the default notification centre with the outline as object.
inline constexpr const char* kWGOutlineViewItemDidExpandNotification = "NSOutlineViewItemDidExpandNotification";
inline constexpr const char* kWGOutlineViewItemDidCollapseNotification = "NSOutlineViewItemDidCollapseNotification";
inline constexpr const char* kWGOutlineViewColumnDidMoveNotification = "NSOutlineViewColumnDidMoveNotification";
inline constexpr const char* kWGOutlineViewColumnDidResizeNotification = "NSOutlineViewColumnDidResizeNotification";
inline constexpr const char* kWGOutlineViewSelectionDidChangeNotification = "NSOutlineViewSelectionDidChangeNotification";
/// Posted on the default notification centre by whoever activates the
/// application, before it becomes active.
inline constexpr const char* kWGApplicationWillBecomeActiveNotification = "NSApplicationWillBecomeActiveNotification";

/// What an outline shows: the tree of items (null is the root) and each
/// cell's value.
class WG_EXPORT WGOutlineViewDataSource {
public:
    virtual ~WGOutlineViewDataSource();
    virtual long numberOfChildrenOfItem(WGOutlineView& outline, WGOutlineItem* item) = 0;
    virtual WGOutlineItem* child(WGOutlineView& outline, long index, WGOutlineItem* item) = 0;
    virtual bool isItemExpandable(WGOutlineView& outline, WGOutlineItem* item) = 0;
    /// The value the column's cell shows for the item; nothing by default.
    virtual WGObjectValue objectValueForTableColumn(WGOutlineView& outline, WGTableColumn* column, WGOutlineItem* item);
    /// A value a cell reports for the item (an edit, a click on a button);
    /// ignored by default.
    virtual void setObjectValue(WGOutlineView& outline, const WGObjectValue& value, WGTableColumn* column,
                                WGOutlineItem* item);
    /// The user changed the sort (a click on a sortable column's header).
    virtual void sortDescriptorsDidChange(WGOutlineView& outline, const std::vector<WGSortDescriptor>& oldDescriptors);
};

/// What an outline asks and tells as the user works with it. Every answer
/// has a default.
class WG_EXPORT WGOutlineViewDelegate {
public:
    virtual ~WGOutlineViewDelegate();
    /// Before a cell draws the item's row: the cell's last chance to be set up.
    virtual void willDisplayCell(WGOutlineView& outline, WGCell& cell, WGTableColumn* column, WGOutlineItem* item);
    /// Whether the user may select the item (yes by default).
    virtual bool shouldSelectItem(WGOutlineView& outline, WGOutlineItem* item);
    virtual bool shouldExpandItem(WGOutlineView& outline, WGOutlineItem* item);
    virtual bool shouldCollapseItem(WGOutlineView& outline, WGOutlineItem* item);
    /// The selected rows changed (by the user or by a call).
    virtual void outlineViewSelectionDidChange(WGOutlineView& outline);
    virtual void outlineViewItemDidExpand(WGOutlineView& outline, WGOutlineItem* item);
    virtual void outlineViewItemDidCollapse(WGOutlineView& outline, WGOutlineItem* item);
    /// A click on a column's header.
    virtual void didClickTableColumn(WGOutlineView& outline, WGTableColumn* column);
};

/// The kit's outline view: a tree of items shown as rows under columns,
/// with disclosure triangles in the outline column, a selection of rows,
/// and cells that draw each row's values and track clicks.
///
/// Every geometric question (a row's rectangle, the row at a point, the
/// rows in a rectangle, a cell's frame, the disclosure triangle's frame)
/// goes through a virtual call, and drawing, hit testing and clicks use
/// only these, so a subclass that answers them differently (rows of
/// different heights) changes the whole view. The base class lays rows of
/// one fixed height (`rowHeight()` plus the intercell spacing) from the top.
class WG_EXPORT WGOutlineView : public ui::View {
public:
    explicit WGOutlineView(const ui::Rect& frame = ui::Rect());
    ~WGOutlineView() override;

    // --- Data source and delegate (neither owned)
    WGOutlineViewDataSource* dataSource() const { return _dataSource; }
    virtual void setDataSource(WGOutlineViewDataSource* source);
    WGOutlineViewDelegate* delegate() const { return _delegate; }
    virtual void setDelegate(WGOutlineViewDelegate* delegate) { _delegate = delegate; }
    /// Asks the data source for the whole tree again. Expanded items that
    /// are still shown stay expanded; the selection keeps the selected items
    /// that are still shown, at their new rows.
    virtual void reloadData();
    /// Asks again for the item's children (when expanded) and redraws.
    void reloadItem(WGOutlineItem* item, bool reloadChildren = false);
    /// The number of rows may have changed: lays the view out again.
    virtual void noteNumberOfRowsChanged();

    // --- Columns
    void addTableColumn(std::shared_ptr<WGTableColumn> column);
    virtual void removeTableColumn(WGTableColumn* column);
    const std::vector<std::shared_ptr<WGTableColumn>>& tableColumns() const { return _columns; }
    long numberOfColumns() const { return static_cast<long>(_columns.size()); }
    /// The column with the identifier, or null / −1.
    WGTableColumn* tableColumnWithIdentifier(const std::string& identifier) const;
    long columnWithIdentifier(const std::string& identifier) const;
    long indexOfColumn(const WGTableColumn* column) const;
    /// The column that shows the tree (the first column unless set).
    WGTableColumn* outlineTableColumn() const;
    void setOutlineTableColumn(WGTableColumn* column) { _outlineColumn = column; }
    /// The column's rectangle over the whole height (zero for a hidden or
    /// unknown column).
    virtual ui::Rect rectOfColumn(long column) const;
    /// The shown column under x, or −1.
    long columnAtPoint(ui::Point p) const;
    const std::vector<WGSortDescriptor>& sortDescriptors() const { return _sortDescriptors; }
    /// Tells the data source when they change.
    void setSortDescriptors(std::vector<WGSortDescriptor> descriptors);

    // --- Metrics
    double rowHeight() const { return _rowHeight; }
    void setRowHeight(double height);
    const ui::Size& intercellSpacing() const { return _spacing; }
    void setIntercellSpacing(ui::Size spacing);
    double indentationPerLevel() const { return _indentation; }
    void setIndentationPerLevel(double indentation) { _indentation = indentation; }
    bool indentationMarkerFollowsCell() const { return _markerFollowsCell; }
    void setIndentationMarkerFollowsCell(bool follows) { _markerFollowsCell = follows; }
    const ui::Color& backgroundColor() const { return _background; }
    void setBackgroundColor(const ui::Color& color) { _background = color; }
    const ui::Color& selectionColor() const { return _selectionColor; }
    void setSelectionColor(const ui::Color& color) { _selectionColor = color; }

    // --- Rows and items
    long numberOfRows() const { return static_cast<long>(_rows.size()); }
    /// The item of a row, or null out of range.
    WGOutlineItem* itemAtRow(long row) const;
    /// The row of a shown item, or −1.
    long rowForItem(const WGOutlineItem* item) const;
    /// The depth of a row (0 for children of the root), or −1 out of range.
    long levelForRow(long row) const;
    long levelForItem(const WGOutlineItem* item) const;
    /// The parent of a shown item (null for the root's children and unknown items).
    WGOutlineItem* parentForItem(const WGOutlineItem* item) const;
    bool isExpandable(WGOutlineItem* item) const;
    bool isItemExpanded(const WGOutlineItem* item) const;
    /// Shows (hides) the item's children, asking the delegate first; tells
    /// the delegate and posts the notification when it changed.
    virtual void expandItem(WGOutlineItem* item, bool expandChildren = false);
    virtual void collapseItem(WGOutlineItem* item, bool collapseChildren = false);
    /// Expands several shown items with one layout of the rows (each is
    /// asked for and told of as expandItem does); items that cannot expand
    /// are left alone.
    void expandItems(const std::vector<WGOutlineItem*>& items);

    // --- A drag resting on the rows
    /// Seconds a drag rests on a collapsed row before the row opens.
    static constexpr double kAutoExpandDelay = 1.0;
    /// A drag is over `row` (−1: over none). A collapsed row that can expand
    /// opens once the drag has rested on it for kAutoExpandDelay on the main
    /// loop's clock (as expandItem does, so the delegate may refuse); moving
    /// to another row withdraws it. Views that take drops call this from
    /// their dragging updates.
    void dragHoverRow(long row);
    /// What the rest's delay ends in: the item opens when the drag still
    /// rests on it and it is shown and closed (it is then one the drag
    /// opened, closed again as the drag ends).
    void autoExpandItem(WGOutlineItem* item);
    /// The drag left or ended (`deposited`: with a drop). The rows it opened
    /// close again when shouldCollapseAutoExpandedItemsForDeposited answers yes.
    void dragHoverEnded(bool deposited);
    /// Whether the rows a drag opened close when it ends; no by default.
    virtual bool shouldCollapseAutoExpandedItemsForDeposited(bool deposited) const;
    /// Seconds the drag rests before a row opens; kAutoExpandDelay by default.
    virtual double autoExpandDelay() const { return kAutoExpandDelay; }
    /// The items the current drag opened, in order.
    const std::vector<WGOutlineItem*>& autoExpandedItems() const { return _autoExpanded; }

    // --- Selection
    const std::set<long>& selectedRowIndexes() const { return _selected; }
    long numberOfSelectedRows() const { return static_cast<long>(_selected.size()); }
    /// The last row selected (the first selected row when that one went), or −1.
    long selectedRow() const;
    bool isRowSelected(long row) const { return _selected.count(row) != 0; }
    /// Selects the rows (replacing the selection unless extending); rows out
    /// of range are left out. Tells the delegate when the selection changed.
    virtual void selectRowIndexes(const std::set<long>& rows, bool extend);
    void deselectRow(long row);
    void deselectAll();

    // --- Geometry (view coordinates)
    /// The height of a row without the intercell spacing.
    virtual double rowHeight(long row) const;
    /// The row's rectangle (spacing included), or the zero rectangle out of range.
    virtual ui::Rect rectOfRow(long row) const;
    /// The row under the point, or −1.
    virtual long rowAtPoint(ui::Point p) const;
    /// The rows a rectangle touches.
    virtual WGRange rowsInRect(const ui::Rect& rect) const;
    /// A row's rectangle as it will be once the row exists (rows past the
    /// end continue below the last one).
    virtual ui::Rect rectOfRowAssumingRowExists(long row) const;
    /// The rectangle a column's cell takes in a row (spacing and indent
    /// left out), or the zero rectangle out of range.
    virtual ui::Rect frameOfCellAtColumn(long column, long row) const;
    /// The disclosure triangle of a row, or the zero rectangle.
    virtual ui::Rect frameOfOutlineCellAtRow(long row) const;
    /// The height the rows take together.
    double totalRowsHeight() const;
    /// Sets the view's height to hold every row (at least the clip view's
    /// visible height) and its width to the clip view's (at least the shown
    /// columns' while the width follows them); then redraws.
    virtual void tile();
    /// Whether the view is at least as wide as its shown columns, so that a
    /// scroll view around it scrolls to the last one (off: the clip view's
    /// width, the columns past it cut off).
    bool widthFollowsColumns() const { return _widthFollowsColumns; }
    void setWidthFollowsColumns(bool follows);
    /// The shown columns' widths with their spacing.
    double columnsWidth() const;
    virtual void sizeToFit();

    // --- Cells
    /// The column's cell for the row, with its value and the delegate's
    /// set-up, ready to draw or track; null out of range.
    WGCell* preparedCellAtColumn(long column, long row);

    // --- Accessibility
    /// The view answers role "outline" and its shown rows as its children;
    /// a row answers role "row", its frame on the screen and one child per
    /// shown column; a cell element answers role "cell", the cell's frame
    /// and whatever the column's cell, set up for its row, answers (its
    /// accessibility overrides first). A row keeps its element while its
    /// item is shown.
    ui::AccessibilityValue accessibilityAttributeValue(ui::AccessibilityAttribute attribute) override;
    ui::AccessibilityElement* accessibilityHitTest(ui::Point screenPoint) override;
    /// The element of a shown row, or null.
    ui::AccessibilityElement* accessibilityElementForRow(long row);

    // --- Drawing
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The background of the rows in the clip rectangle.
    virtual void drawBackgroundInClipRect(ui::Painter& painter, const ui::Rect& clip);
    /// The selected rows' highlight.
    virtual void highlightSelectionInClipRect(ui::Painter& painter, const ui::Rect& clip);
    /// One row: every shown column's cell and the disclosure triangle.
    virtual void drawRow(ui::Painter& painter, long row, const ui::Rect& clip);
    /// The triangle (pointing right when collapsed, down when expanded).
    virtual void drawDisclosureTriangle(ui::Painter& painter, const ui::Rect& frame, bool expanded);

    // --- The enclosing clip view (the superview, when there is one, scrolls
    // the outline by its bounds origin)
    ui::View* clipView() const { return superview(); }
    /// The clip view's bounds in this view's coordinates (the bounds
    /// without a clip view).
    ui::Rect visibleRect() const;
    /// Scrolls the clip view so that its bounds origin is p.
    void scrollClipViewTo(ui::Point p);

    // --- Header
    const std::shared_ptr<WGTableHeaderView>& headerView() const { return _header; }
    void setHeaderView(std::shared_ptr<WGTableHeaderView> header);

    // --- Events
    bool acceptsFirstResponder() const override { return true; }
    /// Whether a click into an inactive window also acts (no by default).
    virtual bool acceptsFirstMouse(const ui::Event& event) const;
    virtual bool needsPanelToBecomeKey() const { return false; }
    /// The operations a drag of rows offers (inside the application or to another).
    virtual WGDragOperation draggingSourceOperationMaskForLocal(bool local) const;
    /// A click: a disclosure triangle toggles its item; otherwise the row is
    /// selected (Shift extends to a range, Command toggles) and a cell that
    /// tracks takes the click. A click below the rows clears the selection.
    /// A plain press on a row that is part of a multiple selection keeps the
    /// selection: when its cell tracks, the selection stays as it was (the
    /// edit reaches every selected row); otherwise the mouse-up narrows the
    /// selection to the row, unless the press became a drag (moved
    /// kDragThreshold points), which keeps the whole selection.
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Points a press moves before it counts as a drag.
    static constexpr double kDragThreshold = 4;
    /// Asks menuForEvent and keeps the answer as the menu to show.
    void rightMouseDown(const ui::Event& e) override;
    /// Up and Down move the selection, Left and Right collapse and expand
    /// the selected item; other keys go on.
    void keyDown(const ui::Event& e) override;
    /// The menu of a right-click: the view's own menu.
    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    void setMenu(std::shared_ptr<ui::Menu> menu) { _menu = std::move(menu); }
    /// The menu the last right-click asked to show (back-ends pop it up;
    /// tests read it), or null.
    const std::shared_ptr<ui::Menu>& lastContextMenu() const { return _lastContextMenu; }
    /// The event being handled, while a mouse or key handler of the view
    /// runs; null otherwise.
    const ui::Event* currentEvent() const { return _currentEvent; }
    /// The row and column of the last click (−1 when none).
    long clickedRow() const { return _clickedRow; }
    long clickedColumn() const { return _clickedColumn; }

    /// Rebuilds the cursor rectangles (discard, then resetCursorRects),
    /// unless they are disabled.
    void invalidateCursorRects();
    void disableCursorRects() { _cursorRectsEnabled = false; }
    void enableCursorRects() { _cursorRectsEnabled = true; }
    bool areCursorRectsEnabled() const { return _cursorRectsEnabled; }

    void frameDidChange(const ui::Rect& old) override;

protected:
    /// Runs the base click handling (selection and cell tracking) for a
    /// mouse-down; subclasses that take some clicks themselves call it for
    /// the rest.
    void handleClick(const ui::Event& e);
    /// Sets the event handlers' current event for the scope.
    class CurrentEventScope {
    public:
        CurrentEventScope(WGOutlineView& view, const ui::Event& e);
        ~CurrentEventScope();

    private:
        WGOutlineView& _view;
        const ui::Event* _previous;
    };

private:
    class RowElement;
    friend class RowElement;
    struct RowRecord {
        WGOutlineItem* item = nullptr;
        WGOutlineItem* parent = nullptr;
        long level = 0;
    };
    void rebuildRows();
    void appendChildren(WGOutlineItem* parent, long level);
    void notifySelectionChanged();

    WGOutlineViewDataSource* _dataSource = nullptr;
    WGOutlineViewDelegate* _delegate = nullptr;
    std::vector<std::shared_ptr<WGTableColumn>> _columns;
    WGTableColumn* _outlineColumn = nullptr;
    std::vector<WGSortDescriptor> _sortDescriptors;
    double _rowHeight = 17;
    ui::Size _spacing{3, 2};
    double _indentation = 16;
    bool _markerFollowsCell = true;
    ui::Color _background = ui::Color::clear();
    ui::Color _selectionColor = ui::Color::rgb(0.25, 0.4, 0.65);
    std::vector<RowRecord> _rows;
    std::map<const WGOutlineItem*, long> _rowOfItem;
    std::set<const WGOutlineItem*> _expanded;
    std::set<long> _selected;
    long _lastSelected = -1;
    long _anchorRow = -1;
    long _clickingRow = -1;
    // The row a plain press on a multiple selection narrows it to at the
    // mouse-up (−1: none), and where the press was.
    long _narrowToRowOnMouseUp = -1;
    ui::Point _pressLocation;
    std::shared_ptr<WGTableHeaderView> _header;
    std::shared_ptr<ui::Menu> _menu;
    std::shared_ptr<ui::Menu> _lastContextMenu;
    const ui::Event* _currentEvent = nullptr;
    long _clickedRow = -1;
    long _clickedColumn = -1;
    bool _cursorRectsEnabled = true;
    bool _widthFollowsColumns = false;
    // The drag resting on a row: its item, the pending opening, the rows it
    // opened, and a token the pending opening checks the view by.
    WGOutlineItem* _hoverItem = nullptr;
    std::uint64_t _hoverPerform = 0;
    std::vector<WGOutlineItem*> _autoExpanded;
    std::shared_ptr<int> _hoverAlive = std::make_shared<int>(0);
    // The elements of the rows handed out to accessibility, by item.
    std::map<const WGOutlineItem*, std::unique_ptr<RowElement>> _rowElements;
};

/// The header above a table or outline: the shown columns' titles in a row.
/// A click on a title tells the view's delegate, and on a column with a
/// sort key sorts by it (a second click turns the order round).
class WG_EXPORT WGTableHeaderView : public ui::View {
public:
    explicit WGTableHeaderView(const ui::Rect& frame = ui::Rect());
    ~WGTableHeaderView() override;

    WGOutlineView* tableView() const { return _table; }
    void setTableView(WGOutlineView* table) { _table = table; }
    /// The column under the point (header coordinates), or −1.
    long columnAtPoint(ui::Point p) const;
    ui::Rect headerRectOfColumn(long column) const;

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    WGOutlineView* _table = nullptr;
};
