// Deleting objects and footage: what must go with the objects (linked
// objects, clones, rig widgets), what they leave behind (footage nobody
// uses, an empty audio master), the alerts that ask or refuse, and the
// deletion itself under one undo action.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVFactory.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Interaction.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace sceneDelete {
namespace {

/// Objects of this class (registered from outside the core) stay when the
/// footage they depend on is deleted.
constexpr KWUUID kKeptFootageDependantClassID{0xDAB733BBu, 0x21AB47E0u, 0x8874D786u, 0xD2FDDDC9u};

// Footage layers answer true on the cast alone. Any other object is matched by its factory's class
// ID, since a class registered outside the core has no type here to cast to, and an object without
// a factory counts as not kept. deleteFootageNodes uses the answer to leave such objects out of
// both its alert and its deletion.
bool isKeptFootageDependant(QVObjectManipulator* object)
{
    if (dynamic_cast<QVFootageLayer*>(object))
        return true;
    QVFactory* factory = object->getFactory();
    return factory && factory->getClassID() == kKeptFootageDependantClassID;
}

/// The names of the nodes of the set, each followed by a line break.
std::string listOfNames(QVScene& scene, const std::set<std::uint32_t>& ids)
{
    // IDs without a node are skipped, and the set's order puts the names in ascending ID order:
    // for IDs 7 and 3, the name of 3 comes first.
    std::string text;
    for (std::uint32_t id : ids)
        if (QVSceneNode* node = scene.getNode(id))
            text += node->getName().toUTF8() + "\n";
    return text;
}

/// Runs a modal warning; true only when the first button is chosen.
bool runAlert(const char* messageKey, const std::string& informative, std::initializer_list<const char*> buttonKeys)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = QVLocalizedString(messageKey).toUTF8();
    alert.informativeText = informative;
    // Button order carries meaning: the caller's first key must be the confirming button, because
    // only the first button makes the result true.
    for (const char* key : buttonKeys)
        alert.buttons.push_back(QVLocalizedString(key).toUTF8());
    return rt::Interaction::runAlertOnMainThread(alert) == rt::kAlertFirstButton;
}

/// Cancels the jobs of the user queues given and waits for those that run:
/// an audio or prefetch job looks its track or footage up by ID and then
/// reads it, so none may still run while the main thread takes nodes out of
/// the scene and frees them. A cancelled request is answered as cancelled
/// and asked for again by its view.
void stopUserJobs(std::initializer_list<std::uint32_t> queues)
{
    // Every queue is cancelled before any is waited for, so waiting on the first does not give the
    // second time to start more of its pending jobs.
    for (std::uint32_t queue : queues)
        RSNBRenderQueue::CancelUserJobs(queue, true);
    for (std::uint32_t queue : queues)
        RSNBRenderQueue::WaitForUserJobs(queue);
}

/// Records the object in undo as a deletion and deletes it; nothing for an
/// ID no object has any more.
void deleteObject(QVScene& scene, std::uint32_t id, const KWString& undoName, bool unlink)
{
    QVObjectManipulator* object = scene.getObject(id);
    if (!object)
        return;
    // The undo record must come before any unlinking or deletion, while the object still has its
    // links and its place in the scene.
    object->addToUndo(undoName, kQVUndoDeletion);
    if (auto* node = dynamic_cast<QVSceneNode*>(object)) {
        if (unlink)
            node->removeFromLinked();
        // The node may be gone once deleteThis returns, so nothing touches it afterwards.
        node->deleteThis(node->getRootChannel());
        return;
    }
    // Behaviours and effects are taken out by the node that carries them.
    QVSceneNode* owner = object->getSceneNode();
    // Owner and root channel are fetched while the object still exists. The owner receives the
    // object's root channel, not its own, and that tells it which behaviour or effect to take out.
    // An object with no separate owner deletes itself.
    QVChannelBase* root = object->getRootChannel();
    if (owner && owner != object)
        owner->deleteThis(root);
    else
        object->deleteThis(root);
}

/// Adds the linked partners of node (and of every node below it) to the
/// linked set, counting the locked ones; rig widgets go to their own set.
void collectLinksAndWidgets(QVScene& scene, QVSceneNode* node, std::set<std::uint32_t>& linked,
                            std::uint32_t& lockedLinked, std::set<std::uint32_t>& rigWidgets)
{
    auto visit = [&](QVSceneNode* n) {
        // Partners whose link is switched off are passed over, so they are neither deleted nor
        // able to block the command through a lock.
        for (std::uint32_t partnerID : n->getLinkedIDs()) {
            QVSceneNode* partner = scene.getNode(partnerID);
            if (!partner || !partner->isLinkOn())
                continue;
            linked.insert(partnerID);
            // This counts visits, not distinct partners: one locked partner linked from two
            // visited nodes adds one entry to the set but 2 to the count. deleteNodes only tests
            // whether the count is above 0, so that makes no difference there.
            if (partner->isLocked(true))
                ++lockedLinked;
        }
        if (dynamic_cast<QVRigWidget*>(n))
            rigWidgets.insert(n->getInstanceID());
    };
    visit(node);
    for (auto it = node->begin(); it != node->end(); ++it)
        if (*it)
            visit(*it);
}

} // namespace
} // namespace sceneDelete


// --- Alerts ------------------------------------------------------------------------------------

bool QVScene::alertDeleteNodeLinkedObjects(const std::set<std::uint32_t>* ids)
{
    // A null set answers false without showing an alert, which callers read as a refusal.
    if (!ids)
        return false;
    return sceneDelete::runAlert("Delete Linked Objects Confirmation", sceneDelete::listOfNames(*this, *ids),
                    {"Delete Linked Objects OK", "Delete Linked Objects Cancel"});
}

// Unlike the other confirmations, this one shows a fixed explanatory text and does not list the
// affected objects.
bool QVScene::alertDeleteNodeLinkedToAudio()
{
    return sceneDelete::runAlert("Delete Linked Objects To Audio", QVLocalizedString("Delete Linked Objects To Audio Info").toUTF8(),
                    {"Delete Linked Objects OK", "Delete Linked Objects Cancel"});
}

// Purely informative: it has a single button and returns false whatever happens, so a caller can't
// mistake it for consent.
bool QVScene::alertCantDeleteNodeLinkedObjects(const std::set<std::uint32_t>* ids)
{
    if (!ids)
        return false;
    sceneDelete::runAlert("Delete Linked Objects Locked Message", sceneDelete::listOfNames(*this, *ids), {"Delete Linked Objects Locked OK"});
    return false;
}

bool QVScene::alertCantDeleteLockedClones(const std::set<std::uint32_t>* ids)
{
    if (!ids)
        return false;
    sceneDelete::runAlert("Delete Clone Objects Locked Message", sceneDelete::listOfNames(*this, *ids), {"Delete Clone Objects Locked OK"});
    return false;
}

bool QVScene::alertDeleteClones(const std::set<std::uint32_t>* ids)
{
    if (!ids)
        return false;
    return sceneDelete::runAlert("Delete Clone Objects Confirmation", sceneDelete::listOfNames(*this, *ids),
                    {"Delete Clone Objects OK", "Delete Clone Objects Cancel"});
}

bool QVScene::alertDeleteFootageDependants(const std::set<std::uint32_t>* ids)
{
    if (!ids)
        return false;
    return sceneDelete::runAlert("Delete Footage Confirmation", sceneDelete::listOfNames(*this, *ids),
                    {"Delete Footage OK", "Delete Footage Cancel"});
}

// --- Deleting nodes -------------------------------------------------------------------------------

void QVScene::deleteNodes(const std::vector<std::uint32_t>& ids, std::uint32_t selectAfterID,
                          const KWString& undoName, std::uint32_t flags, bool showAlerts)
{
    // With nothing to delete, the selection, the running renders and the undo state stay
    // untouched.
    if (ids.empty())
        return;

    std::set<std::uint32_t> linked;
    std::set<std::uint32_t> rigWidgets;
    std::set<std::uint32_t> footage;
    std::set<std::uint32_t> clones;
    std::uint32_t lockedLinked = 0;
    // This pass only collects, and nothing changes until every check below has passed. An ID
    // without a node, such as that of an effect or a behaviour, adds nothing to the sets but is
    // still deleted later, because deleteObject looks it up with getObject.
    for (std::uint32_t id : ids) {
        QVSceneNode* node = getNode(id);
        if (!node)
            continue;
        sceneDelete::collectLinksAndWidgets(*this, node, linked, lockedLinked, rigWidgets);
        // Footage the nodes refer to is noted now, because after the deletion the nodes can no
        // longer be asked. Whether it has become unused is decided afterwards.
        std::set<std::uint32_t> referenced;
        getReferencedNodes(id, &referenced);
        for (std::uint32_t ref : referenced)
            if (dynamic_cast<QVFootage*>(getObject(ref)))
                footage.insert(ref);
        getCloneNodes(id, &clones);
    }

    // Locked linked objects refuse the whole command, whether or not alerts
    // are wanted.
    if (lockedLinked > 0 && !linked.empty()) {
        alertCantDeleteNodeLinkedObjects(&linked);
        return;
    }
    if (!linked.empty() && showAlerts) {
        // The audio question takes precedence, so with both flags set only that one is asked. With
        // neither flag set the linked objects are deleted without a question.
        if (flags & kDeleteAskLinkedToAudio) {
            if (!alertDeleteNodeLinkedToAudio())
                return;
        } else if (flags & kDeleteAskLinkedObjects) {
            if (!alertDeleteNodeLinkedObjects(&linked))
                return;
        }
    }
    // One locked clone refuses the whole command, and like the linked lock check this ignores
    // showAlerts. The alert lists the whole clone set, not just the locked ones.
    for (std::uint32_t id : clones) {
        QVObjectManipulator* clone = getObject(id);
        if (clone && clone->isLocked(true)) {
            alertCantDeleteLockedClones(&clones);
            return;
        }
    }
    // The requested IDs are handled after the lock check and before the question, so the check
    // sees the clones as collected while the question and the deletion use the reduced set.
    for (std::uint32_t id : ids)
        removeFromCloneNodes(id, &clones);
    if (!clones.empty() && showAlerts && !alertDeleteClones(&clones))
        return;

    // All early returns lie above this line, so a refused or cancelled command leaves renders
    // running and opens no capture. From here on nodes are freed, so renders and audio jobs must
    // have stopped first.
    abortRenders(true);
    sceneDelete::stopUserJobs({RSNBRenderQueue::_audioQueueID});
    startCaptureModifiedChannels(undoName);
    // The sets may overlap. An object is deleted by the first loop that reaches it, and later
    // loops find no object for its ID: a partner 9 that is also in ids goes with the linked
    // objects and is skipped in the last loop.
    for (std::uint32_t id : rigWidgets)
        sceneDelete::deleteObject(*this, id, undoName, true);
    for (std::uint32_t id : clones)
        sceneDelete::deleteObject(*this, id, undoName, true);
    for (std::uint32_t id : linked)
        sceneDelete::deleteObject(*this, id, undoName, true);
    for (std::uint32_t id : ids)
        sceneDelete::deleteObject(*this, id, undoName, true);

    // This has to follow the node deletions, since footage used by the deleted nodes can only test
    // as unused once they are gone. The result is ignored: if the user declines a footage alert,
    // the footage stays and the node deletion still stands.
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (preferences && preferences->getRemoveUnusedMedia())
        deleteUnusedFootageForNodes(&footage, undoName);
    // Checked last among the deletions, because the loops above may have removed the last audio
    // track.
    deleteUnusedMaster(undoName);

    clearSelection();
    // Looked up again by ID, because the node may itself have been deleted above. In that case, or
    // when the ID is 0, no object becomes current.
    QVSceneNode* selectAfter = selectAfterID ? getNode(selectAfterID) : nullptr;
    setCurrentObject(selectAfter);

    // A second capture nested in the one opened before the deletions. The two end calls below
    // close both, and the starts and ends must stay balanced.
    startCaptureModifiedChannels(undoName);
    getRootChannel()->recomputeTimeRangeFromChildren(true, false, true, true, false);
    endCaptureModifiedChannels();
    endCaptureModifiedChannels();
    postNotification(0x30);
}

void QVScene::deleteSelected(const KWString& undoName, std::uint32_t flags)
{
    // False here means the user declined to delete the objects that depend on the selected
    // footage, and then the rest of the selection stays too. The footage goes before the pointers
    // below are gathered, so the list is built from the selection that remains.
    if (!deleteSelectedFootage(undoName))
        return;

    std::vector<QVObjectManipulator*> selected;
    for (auto it = begin_all_sel(); it != end_all_sel(); ++it)
        if (*it)
            selected.push_back(*it);
    // 0 stands for no object to select. The first selected object's node is the candidate, and it
    // survives only if every ID added in the loop below belongs to it: deleting two effects of
    // node 12 keeps 12, while adding an effect of node 15 resets it to 0.
    std::uint32_t selectAfterID = 0;
    if (!selected.empty())
        if (QVSceneNode* node = selected.front()->getSceneNode())
            selectAfterID = node->getInstanceID();

    std::vector<std::uint32_t> ids;
    for (QVObjectManipulator* object : selected) {
        if (!object->canDelete())
            continue;
        auto* group = dynamic_cast<QVGroup*>(object);
        // A group that holds something locked is itself kept, and only its unlocked descendants
        // are added to the list. The candidate's address is passed along so that the call can
        // change it too.
        if (group && group->hasLockedDescendant(true)) {
            group->getUnlockedDescendants(true, ids, &selectAfterID);
            continue;
        }
        ids.push_back(object->getInstanceID());
        QVSceneNode* node = object->getSceneNode();
        if (!node || node->getInstanceID() != selectAfterID)
            selectAfterID = 0;
    }
    deleteNodes(ids, selectAfterID, undoName, flags, true);
}

// One deletable object is enough, as deleteSelected skips those that can't be deleted.
bool QVScene::validateDeleteSelected()
{
    for (auto it = begin_all_sel(); it != end_all_sel(); ++it)
        if (*it && (*it)->canDelete())
            return true;
    return false;
}

// --- Footage ------------------------------------------------------------------------------------

bool QVScene::deleteSelectedFootage(const KWString& undoName)
{
    // Locked footage is left out silently. With no unlocked footage selected the list is empty and
    // deleteFootageNodes answers true, so deleteSelected carries on.
    std::vector<std::uint32_t> ids;
    for (auto it = begin_sel(); it != end_sel(); ++it)
        if (auto* footage = dynamic_cast<QVFootage*>(*it); footage && !footage->isLocked(false))
            ids.push_back(footage->getInstanceID());
    return deleteFootageNodes(ids, undoName);
}

bool QVScene::deleteFootageNodes(const std::vector<std::uint32_t>& footageIDs, const KWString& undoName)
{
    // An empty list counts as success. False is reserved for a declined alert.
    if (footageIDs.empty())
        return true;

    // The dependants of all the footage are merged into a local set, so an object using two of the
    // items is listed and deleted once, and the deletion loops don't walk the scene's own sets
    // while objects disappear.
    std::set<std::uint32_t> dependants;
    for (std::uint32_t id : footageIDs) {
        const std::set<std::uint32_t>* found = getDependantNodes(id);
        if (!found)
            continue;
        for (std::uint32_t dependantID : *found) {
            QVSceneNode* node = getNode(dependantID);
            if (node && !sceneDelete::isKeptFootageDependant(node))
                dependants.insert(dependantID);
        }
    }
    if (!dependants.empty() && !alertDeleteFootageDependants(&dependants))
        return false;

    // Settled before the deletion, while the current object certainly still exists and its ID can
    // be read.
    bool currentAffected = false;
    if (QVSceneNode* current = getCurrentObject()) {
        const std::uint32_t currentID = current->getInstanceID();
        currentAffected = dependants.count(currentID) != 0 ||
                          std::find(footageIDs.begin(), footageIDs.end(), currentID) != footageIDs.end();
    }

    // The prefetch queue is stopped as well as the audio queue here, because prefetch jobs read
    // the footage that is about to be freed.
    sceneDelete::stopUserJobs({RSNBRenderQueue::_audioQueueID, RSNBRenderQueue::_prefetchQueueID});
    abortRenders(true);
    startCaptureModifiedChannels(undoName);
    // Dependants go before the footage they use. Neither loop unlinks, and an ID in both lists is
    // skipped the second time.
    for (std::uint32_t id : dependants)
        sceneDelete::deleteObject(*this, id, undoName, false);
    for (std::uint32_t id : footageIDs)
        sceneDelete::deleteObject(*this, id, undoName, false);
    endCaptureModifiedChannels();

    // The selection is dropped only when the current object was among the deleted. Otherwise the
    // user's selection is left as it was.
    if (currentAffected) {
        clearSelection();
        setCurrentObject(nullptr);
        postNotification(0x30);
    } else {
        postNotification(0x10);
    }
    return true;
}

// Gathers IDs first, so no deletion happens while the scene's footage iterator is in use.
std::vector<std::uint32_t> QVScene::unusedFootageIDs()
{
    std::vector<std::uint32_t> ids;
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it && !(*it)->isInUse())
            ids.push_back((*it)->getInstanceID());
    return ids;
}

// Restricted to unused footage whose URL is that of the default drop zone media; other unused
// footage is left for deleteUnusedFootage.
bool QVScene::deleteUnusedDropZoneFootage(const KWString& undoName)
{
    std::vector<std::uint32_t> ids;
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it && !(*it)->isInUse() && QVImageElement::isDefaultDropZoneFootage((*it)->getURL()))
            ids.push_back((*it)->getInstanceID());
    return deleteFootageNodes(ids, undoName);
}

bool QVScene::deleteUnusedFootage(const KWString& undoName)
{
    return deleteFootageNodes(unusedFootageIDs(), undoName);
}

// Tests only the given IDs, so footage that was already unused for other reasons is not swept up.
// IDs that no longer name footage are skipped.
bool QVScene::deleteUnusedFootageForNodes(const std::set<std::uint32_t>* ids, const KWString& undoName)
{
    if (!ids)
        return false;
    std::vector<std::uint32_t> unused;
    for (std::uint32_t id : *ids)
        if (auto* footage = dynamic_cast<QVFootage*>(getObject(id)); footage && !footage->isInUse())
            unused.push_back(id);
    return deleteFootageNodes(unused, undoName);
}

bool QVScene::deleteUnusedMaster(const KWString& undoName)
{
    // One remaining audio track is enough to keep both master and layer. True means that no track
    // was left, even if there was no master or layer to delete.
    if (begin_t<QVAudioTrack>() != end_t<QVAudioTrack>())
        return false;
    auto master = begin_t<QVAudioMasterTrack>();
    if (master != end_t<QVAudioMasterTrack>() && *master)
        sceneDelete::deleteObject(*this, (*master)->getInstanceID(), undoName, false);
    // The layer is looked up only after the master is gone, so this iterator is not held across
    // that deletion.
    auto layer = begin_t<QVAudioLayer>();
    if (layer != end_t<QVAudioLayer>() && *layer)
        sceneDelete::deleteObject(*this, (*layer)->getInstanceID(), undoName, false);
    return true;
}
