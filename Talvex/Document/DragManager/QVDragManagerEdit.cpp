// Cut, copy, paste and delete of scene objects through the pasteboard.

#include <Talvex/Document/DragManager/QVDragManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVFactoryCopy.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>

#include <runtime/Pasteboard.h>

#include <algorithm>
#include <set>

namespace {

// Null when there is no application object, no current document or no scene in it; the member
// functions below test for that before they touch anything.
QVScene* editCurrentScene()
{
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    return document ? document->getScene() : nullptr;
}

// A null board means the general pasteboard, so callers pass a board only to work on a private
// one.
rt::Pasteboard& editBoard(rt::Pasteboard* board) { return board ? *board : rt::Pasteboard::general(); }

// Takes a snapshot of the selection without its null entries. The loops below walk this vector
// rather than the scene's own iterators, because drops and deselect() can change the selection
// while they run.
std::vector<QVObjectManipulator*> editSelection(QVScene& scene)
{
    std::vector<QVObjectManipulator*> objects;
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it)
        if (*it)
            objects.push_back(*it);
    return objects;
}

/// A copy of object for the pasteboard (unlocked when the original is
/// locked), or null.
QVObjectManipulator* editCopyOf(QVObjectManipulator* object)
{
    auto* copy = QVFactoryCopyAs<QVObjectManipulator>(object, 0);
    if (!copy)
        return nullptr;
    if (object->isLocked(true))
        copy->unlock();
    return copy;
}

/// The paste check's filter or behaviour key: its scene node.
QVSceneNode* editAttachmentNode(QVObjectManipulator* object)
{
    if (dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object))
        return object->getSceneNode();
    return nullptr;
}

// Either argument being null counts as different. The paste loop relies on this: its first filter
// or behaviour is compared with a null previous node and so is never skipped.
bool editSameNode(const QVSceneNode* a, const QVSceneNode* b)
{
    return a && b && a->getInstanceID() == b->getInstanceID() && a->getName() == b->getName() &&
           a->getFactory() == b->getFactory();
}

/// Fills target and channel of info for a paste onto object.
void editAim(QVDropTargetInfo& info, QVObjectManipulator* object, bool intoParent)
{
    info.dropLocation = 1;
    // The order of the tests matters: a scene node is aimed at directly or through its parent, a
    // filter or behaviour through its owning node plus its own root channel, and anything else as
    // itself. Only the second case writes info.channel, so a channel left from an earlier call
    // survives the other two unless the caller clears it.
    if (auto* node = dynamic_cast<QVSceneNode*>(object)) {
        info.target = intoParent ? node->getParent() : node;
    } else if (QVSceneNode* owner = editAttachmentNode(object)) {
        info.target = owner;
        info.channel = object->getRootChannel();
    } else {
        info.target = object;
    }
}

QVAudioLayer* editFirstAudioLayer(QVScene& scene)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (auto* layer = dynamic_cast<QVAudioLayer*>(node))
            return layer;
    return nullptr;
}

} // namespace

// --- Copy --------------------------------------------------------------------------------------

void QVDragManager::copyObjectsReferencedBy(std::uint32_t id, QVScene* scene, QVPasteList* list,
                                            std::vector<std::uint32_t>* copiedIDs)
{
    if (!scene || !list || !copiedIDs)
        return;
    // Adds the nodes that object id refers to as linked entries, each tagged with id. copiedIDs is
    // shared by all calls for one copy: it is read to avoid duplicates and extended for the next
    // call.
    std::set<std::uint32_t> referenced;
    scene->getReferencedNodes(id, &referenced);
    auto copiedAlready = [&](std::uint32_t other) {
        return std::find(copiedIDs->begin(), copiedIDs->end(), other) != copiedIDs->end();
    };
    for (std::uint32_t other : referenced) {
        // Two selected objects that refer to the same node produce one linked entry, since the
        // first call records the node's ID.
        if (other == id || copiedAlready(other))
            continue;
        QVSceneNode* node = scene->getNode(other);
        if (!node || !node->canCopy())
            continue;
        // A node below another referenced or copied node gets no entry of its own, because it
        // travels inside that ancestor. If group 7 and its child 9 are both referenced, the walk
        // up from 9 finds 7 in the set and only 7 can get an entry.
        bool underCopied = false;
        for (QVSceneNode* up = node->getParent(); up && !underCopied; up = up->getParent())
            underCopied = referenced.count(up->getInstanceID()) || copiedAlready(up->getInstanceID());
        if (underCopied)
            continue;
        QVObjectManipulator* copy = editCopyOf(node);
        if (!copy)
            continue;
        QVPasteEntry* entry = QVPasteEntry::ownedEntryOfCopy(copy);
        if (!entry)
            continue;
        // The flag is added to those the entry already has, and the linked ID names the object
        // that caused this copy.
        entry->setFlags(entry->getFlags() | kQVPasteEntryLinkedPartner);
        entry->setLinkedToID(id);
        list->appendLinked(entry);
        copiedIDs->push_back(other);
    }
}

void QVDragManager::copy(rt::Pasteboard* board)
{
    QVScene* scene = editCurrentScene();
    if (!scene)
        return;
    const std::vector<QVObjectManipulator*> selection = editSelection(*scene);
    if (selection.empty())
        return;
    QVPasteList list;
    std::vector<std::uint32_t> copiedIDs;
    for (QVObjectManipulator* object : selection) {
        // A child of a selected parent is left out here because the parent's copy already contains
        // it; a separate entry would paste it twice.
        if (!object->canCopy() || object->isAnyParentSelected() || dynamic_cast<QVAudioMasterTrack*>(object))
            continue;
        if (auto* image = dynamic_cast<QVImageElement*>(object); image && image->isLockedDropZone())
            continue;
        QVObjectManipulator* copy = editCopyOf(object);
        if (!copy)
            continue;
        copy->appendCopyToName();
        if (QVChannelObjectRootBase* root = copy->getRootChannel())
            root->setNameUnset(true);
        QVPasteEntry* entry = QVPasteEntry::ownedEntryOfCopy(copy);
        if (!entry)
            continue;
        if (!dynamic_cast<QVFootage*>(copy))
            entry->setFlags(entry->getFlags() | 0x2);
        list.append(entry);
        // The IDs come from the original, not the copy, because the reference pass below looks up
        // nodes in the scene by their original IDs.
        if (QVChannelObjectRootBase* root = object->getRootChannel()) {
            const std::vector<std::uint32_t> below = root->getDescendantObjects();
            copiedIDs.insert(copiedIDs.end(), below.begin(), below.end());
        }
        if (auto* node = dynamic_cast<QVSceneNode*>(copy)) {
            // The objects linked to the original come along as linked
            // entries.
            QVPasteList linked;
            // Partners are gathered in a temporary list and then moved across, so their entries
            // change owner and end up among the linked entries, apart from the selected objects.
            node->copyLinkedObjects(dynamic_cast<QVSceneNode*>(object), &linked, true, 0);
            for (auto& partner : linked.getEntries())
                list.linkedEntries().push_back(std::move(partner));
        }
        QVRigBehavior::AddAffectingRigBehaviorsToPasteList(object, list, true);
    }
    // This needs a second pass: copiedIDs must hold the descendants of the whole selection first,
    // or a node referenced by an early object and contained in a later one would be copied twice.
    // Objects with a selected parent are not skipped here, so their references are followed too.
    for (QVObjectManipulator* object : selection)
        if (object->canCopy() && dynamic_cast<QVSceneNode*>(object) && !dynamic_cast<QVAudioMasterTrack*>(object))
            copyObjectsReferencedBy(object->getInstanceID(), scene, &list, &copiedIDs);
    list.writeToPasteboard(editBoard(board));
}

void QVDragManager::cut(rt::Pasteboard* board, std::uint32_t flags)
{
    QVScene* scene = editCurrentScene();
    if (!scene)
        return;
    // The copy has to come first, as it reads the selection that the next call deletes.
    copy(board);
    scene->deleteSelected(QVLocalizedString("Undo Cut"), flags);
}

// --- Paste -------------------------------------------------------------------------------------

void QVDragManager::paste(QVDropTargetInfo* info, rt::Pasteboard* board)
{
    // Pasting has two stages. Each selected object is first asked whether it accepts the
    // pasteboard; if all do, each gets a drop, otherwise a single drop goes to a fallback target
    // chosen from the selection and the pasted content.
    QVScene* scene = editCurrentScene();
    if (!scene || !info)
        return;
    rt::Pasteboard& pb = editBoard(board);
    info->scene = scene;
    convertPasteboard(pb, false);
    const std::vector<QVObjectManipulator*> selection = editSelection(*scene);
    info->setNoDropPoint();
    info->targetKinds |= kQVDropReusesFootage;
    // The conversion started above must be finished before the list is read from the pasteboard.
    waitForConversionToComplete(pb, false);
    {
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(pb);
        examinePasteList(list.get());
    }

    bool allAudioTracks = true;
    bool noRootNode = true;
    // An empty selection starts as false, so it goes straight to the fallback.
    bool everyOneAccepts = !selection.empty();
    const bool intoParent = (info->targetKinds & kQVDropPasteIntoParent) != 0;
    for (QVObjectManipulator* object : selection) {
        editAim(*info, object, intoParent);
        if (!dynamic_cast<QVAudioTrack*>(object))
            allAudioTracks = false;
        if (auto* node = dynamic_cast<QVSceneNode*>(object); node && scene->isRootNode(node))
            noRootNode = false;
        // The flags above are updated before this test so that the refusing object still counts
        // towards the fallback choice. Objects after it are not looked at.
        if (validateDrop(pb, info) == 0) {
            everyOneAccepts = false;
            break;
        }
    }
    // No drop is made until the whole selection has been validated, so a refusal by the last
    // object cannot leave the earlier ones already pasted into.
    if (everyOneAccepts) {
        QVSceneNode* lastAttachmentNode = nullptr;
        bool skipping = false;
        for (QVObjectManipulator* object : selection) {
            QVSceneNode* attachmentNode = editAttachmentNode(object);
            if (attachmentNode) {
                // Several filters or behaviours of one node stand for that node, which takes the
                // paste once. With two filters on node A followed by one on node B, the second is
                // skipped and the drops go to A and B.
                if (editSameNode(attachmentNode, lastAttachmentNode)) {
                    skipping = true;
                    continue;
                }
                skipping = false;
                lastAttachmentNode = attachmentNode;
            } else if (skipping) {
                continue;
            }
            // Clears the channel of the previous filter or behaviour, which editAim would
            // otherwise leave in place for a scene node.
            info->channel = nullptr;
            editAim(*info, object, intoParent);
            if (prepareForDragOperation(pb, info))
                performDrop(pb, info);
        }
        scene->postNotification(0x30);
        return;
    }
    // The fallback.
    if (info->targetKinds & kQVDropIntoExpose)
        return;
    info->target = nullptr;
    // Audio goes to the first audio layer among the root nodes when the examined selection is all
    // audio tracks, or when nothing is selected and the pasteboard holds only audio tracks.
    // Without such a layer the target stays null.
    if ((!selection.empty() && allAudioTracks) || (selection.empty() && _pastingOnlyAudioTracks)) {
        info->target = editFirstAudioLayer(*scene);
    } else if (_pastingOnlyFootage) {
        // Footage is given a parent instead of a target, which stays null.
        info->parent = scene->getActiveLayer();
    } else if (!((!noRootNode || selection.empty()) && _pastingOnlyLightsOrCameras)) {
        // Lights or cameras alone keep a null target when nothing is selected or a root node was
        // seen; with only non-root objects selected they go to the active layer, as other content
        // does.
        info->target = scene->getActiveLayer();
    }
    info->channel = nullptr;
    info->dropLocation = 1;
    if (validateDrop(pb, info) != 0 && prepareForDragOperation(pb, info))
        performDrop(pb, info);
    for (QVObjectManipulator* object : selection)
        if (scene->getObject(object->getInstanceID()) == object)
            object->deselect();
    scene->postNotification(0x30);
}

bool QVDragManager::validatePaste(QVDropTargetInfo* info, rt::Pasteboard* board)
{
    // A dry run of paste() that stops at validation. It still converts the pasteboard and writes
    // to info. Its target choice has to stay in step with paste(), or the command's enabled state
    // and its effect drift apart.
    QVScene* scene = editCurrentScene();
    if (!scene || !info)
        return false;
    rt::Pasteboard& pb = editBoard(board);
    info->scene = scene;
    convertPasteboard(pb, false);
    const std::vector<QVObjectManipulator*> selection = editSelection(*scene);
    info->setNoDropPoint();
    info->targetKinds |= kQVDropReusesFootage;
    waitForConversionToComplete(pb, false);
    {
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(pb);
        examinePasteList(list.get());
    }
    bool allAudioTracks = true;
    bool noRootNode = true;
    bool everyOneAccepts = !selection.empty();
    for (QVObjectManipulator* object : selection) {
        if (dynamic_cast<QVRotoshape*>(object)) {
            // A shape is no audio track: the paste falls back onto the
            // active layer, not the first audio layer (which would leave
            // Paste disabled over a shape that takes it).
            allAudioTracks = false;
            everyOneAccepts = false;
            break;
        }
        editAim(*info, object, false);
        if (!dynamic_cast<QVAudioTrack*>(object))
            allAudioTracks = false;
        if (auto* node = dynamic_cast<QVSceneNode*>(object); node && scene->isRootNode(node))
            noRootNode = false;
        if (validateDrop(pb, info) == 0) {
            everyOneAccepts = false;
            break;
        }
    }
    if (everyOneAccepts)
        return true;
    info->target = nullptr;
    // Footage has no branch of its own here: it is validated against the active layer as target.
    if ((!selection.empty() && allAudioTracks) || (selection.empty() && _pastingOnlyAudioTracks))
        info->target = editFirstAudioLayer(*scene);
    else if (!((!noRootNode || selection.empty()) && _pastingOnlyLightsOrCameras))
        info->target = scene->getActiveLayer();
    info->channel = nullptr;
    info->dropLocation = 1;
    return validateDrop(pb, info) != 0;
}

// --- Delete ------------------------------------------------------------------------------------

bool QVDragManager::performDelete(rt::Pasteboard& board, QVDropTargetInfo* info)
{
    convertPasteboard(board, false);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return false;
    QVScene* scene = editCurrentScene();
    if (!scene)
        return false;
    auto manipulatorOf = [](const QVPasteEntry* entry) {
        return entry ? dynamic_cast<QVObjectManipulator*>(entry->getInstance()) : nullptr;
    };
    // The owner starts as the scene node of the first entry and survives only if every deleted
    // object shares it. Nodes 5 and 5 give owner 5; with 5, 8, 5 the second entry sets it to 0,
    // and the third, differing from 0, leaves it there.
    std::uint32_t owner = 0;
    if (QVObjectManipulator* first = manipulatorOf(list->at(0)))
        if (QVSceneNode* node = first->getSceneNode())
            owner = node->getInstanceID();
    std::vector<std::uint32_t> ids;
    for (const auto& entry : list->getEntries()) {
        QVObjectManipulator* object = manipulatorOf(entry.get());
        // Locked objects are passed over and stay in the scene, as do entries that hold no
        // manipulator.
        if (!object || object->isLocked(true))
            continue;
        ids.push_back(object->getInstanceID());
        if (QVSceneNode* node = object->getSceneNode(); node && node->getInstanceID() != owner)
            owner = 0;
    }
    const KWString undoName = QVLocalizedString("Undo Cut");
    // The pasteboard objects only supply IDs; the scene deletes its own nodes by them, through a
    // separate call when footage is being deleted.
    if (info && (info->targetKinds & kQVDropDeletesFootage))
        scene->deleteFootageNodes(ids, undoName);
    else
        scene->deleteNodes(ids, owner, undoName, 0, true);
    // True means that a list and a scene were found, even if no ID was collected.
    return true;
}
