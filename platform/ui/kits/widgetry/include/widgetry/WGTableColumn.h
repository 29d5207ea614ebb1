#pragma once

#include <widgetry/WGCell.h>
#include <widgetry/WidgetryExport.h>

#include <memory>
#include <string>

class WGOutlineView;
class WGTableView;

/// How a column sorts its rows: by a key, up or down.
struct WGSortDescriptor {
    std::string key;
    bool ascending = true;
    bool operator==(const WGSortDescriptor&) const = default;
};

/// A column of a table or outline: its identifier, width, header title,
/// whether it shows, and the cell that draws its rows.
class WG_EXPORT WGTableColumn {
public:
    explicit WGTableColumn(std::string identifier);
    virtual ~WGTableColumn();
    WGTableColumn(const WGTableColumn&) = delete;
    WGTableColumn& operator=(const WGTableColumn&) = delete;

    const std::string& identifier() const { return _identifier; }
    double width() const { return _width; }
    /// Kept between the minimum and maximum width.
    void setWidth(double width);
    double minWidth() const { return _minWidth; }
    void setMinWidth(double width);
    double maxWidth() const { return _maxWidth; }
    void setMaxWidth(double width);
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    bool isEditable() const { return _editable; }
    void setEditable(bool editable) { _editable = editable; }
    const std::string& headerTitle() const { return _title; }
    void setHeaderTitle(std::string title) { _title = std::move(title); }
    const WGSortDescriptor& sortDescriptorPrototype() const { return _sort; }
    void setSortDescriptorPrototype(WGSortDescriptor sort) { _sort = std::move(sort); }

    /// The cell of every row (a text cell at creation).
    WGCell* dataCell() const { return _dataCell.get(); }
    const std::shared_ptr<WGCell>& sharedDataCell() const { return _dataCell; }
    void setDataCell(std::shared_ptr<WGCell> cell);
    /// The cell that draws the row: the data cell unless a column keeps
    /// cells of its own per row.
    virtual WGCell* dataCellForRow(long row) const;

    /// The view the column belongs to, or null (set by the view).
    WGOutlineView* outlineView() const { return _outline; }
    WGTableView* tableView() const { return _table; }
    void setOutlineView(WGOutlineView* view) { _outline = view; }
    void setTableView(WGTableView* view) { _table = view; }

    /// Sent by the views to every column: the number of rows changed, or the
    /// column is about to be removed. Nothing by default.
    virtual void noteNumberOfOutlineRowsChanged(WGOutlineView& outline);
    virtual void willRemoveFromOutlineView(WGOutlineView& outline);
    virtual void noteNumberOfTableRowsChanged(WGTableView& table);
    virtual void willRemoveFromTableView(WGTableView& table);

private:
    std::string _identifier;
    double _width = 100;
    double _minWidth = 10;
    double _maxWidth = 100000;
    bool _hidden = false;
    bool _editable = false;
    std::string _title;
    WGSortDescriptor _sort;
    std::shared_ptr<WGCell> _dataCell;
    WGOutlineView* _outline = nullptr;
    WGTableView* _table = nullptr;
};
