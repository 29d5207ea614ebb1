#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCell.h>
#include <widgetry/WGOutlineView.h>

#include <runtime/MainLoop.h>
#include <ui/DragSession.h>

#include <memory>
#include <string>

class QVLibraryModuleBase;
class WGFieldEditor;


/// The library's list view: the entries of the shown folder as rows under
/// columns. Its data source and delegate is the library module; the view
/// adds Return and double clicks that open, type-select in the user's
/// collation and clicks on unreadable rows that fall through to the
/// outline's own handling.
class QV_EXPORT QVLibraryOutlineView : public WGOutlineView, public ui::DragDestination {
public:
    explicit QVLibraryOutlineView(QVLibraryModuleBase* module);
    ~QVLibraryOutlineView() override;

    QVLibraryModuleBase* module() const { return _module; }
    bool acceptsFirstMouse(const ui::Event&) const override { return true; }
    bool needsPanelToBecomeKey() const override { return true; }
    /// Copy, link and move, here and to other applications.
    WGDragOperation draggingSourceOperationMaskForLocal(bool) const override { return 19; }

    void keyDown(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    /// A press on a readable row that moves more than 3 points drags the
    /// selected entries out (their objects as a paste list).
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    bool isDragging() const { return _dragSession != nullptr; }

    // Drops: onto a folder's row into that folder, onto a file's row into
    // its folder, below the rows into the shown folder.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// Folders a drag opened close again after it.
    bool shouldCollapseAutoExpandedItemsForDeposited(bool) const override { return true; }

    int hitRow() const { return _hitRow; }
    int hitColumn() const { return _hitColumn; }

    // --- Renaming in place ---------------------------------------------------------------
    /// Edits the cell at the stored row and column when that row is still
    /// selected and the module lets the column be edited: a field over the
    /// cell takes the keys, its whole text selected. The stored row and
    /// column are cleared in any case.
    void startEdit();
    /// Edits the cell at `column` of `row` at once (the rename command).
    void editColumnRow(long column, long row);
    bool hasPendingEdit() const { return _pendingEdit != 0; }
    /// The field over the edited cell while a cell is edited, else null.
    WGFieldEditor* fieldEditor() const { return _fieldEditor.get(); }
    /// Ends an edit under way: what was typed is handed to the module (which
    /// renames the entry); the same row stays selected and the list takes
    /// the keys again.
    void endEditing();

private:
    void typeSelect(const ui::Event& e);
    void startDrag(const ui::Event& e);

    QVLibraryModuleBase* _module = nullptr;
    int _hitRow = -1;
    int _hitColumn = -1;
    bool _didDrag = false;
    bool _mayDrag = false;
    ui::Point _mouseDownPoint;
    std::unique_ptr<ui::DragSession> _dragSession;
    rt::PerformId _pendingEdit = 0;
    void cancelPendingEdit();
    void removeFieldEditor();
    std::shared_ptr<WGFieldEditor> _fieldEditor;
    /// The field last taken away, kept until the next edit: it may be the
    /// one whose key ended the edit.
    std::shared_ptr<WGFieldEditor> _endedFieldEditor;
    long _editedRow = -1;
    long _editedColumn = -1;
};

/// The list view's header: a click ends any name being typed first.
class QV_EXPORT QVLibraryListOutlineHeaderView : public WGTableHeaderView {
public:
    using WGTableHeaderView::WGTableHeaderView;
    void mouseDown(const ui::Event& e) override;
};

/// The list's date cell: the date in the user's short format, drawn 2
/// points lower in height than its frame.
class QV_EXPORT QVNavOutlineDateCell : public WGTextFieldCell {
public:
    QVNavOutlineDateCell();
    std::shared_ptr<WGCell> copy() const override;
    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
};
