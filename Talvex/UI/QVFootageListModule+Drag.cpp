// The media list's drags: rows written to a pasteboard as a paste list, and
// files or copied objects dropped onto the table handed to the drag manager
// with a drop record for the row they land after.

#include <Talvex/UI/QVFootageListModule.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>
#include <ui/Window.h>

namespace {

/// The node a drop at the table's proposal goes after: the row's own when
/// the drop is onto a row (a row that is no group takes it as the row
/// after which the drop lands), the row above when it is between rows at
/// the top level (none above the first row).
QVSceneNode* afterNodeFor(QVFootageListOutlineView* table, WGOutlineItem* item, long index)
{
    if (auto* row = dynamic_cast<QVFootageNodeWrapper*>(item))
        return row->sceneNode();
    if (item || index < 1 || !table)
        return nullptr;
    auto* above = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(index - 1));
    return above ? above->sceneNode() : nullptr;
}

} // namespace

bool QVFootageListModule::writeItems(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board)
{
    if (items.empty())
        return false;
    QVPasteList list;
    for (WGOutlineItem* item : items) {
        auto* row = dynamic_cast<QVFootageNodeWrapper*>(item);
        QVSceneNode* node = row ? row->sceneNode() : nullptr;
        if (!node)
            continue;
        if (QVPasteEntry* entry = node->getPasteEntry(node->getRootChannel()))
            list.append(entry);
    }
    if (list.size() == 0)
        return false;
    return list.writeToPasteboard(board);
}

void QVFootageListModule::createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation, QVSceneNode* afterNode)
{
    QVDocument* document = currentQVDocument();
    info.scene = document ? document->getScene() : nullptr;
    QVSceneNode* group = nullptr;
    if (dynamic_cast<QVGroup*>(afterNode))
        group = afterNode;
    else if (afterNode && dynamic_cast<QVGroup*>(afterNode->getParent()))
        group = afterNode->getParent();
    info.parent = group;
    info.reference = afterNode;
    info.targetKinds = 1;
    info.dragOperation = NSDragOpToQVDragOpQV(dragOperation);
}

ui::DragOperation QVFootageListModule::validateDrop(rt::Pasteboard& board, ui::DragOperation dragOperation,
                                                    WGOutlineItem* item, long index)
{
    QVDocument* document = currentQVDocument();
    if (!document || !document->getScene())
        return ui::kDragOperationNone;
    // Nothing lands in the project while its window shows a sheet.
    if (ui::Window* w = _outlineView ? _outlineView->window() : nullptr; w && w->attachedSheet())
        return ui::kDragOperationNone;
    QVDropTargetInfo info;
    createDropInfo(info, dragOperation, afterNodeFor(_outlineView.get(), item, index));
    QVDragManager& manager = QVDragManager::dragManager();
    const std::uint32_t operation = manager.validateDrop(board, &info);
    return QVDragOpToNSDragOpQV(manager.draggingUpdated(board, &info, 0, 0, operation));
}

bool QVFootageListModule::acceptDrop(rt::Pasteboard& board, ui::DragOperation dragOperation, WGOutlineItem* item,
                                     long index)
{
    QVDocument* document = currentQVDocument();
    if (!document || !document->getScene())
        return false;
    QVDropTargetInfo info;
    createDropInfo(info, dragOperation, afterNodeFor(_outlineView.get(), item, index));
    QVDragManager& manager = QVDragManager::dragManager();
    if (manager.validateDrop(board, &info) == 0 || !manager.prepareForDragOperation(board, &info))
        return false;
    return manager.performDrop(board, &info);
}
