#pragma once

#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/TalvexExport.h>

#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/View.h>
#include <widgetry/WGBrowser.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVLibraryBrowser;
class QVLibraryModule;
class QVLibraryTopPaneController;
class QVLibraryTopPaneEntry;
class WGScrollView;

/// A row of the category browser: 20 points high, the name right of a
/// 5-point strip of window background.
class QV_EXPORT QVLibraryBrowserCell : public WGBrowserCell {
public:
    QVLibraryBrowserCell();
    std::shared_ptr<WGCell> copy() const override;
    static constexpr double kHeight = 20;
    ui::Size cellSize(double width) const override { return {width, kHeight}; }
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Where a name is typed: right of the icon.
    ui::Rect editFrame(const ui::Rect& cellFrame) const override;
};

/// One column of the category browser: its rows (the top-pane entries they
/// represent) in list mode with one selected row that a click into empty
/// space never clears, type-select in the column's own order, and the ring
/// of a drop target row.
class QV_EXPORT QVLibraryBrowserMatrix : public WGBrowserMatrix, public ui::DragDestination {
public:
    QVLibraryBrowserMatrix(QVLibraryBrowser* browser, int column);

    QVLibraryBrowser* getBrowser() const { return _browser; }
    /// The library module the browser's category pane serves.
    QVLibraryModule* getLibraryController() const;
    void setRows(std::vector<QVLibraryTopPaneEntry*> rows);
    QVLibraryTopPaneEntry* representedObject(long row) const;
    void setDropTargetRow(long row);
    long targetRow() const { return _dropTargetRow; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    /// Over a row, starts a drag of the selected row from the press.
    void mouseDragged(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    /// The press a drag may start from (none after the first drag attempt).
    const ui::Event* downEvent() const { return _downEvent ? &*_downEvent : nullptr; }
    void setDownEvent(const ui::Event* e);
    /// Drags the selected row's folder out (as the library writes dragged
    /// folders); false when there is nothing to drag.
    bool startDrag(const ui::Event& e);
    /// The picture a dragged row shows: its folder's small icon and its
    /// name as the row draws it, the row's size.
    ui::Image dragImageForRow(long row);
    static constexpr double kIconLeft = 4;
    static constexpr double kIconSize = 16;
    bool isDragging() const { return _dragSession != nullptr; }

    // Drops: objects onto a category that takes them go into its folder,
    // onto a folder of the second column into that folder.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

protected:
    /// The row's name.
    void willDisplayCell(WGBrowserCell& cell, long row) override;

private:
    /// The row's icon as the column shows it.
    ui::Image rowIcon(QVLibraryTopPaneEntry& entry);
    /// The row a drop at the pointer goes to (−1: none) and the module's answer.
    ui::DragOperation updateDropTarget(const ui::DraggingInfo& info);

    QVLibraryBrowser* _browser;
    std::vector<QVLibraryTopPaneEntry*> _rows;
    long _dropTargetRow = -1;
    std::optional<ui::Event> _downEvent;
    std::unique_ptr<ui::DragSession> _dragSession;
    std::map<std::string, QVLibraryIconRef> _categoryIcons;
    std::map<std::pair<std::shared_ptr<KWBitmap>, bool>, ui::Image> _rowImages;
};

/// The library's category pane: two columns, the categories and the
/// folders of the selected category. Its delegate and target is the
/// top-pane controller, which decides what a click shows.
class QV_EXPORT QVLibraryBrowser : public WGBrowser {
public:
    explicit QVLibraryBrowser(QVLibraryTopPaneController& delegate);
    ~QVLibraryBrowser() override;

    QVLibraryTopPaneController& delegate() const { return _delegate; }
    QVLibraryBrowserMatrix* matrixInColumn(int column) const;
    /// Both columns from the controller's rows and its selection.
    void loadColumns();
    void reloadColumn1();
    /// The action of a click in the column.
    void sendAction(int column) override;
    /// The selected second-column folder is the user's own and may go.
    bool canDeleteSelectedFolder() const;
    /// Deletes the selected second-column folder when it may go.
    bool deleteSelectedFolder();

protected:
    /// The library's own matrices, each column bordered by a black line.
    std::shared_ptr<WGBrowserMatrix> createColumn(int column) override;
    /// Columns without rows are not painted.
    void drawEmptyColumns(ui::Painter&, const ui::Rect&) override {}

private:
    QVLibraryTopPaneController& _delegate;
};
