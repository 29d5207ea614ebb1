#pragma once

#include <widgetry/WGCell.h>
#include <widgetry/WGFieldEditor.h>
#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WGBrowser;
class WGScrollView;
class WGTextField;

/// A row of a browser column: one line of text and, for a row that leads to
/// a further column (a branch), an arrow at the right edge.
class WG_EXPORT WGBrowserCell : public WGTextFieldCell {
public:
    WGBrowserCell();
    ~WGBrowserCell() override;
    std::shared_ptr<WGCell> copy() const override;

    static constexpr double kDefaultHeight = 18;
    /// The cell's size in a column `width` wide.
    virtual ui::Size cellSize(double width) const { return {width, kDefaultHeight}; }
    bool isLeaf() const { return _leaf; }
    void setLeaf(bool leaf) { _leaf = leaf; }
    /// The text; for a branch, its arrow in the last 12 points.
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Where a name being typed goes in the cell's frame.
    virtual ui::Rect editFrame(const ui::Rect& cellFrame) const;

private:
    bool _leaf = true;
};

/// What a browser asks of the object that fills it.
class WG_EXPORT WGBrowserDelegate {
public:
    virtual ~WGBrowserDelegate();
    virtual long numberOfRowsInColumn(WGBrowser& browser, int column) = 0;
    /// Gives the cell the row's value before the row is drawn.
    virtual void willDisplayCell(WGBrowser& browser, WGBrowserCell& cell, long row, int column) = 0;
};

/// One column of a browser: its rows as cells stacked top to bottom, all
/// drawn by one cell (the browser's prototype), with at most one selected
/// row. A click selects the row under the pointer (none below the last
/// row) and sends the browser's action; Up and Down move the selection,
/// Left and Right go to the neighbouring column.
class WG_EXPORT WGBrowserMatrix : public ui::View {
public:
    WGBrowserMatrix(WGBrowser* browser, int column);
    ~WGBrowserMatrix() override;

    WGBrowser* browser() const { return _browser; }
    int column() const { return _column; }
    long numberOfRows() const { return _rows; }
    /// Sets the number of rows and sizes the matrix to them; a selection
    /// beyond the rows is cleared.
    void setNumberOfRows(long rows);
    long selectedRow() const { return _selectedRow; }
    /// Selects the row (none for −1 or a row out of range) without sending
    /// the action.
    void setSelectedRow(long row);
    double rowHeight() const;
    ui::Rect cellFrameAtRow(long row) const;
    /// The row at the point, −1 when none.
    long rowAtPoint(ui::Point p) const;
    /// The cell the rows are drawn with.
    WGBrowserCell& cell();

    bool acceptsFirstResponder() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;

    /// What the field editor of a row tells the one who started it.
    using FieldEditorClient = WGFieldEditor::Client;
    /// Edits a row's text in place: a field editor over the cell's edit
    /// frame shows `text` and becomes the window's first responder; the
    /// first key typed replaces the whole text. False (nothing started)
    /// for a row that is not there or while another row is edited.
    bool editRow(long row, const std::string& text, FieldEditorClient client);
    /// The field editor while a row is edited, else null.
    WGTextField* fieldEditor() const { return _editor.get(); }
    /// The row being edited, −1 when none.
    long editedRow() const { return _editor ? _editedRow : -1; }
    /// Takes the field editor away without telling its client; the matrix
    /// becomes the first responder again when the editor was.
    void endEditing();

protected:
    /// Gives the cell the row's value: the browser's delegate by default.
    virtual void willDisplayCell(WGBrowserCell& cell, long row);
    /// The colour a selected row is filled with.
    virtual ui::Color selectionColor() const;

private:
    WGBrowser* _browser;
    int _column;
    long _rows = 0;
    long _selectedRow = -1;
    std::shared_ptr<WGBrowserCell> _cell;
    std::shared_ptr<WGFieldEditor> _editor;
    /// The editor last taken away: kept until the next edit, as its own key
    /// handling may be what took it away.
    std::shared_ptr<WGFieldEditor> _endedEditor;
    long _editedRow = -1;
};

/// A browser: side-by-side columns, each a matrix of rows in a scroll view,
/// separated by 1-point border lines in the column's border colour. Column
/// n + 1 usually shows what the selected row of column n holds; what the
/// rows are is the delegate's. Subclasses make their own columns
/// (`createColumn`) and may paint the columns without rows differently
/// (`drawEmptyColumns`).
class WG_EXPORT WGBrowser : public ui::View {
public:
    using Action = std::function<void(WGBrowser& sender, int column)>;

    WGBrowser();
    ~WGBrowser() override;

    WGBrowserDelegate* delegate() const { return _delegate; }
    void setDelegate(WGBrowserDelegate* delegate) { _delegate = delegate; }
    /// The cell the columns draw their rows with (a WGBrowserCell by default).
    const std::shared_ptr<WGBrowserCell>& cellPrototype() const { return _prototype; }
    void setCellPrototype(std::shared_ptr<WGBrowserCell> cell);
    int maxVisibleColumns() const { return _maxVisibleColumns; }
    /// Makes the columns: every one visible, side by side.
    void setMaxVisibleColumns(int columns);
    int numberOfColumns() const { return static_cast<int>(_columns.size()); }
    WGBrowserMatrix* matrixInColumn(int column) const;
    WGScrollView* scrollViewOfColumn(int column) const;
    ui::Rect frameOfColumn(int column) const;
    /// The border colour of a column (its right-hand line; the grid colour
    /// until set).
    ui::Color borderColorOfColumn(int column) const;
    void setBorderColorOfColumn(int column, const ui::Color& color);
    bool hasBorder() const { return _hasBorder; }
    /// Whether a 1-point frame is drawn round the whole browser.
    void setHasBorder(bool on);

    /// Asks the delegate for the number of rows of every column.
    void loadColumnZero();
    /// Asks the delegate again for the column's rows.
    void reloadColumn(int column);
    long selectedRowInColumn(int column) const;
    /// Selects a row as a click does and sends the action.
    virtual void selectRowInColumn(long row, int column);
    void setAction(Action action) { _action = std::move(action); }
    /// The action of a click in the column.
    virtual void sendAction(int column);

    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void frameDidChange(const ui::Rect& old) override;

protected:
    /// A new column's matrix: a WGBrowserMatrix by default. The column is
    /// already counted (border in the grid colour, no matrix yet), so an
    /// override may set its border colour.
    virtual std::shared_ptr<WGBrowserMatrix> createColumn(int column);
    /// Paints the columns that have no rows; fills them with the control
    /// background by default.
    virtual void drawEmptyColumns(ui::Painter& painter, const ui::Rect& dirty);
    /// The colour behind the columns.
    virtual ui::Color backgroundColor() const;
    void layoutColumns();

private:
    struct Column {
        std::shared_ptr<WGBrowserMatrix> matrix;
        std::shared_ptr<WGScrollView> scrollView;
        ui::Color border;
    };
    WGBrowserDelegate* _delegate = nullptr;
    std::shared_ptr<WGBrowserCell> _prototype;
    int _maxVisibleColumns = 0;
    bool _hasBorder = true;
    std::vector<Column> _columns;
    Action _action;
};
