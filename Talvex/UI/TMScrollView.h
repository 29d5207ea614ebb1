#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/DragSession.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGScrollView.h>

#include <string>
#include <vector>

class TMManager;
namespace ui {
class Menu;
}
namespace rt {
class Pasteboard;
}

/// The scroll view around the template grid. Clicks on its background reach
/// the grid; template files dropped on it from the file manager are copied
/// into the collection selected in the browser's outline.
class QV_EXPORT TMScrollView : public WGScrollView, public ui::DragDestination {
public:
    explicit TMScrollView(const ui::Rect& frame = ui::Rect());
    ~TMScrollView() override;

    /// The manager whose selected outline item receives drops (the shared
    /// one unless set).
    void setManager(TMManager* manager) { _manager = manager; }

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& e) override;
    /// The grid's context menu.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    void rightMouseDown(const ui::Event& e) override;

    /// Copy when a user collection of compositions, effects or transitions
    /// is selected and the pasteboard's files include one of its extension
    /// (exactly); else none.
    WGDragOperation draggingEntered(const rt::Pasteboard& pasteboard) const;
    /// Copies each dropped file of the collection's extension into a
    /// template folder of its own in the collection (files of other kinds
    /// are refused and left out); posts the template list's change. False
    /// when nothing could be taken, and when a copy failed: that failure is
    /// shown in a sheet and the files after it are left.
    bool performDragOperation(const rt::Pasteboard& pasteboard);

    // The same as the window's drop destination (files from the file manager).
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

    /// The file paths a pasteboard carries (its file names, one per line).
    static std::vector<std::string> filePaths(const rt::Pasteboard& pasteboard);

private:
    TMManager& manager() const;

    TMManager* _manager = nullptr;
};
