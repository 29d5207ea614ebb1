/*
 * Shows the nodes a behaviour affects as a table and turns drops and deletions into changes of
 * that behaviour. The table view only forwards: drags go to validateDrop and acceptDrop, while the
 * delete keys, the delete command and the button end in removeNodes. Both changes take the same
 * path, which is an undo entry, the edits, a document notification and then update. That last call
 * copies the behaviour's identifiers into _pNodeIDs, from which the table's rows are answered.
 */
#include <Talvex/UI/QVAffectedNodesController.h>

#include <Talvex/UI/KWImageForResource.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <paramlink/QVChannelBase.h>

#include <runtime/Log.h>
#include <runtime/Pasteboard.h>

#include <ui/Event.h>
#include <ui/NibRegistry.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <string>

namespace {

void appliedToRegisterAppliedToNib()
{
    if (ui::NibRegistry::contains("AppliedToList"))
        return;
    // The builder runs for each controller that loads the nib and fills that owner's outlets, so
    // the constructor can use them as soon as the load returns.
    ui::NibRegistry::registerBuilder<QVAffectedNodesController>("AppliedToList", [](QVAffectedNodesController& owner) {
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 120));
        auto count = std::make_shared<WGTextField>(ui::Rect(0, 0, 60, 18));
        auto table = std::make_shared<QVAffectedNodesTableView>(ui::Rect(0, 20, 300, 80));
        table->addTableColumn({"Object", 150});
        table->addTableColumn({"Layer", 150});
        table->setRowHeight(18);
        // The remove button under the table's right end.
        auto remove = std::make_shared<WGButton>(ui::Rect(276, 102, 24, 18));
        remove->setImage(KWImageForResource("M_General_Remove"));
        // The action keeps a reference to the owner, which is why the controller's destructor has
        // to clear it.
        remove->setAction([&owner](WGButton&) { owner.removeNodes(); });
        view->addSubview(count);
        view->addSubview(table);
        view->addSubview(remove);
        owner._pNumObjectsTextField = count;
        owner._pObjectsTableView = table;
        owner._pDeleteButton = remove;
        owner.setView(view);
    });
}

/// The nodes a paste-list entry stands for: a group's direct children, else
/// the entry itself when it is a scene node.
template <class Visit>
void appliedToForEachDroppedNode(const QVPasteList& list, Visit&& visit)
{
    // A visitor that answers false ends the whole walk, not just the current group. Entries that
    // are null or hold something other than a scene node are skipped.
    for (std::size_t i = 0; i < list.size(); ++i) {
        QVPasteEntry* entry = list.at(i);
        auto* node = entry ? dynamic_cast<QVSceneNode*>(entry->getObject()) : nullptr;
        if (!node)
            continue;
        if (auto* group = dynamic_cast<QVGroup*>(node)) {
            for (auto it = group->begin_descendants(); it != group->end_descendants(); ++it)
                if (!visit(*it))
                    return;
        } else if (!visit(node)) {
            return;
        }
    }
}

} // namespace

// --- The table ----------------------------------------------------------------------

QVAffectedNodesTableView::QVAffectedNodesTableView(const ui::Rect& frame) : WGTableView(frame) {}

void QVAffectedNodesTableView::deleteAction()
{
    if (_controller)
        _controller->removeNodes();
}

void QVAffectedNodesTableView::keyDown(const ui::Event& e)
{
    const std::string& c = e.charactersIgnoringModifiers;
    // The delete keys are used up here; other keys go on to the base table, so its own key
    // handling keeps working.
    if (c == "\x7f" || c == "\b" || c == "\xef\x9c\xa8" /* the forward delete key */) {
        deleteAction();
        return;
    }
    WGTableView::keyDown(e);
}

bool QVAffectedNodesTableView::respondsToCommand(const std::string& name) const
{
    // Has to name the same command that perform handles, with the base class asked for the rest in
    // both.
    return name == "delete" || WGTableView::respondsToCommand(name);
}

bool QVAffectedNodesTableView::perform(const std::string& name, void* sender)
{
    if (name == "delete") {
        deleteAction();
        return true;
    }
    return WGTableView::perform(name, sender);
}

std::vector<std::string> QVAffectedNodesTableView::registeredDraggedTypes() const
{
    return {QVPasteList::kPasteboardType};
}

ui::DragOperation QVAffectedNodesTableView::draggingEntered(const ui::DraggingInfo& info)
{
    // Without a controller, as after its destructor has detached itself, the table refuses drags.
    return _controller ? _controller->validateDrop(info) : ui::kDragOperationNone;
}

bool QVAffectedNodesTableView::performDragOperation(const ui::DraggingInfo& info)
{
    return _controller && _controller->acceptDrop(info);
}

// --- The controller -----------------------------------------------------------------

QVAffectedNodesController::QVAffectedNodesController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    // A null channel, or one whose manipulator is of another type, leaves both pointers null. The
    // other methods test them, so such a row stays empty and refuses drops.
    _pBehavior = dynamic_cast<QVTransitiveBehavior*>(channel ? channel->getObjectManipulator() : nullptr);
    _pScene = _pBehavior ? dynamic_cast<QVScene*>(_pBehavior->getScene()) : nullptr;
    appliedToRegisterAppliedToNib();
    // Registration has to come first, as the load looks the builder up by this name. The table is
    // tested too, because the calls below use it.
    if (ui::NibRegistry::load("AppliedToList", *this) && _pObjectsTableView) {
        encloseViewInBox();
        setMinWidth(150);
        _pObjectsTableView->setDataSource(this);
        _pObjectsTableView->setController(this);
    } else {
        rt::Log::error("Unable to load AppliedToList nib");
    }
}

QVAffectedNodesController::~QVAffectedNodesController()
{
    // The enclosing view shares ownership of the table, which can therefore outlive this
    // controller. Its plain pointers back are cleared so that it neither asks for rows nor
    // forwards commands to a destroyed object.
    if (_pObjectsTableView) {
        _pObjectsTableView->setDataSource(nullptr);
        _pObjectsTableView->setController(nullptr);
    }
    // The view may outlive the row: its button no longer reaches it.
    if (_pDeleteButton)
        _pDeleteButton->setAction(nullptr);
}

bool QVAffectedNodesController::isKindOfClass(const std::string& name) const
{
    return name == "QVAffectedNodesController" || QVViewController::isKindOfClass(name);
}

void QVAffectedNodesController::update()
{
    QVViewController::update();
    if (!_pBehavior)
        return;
    std::vector<std::uint32_t> ids;
    _pBehavior->getValidAffectedNodeIDs(ids);
    // The count is written only when the number differs. Going from {5, 9} to {5, 9, 12} writes 3
    // and reloads, going from {5, 9} to {5, 12} only reloads, and an identical list returns early
    // without touching the table.
    if (ids.size() != _pNodeIDs.size()) {
        if (_pNumObjectsTextField)
            _pNumObjectsTextField->setStringValue(std::to_string(ids.size()));
    } else if (ids == _pNodeIDs) {
        return;
    }
    _pNodeIDs = std::move(ids);
    if (_pObjectsTableView)
        _pObjectsTableView->reloadData();
}

int QVAffectedNodesController::numberOfRowsInTableView(WGTableView&) { return static_cast<int>(_pNodeIDs.size()); }

std::string QVAffectedNodesController::objectValueForTableColumn(WGTableView&, const std::string& column, int row)
{
    // Rows are checked against the mirrored list, since the table may ask with a row that list
    // does not have.
    if (!_pScene || row < 0 || row >= static_cast<int>(_pNodeIDs.size()))
        return std::string();
    // Only identifiers are kept, and the node is looked up each time a cell is asked for. A node
    // that is gone from the scene gives an empty cell rather than a dangling pointer.
    QVSceneNode* node = _pScene->getNode(_pNodeIDs[row]);
    if (!node)
        return std::string();
    if (column == "Object")
        return node->getName().toUTF8();
    if (column == "Layer")
        return node->getParent() ? node->getParent()->getName().toUTF8() : std::string();
    return std::string();
}

ui::DragOperation QVAffectedNodesController::validateDrop(const ui::DraggingInfo& info)
{
    // The cheap test of the pasteboard comes before the paste list is built from it.
    if (!_pBehavior || !info.pasteboard || !QVPasteList::pasteBoardHasQVPasteEntries(*info.pasteboard))
        return ui::kDragOperationNone;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list || !(info.sourceOperationMask & ui::kDragOperationLink))
        return ui::kDragOperationNone;
    for (std::size_t i = 0; i < list->size(); ++i) {
        QVPasteEntry* entry = list->at(i);
        auto* node = entry ? dynamic_cast<QVSceneNode*>(entry->getObject()) : nullptr;
        // One acceptable node is enough to take the drag; acceptDrop asks canAffect again for each
        // node it visits.
        if (node && _pBehavior->canAffect(node))
            return ui::kDragOperationLink;
    }
    return ui::kDragOperationNone;
}

bool QVAffectedNodesController::acceptDrop(const ui::DraggingInfo& info)
{
    if (!_pBehavior || !info.pasteboard)
        return false;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list)
        return false;
    // Recorded once ahead of the loop, so a drop of several nodes is undone as one step.
    _pBehavior->addToUndo(QVLocalizedString("Transitive Behavior Undo Add Node"), kQVUndoState);
    appliedToForEachDroppedNode(*list, [&](QVSceneNode* node) {
        // A refused node is passed over and the walk goes on, so a mixed drop still adds the nodes
        // that qualify.
        if (_pBehavior->canAffect(node))
            _pBehavior->addToAffectedNodes(node);
        return true;
    });
    if (_pScene && _pScene->getDocument())
        _pScene->getDocument()->postNotification(0x10);
    // Mirrors the new list at once, so the table shows the added nodes when the drop returns.
    update();
    return true;
}

void QVAffectedNodesController::removeNodes()
{
    // An empty selection leaves before the undo entry is made, so pressing Delete with no row
    // selected adds no step to undo.
    if (!_pBehavior || !_pObjectsTableView || _pObjectsTableView->numberOfSelectedRows() == 0)
        return;
    _pBehavior->addToUndo(QVLocalizedString("Transitive Behavior Undo Remove Node"), kQVUndoState);
    std::vector<std::uint32_t> before;
    // The identifiers are copied before the first removal so that row numbers keep their meaning.
    // With {4, 7, 9} and rows 0 and 2 selected, 4 and 9 are removed; read from the shrinking list,
    // row 2 would no longer exist after the first removal.
    _pBehavior->getValidAffectedNodeIDs(before);
    for (int row : _pObjectsTableView->selectedRowIndexes())
        if (row >= 0 && row < static_cast<int>(before.size()))
            _pBehavior->removeFromAffectedNodes(before[row]);
    if (_pScene && _pScene->getDocument())
        _pScene->getDocument()->postNotification(0x10);
    update();
}
