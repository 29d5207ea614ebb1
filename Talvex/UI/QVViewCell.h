#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCell.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGTableColumn.h>
#include <widgetry/WGTableView.h>

#include <runtime/NotificationCenter.h>

#include <functional>
#include <memory>
#include <vector>

/// A view a view cell hosts may take the cell's value and size itself.
class QV_EXPORT QVViewCellContent {
public:
    virtual ~QVViewCellContent();
    virtual void setObjectValue(const WGObjectValue& value) = 0;
    virtual WGObjectValue objectValue() const = 0;
    /// Fits the view to its content (nothing by default).
    virtual void sizeToFit() {}
};

/// A cell that shows a whole view (a control, a small panel) in its row.
///
/// In stamp mode (the base class) one view serves every row: it is placed
/// into the row, drawn at once and taken out of the view hierarchy again.
/// In live mode (subclasses that answer needsToRemainInViewHierarchy) every
/// row has its own cell and view, which stays a subview of the table.
class QV_EXPORT QVViewCell : public WGCell {
public:
    QVViewCell();
    ~QVViewCell() override;

    /// No in the base class: stamp mode.
    virtual bool needsToRemainInViewHierarchy() const { return false; }
    /// Hook for subclasses: make the view and hand it over with setView.
    virtual void instantiateView() {}
    /// The copy never shares the view: a stamp-mode copy makes its own, a
    /// live-mode copy has none.
    std::shared_ptr<WGCell> copy() const override;

    /// Keeps the view; the old one leaves its superview.
    void setView(std::shared_ptr<ui::View> view);
    const std::shared_ptr<ui::View>& view() const { return _view; }
    bool forceImmediateViewCellDisplay() const { return _forceImmediate; }
    void setForceImmediateViewCellDisplay(bool force) { _forceImmediate = force; }

    /// The value is the view's (when the view takes values).
    void setObjectValue(const WGObjectValue& value) override;
    WGObjectValue objectValue() const override;

    void removeViewFromSuperview();
    /// Sizes the view (rounded outward to whole points) and centres it
    /// vertically in the cell.
    void setViewFrame(const ui::Rect& viewFrame, const ui::Rect& cellFrame, ui::View& controlView);
    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// The cell neither tracks nor edits: its view takes its own events.
    bool trackMouse(const ui::Event&, const ui::Rect&, ui::View&, bool) override { return false; }

protected:
    /// Copies the settings, never the view.
    QVViewCell(const QVViewCell& other);
    /// The copy of a subclass (its copy calls this): a stamp-mode copy makes
    /// a view of its own, a live-mode copy has none.
    template <class T>
    static std::shared_ptr<WGCell> copyOf(const T& self)
    {
        std::shared_ptr<T> c(new T(self));
        if (!c->needsToRemainInViewHierarchy())
            c->instantiateView();
        return c;
    }

private:
    std::shared_ptr<ui::View> _view;
    bool _forceImmediate = false;
};

/// A column of view cells: one cell per row in live mode, the data cell
/// alone in stamp mode. `make` names the cell class (newViewCell).
class QV_EXPORT QVViewCellOutlineColumn : public WGTableColumn {
public:
    using MakeCell = std::function<std::shared_ptr<QVViewCell>()>;
    explicit QVViewCellOutlineColumn(std::string identifier, MakeCell make = {});
    ~QVViewCellOutlineColumn() override;

    std::shared_ptr<QVViewCell> newViewCell() const;
    const std::vector<std::shared_ptr<QVViewCell>>& cells() const { return _cells; }
    WGCell* dataCellForRow(long row) const override;
    void appendRows(long count);
    void removeRows(long count);
    void noteNumberOfOutlineRowsChanged(WGOutlineView& outline) override;
    void willRemoveFromOutlineView(WGOutlineView& outline) override;

protected:
    void noteRowCount(long rows);

private:
    MakeCell _make;
    std::vector<std::shared_ptr<QVViewCell>> _cells;
};

/// The table twin of the outline column.
class QV_EXPORT QVViewCellTableColumn : public QVViewCellOutlineColumn {
public:
    using QVViewCellOutlineColumn::QVViewCellOutlineColumn;
    void noteNumberOfOutlineRowsChanged(WGOutlineView&) override {}
    void willRemoveFromOutlineView(WGOutlineView&) override {}
    void noteNumberOfTableRowsChanged(WGTableView& table) override;
    void willRemoveFromTableView(WGTableView& table) override;
};

/// An outline whose columns hear when its number of rows changes (also when
/// any outline expands or collapses an item) and before a column goes.
class QV_EXPORT QVViewCellOutlineView : public WGOutlineView {
public:
    explicit QVViewCellOutlineView(const ui::Rect& frame = ui::Rect());
    ~QVViewCellOutlineView() override;
    void noteNumberOfRowsChanged() override;
    void removeTableColumn(WGTableColumn* column) override;
    bool needsPanelToBecomeKey() const override { return true; }
    WGDragOperation draggingSourceOperationMaskForLocal(bool local) const override;

    /// A column of this outline moved or was resized: it is drawn again.
    void didReorderOrResizeNotification(const rt::Notification& notification);
    /// Any outline expanded or collapsed an item (what this one shows may
    /// follow): the rows are counted again.
    void outlineViewItemDidExpand(const rt::Notification& notification);
    void outlineViewItemDidCollapse(const rt::Notification& notification);

private:
    void workaroundReorderResizeProblem();
    std::vector<rt::NotificationCenter::ObserverToken> _observers;
};

/// The table twin: its view-cell columns hear of row-count changes.
class QV_EXPORT QVViewCellTableView : public WGTableView {
public:
    explicit QVViewCellTableView(const ui::Rect& frame = ui::Rect());
    ~QVViewCellTableView() override;
    void addViewCellColumn(std::shared_ptr<WGTableColumn> column);
    void removeViewCellColumn(WGTableColumn* column);
    const std::vector<std::shared_ptr<WGTableColumn>>& viewCellColumns() const { return _columns; }
    void noteNumberOfRowsChanged();
    void reloadDataAndNote();
    /// A column of this table moved or was resized: it is drawn again.
    void didReorderOrResizeNotification(const rt::Notification& notification);

private:
    std::vector<std::shared_ptr<WGTableColumn>> _columns;
    std::vector<rt::NotificationCenter::ObserverToken> _observers;
};
