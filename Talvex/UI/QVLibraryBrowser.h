#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/View.h>
#include <widgetry/WGCell.h>

#include <memory>
#include <string>
#include <vector>

class QVLibraryBrowser;
class QVLibraryModule;
class QVLibraryTopPaneController;
class QVLibraryTopPaneEntry;
class WGScrollView;

/// A row of the category browser: 20 points high, the name right of a
/// 5-point strip of window background.
class QV_EXPORT QVLibraryBrowserCell : public WGTextFieldCell {
public:
    QVLibraryBrowserCell();
    std::shared_ptr<WGCell> copy() const override;
    static constexpr double kHeight = 20;
    ui::Size cellSize(double width) const { return {width, kHeight}; }
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Where a name is typed: right of the icon.
    static ui::Rect editFrame(const ui::Rect& cellFrame);
};

/// One column of the category browser: its rows (the top-pane entries they
/// represent) in list mode with one selected row that a click into empty
/// space never clears, type-select in the column's own order, and the ring
/// of a drop target row.
class QV_EXPORT QVLibraryBrowserMatrix : public ui::View, public ui::DragDestination {
public:
    QVLibraryBrowserMatrix(QVLibraryBrowser* browser, int column);

    int column() const { return _column; }
    QVLibraryBrowser* getBrowser() const { return _browser; }
    /// The library module the browser's category pane serves.
    QVLibraryModule* getLibraryController() const;
    void setRows(std::vector<QVLibraryTopPaneEntry*> rows);
    long numberOfRows() const { return static_cast<long>(_rows.size()); }
    QVLibraryTopPaneEntry* representedObject(long row) const;
    long selectedRow() const { return _selectedRow; }
    /// Selects the row (or none with −1) without sending the action.
    void setSelectedRow(long row);
    ui::Rect cellFrameAtRow(long row) const;
    long rowAtPoint(ui::Point p) const;
    void setDropTargetRow(long row);
    long targetRow() const { return _dropTargetRow; }

    bool acceptsFirstResponder() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;

    // Drops: objects onto a category that takes them go into its folder,
    // onto a folder of the second column into that folder.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

private:
    /// The row a drop at the pointer goes to (−1: none) and the module's answer.
    ui::DragOperation updateDropTarget(const ui::DraggingInfo& info);

    QVLibraryBrowser* _browser;
    int _column;
    std::vector<QVLibraryTopPaneEntry*> _rows;
    long _selectedRow = -1;
    long _dropTargetRow = -1;
    QVLibraryBrowserCell _cell;
};

/// The library's category pane: two columns, the categories and the
/// folders of the selected category. Its delegate and target is the
/// top-pane controller, which decides what a click shows.
class QV_EXPORT QVLibraryBrowser : public ui::View {
public:
    explicit QVLibraryBrowser(QVLibraryTopPaneController& delegate);
    ~QVLibraryBrowser() override;

    QVLibraryTopPaneController& delegate() const { return _delegate; }
    QVLibraryBrowserMatrix* matrixInColumn(int column) const;
    /// Both columns from the controller's rows and its selection.
    void loadColumns();
    void reloadColumn1();
    /// Selects a row as a click would and sends the action.
    void selectRowInColumn(long row, int column);
    /// The action of a click in the column.
    void sendAction(int column);
    /// The selected second-column folder is the user's own and may go.
    bool canDeleteSelectedFolder() const;
    /// Deletes the selected second-column folder when it may go.
    bool deleteSelectedFolder();

    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void frameDidChange(const ui::Rect& old) override;

private:
    void layoutColumns();

    QVLibraryTopPaneController& _delegate;
    std::shared_ptr<QVLibraryBrowserMatrix> _matrices[2];
    std::shared_ptr<WGScrollView> _scrollViews[2];
};
