#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGOutlineView.h>

#include <runtime/NotificationCenter.h>
#include <ui/DragSession.h>

#include <memory>
#include <vector>

class VHOutlineView;

/// What a data source of a `VHOutlineView` may answer about row heights.
/// Every message is optional: a data source that derives from this
/// interface answers `heightForItem` unless `respondsToHeightForItem` says
/// no, and takes part in height drags unless `respondsToChangedHeightOfItem`
/// says no (then it must answer the other drag messages too).
class QV_EXPORT QVOutlineVarRowHeightDelegate {
public:
    virtual ~QVOutlineVarRowHeightDelegate();

    virtual bool respondsToHeightForItem() const { return true; }
    virtual bool respondsToChangedHeightOfItem() const { return true; }

    /// The row height of the item (without the intercell spacing).
    virtual double heightForItem(VHOutlineView& outline, WGOutlineItem* item);
    /// Whether the user may drag the item's row height (no by default).
    virtual bool canChangeHeightOfItem(VHOutlineView& outline, WGOutlineItem* item);
    /// The height the drag may give the row, for a proposed height (the
    /// proposal by default).
    virtual double checkChangeToHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double proposed);
    /// After each step of a drag, with the accepted height.
    virtual void changingHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height);
    /// Once when the drag ends, with the final height.
    virtual void changedHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height);
};

/// The outline view under the project panel's lists: rows of different
/// heights asked of the data source, a hairline divider under every row,
/// row heights the user drags at a row's bottom edge, and first-click
/// selection in an inactive window.
///
/// Finding a row's origin adds up the heights of the rows above it, so the
/// view keeps the rectangle of the last row whose origin it computed and
/// starts every seek at or after that row from there: walking down the rows
/// in order costs one height per row. Point lookups read the cache but
/// never change it; only re-tiling and sizing empty it.
class QV_EXPORT VHOutlineView : public WGOutlineView {
public:
    struct _VHOutlineFlags {
        unsigned delegateSupportsVariableHeightRows : 1;
        unsigned canDragRowHeight : 1;
        unsigned draggingRowHeight : 1;
    };

    explicit VHOutlineView(const ui::Rect& frame = ui::Rect());
    ~VHOutlineView() override;

    /// Records whether the source answers row heights and height drags.
    void setDataSource(WGOutlineViewDataSource* source) override;
    /// The data source as a row-height delegate, or null.
    QVOutlineVarRowHeightDelegate* heightDelegate() const { return _heightDelegate; }

    // --- Row geometry
    using WGOutlineView::rowHeight;
    double rowHeight(long row) const override;
    /// The top of the row; caches the row's rectangle.
    double verticalOriginForRow(long row) const;
    ui::Rect rectOfRow(long row) const override;
    long rowAtPoint(ui::Point p) const override;
    WGRange rowsInRect(const ui::Rect& rect) const override;
    ui::Rect rectOfRowAssumingRowExists(long row) const override;
    ui::Rect frameOfCellAtColumn(long column, long row) const override;
    ui::Rect frameOfOutlineCellAtRow(long row) const override;
    /// The bottom 2 points of the row's rectangle.
    ui::Rect dividerRectOfRow(long row) const;

    // --- Layout
    void beginLayoutChange();
    void endLayoutChange();
    void tile() override;
    void sizeToFit() override;
    void reloadData() override;
    void noteNumberOfRowsChanged() override;

    // --- Drawing
    bool drawDividers() const { return _drawDividers; }
    void setDrawDividers(bool draw) { _drawDividers = draw; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    enum class FocusRingType { none, exterior };
    /// The view never draws a focus ring.
    static FocusRingType defaultFocusRingType() { return FocusRingType::none; }

    // --- Events
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void resetCursorRects() override;
    bool acceptsFirstMouse(const ui::Event& event) const override;
    /// Before the application becomes active: no first mouse until the
    /// events of this pass are handled.
    void appWillBecomeActive();
    void reenableAcceptFirstMouse();
    bool needsPanelToBecomeKey() const override { return true; }
    WGDragOperation draggingSourceOperationMaskForLocal(bool local) const override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;

    // --- State, for subclasses and tests
    const _VHOutlineFlags& outlineFlags() const { return myOutlineFlags; }
    long cachedRow() const { return lastCachedRectRow; }
    const ui::Rect& cachedRect() const { return lastCachedRect; }
    long resizingRowIndex() const { return resizingRow; }
    bool isDraggingRowHeight() const { return myOutlineFlags.draggingRowHeight; }

    // --- Dragging rows out
    /// The drag of selected rows out of the view while it lasts, or null.
    ui::DragSession* dragSession() const { return _dragSession.get(); }

protected:
    /// After a press at p (view coordinates): whether moving the mouse 4
    /// points or more from there starts a drag of the selected rows. Never
    /// while a row height is being dragged or a row drag is under way; the
    /// release disarms it.
    void armRowDrag(ui::Point p, bool mayDrag);
    /// Puts the dragged rows' items on the drag board; false: no drag.
    virtual bool writeDraggedRows(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board,
                                  unsigned modifierFlags);
    /// Once when a drag of rows ends, before the session is let go.
    virtual void draggedRowsEnded(ui::DragOperation operation);
    /// Whether the window was key when the click arrived; the default asks
    /// the window at mouse-down time.
    virtual bool windowWasKeyForClick() const;

private:
    void _variableHeightInit();
    double proposedHeightFor(const ui::Event& e) const;
    void startRowDrag(const ui::Event& e);

    mutable ui::Rect lastCachedRect;
    mutable long lastCachedRectRow = -1;
    long resizingRow = -1;
    double resizingRowHeight = 0;
    double startingHeight = 0;
    ui::Point startingLocation;
    _VHOutlineFlags myOutlineFlags{};
    bool _drawDividers = true;
    bool acceptFirstMouse = true;
    QVOutlineVarRowHeightDelegate* _heightDelegate = nullptr;
    rt::NotificationCenter::ObserverToken _activeObserver = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _mayDragRows = false;
    ui::Point _rowDragOrigin;
    std::unique_ptr<ui::DragSession> _dragSession;
};
