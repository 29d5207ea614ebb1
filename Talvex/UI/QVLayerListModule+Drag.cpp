// The layers list's drags: rows written to a pasteboard as a paste list,
// the outline view's proposed drop position turned into a drop record, and
// the drop validated and performed through the drag manager.

#include <Talvex/UI/QVLayerListModule.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVLayerChildIterator.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paramlink/QVFactoryCopy.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>
#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>
#include <ui/Window.h>
#include <widgetry/WGTableColumn.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

// Linear search over the identifiers gathered so far; writeObjects uses it to keep a referenced
// node from going on the list a second time.
bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

/// A copy of object for a copying drag: the copy suffix, no name of its
/// own, unlocked, fresh identifiers; null when the factory makes none.
QVObjectManipulator* dragCopyOf(QVObjectManipulator* object)
{
    auto* copy = QVFactoryCopyAs<QVObjectManipulator>(object, 2);
    // A null here reaches writeObjects, which skips the object and goes on with the rest of the
    // drag.
    if (!copy)
        return nullptr;
    copy->appendCopyToName();
    if (QVChannelObjectRootBase* root = copy->getRootChannel())
        root->setNameUnset(true);
    if (object->isLocked(true))
        copy->unlock();
    std::map<std::uint32_t, std::uint32_t> renumbered;
    copy->renumberIDs(renumbered, true);
    return copy;
}

} // namespace

// Builds the paste list in two passes: first an entry for each dragged object (for its copy when
// clone is set), then a linked entry for each node those objects reference. The second pass relies
// on the identifiers the first one collects in copied, so the order matters. An empty list leaves
// the pasteboard untouched and answers false.
bool QVLayerListModule::writeObjects(QVScene& scene, const std::vector<QVObjectManipulator*>& objects,
                                     rt::Pasteboard& board, bool clone)
{
    QVPasteList list;
    std::vector<std::uint32_t> copied;
    for (QVObjectManipulator* object : objects) {
        // An object that is selected along with one of its parents goes inside that parent's
        // entry. With group G and its child C both selected, G alone gets an entry; a second one
        // for C would bring C in twice.
        if (!object || (object->isSelected() && object->isAnyParentSelected()))
            continue;
        QVObjectManipulator* going = object;
        if (clone) {
            if (!object->canCopy())
                continue;
            going = dragCopyOf(object);
            if (!going)
                continue;
        } else {
            // A move takes the node away from its parent, so a locked parent keeps its children,
            // and the project node is never moved. A copy leaves the original in place, which is
            // why the clone branch asks canCopy instead and ignores the parent's lock.
            auto* node = dynamic_cast<QVSceneNode*>(object);
            if (node && node->getParent() && node->getParent()->isLocked(true))
                continue;
            if (dynamic_cast<QVProjectNode*>(object))
                continue;
        }
        QVPasteEntry* entry = going->getPasteEntry(going->getRootChannel());
        // Without an entry nothing would own the copy just made, so it is deleted here. The
        // original belongs to the scene and must not be.
        if (!entry) {
            if (going != object)
                delete going;
            continue;
        }
        // The copies belong to the pasteboard until a drop takes them; a
        // drag that ends elsewhere frees them with the board's list.
        if (going != object)
            entry->setOwnedByPasteboard(true);
        if (!dynamic_cast<QVFootage*>(going))
            entry->setFlags(entry->getFlags() | 0x2);
        list.append(entry);
        // The identifiers are those of the original and its descendants, not of the copy, whose
        // identifiers were renumbered. The second pass compares them with nodes found in the
        // scene, where the copy's new numbers would match nothing.
        if (QVChannelObjectRootBase* root = object->getRootChannel()) {
            const std::vector<std::uint32_t> below = root->getDescendantObjects();
            copied.insert(copied.end(), below.begin(), below.end());
        }
        copied.push_back(object->getInstanceID());
        if (auto* node = dynamic_cast<QVSceneNode*>(going)) {
            // The linked objects are collected in a list of their own and then moved to the linked
            // entries of the main list, so that they travel as partners of the dragged rows and
            // not as further dragged rows.
            QVPasteList linked;
            node->copyLinkedObjects(dynamic_cast<QVSceneNode*>(object), &linked, clone, 0);
            for (auto& partner : linked.getEntries())
                list.linkedEntries().push_back(std::move(partner));
        }
        QVRigBehavior::AddAffectingRigBehaviorsToPasteList(object, list, clone);
    }
    // The nodes the dragged ones reference come along once, unless they
    // are dragged too or lie inside what is.
    for (QVObjectManipulator* object : objects) {
        auto* node = dynamic_cast<QVSceneNode*>(object);
        if (!node || !node->canCopy() || dynamic_cast<QVProjectNode*>(node))
            continue;
        std::set<std::uint32_t> referenced;
        scene.getReferencedNodes(node->getInstanceID(), &referenced);
        for (std::uint32_t id : referenced) {
            QVSceneNode* other = scene.getNode(id);
            // The identifier joins copied once its entry is made, so a node referenced twice goes
            // along once. If A and B both reference C, C is linked to A, and the check skips it
            // when B's turn comes.
            if (!other || !other->canCopy() || id == node->getInstanceID() || contains(copied, id))
                continue;
            // The parents are walked up to the root: a node with a referenced or already listed
            // ancestor comes along inside that ancestor. If a group and a layer in it are both
            // referenced, the group alone gets an entry.
            bool inside = false;
            for (QVSceneNode* up = other->getParent(); up && !inside; up = up->getParent())
                inside = referenced.count(up->getInstanceID()) || contains(copied, up->getInstanceID());
            if (inside)
                continue;
            QVPasteEntry* entry = other->getPasteEntry(other->getRootChannel());
            if (!entry)
                continue;
            entry->setFlags(entry->getFlags() | 0x2 | 0x4);
            entry->setLinkedToID(node->getInstanceID());
            list.appendLinked(entry);
            copied.push_back(id);
        }
    }
    if (list.size() == 0)
        return false;
    return list.writeToPasteboard(board);
}

bool QVLayerListModule::writeItems(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board,
                                   unsigned modifierFlags)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (items.empty() || !scene)
        return false;
    // Copy or move is settled here, when the drag starts, and kept for the rest of it:
    // createDropInfo passes it to the drag manager, and dragEnded uses it to decide whether the
    // originals go.
    _dropClone = (modifierFlags & 0x80000) != 0;
    std::vector<QVObjectManipulator*> objects;
    for (WGOutlineItem* row : items)
        if (auto* item = dynamic_cast<QVLayerNodeWrapper*>(row))
            if (QVObjectManipulator* object = item->objectManipulator())
                objects.push_back(object);
    return writeObjects(*scene, objects, board, _dropClone);
}

// Turns the outline view's proposal, a row and a child index, into a drop kind and the node to
// land after. On a row, index 0 or −1 gives kind 1, the row itself; index 3 gives kind 3, after
// the child at position 2. The validating flag makes two positions refused while hovering that are
// let through when the drop is performed.
QVLayerListModule::DropPosition QVLayerListModule::dropPosition(QVScene* scene, QVObjectManipulator* item, long index,
                                                                bool validating)
{
    DropPosition out;
    if (!scene)
        return out;
    if (item) {
        if (index <= 0) {
            out.kind = 1;
            out.allowed = !(index == -1 && validating && dynamic_cast<QVProjectNode*>(item));
            return out;
        }
        out.kind = 3;
        if (auto* node = dynamic_cast<QVSceneNode*>(item))
            out.afterNode = dynamic_cast<QVSceneNode*>(node->getDescendantAtIndex(static_cast<std::uint32_t>(index - 1)));
        return out;
    }
    // The top-level row at a position, as the list shows them (the scene's
    // root nodes without the media and audio containers and hidden ones).
    auto topRow = [scene](long position) -> QVSceneNode* {
        QVLayerChildIterator it(scene, true, true, true, KWString());
        for (long k = 0; k < position && !it.atEnd(); ++k)
            ++it;
        // When the walk runs out of rows, or stops at something that is no scene node, the scene's
        // own root node at that position is used instead.
        if (!it.atEnd())
            if (auto* node = dynamic_cast<QVSceneNode*>(*it))
                return node;
        return scene->getRootNode(static_cast<std::uint32_t>(position));
    };
    // Neither a row nor a gap between rows was proposed, so the drop goes after the first
    // top-level row.
    if (index == -1) {
        out.kind = 3;
        out.afterNode = topRow(0);
        return out;
    }
    if (index == 0) {
        // Nothing goes before the first root row; a drop that comes anyway
        // is handed on without a place.
        out.allowed = !validating;
        out.kind = 0;
        return out;
    }
    out.kind = 3;
    out.afterNode = topRow(index - 1);
    // No top-level row at that position: the first audio layer among the roots supplies the child
    // at the same position. The search ends at that layer even if it has no such child, and then
    // afterNode stays null.
    if (!out.afterNode)
        for (QVSceneNode* root : scene->getRootNodes())
            if (auto* audio = dynamic_cast<QVAudioLayer*>(root)) {
                out.afterNode = dynamic_cast<QVSceneNode*>(audio->getDescendantAtIndex(static_cast<std::uint32_t>(index - 1)));
                break;
            }
    return out;
}

void QVLayerListModule::fillDropInfo(QVDropTargetInfo& info, QVScene* scene, QVObjectManipulator* target,
                                     QVSceneNode* afterNode, std::uint32_t kind, const std::string& columnID,
                                     std::uint32_t dragOperation, bool clone, bool replace)
{
    info.scene = scene;
    info.target = target;
    auto* targetNode = dynamic_cast<QVSceneNode*>(target);
    // A target that can hold others becomes the parent itself. Otherwise the dropped objects
    // become siblings of the node they land after, and with neither there is no parent.
    if (targetNode && targetNode->canHaveDescendants())
        info.parent = targetNode;
    else if (afterNode)
        info.parent = afterNode->getParent();
    else
        info.parent = nullptr;
    info.reference = afterNode;
    info.channel = nullptr;
    // A drop on an element's Opacity or Blend cell names the channel under the pointer; in the
    // other columns the channel stays null.
    if (auto* element = dynamic_cast<QVElement*>(target)) {
        if (columnID == "Opacity")
            info.channel = &element->getOpacityChannel();
        else if (columnID == "Blend")
            info.channel = &element->getBlendModeChannel();
    }
    info.setNoDropPoint();
    info.dragOperation = NSDragOpToQVDragOpQV(dragOperation);
    info.dropLocation = kind;
    info.targetKinds = clone ? 0x858 : 0x58;
    info.replace = replace;
    info.fromLayerList = true;
}

void QVLayerListModule::createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation,
                                       QVObjectManipulator* target, QVSceneNode* afterNode, std::uint32_t kind,
                                       WGTableColumn* column)
{
    QVDocument* document = qv_currentQVDocument();
    fillDropInfo(info, document ? document->getScene() : nullptr, target, afterNode, kind,
                 column ? column->identifier() : std::string(), dragOperation, _dropClone, _dropReplace);
    if (QVCanvasModule* canvas = canvasModule())
        if (QVGLViewer* viewer = canvas->activeView())
            info.camera = const_cast<VxCamera*>(viewer->getCamera());
}

ui::DragOperation QVLayerListModule::validateDrop(rt::Pasteboard& board, ui::DragOperation dragOperation,
                                                  WGOutlineItem* row, long index, WGTableColumn* column)
{
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(row);
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return 0;
    // Nothing lands in the project while its window shows a sheet.
    if (ui::Window* w = _outlineView ? _outlineView->window() : nullptr; w && w->attachedSheet())
        return 0;
    // A drag over the list ends an edit in progress, and the outline view takes the focus back
    // from the field editor.
    if (_outlineView && (_outlineView->isEditingName() || _outlineView->isEditingParameter())) {
        _outlineView->abortEditing();
        if (ui::Window* w = _outlineView->window())
            w->makeFirstResponder(_outlineView.get());
    }
    QVObjectManipulator* target = item ? item->objectManipulator() : nullptr;
    const DropPosition position = dropPosition(scene, target, index, true);
    if (!position.allowed)
        return 0;
    QVDropTargetInfo info;
    createDropInfo(info, dragOperation, target, position.afterNode, position.kind, column);
    QVDragManager& manager = QVDragManager::dragManager();
    const std::uint32_t operation = manager.validateDrop(board, &info);
    // The manager gets info by address, so its answer about replacing is read after validateDrop.
    // It is kept in _dropReplace, and createDropInfo feeds it into the next validation or into the
    // final drop.
    _dropReplace = info.replace || (info.contents & kQVDropContentsReplaces);
    return QVDragOpToNSDragOpQV(manager.draggingUpdated(board, &info, 0, 0, operation));
}

bool QVLayerListModule::acceptDrop(rt::Pasteboard& board, ui::DragOperation dragOperation, WGOutlineItem* row,
                                   long index, WGTableColumn* column)
{
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(row);
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return false;
    QVObjectManipulator* target = item ? item->objectManipulator() : nullptr;
    // With validating false the position is taken as it comes and its allowed flag is not looked
    // at; whether the drop goes ahead is left to the drag manager below.
    const DropPosition position = dropPosition(scene, target, index, false);
    QVDropTargetInfo info;
    createDropInfo(info, dragOperation, target, position.afterNode, position.kind, column);
    // Cleared after createDropInfo has read it and before the drop can fail, so the next drag
    // starts without this one's answer in either case.
    _dropReplace = false;
    QVDragManager& manager = QVDragManager::dragManager();
    if (manager.validateDrop(board, &info) == 0 || !manager.prepareForDragOperation(board, &info))
        return false;
    return manager.performDrop(board, &info);
}

void QVLayerListModule::dragEnded(rt::Pasteboard& board, ui::DragOperation operation)
{
    // Acts when the drag ended as a delete. A copying drag removes nothing, as the scene's own
    // objects were never on the pasteboard as the things to move.
    if (!(operation & ui::kDragOperationDelete))
        return;
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || _dropClone)
        return;
    QVDropTargetInfo info;
    info.scene = scene;
    QVDragManager::dragManager().performDelete(board, &info);
    document->postNotification(0x10);
}

std::string QVLayerListModule::nameForEditing(WGOutlineItem* item)
{
    auto* w = dynamic_cast<QVLayerNodeWrapper*>(item);
    return w ? w->nodeName().toUTF8() : std::string();
}

bool QVLayerListModule::setNameValue(WGOutlineItem* item, const std::string& name)
{
    auto* w = dynamic_cast<QVLayerNodeWrapper*>(item);
    // A name the wrapper refuses answers false and posts nothing, so the document hears of actual
    // renames only.
    if (!w || !w->setNodeName(KWString(name)))
        return false;
    if (QVDocument* document = qv_currentQVDocument())
        document->postNotification(0xC);
    return true;
}
