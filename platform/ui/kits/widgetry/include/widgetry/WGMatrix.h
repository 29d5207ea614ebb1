#pragma once

#include <widgetry/WGButton.h>
#include <widgetry/WidgetryExport.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A radio matrix of one column: cells stacked top to bottom, each with a
/// tag, at most one on. A click on a cell switches it on and the others
/// off; a click on the cell that is on switches it off only when the matrix
/// allows an empty selection. The action follows each click.
class WG_EXPORT WGMatrix : public ui::View {
public:
    using Action = std::function<void(WGMatrix& sender)>;

    explicit WGMatrix(const ui::Rect& frame = ui::Rect(), double rowHeight = 20);
    ~WGMatrix() override;

    /// Appends a cell titled `title` with `tag`; answers it.
    WGButton& addRow(const std::string& title, long tag);
    int numberOfRows() const { return static_cast<int>(_cells.size()); }
    /// The cell of a row (null out of range), and its tag (-1 then).
    WGButton* cellAtRow(int row) const;
    long tagOfRow(int row) const;
    /// The first cell with `tag`, or null.
    WGButton* cellWithTag(long tag) const;

    bool allowsEmptySelection() const { return _allowsEmptySelection; }
    void setAllowsEmptySelection(bool on) { _allowsEmptySelection = on; }
    /// Switches the cell with `tag` on and the others off; false (nothing
    /// changed) when no cell has it.
    bool selectCellWithTag(long tag);
    /// The row of the first cell that is on (-1 when none).
    int selectedRow() const;
    /// Its tag (-1 when none).
    long selectedTag() const;

    /// A click on a row, as the mouse gives it.
    void clickRow(int row);
    void setAction(Action action) { _action = std::move(action); }

private:
    void cellClicked(int row);

    double _rowHeight;
    std::vector<std::shared_ptr<WGButton>> _cells;
    std::vector<long> _tags;
    bool _allowsEmptySelection = true;
    Action _action;
};
