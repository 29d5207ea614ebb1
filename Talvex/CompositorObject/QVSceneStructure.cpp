// The structural commands of the Object menu on the selection: duplicate,
// group, ungroup, and new (360) layers, with their validations.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>

#include <algorithm>
#include <map>
#include <vector>

namespace sceneStructure {
namespace {

// Carries out the Object menu's structural edits on a scene's selection: it copies, groups and
// ungroups objects and adds layers. Each command reads the selection first, calls abortRenders,
// and only then changes the scene's tree. Changes are recorded with addToUndo between
// startCaptureModifiedChannels and endCaptureModifiedChannels, and a notification ends the
// command. Grouping and ungrouping run their own validation again, so calling them on an
// unsuitable selection does nothing. The helpers in sceneStructure answer questions about classes
// and parents, and make the layers and the copies of behaviours and effects.
constexpr KWUUID kGroupClassID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
constexpr KWUUID kLayerClassID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
/// A class registered from outside the core that never takes part in
/// grouping, and whose objects insert next to their parent.
constexpr KWUUID kUngroupableClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};
/// The footage reference of an image element.
constexpr std::uint32_t kFootageChannelID = 300;

// Compares the registered class ID and not the C++ type, so it can recognise a class whose header
// the core does not have. An object without a factory matches nothing.
bool factoryIs(QVObjectManipulator* object, const KWUUID& classID)
{
    QVFactory* factory = object->getFactory();
    return factory && factory->getClassID() == classID;
}

// These two kinds hang on a scene node and have no place of their own in the tree, so grouping can
// accept them only together with their node.
bool isAttachment(QVObjectManipulator* object)
{
    return dynamic_cast<QVBehavior*>(object) || dynamic_cast<QVEffect*>(object);
}

/// The parent of a scene node, or of the node that carries a behaviour or
/// an effect; null at root level.
QVSceneNode* parentOf(QVObjectManipulator* object)
{
    // An object without a scene node gives null just as a root node does, so callers cannot tell
    // the two apart from this answer.
    QVSceneNode* node = object->getSceneNode();
    return node ? node->getParent() : nullptr;
}

std::vector<QVObjectManipulator*> selectedObjects(QVScene& scene)
{
    // A snapshot, because callers select, deselect and insert objects while they work through the
    // list. Null entries are dropped here, so callers may dereference every element.
    std::vector<QVObjectManipulator*> objects;
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it)
        if (*it)
            objects.push_back(*it);
    return objects;
}

/// Every object but the first must share the parent of the object before
/// it, unless that one was at root level.
bool sameParentAsPrevious(QVObjectManipulator* object, QVObjectManipulator* previous)
{
    // The check is pairwise. Parents A, A pass and A, B fail; none, A passes because a root-level
    // predecessor asks nothing, while A, none fails.
    if (!previous)
        return true;
    QVSceneNode* previousParent = parentOf(previous);
    return !previousParent || previousParent == parentOf(object);
}

/// A copied background drop zone: its footage reference becomes
/// publishable and is published, so that a host can set it.
void publishFootageChannel(QVScene& scene, QVImageElement* image)
{
    // An image without this channel is left as it is, and no notification is posted for it.
    QVChannelBase* footage = image->getRootChannel()->getDescendant(kFootageChannelID);
    if (!footage)
        return;
    // The flag is cleared even when the scene has no publish settings; the channel can then still
    // be published later.
    footage->resetFlag(kQVChannelFlagDoNotPublish);
    if (QVPublishSettings* publish = scene.getPublishSettings())
        publish->addChannel(footage);
    scene.postNotification(0x8000000);
}

QVLayer* createLayer(const char* nameKey)
{
    // Without an application object there is nothing to make nodes with, and callers get null as
    // for any other failure.
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kLayerClassID, QVLocalizedString(nameKey), QVChannelBase::nextID());
    auto* layer = dynamic_cast<QVLayer*>(node);
    // The factory answered with a node of another type, or with null, for which delete does
    // nothing. A returned layer belongs to the caller until it is put into the tree.
    if (!layer)
        delete node;
    return layer;
}

/// Before the first root layer, or at the end of the roots.
void addAtRootBeforeFirstLayer(QVScene& scene, QVSceneNode* node)
{
    for (QVSceneNode* root : scene.getRootNodes()) {
        // The roots X, layer A, layer B become X, new node, layer A, layer B. Returning right
        // after the insertion matters: the loop must not go on over a list that has just changed.
        if (dynamic_cast<QVLayer*>(root)) {
            scene.addRootNodeBefore(node, root);
            return;
        }
    }
    scene.addRootNode(node);
}

/// Copies a behaviour or an effect (new ID, copy name, unlocked when the
/// source is locked).
template <class T>
T* copyAttachment(T* source)
{
    // The new ID is asked for in the copy itself, unlike the scene nodes in duplicateSelected,
    // which are renumbered afterwards through a shared map.
    auto* copy = QVFactoryCopyAs<T>(source, kQVCopyNewID);
    if (!copy)
        return nullptr;
    copy->appendCopyToName();
    copy->getRootChannel()->setNameUnset(true);
    if (source->isLocked(false))
        copy->unlock();
    return copy;
}

} // namespace
} // namespace sceneStructure


// --- Duplicate ---------------------------------------------------------------------------------------

void QVScene::duplicateSelected()
{
    // The selection is held as instance IDs and looked up again at each step, so an object that no
    // longer exists when its turn comes is skipped and no stale pointer is used.
    std::vector<std::uint32_t> ids;
    for (QVObjectManipulator* object : sceneStructure::selectedObjects(*this))
        ids.push_back(object->getInstanceID());
    // An empty selection leaves before renders are aborted and before a capture is opened.
    if (ids.empty())
        return;
    abortRenders(true);

    const KWString actionName = QVLocalizedString("Undo Duplicate");
    // Counts the selected objects, not the copies that succeed. With two selected and one that
    // cannot be copied, the single copy made is still not selected.
    const bool single = ids.size() == 1;
    // Shared by all copies of this command: renumberIDs gets it for each copied node, and
    // updateReferenceIDs reads it once the loop is done.
    std::map<std::uint32_t, std::uint32_t> oldToNew;
    std::vector<QVSceneNode*> copiedNodes;
    std::vector<QVObjectManipulator*> sources;
    startCaptureModifiedChannels(actionName);
    for (std::uint32_t id : ids) {
        QVObjectManipulator* object = getObject(id);
        if (!object || !object->canCopy())
            continue;
        // Noted before the copy is tried, so a source whose copy fails is deselected at the end as
        // well.
        sources.push_back(object);
        if (auto* node = dynamic_cast<QVSceneNode*>(object)) {
            auto* copy = QVFactoryCopyAs<QVSceneNode>(node, 0);
            if (!copy)
                continue;
            copy->appendCopyToName();
            copy->getRootChannel()->setNameUnset(true);
            if (node->isLocked(false))
                copy->unlock();
            // Renumbering comes before the insertion, so the copy enters the tree under its new
            // IDs.
            copy->renumberIDs(oldToNew, false);
            if (QVSceneNode* parent = node->getParent()) {
                // A mask goes in through the parent's mask call and any other child through the
                // descendant call; both use the source as the anchor, so the copy lands directly
                // before it.
                if (node->isMask())
                    parent->addMaskBefore(copy, node);
                else
                    parent->addDescendantBefore(copy, node);
            } else {
                addRootNodeBefore(copy, node);
            }
            // Neither a scene nor a parent means the insertion was not accepted. The copy still
            // belongs to this method, and the undo record below must not refer to it.
            if (!copy->getScene() && !copy->getParent()) {
                // Nothing took the copy in.
                delete copy;
                continue;
            }
            copy->addToUndo(actionName, kQVUndoAddition);
            if (single)
                selectObject(copy, false, false);
            // Runs after the insertion and the undo record, when the copy already has its place in
            // the scene.
            copy->copyLinkedObjects(node, nullptr, true, 0);
            if (auto* image = dynamic_cast<QVImageElement*>(copy); image && image->isBackgroundDropZone())
                sceneStructure::publishFootageChannel(*this, image);
            copiedNodes.push_back(copy);
            continue;
        }
        QVSceneNode* owner = object->getSceneNode();
        if (auto* behavior = dynamic_cast<QVBehavior*>(object)) {
            QVBehavior* copy = sceneStructure::copyAttachment(behavior);
            if (!copy)
                continue;
            // A copy needs a node to carry it. Without an owner nobody would take the copy over,
            // so it is deleted here.
            if (!owner) {
                delete copy;
                continue;
            }
            owner->insertBehaviorBefore(copy, behavior);
            copy->addToUndo(actionName, kQVUndoAddition);
            // Rigs that act on the source are extended to the copy; this comes after the
            // insertion, when the copy has its owner.
            QVRigBehavior::DuplicateAffectingRigBehaviors(behavior, copy);
            if (single)
                selectObject(copy, false, false);
        } else if (auto* effect = dynamic_cast<QVEffect*>(object)) {
            QVEffect* copy = sceneStructure::copyAttachment(effect);
            if (!copy)
                continue;
            // The same rule as for behaviours: no owner, no copy.
            if (!owner) {
                delete copy;
                continue;
            }
            owner->insertEffectBefore(copy, effect);
            copy->addToUndo(actionName, kQVUndoAddition);
            QVRigBehavior::DuplicateAffectingRigBehaviors(effect, copy);
            if (single)
                selectObject(copy, false, false);
        }
    }
    // Deselecting waits until every source has been copied. After a single duplicate the copy is
    // left selected; after a multiple one neither the sources nor the new copies are.
    for (QVObjectManipulator* source : sources)
        deselectObject(source);
    // References need a second pass because the map is complete only now. If nodes 10 and 11
    // become 110 and 111, a copy of 10 that refers to 11 can be pointed at 111 only once 11 has
    // been copied too.
    for (QVSceneNode* copy : copiedNodes)
        copy->updateReferenceIDs(oldToNew);
    endCaptureModifiedChannels();
    postNotification(0x30);
}

// --- Group ---------------------------------------------------------------------------------------------

bool QVScene::validateGroupSelected()
{
    const std::vector<QVObjectManipulator*> objects = sceneStructure::selectedObjects(*this);
    if (objects.empty())
        return false;
    // Attachments take part in this chain too; for them the parent compared is that of the node
    // they hang on.
    QVObjectManipulator* previous = nullptr;
    for (QVObjectManipulator* object : objects) {
        if (object->isLocked(false))
            return false;
        if (sceneStructure::isAttachment(object)) {
            QVSceneNode* node = object->getSceneNode();
            // A behaviour or effect may be in the selection only if its node is selected as well,
            // since it is the node that moves into the group.
            if (!node || !node->isSelected())
                return false;
        }
        if (dynamic_cast<QVAudioTrackBase*>(object) || dynamic_cast<QVProjectNode*>(object) ||
            sceneStructure::factoryIs(object, sceneStructure::kUngroupableClassID))
            return false;
        // A node under a selected parent would already move with that parent. Masks and anything
        // inside a 360 group cannot be grouped either.
        if (auto* node = dynamic_cast<QVSceneNode*>(object))
            if (node->isAnyParentSelected() || node->isMask() || node->isDescendantOf360Group())
                return false;
        if (!sceneStructure::sameParentAsPrevious(object, previous))
            return false;
        previous = object;
    }
    return true;
}

// Works in two stages: it first collects the nodes and the box around them at the time of the
// state, then makes a group at the centre of that box and moves the nodes into it. Nothing in the
// scene changes before the second stage.
void QVScene::groupSelected(const QVRenderState& state)
{
    if (!validateGroupSelected())
        return;

    std::vector<QVSceneNode*> taken;
    KWBox<double> box;
    bool haveBox = false;
    for (auto it = begin_sel(); it != end_sel(); ++it) {
        auto* node = dynamic_cast<QVTransformNode*>(*it);
        // Selected objects without a transform, such as behaviours and effects, are passed over;
        // they go along with their node.
        if (!node)
            continue;
        QVSceneNode* parent = node->getParent();
        // The validation has already refused nodes under a selected parent, so a node that has a
        // parent is taken by the first half. The second half decides for root nodes.
        const bool take = (parent && !parent->isSelected()) || (!node->isMask() && !node->isLocked(true));
        if (!take)
            continue;
        taken.push_back(node);
        KWBox<double> volume;
        node->getLocalVolume(volume, state);
        KWMatrix44Tmpl<double> matrix;
        node->getTransformMatrix(&matrix, state);
        const KWBox<double> placed = volume.transformedBox(matrix);
        // The first box is taken whole, so the initial values of the empty box cannot stretch the
        // union. Boxes with x from 0 to 100 and from 300 to 500 give 0 to 500, and a centre at
        // 250.
        if (!haveBox) {
            box = placed;
            haveBox = true;
        } else {
            box.minX = std::min(box.minX, placed.minX);
            box.maxX = std::max(box.maxX, placed.maxX);
            box.minY = std::min(box.minY, placed.minY);
            box.maxY = std::max(box.maxY, placed.maxY);
            box.minZ = std::min(box.minZ, placed.minZ);
            box.maxZ = std::max(box.maxZ, placed.maxZ);
        }
    }
    if (taken.empty())
        return;

    abortRenders(true);
    const bool animate = getSettings().getAnimateFlag();
    // Setting the flag also turns off the channel library's record switch while translations are
    // set below. Each later exit of this method has to put the saved value back.
    getSettings().setAnimateFlag(false);
    QVCoreGlobals::Scoped regrouping(&QVCoreGlobals::isRegrouping, &QVCoreGlobals::setRegrouping, true);
    const KWVector3<double> centre((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2);

    const KWString actionName = QVLocalizedString("Undo Group");
    QVSceneNode* made =
        theApp ? theApp->createSceneNode(sceneStructure::kGroupClassID, QVLocalizedString("Layer Name"), QVChannelBase::nextID())
               : nullptr;
    auto* group = dynamic_cast<QVGroup*>(made);
    if (!group) {
        // No capture is open yet at this point, so only the animate flag has to be restored.
        delete made;
        getSettings().setAnimateFlag(animate);
        return;
    }

    startCaptureModifiedChannels(actionName);
    const CMTime time = state.getTime();
    bool placed = false;
    // Holds the centre until the group is placed, then the centre in the coordinates of the
    // group's parent. The same value places the group and is taken off every child.
    KWVector3<double> position = centre;
    for (QVSceneNode* node : taken) {
        auto* asGroup = dynamic_cast<QVGroup*>(node);
        // A 360 group stays where it is. It is not used as the insertion anchor either, so the new
        // group waits for the first other node.
        if (asGroup && asGroup->is360Group())
            continue;
        // The group takes the place of the first node that moves. It must go in while that node is
        // still in its old parent, because the node is the anchor of the insertion.
        if (!placed) {
            if (QVSceneNode* parent = node->getParent()) {
                if (auto* transformParent = dynamic_cast<QVTransformNode*>(parent)) {
                    KWMatrix44Tmpl<double> inverse;
                    transformParent->getInvTransformMatrix(&inverse, state);
                    // With a parent shifted by 100 in x and a centre at 250, the group goes to
                    // 150. A child at 200 in that parent is then moved to 50 in the group, and 100
                    // + 150 + 50 is still 300.
                    position = inverse.transform(centre);
                }
                parent->addDescendantBefore(group, node);
            } else {
                addRootNodeBefore(group, node);
            }
            group->setTranslation(position.x, position.y, position.z, time);
            group->setToDefaultDimensionType(true);
            group->addToUndo(actionName, kQVUndoAddition);
            placed = true;
        }
        // Recorded before the node is removed, while it still has its old parent and position.
        node->addToUndo(actionName, kQVUndoMove);
        node->removeFromParent();
        group->addDescendantBefore(node, nullptr);
        if (auto* transformNode = dynamic_cast<QVTransformNode*>(node)) {
            startCaptureModifiedChannels(actionName);
            // Takes the group's position off the child so that it stays in place on the canvas.
            // The capture nests inside the outer one, so starts and ends have to stay paired.
            transformNode->offsetTranslation(-position.x, -position.y, -position.z, time, true);
            endCaptureModifiedChannels();
        }
    }
    if (!placed) {
        // Only 360 groups were selected: they stay, and no group is made.
        endCaptureModifiedChannels();
        // The group never entered the tree, so it still belongs to this method.
        delete group;
        getSettings().setAnimateFlag(animate);
        return;
    }
    // Has to wait until all nodes have moved in, since the group's time range comes from its
    // children.
    group->getRootChannel()->recomputeTimeRangeFromChildren(true, true, true, true, false);
    clearSelection();
    setCurrentObject(group);
    endCaptureModifiedChannels();
    getSettings().setAnimateFlag(animate);
    postNotification(0x30);
}

// --- Ungroup -------------------------------------------------------------------------------------------

bool QVScene::validateUngroupSelected()
{
    const std::vector<QVObjectManipulator*> objects = sceneStructure::selectedObjects(*this);
    if (objects.empty())
        return false;
    QVObjectManipulator* previous = nullptr;
    for (QVObjectManipulator* object : objects) {
        if (object->isLocked(false))
            return false;
        auto* group = dynamic_cast<QVGroup*>(object);
        // A group without children has nothing to release, and one below a selected parent is
        // refused so that no two selected groups are nested.
        if (!group || !group->hasDescendants() || group->isAnyParentSelected())
            return false;
        // Ungrouping at root level turns the children into roots, so all of them must be groups. A
        // root that holds two groups passes; one that also holds an image does not.
        if (!group->getParent())
            for (QVSceneNode* child : group->descendantList())
                if (!dynamic_cast<QVGroup*>(child))
                    return false;
        if (!sceneStructure::sameParentAsPrevious(object, previous))
            return false;
        previous = object;
    }
    return true;
}

void QVScene::ungroupSelected()
{
    if (!validateUngroupSelected())
        return;
    // Collected before any change, because the loop below deletes groups that the selection
    // iterators still walk over.
    std::vector<QVGroup*> groups;
    for (auto it = begin_sel(); it != end_sel(); ++it) {
        auto* group = dynamic_cast<QVGroup*>(*it);
        if (!group || group->isLocked(true))
            continue;
        if (QVSceneNode* parent = group->getParent(); parent && parent->isSelected())
            continue;
        groups.push_back(group);
    }
    if (groups.empty())
        return;
    abortRenders(true);
    const KWString actionName = QVLocalizedString("Undo Ungroup");
    startCaptureModifiedChannels(actionName);
    for (QVGroup* group : groups) {
        // A copy of the list, as ungroupDescendants takes the children out of the group. Their
        // undo records are made first, while they are still inside.
        const std::vector<QVSceneNode*> children(group->descendantList().begin(), group->descendantList().end());
        for (QVSceneNode* child : children)
            if (child)
                child->addToUndo(actionName, kQVUndoMoveOutOfGroup);
        // The children must be out before the group is deleted, and the deletion is recorded while
        // the group still exists. The group must not be used after deleteThis.
        group->ungroupDescendants(true);
        group->addToUndo(actionName, kQVUndoDeletion);
        group->deleteThis(group->getRootChannel());
    }
    endCaptureModifiedChannels();
    postNotification(0x30);
}

// --- New layers ----------------------------------------------------------------------------------------

std::uint32_t QVScene::createLayerSelected()
{
    // The selection determines the insertion point. The method answers the new layer's ID, or 0
    // when no layer could be made, in which case the scene is unchanged.
    QVSceneNode* owner = nullptr;
    QVSceneNode* firstNode = nullptr;
    getInsertOwnerAndFirstNode(&owner, &firstNode);
    QVLayer* layer = sceneStructure::createLayer("Layer Name");
    if (!layer)
        return 0;
    abortRenders(true);
    // The owner counts only together with a node to insert before. With an owner alone the layer
    // goes to root level, before the first root layer.
    if (firstNode) {
        if (owner)
            owner->addDescendantBefore(layer, firstNode);
        else
            addRootNodeBefore(layer, firstNode);
    } else {
        sceneStructure::addAtRootBeforeFirstLayer(*this, layer);
    }
    layer->setToDefaultDimensionType(false);
    selectObject(layer, false, false);
    const KWString actionName = QVLocalizedString("Undo New Layer");
    // The capture encloses just the undo record; the insertion and the selection are already done.
    startCaptureModifiedChannels(actionName);
    layer->addToUndo(actionName, kQVUndoAddition);
    endCaptureModifiedChannels();
    postNotification(0x10);
    return layer->getInstanceID();
}

// Ignores the insertion point of the selection: a 360 layer is put at root level. It becomes 360
// before it enters the tree, so the scene does not see it as an ordinary layer first.
std::uint32_t QVScene::create360LayerSelected()
{
    QVLayer* layer = sceneStructure::createLayer("360 Layer Name");
    if (!layer)
        return 0;
    layer->setDimensionType(QVGroup::kDimension360, false);
    abortRenders(true);
    sceneStructure::addAtRootBeforeFirstLayer(*this, layer);
    selectObject(layer, false, false);
    const KWString actionName = QVLocalizedString("Undo New 360 Layer");
    startCaptureModifiedChannels(actionName);
    layer->addToUndo(actionName, kQVUndoAddition);
    endCaptureModifiedChannels();
    postNotification(0x10);
    return layer->getInstanceID();
}

// 0 means that a fitting layer was already there or that none could be made; any other answer is
// the ID of the new layer.
std::uint32_t QVScene::createLayerIfNoneExistsBasedOn360ProjectStatus()
{
    if (getFirstLayerGroupBasedOn360ProjectStatus() != 0)
        return 0;
    return getSettings().is360Project() ? create360LayerSelected() : createLayerSelected();
}

// Looks only at the direct children of the scene's root channel, in their order, and skips
// channels that belong to no scene node. A group nested deeper is not found, and 0 stands for
// none.
std::uint32_t QVScene::getFirstLayerGroupOf360Kind(bool want360)
{
    for (QVChannelBase* child : getRootChannel()->getChildren()) {
        auto* root = dynamic_cast<QVChannelSceneNode*>(child);
        if (!root)
            continue;
        auto* group = dynamic_cast<QVGroup*>(root->getSceneNode());
        if (group && group->is360Group() == want360)
            return group->getInstanceID();
    }
    return 0;
}

std::uint32_t QVScene::getFirst360LayerGroup() { return getFirstLayerGroupOf360Kind(true); }
std::uint32_t QVScene::getFirstNon360LayerGroup() { return getFirstLayerGroupOf360Kind(false); }

std::uint32_t QVScene::getFirstLayerGroupBasedOn360ProjectStatus()
{
    return getFirstLayerGroupOf360Kind(getSettings().is360Project());
}

// Only an insertion point inside a 360 group forbids a new group; no owner, or an owner that is
// not a group, allows it.
bool QVScene::canAddGroup()
{
    QVSceneNode* owner = nullptr;
    QVSceneNode* firstNode = nullptr;
    getInsertOwnerAndFirstNode(&owner, &firstNode);
    auto* group = dynamic_cast<QVGroup*>(owner);
    return !(group && group->is360Group());
}

bool QVScene::canMaskCurrentSelection()
{
    QVSceneNode* only = nullptr;
    int count = 0;
    for (auto it = begin_sel(); it != end_sel(); ++it) {
        if (!*it)
            continue;
        // Null entries do not count. The walk stops at the second object, since masking needs
        // exactly one.
        only = *it;
        if (++count > 1)
            return false;
    }
    // An empty selection leaves the pointer null, and the cast then gives null and the answer
    // false.
    auto* element = dynamic_cast<QVElement*>(only);
    return element && !element->isMask() && !element->isLocked(true) && element->acceptsShapeMasks() &&
           !element->isDescendantOf360Group();
}
