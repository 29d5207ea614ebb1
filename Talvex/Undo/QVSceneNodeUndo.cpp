/*
 * Records and replays additions, deletions, moves and state changes of scene nodes, behaviours and
 * effects. Records hold IDs rather than pointers to live objects and look them up again at each
 * Swap, which applies the kept step and then leaves the record describing the opposite one. A
 * deleted scene node is itself kept, handed over through a table of claims, whereas behaviours and
 * effects are kept as copies. Places are stored as a parent and the ID of the element before, so
 * they fit only when records are replayed in reverse order.
 */
#include <Talvex/Undo/QVSceneNodeUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/Undo/QVLastModifiedChannelsUndo.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>

#include <runtime/UndoManager.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

/// Copy flags of the records' copies (none takes a new ID).
constexpr std::uint32_t kCopyForSwap = 1;
constexpr std::uint32_t kCopyOfState = 9;
constexpr std::uint32_t kCopyOfObject = 8;

/// The tracker behaviours' class (the behaviours bundle registers it).
constexpr KWUUID kUndoTrackerBehaviorClass{0x010F9F91u, 0x922F11D7u, 0x9E560003u, 0x9366FB58u};

QVBehaviorUndo::WindowRefresh& trackerControlsRefresh()
{
    // Empty until a refresh is registered, so callers test it before the call. Being a local
    // static, it is built on first use.
    static QVBehaviorUndo::WindowRefresh refresh;
    return refresh;
}

/// The records that wait for a node to be deleted, by node. Main thread.
std::unordered_map<const QVSceneNode*, QVSceneNodeUndo*>& claims()
{
    // The table owns neither nodes nor records. A node has at most one entry, and a record's
    // destructor takes its own entry out.
    static std::unordered_map<const QVSceneNode*, QVSceneNodeUndo*> map;
    return map;
}

/// A copy of object made by its factory with flags, as T (null when the
/// object has no factory or the copy is of another kind).
template <class T>
std::unique_ptr<T> copyOf(T& object, std::uint32_t flags)
{
    return std::unique_ptr<T>(QVFactoryCopyAs<T>(&object, flags));
}

/// The ID of the element before `item` in [first, last); 0 when it is first
/// or missing.
template <class List, class Item>
std::uint32_t idBefore(const List& list, const Item* item)
{
    // In a list with IDs 4, 7, 9 the item 9 gives 7 and the item 4 gives 0. Callers store that 0
    // as the place at the front.
    std::uint32_t previous = 0;
    for (const auto* element : list) {
        if (element == item)
            return previous;
        previous = element ? element->getInstanceID() : 0;
    }
    return 0;
}

QVSceneNode* findNode(QVScene* scene, std::uint32_t id)
{
    // ID 0 stands for no node and is not looked up.
    return scene && id ? scene->getNode(id) : nullptr;
}

QVDocument* currentDocument() { return theApp ? theApp->getCurrentDoc() : nullptr; }

void abortRenders(QVScene* scene, bool includeRunning)
{
    if (QVRenderManager* renders = scene ? scene->getRenderManager() : nullptr)
        renders->abort(includeRunning);
}

void post(QVScene* scene, std::initializer_list<std::uint32_t> words)
{
    // Without a scene or a document the words are dropped silently.
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    for (std::uint32_t word : words)
        document->postNotification(word);
}

/// Puts node into parent's masks (mask) or descendants after the node with
/// predecessorID, or among the scene's roots without a parent.
void insertNode(QVScene& scene, QVSceneNode* parent, QVSceneNode* node, bool mask, std::uint32_t predecessorID)
{
    // Null both for ID 0 and for a predecessor that has since left the scene.
    QVSceneNode* predecessor = findNode(&scene, predecessorID);
    if (parent) {
        if (mask)
            parent->addMaskAfter(node, predecessor);
        else
            parent->addDescendantAfter(node, predecessor);
        parent->dirty();
        return;
    }
    QVSceneNodeList& roots = scene.getRootNodes();
    // Among the roots, 0 has to mean the front. With roots 4 and 7, predecessor 0 puts the node
    // before 4, and predecessor 4 puts it between them.
    if (predecessorID == 0 && !roots.empty() && roots.front())
        scene.addRootNodeBefore(node, roots.front());
    else
        scene.addRootNodeAfter(node, predecessor);
}

bool hasID(const std::vector<std::uint32_t>& ids, std::uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

/// Puts id into node's linked IDs at place (at the end past it).
void insertLinkedID(QVSceneNode& node, std::uint32_t id, std::size_t place)
{
    // A copy, because the removals below change the list the node returns. The list is emptied and
    // refilled in the new order: IDs 3, 5 with 8 at place 1 become 3, 8, 5.
    std::vector<std::uint32_t> ids = node.getLinkedIDs();
    for (std::uint32_t old : ids)
        node.removeLinkedID(old);
    // The place is clamped before the cast, so SIZE_MAX, the mark for an unknown place, means the
    // end and never becomes a bad offset.
    ids.insert(ids.begin() + std::ptrdiff_t(std::min(place, ids.size())), id);
    for (std::uint32_t each : ids)
        node.addLinkedID(each);
}

} // namespace

// --- Recording ---------------------------------------------------------------------------------

void QVSceneNodeUndo::record(QVScene* scene, const KWString& description, const KWString& objectName,
                             const std::function<QVUndoAction*()>& make)
{
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    rt::UndoManager* undo = document ? document->getUndoManager() : nullptr;
    // Without an undo manager, or while it takes no records, the record
    // would be dropped at once; not making it leaves a deleted node to be
    // deleted.
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    // Read before a group is opened here, which would change it. Level 0 means no group was open,
    // so the last-modified record goes in once, at the start of the outermost group, and is
    // therefore undone last.
    const int level = undo->groupingLevel();
    // During a temporary undo or a plug-in callback no group is opened, and the record goes in
    // without one of its own.
    const bool temporary = document->isInTemporaryUndo() || document->isInPlugInCallback();
    if (!temporary) {
        document->beginUndoGroup(description);
        if (level == 0)
            document->addToUndo(new QVLastModifiedChannelsUndo(scene, document->getLastModifiedChannels()),
                                objectName);
    }
    // The record is made only here, once it is certain to be taken, since making a deletion record
    // already claims the node.
    document->addToUndo(make(), description.empty() ? objectName : description);
    if (!temporary)
        document->endUndoGroup();
}

// --- Scene nodes -------------------------------------------------------------------------------

std::uint32_t QVSceneNodeUndo::getPredecessor(QVSceneNode* node)
{
    if (!node)
        return 0;
    // The mask flag picks the list to search, so it must agree with the list the node is really
    // in; moveBack adjusts the flag before it calls this.
    if (QVSceneNode* parent = node->getParent())
        return node->isMask() ? idBefore(parent->maskList(), node) : idBefore(parent->descendantList(), node);
    QVScene* scene = node->getScene();
    return scene ? idBefore(scene->getRootNodes(), node) : 0;
}

QVSceneNodeUndo::QVSceneNodeUndo(QVSceneNode* node, int kind_, const KWString& name)
    : QVSceneNodeUndo(node, kind_, name, true)
{
}

QVSceneNodeUndo::QVSceneNodeUndo(QVSceneNode* node, int kind_, const KWString& name, bool copiesState)
    : QVUndoAction(name, kind_, node ? node->getInstanceID() : 0), kind(kind_)
{
    if (!node)
        return;
    // The place is read from the live tree, so the record has to be made before the node is moved
    // or deleted.
    nodeID = node->getInstanceID();
    parentID = node->getParent() ? node->getParent()->getInstanceID() : 0;
    predecessorID = getPredecessor(node);
    scene = node->getScene();
    if (kind == kQVUndoDeletion) {
        // Needs scene to be set already, because the partners are looked up in it.
        noteLinks(*node);
        if (scene)
            if (const std::set<std::uint32_t>* set = scene->getDependantNodes(nodeID))
                dependants = *set;
        // No copy is made for a deletion: saved stays empty until the node itself arrives through
        // adoptDeletedNode.
        claim(node);
    } else if (kind == kQVUndoState && copiesState) {
        // While saved is empty, as it is without copiesState, swapState changes nothing.
        saved = copyOf<QVSceneNode>(*node, kCopyOfState);
    }
}

QVSceneNodeUndo::~QVSceneNodeUndo() { unclaim(); }

void QVSceneNodeUndo::claim(QVSceneNode* node)
{
    unclaim();
    _claimed = node;
    // Replaces the entry of another record that waited for the same node. That record still has
    // its _claimed set, which is why unclaim checks whose entry it finds.
    claims()[node] = this;
}

void QVSceneNodeUndo::unclaim()
{
    if (!_claimed)
        return;
    auto at = claims().find(_claimed);
    // A later record may have taken over the claim; erasing its entry here would stop it from
    // getting the node.
    if (at != claims().end() && at->second == this)
        claims().erase(at);
    _claimed = nullptr;
}

// True means the record now owns the node, so the caller must not delete it. False means no record
// waits for it and it stays the caller's.
bool QVSceneNodeUndo::adoptDeletedNode(QVSceneNode* node)
{
    auto at = claims().find(node);
    if (at == claims().end())
        return false;
    QVSceneNodeUndo* record = at->second;
    claims().erase(at);
    record->_claimed = nullptr;
    record->saved.reset(node);
    return true;
}

void QVSceneNodeUndo::forgetNode(const QVSceneNode* node)
{
    // The waiting record loses its claim without receiving the node, so a deletion record with
    // nothing saved has nothing to restore.
    auto at = claims().find(node);
    if (at == claims().end())
        return;
    at->second->_claimed = nullptr;
    claims().erase(at);
}

void QVSceneNodeUndo::noteLinks(QVSceneNode& node)
{
    _linkedIDs = node.getLinkedIDs();
    _linked = node.isLinked();
    // Runs parallel to _linkedIDs: entry k is this node's place in the list of partner k. For node
    // 5 and a partner listing 2, 5, 9 the place is 1; SIZE_MAX marks a partner that is gone or
    // does not list the node.
    _placesInPartners.clear();
    const std::uint32_t id = node.getInstanceID();
    for (std::uint32_t partnerID : _linkedIDs) {
        QVSceneNode* partner = findNode(scene, partnerID);
        const std::vector<std::uint32_t>* theirs = partner ? &partner->getLinkedIDs() : nullptr;
        // The empty iterator only gives the expression a value; the next line tests theirs before
        // it looks at it.
        const auto at = theirs ? std::find(theirs->begin(), theirs->end(), id) : std::vector<std::uint32_t>::const_iterator();
        _placesInPartners.push_back(theirs && at != theirs->end() ? std::size_t(at - theirs->begin()) : SIZE_MAX);
    }
}

void QVSceneNodeUndo::Swap()
{
    QVUndoAction::Swap();
    if (!scene)
        return;
    // Comes before the first change, so renders are told to stop before nodes are replaced, moved
    // or removed under them.
    abortRenders(scene, true);
    // removeAdded and restoreDeleted change kind when they succeed, so the next Swap takes the
    // other of the two branches. State and move records keep their kind and exchange their
    // contents.
    switch (kind) {
    case kQVUndoState: swapState(); break;
    case kQVUndoAddition: removeAdded(); break;
    case kQVUndoDeletion: restoreDeleted(); break;
    case kQVUndoMove:
    case kQVUndoMoveOutOfGroup:
    case kQVUndoPlaceAndRole: moveBack(); break;
    default: post(scene, {0x0C}); break;
    }
}

QVSceneNode* QVSceneNodeUndo::findRecordedNode() const { return findNode(scene, nodeID); }

void QVSceneNodeUndo::swapState()
{
    QVSceneNode* node = findNode(scene, nodeID);
    if (!node || !saved)
        return;
    // The present state is copied before anything is touched. If the copy fails the node stays as
    // it is, since a restore without it could not be redone.
    std::unique_ptr<QVSceneNode> current = copyOf<QVSceneNode>(*node, kCopyForSwap);
    if (!current)
        return;
    // The two notices on the root channel must enclose the whole restore.
    node->getRootChannel()->undoWillReplace();
    node->restoreStateForUndo(*saved);
    node->getRootChannel()->undoDidReplace();
    node->dirty();
    // Only now, because the restore above still reads the old saved node.
    saved = std::move(current);
    node->didUndoLastChange();
    const auto drawsThroughOthers = [](QVSceneNode& n) {
        return !n.getEffects().empty() || n.getNumVisibleBehaviors() > 0;
    };
    // Both states count: when an undo takes away the node's last effect, node has none but saved,
    // which now holds the replaced state, still does.
    if (drawsThroughOthers(*node) || drawsThroughOthers(*saved))
        post(scene, {0x10});
    if (dynamic_cast<QVRotoshape*>(node) || dynamic_cast<QVImageElement*>(node))
        post(scene, {0x80000});
    post(scene, {0x0C});
}

void QVSceneNodeUndo::removeAdded()
{
    QVSceneNode* node = findNode(scene, nodeID);
    if (!node)
        return;
    // Where it is now is where a redo puts it back.
    parentID = node->getParent() ? node->getParent()->getInstanceID() : 0;
    predecessorID = getPredecessor(node);
    // Must come before the unlinking below, which would leave no links to note.
    noteLinks(*node);
    if (node->isLinked()) {
        node->removeFromLinked();
        node->unlink();
    }
    // Read now, because node is not to be used after deleteThis.
    QVSceneNode* formerParent = node->getParent();
    // With the claim in place, the deletion can hand the node to this record through
    // adoptDeletedNode. If it does not, the unclaim below removes the entry and a redo finds
    // nothing saved.
    claim(node);
    node->deleteThis(node->getRootChannel());
    unclaim();
    if (auto* group = dynamic_cast<QVGroup*>(formerParent))
        group->dirty();
    kind = kQVUndoDeletion;
    post(scene, {0x30, 0x0C});
}

void QVSceneNodeUndo::restoreDeleted()
{
    if (!saved) {
        // The deletion never happened (or the node went another way): there
        // is nothing to put back.
        unclaim();
        return;
    }
    // Null for a former root and for a parent that is no longer in the scene; insertNode then uses
    // the root list.
    QVSceneNode* parent = findNode(scene, parentID);
    // The record gives up ownership before the insertion; the refusal branch below takes the node
    // back.
    QVSceneNode* node = saved.release();
    node->getRootChannel()->setNameUnset(false);
    insertNode(*scene, parent, node, node->isMask(), predecessorID);
    if (node->getScene() != scene || findNode(scene, node->getInstanceID()) != node) {
        // Refused (its ID is taken meanwhile): keep it for a later try.
        node->removeFromParent();
        saved.reset(node);
        return;
    }
    nodeID = node->getInstanceID();
    // The node's partners in their recorded order, and the node back into
    // each partner's list where it was. Undo replays in the reverse order of
    // the deletions, so every list is as the node's removal left it and the
    // recorded places give back the lists exactly.
    const std::vector<std::uint32_t> present = node->getLinkedIDs();
    for (std::uint32_t id : present)
        node->removeLinkedID(id);
    // Skips the node itself, partners that have left the scene and IDs already added.
    for (std::uint32_t id : _linkedIDs)
        if (id != nodeID && findNode(scene, id) && !hasID(node->getLinkedIDs(), id))
            node->addLinkedID(id);
    for (std::uint32_t id : present)
        if (!hasID(node->getLinkedIDs(), id))
            node->addLinkedID(id);
    for (std::size_t k = 0; k < _linkedIDs.size(); ++k) {
        QVSceneNode* partner = findNode(scene, _linkedIDs[k]);
        if (!partner || partner == node)
            continue;
        // A partner that already lists the node keeps its order. Without a recorded place the ID
        // goes to the end.
        if (!hasID(partner->getLinkedIDs(), nodeID))
            insertLinkedID(*partner, nodeID, k < _placesInPartners.size() ? _placesInPartners[k] : SIZE_MAX);
        // Inside the loop on purpose or not, the linked state is set only when at least one
        // recorded partner is still there.
        if (_linked)
            node->link();
        else
            node->unlink();
    }
    for (std::uint32_t dependant : dependants)
        scene->addNodeDependency(nodeID, dependant);
    // The scene's solo flag has to take account of the returning node.
    if (node->getSolo())
        scene->updateSoloFlag();
    kind = kQVUndoAddition;
    post(scene, {0x30, 0x0C});
}

void QVSceneNodeUndo::moveBack()
{
    QVSceneNode* node = findNode(scene, nodeID);
    if (!node)
        return;
    QVSceneNode* target = findNode(scene, parentID);
    // A node cannot go under itself or its own descendant, as the tree would then contain a loop.
    // Node and record both stay unchanged.
    if (target == node || (target && target->isDescendantOf(node)))
        return;
    QVSceneNode* current = node->getParent();
    // Which list holds the node now. A role change records the mask flag
    // apart (as a change of the node's state), so the flag may already say
    // otherwise while the two records are replayed.
    const bool inMasks = current && std::find(current->maskList().begin(), current->maskList().end(), node) !=
                                        current->maskList().end();
    // For a change of role this is the list the node is leaving, and it goes into the other one: a
    // node now among the masks gives true here and is inserted among the descendants.
    const bool mask = kind == kQVUndoPlaceAndRole ? inMasks : node->isMask();
    const std::uint32_t currentID = current ? current->getInstanceID() : 0;
    const std::uint32_t flags = node->getFlags();
    // The flag is made to match the actual list for a moment, so that getPredecessor and the
    // removal work with the right list. The saved flags are put back straight after the removal.
    if (current)
        node->setFlags(inMasks ? flags | kQVSceneNodeIsMask : flags & ~std::uint32_t(kQVSceneNodeIsMask));
    // Has to be read while the node is still in its old list; it becomes the recorded place at the
    // end.
    const std::uint32_t currentPredecessor = getPredecessor(node);
    auto* transformNode = dynamic_cast<QVTransformNode*>(node);
    // The transform is made global through the old group while the node is still in it, then local
    // to the target group below, so it carries over from one group to the other.
    if (kind == kQVUndoMoveOutOfGroup && transformNode)
        if (auto* group = dynamic_cast<QVGroup*>(current))
            group->transformToGlobal(transformNode);
    node->removeFromParent();
    node->setFlags(flags);
    if (target) {
        if (kind == kQVUndoMoveOutOfGroup && transformNode)
            if (auto* group = dynamic_cast<QVGroup*>(target)) {
                if (QVObjectSimulator* simulator = transformNode->getObjectSimulator())
                    simulator->notify(0x10);
                group->transformToLocal(transformNode);
            }
        const bool intoMasks = kind == kQVUndoPlaceAndRole ? !mask : mask;
        insertNode(*scene, target, node, intoMasks, predecessorID);
        // A role change leaves the node in the role of the list it is in
        // (taking a place among the masks makes it one; among the
        // descendants it is none).
        if (kind == kQVUndoPlaceAndRole && !intoMasks && node->isMask())
            node->clearIsMask();
    } else {
        insertNode(*scene, nullptr, node, false, predecessorID);
    }
    // The place just left becomes the recorded one. A record holding parent 2 and predecessor 7,
    // replayed while the node is first under parent 3, ends up holding 3 and 0.
    parentID = currentID;
    predecessorID = currentPredecessor;
    post(scene, {0x30, 0x0C});
}

// --- Behaviours ---------------------------------------------------------------------------------

std::uint32_t QVBehaviorUndo::getPredecessor(QVBehavior* behavior)
{
    // A behaviour without an owner gives 0, the same as the first one in its node.
    QVSceneNode* node = behavior ? behavior->getOwner() : nullptr;
    return node ? idBefore(node->getBehaviors(), behavior) : 0;
}

QVBehaviorUndo::QVBehaviorUndo(QVBehavior* behavior, int kind_, const KWString& name)
    : QVUndoAction(name, kind_, behavior ? behavior->getInstanceID() : 0), kind(kind_)
{
    if (!behavior)
        return;
    objectID = behavior->getInstanceID();
    parentID = behavior->getOwner() ? behavior->getOwner()->getInstanceID() : 0;
    predecessorID = getPredecessor(behavior);
    // Unlike a node, a behaviour is copied at once, so its record needs no claim. It must still be
    // made while the behaviour is in its node, or parent and predecessor would be 0.
    if (kind == kQVUndoDeletion)
        saved = copyOf<QVBehavior>(*behavior, kCopyOfObject);
    else if (kind == kQVUndoState)
        saved = copyOf<QVBehavior>(*behavior, kCopyOfState);
}

QVBehaviorUndo::~QVBehaviorUndo() = default;

void QVBehaviorUndo::setTrackerControlsRefresh(WindowRefresh refresh) { trackerControlsRefresh() = std::move(refresh); }

void QVBehaviorUndo::Swap()
{
    QVUndoAction::Swap();
    // The IDs are looked up in whichever document is current at the time of the Swap; the record
    // does not remember one.
    QVDocument* document = currentDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    abortRenders(scene, true);
    // Null when the ID is gone or belongs to another kind of object. The deletion case does not
    // need it; the others return without it.
    auto* behavior = dynamic_cast<QVBehavior*>(scene->getObject(objectID));
    switch (kind) {
    case kQVUndoState: {
        if (!behavior || !saved)
            return;
        behavior->willUndoLastChange();
        // Taken before the restore. A failed copy leaves the behaviour and the saved state as they
        // were.
        std::unique_ptr<QVBehavior> current = copyOf<QVBehavior>(*behavior, kCopyOfState);
        if (!current)
            return;
        behavior->restoreStateForUndo(*saved);
        behavior->dirty();
        saved = std::move(current);
        break;
    }
    case kQVUndoAddition: {
        if (!behavior)
            return;
        // Selection and copy are both taken before the deletion, after which behavior must not be
        // used.
        const bool selected = behavior->isSelected();
        saved = copyOf<QVBehavior>(*behavior, kCopyOfObject);
        QVSceneNode* node = findNode(scene, parentID);
        // Falls back on the present owner when the recorded node cannot be found.
        if (!node)
            node = behavior->getOwner();
        if (node) {
            node->deleteThis(behavior->getRootChannel());
            node->dirty();
        }
        kind = kQVUndoDeletion;
        // The selection passes to the node, as the selected behaviour no longer exists.
        if (selected && node)
            scene->selectObject(node, false, false);
        document->postNotification(0x20);
        document->postNotification(0x8001C);
        // Returns instead of breaking, because the tracker check after the switch would use the
        // deleted behaviour.
        return;
    }
    case kQVUndoDeletion: {
        QVSceneNode* node = findNode(scene, parentID);
        // A copy of the saved copy goes into the node. If it cannot be made, the record stays a
        // deletion with saved untouched.
        std::unique_ptr<QVBehavior> made = saved ? copyOf<QVBehavior>(*saved, kCopyOfObject) : nullptr;
        if (!made)
            return;
        made->setUndoRestoring(true);
        made->getRootChannel()->setNameUnset(false);
        const bool selected = made->isSelected();
        // Kept because made gives up its pointer when the node takes the behaviour.
        QVBehavior* restored = made.get();
        if (node) {
            // Clears the node's own selected flag before the restored behaviour is selected, if it
            // was when deleted.
            if (node->getRootChannel()->testFlag(kQVChannelFlagSelected))
                node->getRootChannel()->resetFlag(kQVChannelFlagSelected, false);
            node->insertBehaviorAfter(made.release(), node->getBehavior(predecessorID));
            node->didUndoDeleteOfObject(restored);
            if (selected)
                scene->selectObject(restored, true, false);
            node->dirty();
        }
        // Ends the restoring state, and like the ID below must be done before made.reset, which
        // destroys the behaviour if no node took it.
        restored->setUndoRestoring(false);
        kind = kQVUndoAddition;
        saved.reset();
        objectID = restored->getInstanceID();
        // Without its node it cannot live anywhere.
        made.reset();
        // Makes the tracker check below pass over this case.
        behavior = nullptr;
        document->postNotification(0x20);
        break;
    }
    case kQVUndoMove: {
        if (!behavior)
            return;
        behavior->willUndoReorder();
        QVSceneNode* target = findNode(scene, parentID);
        QVSceneNode* from = behavior->getOwner();
        // The present place is read before the removal and becomes the recorded one. If behaviour
        // 3 was moved to the front of 1, 2, 3, the record holds predecessor 2; the Swap puts it
        // back after 2 and keeps 0.
        const std::uint32_t fromID = from ? from->getInstanceID() : 0;
        const std::uint32_t fromPredecessor = getPredecessor(behavior);
        if (from)
            from->removeBehavior(behavior);
        if (target) {
            target->insertBehaviorAfter(behavior, target->getBehavior(predecessorID));
            target->dirty();
            // A move inside one node only reorders, so this notice is left for a real change of
            // node.
            if (target != from)
                target->didUndoDeleteOfObject(behavior);
        }
        behavior->didUndoReorder();
        parentID = fromID;
        predecessorID = fromPredecessor;
        document->postNotification(0x20);
        break;
    }
    default: break;
    }
    // A tracker's on-screen control draws its tracks from the behaviour:
    // the windows show the restored state before anything else hears of it.
    if (behavior && document->getObjCDocument() && trackerControlsRefresh()) {
        QVFactory* factory = behavior->getFactory();
        if (factory && factory->isKindOfClass(kUndoTrackerBehaviorClass))
            trackerControlsRefresh()(*document);
    }
    document->postNotification(0x8001C);
}

// --- Effects ------------------------------------------------------------------------------------

std::uint32_t QVEffectUndo::getPredecessor(QVEffect* effect)
{
    QVSceneNode* node = effect ? effect->getOwner() : nullptr;
    // Effects have their own list in the node, so their places do not depend on its behaviours.
    return node ? idBefore(node->getEffects(), effect) : 0;
}

QVEffectUndo::QVEffectUndo(QVEffect* effect, int kind_, const KWString& name)
    : QVUndoAction(name, kind_, effect ? effect->getInstanceID() : 0), kind(kind_)
{
    if (!effect)
        return;
    objectID = effect->getInstanceID();
    parentID = effect->getOwner() ? effect->getOwner()->getInstanceID() : 0;
    predecessorID = getPredecessor(effect);
    // As with behaviours, the copy is made here, and the record must come before the deletion.
    if (kind == kQVUndoDeletion)
        saved = copyOf<QVEffect>(*effect, kCopyOfObject);
    else if (kind == kQVUndoState)
        saved = copyOf<QVEffect>(*effect, kCopyOfState);
}

QVEffectUndo::~QVEffectUndo() = default;

void QVEffectUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = currentDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    abortRenders(scene, true);
    auto* effect = dynamic_cast<QVEffect*>(scene->getObject(objectID));
    switch (kind) {
    case kQVUndoState: {
        if (!effect || !saved)
            return;
        // Made before the channels are overwritten; without it the effect is left alone.
        std::unique_ptr<QVEffect> current = copyOf<QVEffect>(*effect, kCopyOfState);
        if (!current)
            return;
        // The effect keeps its node and its place in the node's chain.
        effect->getRootChannel()->undoWillReplace();
        // Only the channel contents are exchanged, so pointers to the effect stay valid. The
        // version is set separately below.
        effect->getRootChannel()->copy(saved->getRootChannel(), false);
        effect->getRootChannel()->undoDidReplace();
        effect->setVersion(saved->getVersion());
        effect->dirty();
        saved = std::move(current);
        break;
    }
    case kQVUndoAddition: {
        if (!effect)
            return;
        const bool selected = effect->isSelected();
        // The copy has to exist before deleteThis, since redo rebuilds the effect from it.
        saved = copyOf<QVEffect>(*effect, kCopyOfObject);
        QVSceneNode* node = findNode(scene, parentID);
        if (!node)
            node = effect->getOwner();
        if (node) {
            node->deleteThis(effect->getRootChannel());
            node->dirty();
        }
        kind = kQVUndoDeletion;
        if (selected && node)
            scene->selectObject(node, false, false);
        document->postNotification(0x20);
        // Breaking is enough here, as nothing after the switch uses effect.
        break;
    }
    case kQVUndoDeletion: {
        QVSceneNode* node = findNode(scene, parentID);
        // saved is given up only after the new copy exists, so a failed copy leaves the record
        // able to try again.
        std::unique_ptr<QVEffect> made = saved ? copyOf<QVEffect>(*saved, kCopyOfObject) : nullptr;
        if (!made)
            return;
        made->getRootChannel()->setNameUnset(false);
        const bool selected = made->isSelected();
        QVEffect* restored = made.get();
        if (node) {
            if (node->getRootChannel()->testFlag(kQVChannelFlagSelected))
                node->getRootChannel()->resetFlag(kQVChannelFlagSelected, false);
            // The node takes ownership here; restored remains the way to reach the effect.
            node->insertEffectAfter(made.release(), node->getEffect(predecessorID));
            node->didUndoDeleteOfObject(restored);
            if (selected)
                scene->selectObject(restored, true, false);
            node->dirty();
        }
        // Read before made.reset, which destroys the effect if there was no node to take it. Later
        // Swaps find the effect by this ID.
        objectID = restored->getInstanceID();
        kind = kQVUndoAddition;
        saved.reset();
        // Without its node it cannot live anywhere.
        made.reset();
        document->postNotification(0x20);
        break;
    }
    case kQVUndoMove: {
        if (!effect)
            return;
        QVSceneNode* target = findNode(scene, parentID);
        QVSceneNode* from = effect->getOwner();
        const std::uint32_t fromID = from ? from->getInstanceID() : 0;
        // Must be read before removeEffect, after which the effect's old place can no longer be
        // found.
        const std::uint32_t fromPredecessor = getPredecessor(effect);
        if (from)
            from->removeEffect(effect);
        if (target) {
            // The predecessor is looked up after the removal, in the list the effect is about to
            // join.
            target->insertEffectAfter(effect, target->getEffect(predecessorID));
            target->dirty();
            if (target != from)
                target->didUndoDeleteOfObject(effect);
        }
        // Stores the place just left, so the next Swap makes the opposite move.
        parentID = fromID;
        predecessorID = fromPredecessor;
        document->postNotification(0x20);
        break;
    }
    default: break;
    }
    document->postNotification(0x1C);
}
