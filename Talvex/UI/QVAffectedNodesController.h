#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <ui/DragSession.h>

#include <widgetry/WGTableView.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVAffectedNodesController;
class QVScene;
class QVTransitiveBehavior;
class WGButton;
class WGTextField;

/// The applied-to list's table: takes link drops of paste lists and sends
/// Delete (the key or the edit command) to its controller.
class QV_EXPORT QVAffectedNodesTableView : public WGTableView, public ui::DragDestination {
public:
    explicit QVAffectedNodesTableView(const ui::Rect& frame = ui::Rect());
    void setController(QVAffectedNodesController* controller) { _controller = controller; }

    bool needsPanelToBecomeKey() const { return true; }
    /// Sends removeNodes to the controller.
    void deleteAction();
    void keyDown(const ui::Event& e) override;
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;

    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

private:
    QVAffectedNodesController* _controller = nullptr;
};

/// The applied-to list of a simulation behaviour that acts on other objects:
/// the objects it affects with their layers and a count. Objects dropped
/// from the layers list or the canvas are added (a group gives its direct
/// children); Delete, or the remove button under the table, removes the
/// selected rows' objects. Each change is one
/// undo step on the behaviour, which owns the list; the row only mirrors it.
class QV_EXPORT QVAffectedNodesController : public QVViewController, public WGTableViewDataSource {
public:
    QVAffectedNodesController(QVChannelBase* channel, YNBuildContext* context);
    ~QVAffectedNodesController() override;

    bool isKindOfClass(const std::string& name) const override;
    /// Mirrors the behaviour's valid identifiers; the count follows a change
    /// of their number.
    void update() override;
    void enable() override {}
    void disable() override {}
    /// Removes the selected rows' objects from the behaviour.
    void removeNodes();
    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;
    /// Link when the drag offers link and one of its objects may be added;
    /// none otherwise.
    ui::DragOperation validateDrop(const ui::DraggingInfo& info);
    bool acceptDrop(const ui::DraggingInfo& info);

    QVTransitiveBehavior* behavior() const { return _pBehavior; }
    const std::vector<std::uint32_t>& nodeIDs() const { return _pNodeIDs; }

    // Outlets of the nib.
    std::shared_ptr<WGTextField> _pNumObjectsTextField;
    std::shared_ptr<QVAffectedNodesTableView> _pObjectsTableView;
    /// Sends removeNodes (the nib wires it; the code leaves it alone).
    std::shared_ptr<WGButton> _pDeleteButton;

private:
    QVTransitiveBehavior* _pBehavior = nullptr;
    QVScene* _pScene = nullptr;
    std::vector<std::uint32_t> _pNodeIDs;
};
