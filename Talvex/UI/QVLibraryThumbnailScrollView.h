#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/DragSession.h>
#include <ui/Gesture.h>
#include <widgetry/WGScrollView.h>

#include <memory>
#include <string>
#include <vector>

class QVLibraryModuleBase;
class QVLibraryThumbnailMatrix;
namespace ui {
class Menu;
}

/// The scroll view of the library's icon view: it encloses the icon matrix,
/// passes drops and context menus on to it, clears the selection on a click
/// into empty space and carries the edit commands (copy, cut, paste,
/// duplicate, delete, select all, select none) for its module.
class QV_EXPORT QVLibraryThumbnailScrollView : public WGScrollView,
                                                public ui::DragDestination,
                                                public ui::GestureResponder {
public:
    explicit QVLibraryThumbnailScrollView(QVLibraryModuleBase* module, const ui::Rect& frame = ui::Rect());
    ~QVLibraryThumbnailScrollView() override;

    /// The enclosed matrix (the document view), or null.
    QVLibraryThumbnailMatrix* matrix() const;
    void setModule(QVLibraryModuleBase* module) { _module = module; }

    /// The inherited hit only inside the matrix or on a scroller; the
    /// scroll view itself elsewhere, so that a click into empty space
    /// reaches mouseDown.
    ui::View* hitTest(ui::Point p) override;
    /// A click into empty space selects nothing.
    void mouseDown(const ui::Event& e) override;
    /// The matrix's menu for the event.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    /// A context click into empty space goes to the grid (which opens no menu there).
    void rightMouseDown(const ui::Event& e) override;
    bool needsPanelToBecomeKey() const { return true; }
    /// A pinch over the icons resizes them (the module's magnifyWithEvent).
    bool magnifyWithEvent(const ui::Event& e) override;

    // Drops go to the matrix.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool prepareForDragOperation(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;

    /// The edit commands go to the module.
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    static bool isEditCommand(const std::string& name);

private:
    QVLibraryModuleBase* _module = nullptr;
};
