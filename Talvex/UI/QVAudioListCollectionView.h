#pragma once

#include <Talvex/UI/QVAudioListModule.h>

#include <ui/DragSession.h>
#include <ui/View.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVAudioListPrototypeView;

namespace ui {
class Menu;
}

/// One section of the audio list: an item view per shown row of its array
/// controller, stacked from the top, with the controller's selection. A
/// click selects the item under it (Shift extends the selection to it,
/// Command adds or removes it), a click on no item clears the selection;
/// the controller tells its observer. A press on an item's control edits
/// it instead (see QVAudioListPrototypeView). A right-click over items makes them
/// the scene's selection and shows the object menu; over no item it leaves
/// the selection and shows the view's own menu.
class QV_EXPORT QVAudioListCollectionView : public ui::View, public ui::DragDestination {
public:
    explicit QVAudioListCollectionView(const ui::Rect& frame = ui::Rect(), bool master = false);
    ~QVAudioListCollectionView() override;

    /// Not owned. Its rows and selection are shown from now on.
    void setController(QVAudioListModule::ArrayController* controller);
    QVAudioListModule::ArrayController* controller() const { return _controller; }

    /// Makes the item views again from the shown rows.
    void reloadItems();
    /// The selected flags of the items from the controller's selection.
    void updateSelectedItems();
    bool allowsMultipleSelection() const { return _multiple; }
    void setAllowsMultipleSelection(bool on) { _multiple = on; }

    std::size_t numberOfItems() const { return _items.size(); }
    QVAudioListPrototypeView* itemAtIndex(std::size_t index) const;
    ui::Rect frameForItemAtIndex(std::size_t index) const;
    /// The item under a point of the bounds, or −1.
    long indexOfItemAtPoint(ui::Point p) const;
    /// The height all items take.
    double contentHeight() const;

    /// The module told of a right-click's items (not owned).
    void setModule(QVAudioListModule* module) { _module = module; }
    const std::shared_ptr<ui::Menu>& objectMenu() const { return _objectMenu; }
    void setObjectMenu(std::shared_ptr<ui::Menu> menu) { _objectMenu = std::move(menu); }
    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    void setMenu(std::shared_ptr<ui::Menu> menu) { _menu = std::move(menu); }
    /// The menu of a right-click (see above).
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    /// The menu the last right-click asked to show, or null.
    const std::shared_ptr<ui::Menu>& lastContextMenu() const { return _lastContextMenu; }

    /// Edits the name of the item at index in its field (as a double click
    /// on the name does); the module hears the edit begin and end. False
    /// for no item, a hidden one or one whose track is gone.
    bool beginEditingNameOfItem(std::size_t index);
    /// True while an item's name is being edited (space then types).
    bool editingText() const { return _editingText; }
    void setEditingText(bool editing) { _editingText = editing; }

    /// A press on an item's control edits that item and leaves the
    /// selection; a drag that starts on the level slider, the dial or a
    /// field follows the pointer until the button comes up, one undo step.
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    // --- Drops (the track view: file names and paste lists; the master
    // takes none). Entering tells the module (its drop placeholder);
    // leaving, dropping or ending tells it the drag is over.
    /// Where a drop at p (bounds) lands: on the item under the middle of
    /// an item's height, else before the item whose upper or lower quarter
    /// it is in (before the item after it for the lower), before the end
    /// below the items.
    struct ProposedDrop {
        long index = -1;
        bool on = false;
        bool operator==(const ProposedDrop& o) const { return index == o.index && on == o.on; }
    };
    ProposedDrop proposedDropAt(ui::Point p) const;
    /// The drop the highlight shows (index −1: none).
    const ProposedDrop& dropHighlight() const { return _dropHighlight; }
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// The drag entered, or ended (the module hears both once).
    void draggingEnded();

    /// A press on an item of the track view that moves 4 points or more
    /// drags the selected items out: the module writes them to the drag
    /// pasteboard as a paste list (any operation inside the application,
    /// copy outside it).
    ui::DragSession* dragSession() const { return _dragSession.get(); }
    /// The picture of the items at indexes as they show (hidden ones left
    /// out), three quarters opaque, over the smallest rectangle holding
    /// them, which goes to frame (bounds coordinates). Null without items.
    ui::Image draggingImageForItemsAtIndexes(const std::set<std::size_t>& indexes, ui::Rect* frame = nullptr) const;

    /// The item whose control is being dragged, or null.
    QVAudioListPrototypeView* trackedItem() const { return _trackedItem.get(); }
    /// Ends a drag under way (its undo step closes where it stands).
    void endTracking();
    void rightMouseDown(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    /// Space (unless a name is being edited), "F", delete and the left,
    /// right, forward-delete, home, end, page-up and page-down keys go to
    /// the command table first (the main menu's key equivalents); every
    /// other key, and those when no command performs, goes on as usual.
    void keyDown(const ui::Event& e) override;
    /// Space coming up (unless a name is being edited) sends the up action
    /// of its command in the command table, with the command's tag, to the
    /// target of the command's menu item or else the first responder from
    /// this view that answers it, when that target validates it; every
    /// other key up, and that one when nothing performs, goes on as usual.
    void keyUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    bool isOpaque() const override { return true; }
    void frameDidChange(const ui::Rect& old) override;

private:
    void layoutItems();
    void showDropHighlight();
    void startDrag(const ui::Event& e);
    void showItemsHiddenForDrag();
    bool performUpCommand(const ui::Event& e);

    QVAudioListModule::ArrayController* _controller = nullptr;
    QVAudioListModule* _module = nullptr;
    std::shared_ptr<ui::Menu> _objectMenu;
    std::shared_ptr<ui::Menu> _menu;
    std::shared_ptr<ui::Menu> _lastContextMenu;
    std::vector<std::shared_ptr<QVAudioListPrototypeView>> _items;
    bool _master = false;
    bool _multiple = true;
    long _anchor = -1;
    bool _editingText = false;
    // Held across a reload during the drag, with the frame it had.
    std::shared_ptr<QVAudioListPrototypeView> _trackedItem;
    ProposedDrop _dropHighlight;
    bool _dragInside = false;
    // A press on an item that may start a drag out, and the drag.
    bool _mayDrag = false;
    ui::Point _mouseDownPoint;
    std::unique_ptr<ui::DragSession> _dragSession;
    ui::Point _trackedOrigin;
};
