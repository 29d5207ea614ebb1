#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/NotificationCenter.h>

#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMCell;
namespace ui {
class Menu;
}
class TMDocument;
class TMMatrix;

QV_EXPORT extern const char* const TMMatrixSelectionWillChangeNotification;
QV_EXPORT extern const char* const TMMatrixSelectionDidChangeNotification;
QV_EXPORT extern const char* const TMMatrixSelectionIsChangingNotification;

/// What feeds the template grid and decides what opening and deleting mean
/// (the browser window's controller). The optional operations answer
/// whether they are there.
class QV_EXPORT TMMatrixDataSource {
public:
    virtual ~TMMatrixDataSource();
    virtual std::size_t numberOfObjectsInMatrix(TMMatrix& matrix) = 0;
    /// The object of the index-th cell, counted row by row.
    virtual std::shared_ptr<TMDocument> objectValueForIndex(TMMatrix& matrix, int index) = 0;
    virtual bool respondsToDeleteWithWarning() const { return false; }
    virtual void deleteWithWarning(TMMatrix& /*matrix*/) {}
    virtual bool respondsToDelete() const { return false; }
    virtual void deleteAtOnce(TMMatrix& /*matrix*/) {}
    /// Whether titles keep their extensions.
    virtual bool showAll() const { return false; }
    virtual void matrixSelectionWillChange(const rt::Notification& /*notification*/) {}
    virtual void matrixSelectionDidChange(const rt::Notification& /*notification*/) {}
    virtual void matrixSelectionIsChanging(const rt::Notification& /*notification*/) {}
};

/// The template browser's grid of thumbnails: one cell per template or
/// built-in choice of the selected collection, laid out in as many columns
/// of the default cell size as the visible width holds (the spare width
/// shared among them). The selection is kept by item across column changes;
/// clicks, arrows and Return select and open; Delete asks the data source.
class QV_EXPORT TMMatrix : public ui::View {
public:
    explicit TMMatrix(const ui::Rect& frame = ui::Rect());
    ~TMMatrix() override;

    void setDataSource(TMMatrixDataSource* dataSource);
    TMMatrixDataSource* dataSource() const { return _dataSource; }
    /// The prototype copied for every cell.
    void setPrototype(std::shared_ptr<TMCell> prototype);
    /// Opening: called on a double click, Return or Enter on a cell with an
    /// object.
    void setAction(std::function<void(TMMatrix&)> action) { _action = std::move(action); }
    /// The width the layout fills when the grid is not inside a scroll view
    /// (an enclosing scroll view's visible width takes precedence).
    void setAvailableWidth(double width) { _availableWidth = width; }

    ui::Size defaultCellSize() const { return _defaultCellSize; }
    void setDefaultCellSize(ui::Size size);
    ui::Size intercellSpacing() const { return _spacing; }
    void setIntercellSpacing(ui::Size spacing);
    ui::Size cellSize() const { return _cellSize; }
    int numberOfRows() const { return _rows; }
    int numberOfColumns() const { return _columns; }

    /// Drops every cell, deselects, lays out and hands each cell its object.
    void reloadData();
    /// The layout.
    void resize();

    int selectedRow() const { return _selectedRow; }
    int selectedColumn() const { return _selectedColumn; }
    /// The selected index (row by row), or -1.
    int selectedIndex() const;
    std::shared_ptr<TMDocument> selectedObject() const;
    /// Selects the index-th cell (highlighted when it holds an object) and
    /// posts the selection notifications; -1 clears the selection.
    void selectIndex(int index);
    TMCell* cellAt(int row, int column) const;
    ui::Rect cellFrame(int row, int column) const;
    /// The row and column under a point of the bounds; false outside.
    bool getRowColumn(ui::Point p, int& row, int& column) const;

    /// Whether a context menu would be shown for the selection: only for a
    /// document with a file; its one item reveals it.
    bool hasContextMenu() const;
    /// The context menu: one item, "Project Browser Menu Reveal in Finder"
    /// (showInFinder: at the grid), for a selected document with a file;
    /// none otherwise.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    /// The menu the last context click opened, or null.
    const std::shared_ptr<ui::Menu>& lastContextMenu() const { return _lastContextMenu; }
    /// Shows the files of the selected documents in the file manager;
    /// false when none has one.
    bool showInFinder();
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    /// Writes the dragged documents to the pasteboard (the selection when
    /// the press was on a selected cell, else the pressed cell) and starts
    /// the drag with their pictures as its image, lying over the dragged
    /// cells; false when nothing is dragged.
    bool startDrag(const ui::Event& downEvent);
    /// The drag under way from the grid, or null.
    ui::DragSession* dragSession() const { return _dragSession.get(); }
    /// The drag image of the cells with these frames: their pictures alone,
    /// at half opacity, where the cells draw them within the frames' union
    /// (shifted down by the title strip's height), over the browser's
    /// background; `unionFrame` receives the union.
    static ui::Image dragImageForCells(const std::vector<const TMCell*>& cells, const std::vector<ui::Rect>& frames,
                                       ui::Rect& unionFrame);
    bool didDrag() const { return _didDrag; }

    /// Delete with warning and at once, when the grid is first responder,
    /// a selected cell holds an object and the data source answers them.
    void deleteSelection();
    void rippleDeleteSelection();
    bool validateDelete(bool ripple) const;

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void frameDidChange(const ui::Rect& old) override;

private:
    std::shared_ptr<ui::Menu> _lastContextMenu;
    void renew(int rows, int columns);
    void post(const char* name);
    bool holdsObject(int row, int column) const;
    void moveSelectionTo(int row, int column);
    void clearSelectionAndPost();
    bool isFirstResponder() const;
    double visibleWidth() const;
    void registerObservers();
    void unregisterObservers();

    TMMatrixDataSource* _dataSource = nullptr;
    std::shared_ptr<TMCell> _prototype;
    std::vector<std::shared_ptr<TMCell>> _cells; // row by row
    std::function<void(TMMatrix&)> _action;
    ui::Size _defaultCellSize{185, 185};
    ui::Size _spacing{1, 1};
    ui::Size _cellSize{185, 185};
    int _rows = 0;
    int _columns = 1;
    int _selectedRow = -1;
    int _selectedColumn = -1;
    double _availableWidth = 0;
    ui::Event _downEvent;
    bool _didDrag = false;
    std::unique_ptr<ui::DragSession> _dragSession;
    std::vector<rt::NotificationCenter::ObserverToken> _observers;
};
