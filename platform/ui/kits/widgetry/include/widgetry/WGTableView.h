#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/TextStyle.h>
#include <ui/View.h>

#include <set>
#include <string>
#include <vector>

class WGTableView;

/// What a table shows: its row count and each cell's text by column
/// identifier.
class WG_EXPORT WGTableViewDataSource {
public:
    virtual ~WGTableViewDataSource();
    virtual int numberOfRowsInTableView(WGTableView& table) = 0;
    virtual std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) = 0;
    /// Whether the row may be selected; a row that may not is drawn greyed.
    virtual bool tableViewShouldSelectRow(WGTableView& table, int row);
    /// The user changed the selection with the mouse.
    virtual void selectionDidChangeInTableView(WGTableView& table);
    /// The text attributes a cell is drawn with, as the table made them (the
    /// table's 11-point font, its text colour); a source changes what its
    /// cells need (a bold name, say).
    virtual void willDisplayCell(WGTableView& table, const std::string& column, int row, ui::TextAttributes& attributes);
    /// The user changed a cell: a click on a check-box column's cell gives
    /// the opposite of its value ("1" on, "0" off). Nothing by default.
    virtual void setObjectValueForTableColumn(WGTableView& table, const std::string& value, const std::string& column,
                                              int row);
};

/// The kit's table view: rows of a fixed height under columns of given
/// widths, each cell's text from the data source; a click selects the row
/// under it (Shift or Command adds to the selection). A check-box column
/// shows "1" as a ticked box and anything else as an empty one; a click on
/// its cell hands the opposite value to the data source.
class WG_EXPORT WGTableView : public ui::View {
public:
    struct Column {
        std::string identifier;
        double width = 100;
        bool checkBox = false;
    };

    explicit WGTableView(const ui::Rect& frame = ui::Rect());
    ~WGTableView() override;

    WGTableViewDataSource* dataSource() const { return _dataSource; }
    /// Not owned.
    void setDataSource(WGTableViewDataSource* source);
    void addTableColumn(Column column) { _columns.push_back(std::move(column)); }
    const std::vector<Column>& tableColumns() const { return _columns; }
    double rowHeight() const { return _rowHeight; }
    void setRowHeight(double height) { _rowHeight = height; }

    int numberOfRows() const;
    /// Asks the data source again (the selection keeps the rows that remain).
    void reloadData();
    const std::set<int>& selectedRowIndexes() const { return _selected; }
    int numberOfSelectedRows() const { return static_cast<int>(_selected.size()); }
    /// The first selected row, or −1.
    int selectedRow() const { return _selected.empty() ? -1 : *_selected.begin(); }
    void selectRowIndexes(const std::set<int>& rows, bool extend);
    void deselectAll();
    /// The row at a point of the bounds, or −1.
    int rowAtPoint(ui::Point p) const;
    /// The column at a point of the bounds, or −1.
    int columnAtPoint(ui::Point p) const;
    /// A cell's rectangle in the bounds (empty for no such row or column).
    ui::Rect frameOfCell(int column, int row) const;

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    WGTableViewDataSource* _dataSource = nullptr;
    std::vector<Column> _columns;
    std::set<int> _selected;
    double _rowHeight = 20;
};
