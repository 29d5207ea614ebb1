#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/DragSession.h>
#include <widgetry/WGOutlineView.h>

class TBOutlineView;
namespace rt {
class Pasteboard;
}

/// An outline data source that deletes the selected items after a warning
/// (the Delete command and the delete keys).
class QV_EXPORT TBOutlineViewDeleteWithWarning {
public:
    virtual ~TBOutlineViewDeleteWithWarning();
    virtual void outlineViewDeleteWithWarning(TBOutlineView& outline) = 0;
};

/// An outline data source that deletes the selected items at once (the
/// ripple-delete command).
class QV_EXPORT TBOutlineViewRippleDelete {
public:
    virtual ~TBOutlineViewRippleDelete();
    virtual void outlineViewDelete(TBOutlineView& outline) = 0;
};

/// An outline data source that takes drops on the outline's rows: what a
/// drop on `row` would do (copy, move or none), and the drop itself.
class QV_EXPORT TBOutlineViewDrops {
public:
    virtual ~TBOutlineViewDrops();
    virtual WGDragOperation outlineViewValidateDrop(TBOutlineView& outline, const rt::Pasteboard& pasteboard,
                                                    long row) = 0;
    virtual bool outlineViewAcceptDrop(TBOutlineView& outline, const rt::Pasteboard& pasteboard, long row) = 0;
};

/// The template browser's outline of collection headers, collections and
/// themes: hands the delete commands and keys to its data source and gives
/// the first feedback of drags over it.
class QV_EXPORT TBOutlineView : public WGOutlineView, public ui::DragDestination {
public:
    static constexpr const char* kDeleteCommand = "delete:";
    static constexpr const char* kRippleDeleteCommand = "rippleDelete:";

    explicit TBOutlineView(const ui::Rect& frame = ui::Rect());
    ~TBOutlineView() override;

    /// Delete and forward delete (whatever modifier is held) send delete:.
    void keyDown(const ui::Event& e) override;
    void deleteSelection(void* sender);
    void rippleDelete(void* sender);
    bool validateUserInterfaceItem(const std::string& command) const;

    /// Dragged collections or documents: copy when any document is a system
    /// one, else move; files from the file manager: copy; else none.
    static WGDragOperation draggingEntered(const rt::Pasteboard& pasteboard);
    /// Files proceed when one is a project, effect or transition file (title
    /// files alone do not); else when collections or documents are on it.
    static bool prepareForDragOperation(const rt::Pasteboard& pasteboard);

    // Drops from the grid and the file manager: the first feedback above,
    // then the data source's answer for the row under the pointer.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool prepareForDragOperation(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// The row a drag over the outline would drop on (ringed), -1 when none.
    long dropRow() const { return _dropRow; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    bool isFirstResponder() const;
    TBOutlineViewDeleteWithWarning* warningSource() const;
    TBOutlineViewRippleDelete* rippleSource() const;
    TBOutlineViewDrops* dropSource() const;
    long dropRow(const ui::DraggingInfo& info) const;
    void setDropRow(long row);

    long _dropRow = -1;
};
