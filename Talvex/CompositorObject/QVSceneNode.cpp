/*
 * Implements the base node of the scene tree, which owns its effects and behaviours, shares its
 * styles and lists descendants and masks. Each attachment exists twice, as an object in a list and
 * as a root channel in the matching folder, and placing or removing one must change both alike.
 * With a scene set, attachments are also in its registry and tied to the node by a dependency,
 * which removal takes back. Effects form a chain of inputs that starts at the node and runs from
 * the back of the list to the front. Drag and drop and baking go through the same insert and
 * remove methods; many other methods are plain defaults.
 */
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVSceneNodeUndo.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <Contourkit/QVShape.h>
#include <Contourkit/QVShapeRenderState.h>
#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>
#include <paneline/QVUIComponents.h>

#include <algorithm>
#include <list>
#include <typeinfo>
#include <utility>

namespace {

// No properties child is replaced by a member folder of the class.
constexpr std::uint32_t kNoOwnPropertyFolder = 0xFFFFFFFFu;

/// Class identifiers the node tells objects apart by.
constexpr KWUUID kEffectClassID{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u};
constexpr KWUUID kBehaviorClassID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u};
constexpr KWUUID kSingleChannelBehaviorClassID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au};
/// The transform node's built-in forces behaviour.
constexpr KWUUID kMotionToForcesClassID{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au};
/// Behaviours the engine adds by itself, left out of the usage log.
constexpr KWUUID kUnloggedBehaviorClassIDs[] = {
    kMotionToForcesClassID,
    KWUUID{0xD6C29672u, 0xA9DF11D8u, 0xA472000Au, 0x95B0025Au}, // a text layout's own behaviour
    KWUUID{0x61922618u, 0xC7BC11D8u, 0x842E000Au, 0x95B0025Au}, // a simulation system's forces
    KWUUID{0x42F7B23Bu, 0xC89911D7u, 0xA1520003u, 0x93D68F0Au},
};

/// Drops the children a deep copy of a folder brought along: the roots of
/// the source's attachments belong to their own objects.
bool hasClassID(const QVFactoryBase* object, const KWUUID& classID)
{
    // A null object, or one without a factory, matches nothing, so callers need no test of their
    // own. The comparison is exact, unlike isKindOf below.
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->getClassID() == classID;
}

bool isKindOf(const QVFactoryBase* object, const KWUUID& classID)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->isKindOfClass(classID);
}

/// The built-in forces behaviour, or null.
QVMotionToForcesBehavior* asMotionToForces(QVBehavior* behavior)
{
    // The class ID is compared before the cast; a null behaviour fails here and gives null.
    if (!hasClassID(behavior, kMotionToForcesClassID))
        return nullptr;
    return dynamic_cast<QVMotionToForcesBehavior*>(behavior);
}

// Searches by pointer from the front and returns end() when the item is not listed. Callers must
// test for that before they step on from the result or erase it.
template <class List, class T>
typename List::iterator findIn(List& list, T* item)
{
    return std::find(list.begin(), list.end(), item);
}

/// Takes an item out of a list; true when it was listed.
template <class List, class T>
bool takeOut(List& list, T* item)
{
    auto at = std::find(list.begin(), list.end(), item);
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

/// The extent an attachment takes when it joins a node spanning `node`:
/// the node's start, and the attachment's own duration when it has one.
KWTimeRange attachmentExtent(const KWTimeRange& node, const KWTimeRange& own)
{
    KWTimeRange range = node;
    // For a node from 2 s lasting 10 s, an own duration of 3 s gives 2 s to 5 s, and an own
    // duration of zero gives the node's full 10 s. A duration longer than the node's is kept, not
    // cut; the attachment's own start is ignored.
    if (CMTimeCompare(own.duration, kCMTimeZero) > 0)
        range.duration = own.duration;
    return range;
}

} // namespace

// --- Construction -------------------------------------------------------------------------

QVSceneNode::QVSceneNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory),
      _rootChannel(factory, name, takeObjectID(objectID)),
      _propertiesFolder(nullptr, QVLocalizedString("Channel Properties"), &_rootChannel,
                        kQVSceneNodePropertiesFolderID, 0),
      _objectFolder(nullptr, QVLocalizedString("Channel Object"), &_rootChannel, kQVSceneNodeObjectFolderID, 0),
      _effectsFolder(nullptr, QVLocalizedString("Channel Effects"), &_rootChannel, kQVSceneNodeEffectsFolderID, 0),
      _behaviorsFolder(nullptr, QVLocalizedString("Channel Behaviors"), &_rootChannel,
                       kQVSceneNodeBehaviorsFolderID, 0),
      _stylesFolder(nullptr, QVLocalizedString("Channel Styles"), &_rootChannel, kQVSceneNodeStylesFolderID, 0)
{
    // The root must lead back to its node before the channel is used. The flag marks a node that
    // is not a mask; setIsMask and clearIsMask keep it opposite to the mask bit.
    _rootChannel.setSceneNode(this);
    _rootChannel.setFlag(kQVChannelFlagNonMaskRoot);
    _rootChannel.saveStateAsDefault();
    // Flags are set before saveStateAsDefault, so that being hidden is part of the folder's
    // default state. The order matters for all three attachment folders.
    _effectsFolder.setFlag(kQVChannelFlagHidden);
    _effectsFolder.saveStateAsDefault();
    _behaviorsFolder.setFlag(kQVChannelFlagHidden);
    _behaviorsFolder.saveStateAsDefault();
    _stylesFolder.setFlag(kQVChannelFlagHidden);
    _stylesFolder.setFoldFlag(0x80000);
    _stylesFolder.saveStateAsDefault();
}

// Copies the node's own channels. The lists of effects, behaviours, styles, descendants, masks and
// linked IDs start empty in the copy; whoever copies must bring over what is wanted in later
// calls.
QVSceneNode::QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags, kNoOwnPropertyFolder)
{
}

// For a class with a member folder that replaces one child of the properties folder:
// ownPropertyFolderID names that child.
QVSceneNode::QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags, std::uint32_t ownPropertyFolderID)
    : QVSceneNode(source, copyFlags, ownPropertyFolderID, nullptr, 0)
{
}

QVSceneNode::QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags, std::uint32_t ownPropertyFolderID,
                         const std::uint32_t* ownIDs, std::size_t ownCount)
    : QVObjectManipulator(source),
      _flags(source.getFlags()),
      // The root holds this node's own folders, and the attachment folders
      // the roots of its effects, behaviours and styles, which come with
      // cloneBehaviorsEffects: none of their content is copied.
      _rootChannel(source._rootChannel, nullptr, false),
      _propertiesFolder(source._propertiesFolder, nullptr, false),
      _objectFolder(source._objectFolder, nullptr),
      _effectsFolder(source._effectsFolder, nullptr, false),
      _behaviorsFolder(source._behaviorsFolder, nullptr, false),
      _stylesFolder(source._stylesFolder, nullptr, false),
      _version(source._version),
      _copyGeneration(source._copyGeneration + 1)
{
    // The class replaces the first channel with each of its own IDs: only
    // its place counts, so copying its content would be undone.
    std::vector<bool> ownTaken(ownCount, false);
    // Each child of the source's properties folder is carried over in order, in one of three ways:
    // as a folder without its content, as an empty placeholder, or as a full clone.
    for (const QVChannelBase* child : source._propertiesFolder.getChildren()) {
        // The index of the child's ID in ownIDs. ownCount stands for "not one of them", both when
        // the search fails and when no list was given.
        const std::size_t own = ownIDs != nullptr
                                    ? static_cast<std::size_t>(std::find(ownIDs, ownIDs + ownCount, child->getID()) - ownIDs)
                                    : ownCount;
        if (child->getID() == ownPropertyFolderID && child->isFolder()) {
            _propertiesFolder.push_back(
                new QVChannelFolder(static_cast<const QVChannelFolder&>(*child), nullptr, false));
        } else if (own < ownCount && !ownTaken[own]) {
            // The first child with each own ID becomes an empty folder that only holds the place.
            // With own IDs 7 and 9 and children 7, 5, 7, the first 7 is a placeholder, while 5 and
            // the second 7 are cloned in full.
            ownTaken[own] = true;
            _propertiesFolder.push_back(new QVChannelFolder(nullptr, KWString(), nullptr, child->getID(), 0));
        } else {
            _propertiesFolder.push_back(child->clone());
        }
    }
    // The member folders were copied without a parent, so they are hung under the root here, in
    // the order in which the first constructor makes them.
    _rootChannel.push_back(&_propertiesFolder);
    _rootChannel.push_back(&_objectFolder);
    _rootChannel.push_back(&_effectsFolder);
    _rootChannel.push_back(&_behaviorsFolder);
    _rootChannel.push_back(&_stylesFolder);
    _rootChannel.setSceneNode(this);
    // A fresh ID is taken only on request. copyLinkedObjects asks for it, since its copies live in
    // the scene beside their originals.
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

// Tells the behaviours, from last to first, that they are about to go, while the node's channels
// still exist. They stay in the list; the destructor deletes them later.
void QVSceneNode::detachBehaviorsFromChannels()
{
    // exchange returns the earlier value, so a second call does nothing. That lets the destructor
    // call this even when it has been done before.
    if (std::exchange(_behaviorsDetached, true))
        return;
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        if (*it)
            (*it)->willRemove();
}

// Tears the node down from the outside in: undo forgets it, behaviours let go of channels,
// attachments leave folder, registry and dependencies before they are deleted, and only then does
// the node leave the tree. Each object is popped from its list before its deletion, so the list
// does not hold a dead pointer.
QVSceneNode::~QVSceneNode()
{
    // Comes first, while the node is still whole.
    QVSceneNodeUndo::forgetNode(this);
    // Behaviours may act on the channels of the effects deleted below.
    detachBehaviorsFromChannels();
    // Effects taken out earlier still name this node: they forget it now.
    for (QVEffect* effect : std::exchange(_formerEffects, {}))
        effect->formerOwnerWillBeDestroyed(this);
    // Every attachment root leaves its folder before its object goes: the
    // folders delete whatever their lists still hold.
    while (!_effects.empty()) {
        QVEffect* effect = _effects.front();
        _effects.pop_front();
        if (!effect)
            continue;
        _effectsFolder.removeDescendant(effect->getRootChannel());
        // The ID and the object are needed for these calls, so they come before the delete. A node
        // outside a scene has nothing registered.
        if (_scene) {
            _scene->unregisterObject(effect);
            _scene->removeAllDependencies(effect->getInstanceID());
        }
        delete effect;
    }
    while (!_behaviors.empty()) {
        QVBehavior* behavior = _behaviors.front();
        _behaviors.pop_front();
        if (!behavior)
            continue;
        _behaviorsFolder.removeDescendant(behavior->getRootChannel());
        if (_scene) {
            _scene->unregisterObject(behavior);
            _scene->removeAllDependencies(behavior->getInstanceID());
        }
        delete behavior;
    }
    // Styles are shared: only their roots leave, and the registry forgets
    // them so that a style that dies with its last holder is not found.
    for (const std::shared_ptr<QVStyle>& style : _styles) {
        _stylesFolder.removeDescendant(style->getRootChannel());
        if (_scene) {
            _scene->unregisterObject(style.get());
            _scene->removeAllDependencies(style->getInstanceID());
        }
    }
    _styles.clear();
    // Descendants and masks are their container's to delete; any still
    // listed here keep their roots, which must not die with this node's
    // folders, and forget this node.
    for (QVSceneNodeList* list : {&_descendants, &_masks}) {
        for (QVSceneNode* node : *list) {
            if (!node)
                continue;
            // A root is taken out only when its folder lies within this node's own channels; one
            // that has since been hung elsewhere is left where it is.
            QVChannelSceneNode* root = node->getRootChannel();
            QVChannelFolder* holder = root->getParent();
            if (holder && (holder == &_rootChannel || holder->isDescendantOf(&_rootChannel)))
                holder->removeDescendant(root);
            // A node that has already moved to another parent keeps that parent.
            if (node->_parent == this)
                node->_parent = nullptr;
        }
        list->clear();
    }
    // Must precede setScene(nullptr): a root node finds the list it stands in through _scene.
    leaveTree();
    setScene(nullptr);
    // With _scene already null this clears the node's own mark and goes no further; partners are
    // not looked up.
    unlink();
    _rootChannel.setSceneNode(nullptr);
}

// Takes the node out of whichever list holds it: the parent's masks, the parent's descendants or
// the scene's roots. _scene is left set, and the callers here clear it afterwards with
// setScene(nullptr).
void QVSceneNode::leaveTree()
{
    if (QVSceneNode* parent = _parent) {
        // The parent is marked while the node still belongs to it, as the link is gone a few lines
        // later.
        parent->dirty();
        // Masks and descendants are separate lists, so the mask bit must still say which one the
        // node was put in.
        if (isMask())
            parent->removeMask(this);
        else
            parent->removeDescendant(this);
        // The container may be deleted before this node: do not point at it.
        _parent = nullptr;
    } else if (_scene) {
        _scene->removeRootNode(this);
    }
}

// --- 2 -------------------------------------------------------------------------------------

QVSceneNode& QVSceneNode::operator=(const QVSceneNode& other)
{
    // Without this test, assigning a node to itself would delete its attachments and then copy
    // from the emptied lists.
    if (this == &other)
        return *this;
    // All behaviours are told before the first one is deleted, so none of them is still acting on
    // channels when effects and other behaviours disappear.
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        if (*it)
            (*it)->willRemove();
    // The node's own behaviours and effects are deleted to make room for copies. Styles,
    // descendants, masks and linked IDs are not replaced by assignment.
    while (!_behaviors.empty()) {
        QVBehavior* behavior = _behaviors.front();
        _behaviors.pop_front();
        if (!behavior)
            continue;
        if (_scene) {
            _scene->unregisterObject(behavior);
            _scene->removeAllDependencies(behavior->getInstanceID());
        }
        _behaviorsFolder.removeDescendant(behavior->getRootChannel());
        delete behavior;
    }
    while (!_effects.empty()) {
        QVEffect* effect = _effects.front();
        _effects.pop_front();
        if (!effect)
            continue;
        effect->willRemove();
        if (_scene) {
            _scene->unregisterObject(effect);
            _scene->removeAllDependencies(effect->getInstanceID());
        }
        _effectsFolder.removeDescendant(effect->getRootChannel());
        delete effect;
    }
    // No copy flags, so the copies are not asked to take new IDs. This has to come before the
    // assign below, which finds matching children by ID and needs them in the folders.
    cloneBehaviorsEffects(other, 0);
    // The root takes the other root's state, and with it the state of the
    // five folders (children are paired by ID).
    _rootChannel.assign(&other._rootChannel);
    setFlags(other.getFlags());
    // Counts assignments as well as copies; the copy constructor sets it to the source's count
    // plus one.
    ++_copyGeneration;
    return *this;
}

void QVSceneNode::finishInitializing() { _rootChannel.finishInitializing(); }
// The base node has no picture and no media, so the calls from here to drawGeometry answer zero or
// do nothing.
long QVSceneNode::eval(const QVRenderParams&) { return 0; }
// Effects have no media of their own yet; the node has nothing to forward.
std::int64_t QVSceneNode::openMedia() { return 0; }
std::int64_t QVSceneNode::prerollBegin(const QVRenderParams&, FLFrameRequest&, double, RBPrerollSync*) { return 0; }
std::int64_t QVSceneNode::prerollEnd(const QVRenderParams&, FLFrameRequest&) { return 0; }
std::int64_t QVSceneNode::setRate(const QVRenderParams&, FLFrameRequest&, double) { return 0; }
std::int64_t QVSceneNode::scheduleTokens(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&,
                                         QVScheduleTokenList*)
{
    return 0;
}
std::int64_t QVSceneNode::hintTokensWillImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&)
{
    return 0;
}
std::int64_t QVSceneNode::getTokensImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&)
{
    return 0;
}
void QVSceneNode::pruneTokensAtTime(const CMTime&, const char*) {}
void QVSceneNode::pruneTokensExceptAtTime(const CMTime&, const char*) {}
void QVSceneNode::pruneAllTokens(const char*) {}
std::int64_t QVSceneNode::remapTokens(std::vector<CMTime>&) { return 0; }
void QVSceneNode::drawGeometry(const QVRenderParams&) {}

// --- 3 -------------------------------------------------------------------------------------

void QVSceneNode::cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t copyFlags)
{
    // Walks backwards and pushes to the front, which keeps the source's order: from A, B, C it
    // places C, then B before it, then A. An original whose copy fails is skipped and the rest go
    // on.
    for (auto it = source._behaviors.rbegin(); it != source._behaviors.rend(); ++it) {
        QVBehavior* original = *it;
        auto* behavior = QVFactoryCopyAs<QVBehavior>(original, copyFlags);
        if (!behavior)
            continue;
        _behaviorsFolder.push_front(behavior->getRootChannel());
        _behaviors.push_front(behavior);
        // The owner is set before registration, so the scene meets a behaviour that already knows
        // its node.
        behavior->setOwner(this);
        if (_scene) {
            _scene->registerObject(behavior);
            _scene->addNodeDependency(behavior->getInstanceID(), getInstanceID());
        }
    }
    // Starts the chain of inputs. For effects A, B, C the walk from the back gives C the node
    // itself, B the copy of C and A the copy of B. A node that is not an image node passes null to
    // the last effect.
    QVImageNode* input = dynamic_cast<QVImageNode*>(this);
    for (auto it = source._effects.rbegin(); it != source._effects.rend(); ++it) {
        QVEffect* original = *it;
        auto* effect = QVFactoryCopyAs<QVEffect>(original, copyFlags);
        if (!effect)
            continue;
        _effectsFolder.push_front(effect->getRootChannel());
        _effects.push_front(effect);
        effect->setInput(input);
        effect->setOwner(this);
        if (_scene) {
            _scene->registerObject(effect);
            _scene->addNodeDependency(effect->getInstanceID(), getInstanceID());
        }
        // Reached only for a successful copy, so a skipped effect leaves no gap: the next one
        // takes the input from the last copy made.
        input = effect;
    }
    // Behaviours are told only now, when every copied effect is in place, because a behaviour may
    // look for channels of those effects.
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        (*it)->didAddToNode(this);
}

// Appends without looking for duplicates: {4} with {4, 6} added becomes {4, 4, 6}.
void QVSceneNode::copyLinkedIDs(const QVSceneNode& other, std::uint32_t)
{
    _linkedIDs.insert(_linkedIDs.end(), other._linkedIDs.begin(), other._linkedIDs.end());
}

// Pairs the descendants of copy and source by position, so both lists must still be in the same
// order. The shorter list ends the walk, and a pair with a null on either side is passed over.
void QVSceneNode::copyMembersLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags)
{
    auto mine = _descendants.begin();
    auto theirs = other._descendants.begin();
    for (; mine != _descendants.end() && theirs != other._descendants.end(); ++mine, ++theirs)
        if (*mine && *theirs)
            (*mine)->copyLinkedIDs(**theirs, copyFlags);
}

// The same pairing by position as in copyMembersLinkedIDs, here for the linked objects themselves.
// A null source is ignored.
void QVSceneNode::copyMembersLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies,
                                           std::uint32_t copyFlags)
{
    if (!source)
        return;
    auto mine = _descendants.begin();
    auto theirs = source->_descendants.begin();
    for (; mine != _descendants.end() && theirs != source->_descendants.end(); ++mine, ++theirs)
        if (*mine && *theirs)
            (*mine)->copyLinkedObjects(*theirs, list, makeCopies, copyFlags);
}

// Carries the partners of a linked source along when this node is its copy. With a list, each
// partner, or its copy when makeCopies is set, is appended as a paste entry; without a list, the
// copies go into the scene beside their originals. With neither a list nor copies, nothing
// changes.
void QVSceneNode::copyLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies,
                                    std::uint32_t copyFlags)
{
    (void)copyFlags; // partners are always copied with a new ID
    // Partners are found by ID through the source's scene, so a source outside a scene, unlinked
    // or without IDs has none to bring.
    if (!source || !source->_scene || !source->isLinkOn() || source->_linkedIDs.empty())
        return;
    QVScene* scene = source->_scene;
    // Copying may add to the source's list (when the receiving node is the
    // source itself): walk the list as it was.
    const std::vector<std::uint32_t> partners = source->_linkedIDs;
    for (std::uint32_t id : partners) {
        QVSceneNode* partner = scene->getNode(id);
        // IDs of nodes no longer in the scene, and partners whose own link is off, are skipped.
        if (!partner || !partner->isLinkOn())
            continue;
        QVSceneNode* copy = nullptr;
        if (makeCopies) {
            copy = QVFactoryCopyAs<QVSceneNode>(partner, kQVCopyNewID);
            if (!copy)
                continue;
            copy->appendCopyToName();
            copy->getRootChannel()->setNameUnset(true);
            // The link is made in both directions, between this node and the copy, not between the
            // copy and the original partner. Every path that drops the copy must take this ID back
            // out.
            addLinkedID(copy->getInstanceID());
            copy->addLinkedID(getInstanceID());
        }
        if (list) {
            QVSceneNode* named = copy ? copy : partner;
            QVPasteEntry* entry = named->getPasteEntry(named->getRootChannel());
            if (!entry) {
                // No entry to carry the copy: nothing would own it, so it
                // goes, and with it the link to it.
                if (copy) {
                    removeLinkedID(copy->getInstanceID());
                    delete copy;
                }
                continue;
            }
            // The copy has no place in the tree, so the entry is told that the pasteboard owns it.
            // A partner entered without copying still belongs to its scene.
            if (copy)
                entry->setOwnedByPasteboard(true);
            entry->setFlags(entry->getFlags() | kQVPasteEntryLinkedPartner);
            // The ID of the source, not of this node, names the owner of the link.
            entry->setLinkOwnerID(source->getInstanceID());
            list->append(entry);
        } else if (copy) {
            // The copy goes directly before its original, under the same parent or among the
            // roots.
            if (QVSceneNode* parent = partner->getParent())
                parent->addDescendantBefore(copy, partner);
            else
                scene->addRootNodeBefore(copy, partner);
            if (!copy->getParent() && !copy->getScene()) {
                // Nobody took the copy (a container that holds no
                // descendants): drop it rather than leak it.
                removeLinkedID(copy->getInstanceID());
                delete copy;
                continue;
            }
            // Recorded once the copy has a place; the copies handed to a paste list above get no
            // undo record here.
            copy->addToUndo(QVLocalizedString("Undo Duplicate"), kQVUndoAddition);
        }
    }
}

void QVSceneNode::updateLinkedObjects() {}
bool QVSceneNode::behaviorChangedState(QVBehavior*) { return false; }
bool QVSceneNode::is3D() const { return false; }
QVTextInfoDelegate* QVSceneNode::getTextInfoDelegate() { return nullptr; }
// Sets the upward link only. The node is not put in any list and gets no scene; joinNode does
// those steps in order.
void QVSceneNode::setOwner(QVSceneNode* owner) { _parent = owner; }
// What lies behind a node in the tree order serves as its input; see getSuccessor for how that is
// found.
QVSceneNode* QVSceneNode::getInput() { return getSuccessor(); }
QVScene* QVSceneNode::getScene() const { return _scene; }

// Passes the pointer down through masks and descendants, so a whole branch changes scene in one
// call. Nothing is registered or unregistered here; that is for the caller, as in joinNode.
void QVSceneNode::setScene(QVScene* scene)
{
    _scene = scene;
    for (auto it = masks_begin(); it != masks_end(); ++it)
        if (*it)
            (*it)->setScene(scene);
    for (auto it = begin_descendants(); it != end_descendants(); ++it)
        if (*it)
            (*it)->setScene(scene);
}

double QVSceneNode::channelValueWillBeSet(QVChannel*, const CMTime&, double value) { return value; }

// Outside a scene the root channel's own frame duration stands in, so callers get a value in both
// cases.
CMTime QVSceneNode::frameDuration() const
{
    return _scene ? _scene->getFrameDuration() : _rootChannel.getFrameDuration();
}

// Turns the work of behaviours into keyframes. It gathers a time range over all behaviours, warns
// each one, bakes the channels over that range, tells the behaviours it is done, and finally
// removes and deletes those that can be baked.
void QVSceneNode::bake()
{
    // Recorded before any channel changes, so undo gets the state with its behaviours. It is
    // recorded even if the node turns out to have none.
    addToUndo(QVLocalizedString("Undo Convert To Keyframes"), kQVUndoState);
    if (_behaviors.empty())
        return;
    const CMTime frame = frameDuration();
    KWTimeRange range;
    bool first = true;
    for (QVBehavior* behavior : _behaviors) {
        const KWTimeRange extent = behavior->getTimeExtent();
        // The first extent is taken as it is; later ones widen the range unless their duration is
        // zero.
        if (first)
            range = extent;
        else if (CMTimeCompare(extent.duration, kCMTimeZero) != 0)
            range = range.getUnionWith(extent, frame);
        first = false;
        // One frame more for every behaviour, as the baked ranges have
        // always been.
        range.duration = CMTimeAdd(range.duration, frame);
        // The forces behaviour is told without a range. The others get the range as gathered so
        // far, so it grows from one call to the next; the finished range is what bakeChannels
        // receives.
        if (QVMotionToForcesBehavior* forces = asMotionToForces(behavior))
            forces->willBake();
        else
            behavior->willBake(range);
    }
    // Must stand between willBake and the removal below: the behaviours still have to act while
    // their results are read.
    bakeChannels(range, frame);
    std::vector<QVBehavior*> baked;
    for (QVBehavior* behavior : _behaviors) {
        // The built-in forces behaviour is not put in the list for deletion and stays with the
        // node after baking.
        if (QVMotionToForcesBehavior* forces = asMotionToForces(behavior)) {
            forces->ignoreTransitiveBehaviorsBeforeNow();
            forces->didBake();
            continue;
        }
        behavior->didBake();
        // A behaviour that cannot be baked stays attached and goes on acting on the new keyframes.
        if (behavior->canBake())
            baked.push_back(behavior);
    }
    // Done outside the loop above because removeBehavior changes the list that loop walks.
    for (QVBehavior* behavior : baked) {
        // A copy, so that a behaviour that reacts by changing the list does not disturb this walk.
        const QVBehaviorList others = _behaviors;
        for (QVBehavior* other : others)
            if (other != behavior)
                other->willDeleteObject(behavior);
        removeBehavior(behavior);
    }
    // Deleted only after all of them are out of the list, so no willDeleteObject call above
    // reaches or names an object already gone.
    for (QVBehavior* behavior : baked)
        delete behavior;
    dirty();
}

// The behaviours folder is left out: behaviours are what is being baked into the other channels.
void QVSceneNode::bakeChannels(const KWTimeRange& range, const CMTime& frame)
{
    _propertiesFolder.bake(range, frame);
    _objectFolder.bake(range, frame);
    _effectsFolder.bake(range, frame);
    _stylesFolder.bake(range, frame);
}

QVMaterialBase* QVSceneNode::getMaterial() { return nullptr; }

// Gives the node's material only if its instance ID is the one asked for. No material, or one that
// is not an object manipulator, gives null.
QVMaterialBase* QVSceneNode::getMaterial(std::uint32_t materialID) const
{
    // getMaterial answers without changing the node.
    QVMaterialBase* material = const_cast<QVSceneNode*>(this)->getMaterial();
    auto* object = dynamic_cast<QVObjectManipulator*>(material);
    return object && object->getInstanceID() == materialID ? material : nullptr;
}

// --- 4 -------------------------------------------------------------------------------------

bool QVSceneNode::addEffect(QVEffect* effect, QVEffect* after)
{
    // Room for 64 effects: with 63 listed one more is taken, with 64 the next is refused. A
    // refused effect is not deleted here; the caller still has it.
    if (!effect || _effects.size() > 63)
        return false;
    QVChannelObjectRoot* root = effect->getRootChannel();
    const KWTimeRange extent = _rootChannel.getTimeExtent();
    // Timing is set before the insertion, so the effect is never in the list with a stale extent.
    // insertEffectAfter and insertEffectBefore leave the timing alone, which is what a move needs.
    root->setTimeOffset(extent.start, false);
    root->setTimeExtent(attachmentExtent(extent, root->getTimeExtent()), false);
    // The last argument is passed on to the effect's didAddToNode and tells it apart from a plain
    // insertion.
    const bool added = _internalInsertEffectAfter(effect, after, true);
    if (_scene)
        _scene->postNotification(0x10);
    QVMsgTracerLogExtendaUsage(effect, "Effects");
    return added;
}

bool QVSceneNode::insertEffectAfter(QVEffect* effect, QVEffect* after)
{
    return _internalInsertEffectAfter(effect, after, false);
}

// The part of placing that needs no tree edit: the registry, the dependency and the dirty mark.
// wasListed must be the state from before the effect was taken out of the list.
void QVSceneNode::didPlaceEffect(QVEffect* effect, bool wasListed)
{
    forgetFormerEffect(effect);
    effect->setOwner(this);
    // An effect moved within the list keeps its registration and its edge.
    if (_scene && !wasListed) {
        _scene->registerObject(effect);
        _scene->addNodeDependency(effect->getInstanceID(), getInstanceID());
    }
    dirty();
}

// Does the work behind adding, inserting before and inserting after. The effect is taken out if
// listed, put at the anchor in the list and at the same place in the folder, and the inputs are
// chained anew. With A, B, C listed, placing C after A gives A, C, B.
bool QVSceneNode::placeEffect(QVEffect* effect, QVEffect* anchor, bool afterAnchor, bool flag)
{
    if (!effect)
        return false;
    // Read before the owner changes, since it is to say whether the effect came from outside any
    // scene.
    const bool hadScene = effect->getScene() != nullptr;
    // An effect is listed once: inserting it again moves it.
    QVChannelObjectRoot* root = effect->getRootChannel();
    bool wasListed = false;
    // Owned before a build on another thread can meet it in the list; the
    // list and the folder change in one edit.
    forgetFormerEffect(effect);
    effect->setOwner(this);
    {
        QVSceneTreeEdit edit;
        wasListed = takeOut(_effects, effect);
        // An effect cannot be its own anchor: it has just been taken out, so it would not be
        // found. That case is treated as no anchor.
        auto at = anchor && anchor != effect ? findIn(_effects, anchor) : _effects.end();
        if (at == _effects.end()) {
            // No anchor, or one that is not ours: first (inserting after) or
            // last (inserting before) in the list and in the folder alike.
            if (afterAnchor)
                _effects.push_front(effect);
            else
                _effects.push_back(effect);
        } else if (afterAnchor) {
            _effects.insert(std::next(at), effect);
        } else {
            _effects.insert(at, effect);
        }
        // The anchor is looked up again for the folder, by the same rule as for the list, so that
        // both keep one order. Anything that changes one of the two blocks must change the other.
        at = anchor && anchor != effect ? findIn(_effects, anchor) : _effects.end();
        if (at == _effects.end()) {
            if (afterAnchor)
                _effectsFolder.push_front(root);
            else
                _effectsFolder.push_back(root);
        } else if (afterAnchor) {
            _effectsFolder.insertDescendantAfter(root, anchor->getRootChannel());
        } else {
            _effectsFolder.insertDescendantBefore(root, anchor->getRootChannel());
        }
        // The chain of inputs the builds follow changes with the list.
        _sequenceEffectInputs();
    }
    didPlaceEffect(effect, wasListed);
    // An effect that already had a scene is only being moved, so it is not told that it was added.
    if (!hadScene)
        effect->didAddToNode(this, flag);
    // True means that the effect had no scene before. One still in a scene is placed just the same
    // and gives false, so the result does not tell whether the placing worked.
    return !hadScene;
}

bool QVSceneNode::_internalInsertEffectAfter(QVEffect* effect, QVEffect* after, bool flag)
{
    return placeEffect(effect, after, true, flag);
}

bool QVSceneNode::insertEffectBefore(QVEffect* effect, QVEffect* before)
{
    return placeEffect(effect, before, false, false);
}

// An effect that comes back as a listed one must not stay among the former ones, which the
// destructor tells that their old owner is going.
void QVSceneNode::forgetFormerEffect(QVEffect* effect)
{
    _formerEffects.erase(std::remove(_formerEffects.begin(), _formerEffects.end(), effect), _formerEffects.end());
}

// Takes the effect off the node without deleting it: the caller or the undo record keeps it.
// Calling this for an effect that is not listed still sends willRemove and the dirty mark.
void QVSceneNode::removeEffect(QVEffect* effect)
{
    if (!effect)
        return;
    // Sent while the effect is still in the list and knows its node.
    effect->willRemove();
    if (auto at = findIn(_effects, effect); at != _effects.end()) {
        {
            QVSceneTreeEdit edit;
            _effects.erase(at);
            // Closes the gap in the chain: with A, B, C listed and B removed, A now takes C as its
            // input. It belongs to the same edit, so that a build does not follow a chain through
            // the removed effect.
            _sequenceEffectInputs();
            _effectsFolder.removeDescendant(effect->getRootChannel());
        }
        if (_scene) {
            _scene->unregisterObject(effect);
            _scene->removeAllDependencies(effect->getInstanceID());
        }
        // A removed effect (kept by undo) must not name a node that may die.
        effect->setInput(nullptr);
        effect->setOwner(nullptr);
    }
    dirty();
    if (_scene)
        _scene->postNotification(0x10);
}

QVEffect* QVSceneNode::getEffect(QVChannelFolder* folder)
{
    for (QVEffect* effect : _effects)
        if (effect && effect->getRootChannel() == folder)
            return effect;
    return nullptr;
}

QVEffect* QVSceneNode::getEffect(std::uint32_t id)
{
    for (QVEffect* effect : _effects)
        if (effect && effect->getInstanceID() == id)
            return effect;
    return nullptr;
}

// Rebuilds the chain from the back of the list: of A, B, C, C reads the node, B reads C and A
// reads B, so the front effect is applied last. It must run after each change of order. A node
// that is not an image node gives the last effect a null input.
void QVSceneNode::_sequenceEffectInputs()
{
    QVImageNode* input = dynamic_cast<QVImageNode*>(this);
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it) {
        (*it)->setInput(input);
        (*it)->setOwner(this);
        input = *it;
    }
}

// A behaviour that was merely moved is registered already, so wasListed keeps it from being
// entered twice.
void QVSceneNode::registerBehavior(QVBehavior* behavior, bool wasListed)
{
    if (_scene && !wasListed) {
        _scene->registerObject(behavior);
        _scene->addNodeDependency(behavior->getInstanceID(), getInstanceID());
    }
}

// The behaviour must be out of the list before this is called, or it would be listed twice.
// Without an anchor, or with one that is not on this node, it goes to the front of list and folder
// alike.
void QVSceneNode::placeBehaviorAfter(QVBehavior* behavior, QVBehavior* after)
{
    QVChannelBase* root = behavior->getRootChannel();
    auto at = after && after != behavior ? findIn(_behaviors, after) : _behaviors.end();
    // Owned before a build on another thread can meet it in the list; the
    // list and the folder change in one edit.
    behavior->setOwner(this);
    QVSceneTreeEdit edit;
    if (at == _behaviors.end()) {
        _behaviors.push_front(behavior);
        _behaviorsFolder.push_front(root);
    } else {
        _behaviors.insert(std::next(at), behavior);
        _behaviorsFolder.insertDescendantAfter(root, after->getRootChannel());
    }
}

// Null both for the first behaviour and for one that is not listed; callers cannot tell the two
// apart.
QVBehavior* QVSceneNode::behaviorBefore(QVBehavior* behavior)
{
    auto at = findIn(_behaviors, behavior);
    if (at == _behaviors.end() || at == _behaviors.begin())
        return nullptr;
    return *std::prev(at);
}

// For a behaviour new to the node: it gets the node's timing, is told didAddToNode and is logged.
// The insert methods below are for placing one that has its timing already; they send didInsert
// instead and keep hidden behaviours in order.
void QVSceneNode::addBehavior(QVBehavior* behavior, QVBehavior* after)
{
    if (!behavior)
        return;
    QVChannelBehaviorRoot* root = behavior->getRootChannel();
    const KWTimeRange extent = _rootChannel.getTimeExtent();
    root->setTimeOffset(extent.start, false);
    root->setTimeExtent(attachmentExtent(extent, root->getTimeExtent()), false);
    // Taken out first, as placeBehaviorAfter requires, and remembered so that a behaviour already
    // here is not registered again.
    const bool wasListed = takeOut(_behaviors, behavior);
    placeBehaviorAfter(behavior, after);
    behavior->didAddToNode(this);
    if (_scene) {
        registerBehavior(behavior, wasListed);
        _scene->sceneDidChange();
    }
    dirty();
    if (_scene)
        _scene->postNotification(0x10);
    // Those the engine adds by itself would drown the ones a user chose in the log.
    const bool builtIn = std::any_of(std::begin(kUnloggedBehaviorClassIDs), std::end(kUnloggedBehaviorClassIDs),
                                     [behavior](const KWUUID& id) { return hasClassID(behavior, id); });
    if (!builtIn)
        QVMsgTracerLogFeatureUsage("Behaviors", behavior->getName().toUTF8().c_str());
}

void QVSceneNode::insertBehaviorBefore(QVBehavior* behavior, QVBehavior* before)
{
    if (!behavior)
        return;
    const bool wasListed = takeOut(_behaviors, behavior);
    // Hidden behaviours stay at the end: a visible one goes before them.
    if (!behavior->isHidden() && (!before || before->isHidden())) {
        QVBehavior* firstHidden = nullptr;
        // Walks back over the hidden behaviours at the end and stops at the first visible one,
        // leaving the foremost of that hidden run. With V1, V2, H1, H2 listed, a visible V3 with
        // no anchor, or with H2 as anchor, goes before H1.
        for (auto it = _behaviors.rbegin(); it != _behaviors.rend() && (*it)->isHidden(); ++it)
            firstHidden = *it;
        if (firstHidden)
            before = firstHidden;
    }
    QVChannelBase* root = behavior->getRootChannel();
    // Without a usable anchor the behaviour goes to the end, the opposite of placeBehaviorAfter,
    // which uses the front.
    auto at = before && before != behavior ? findIn(_behaviors, before) : _behaviors.end();
    behavior->setOwner(this);
    {
        QVSceneTreeEdit edit;
        if (at == _behaviors.end()) {
            _behaviors.push_back(behavior);
            _behaviorsFolder.push_back(root);
        } else {
            _behaviors.insert(at, behavior);
            _behaviorsFolder.insertDescendantBefore(root, before->getRootChannel());
        }
    }
    // The second argument is the neighbour now standing before it, null when it is the first; it
    // can be worked out only after the insertion.
    behavior->didInsert(this, behaviorBefore(behavior));
    registerBehavior(behavior, wasListed);
    dirty();
}

void QVSceneNode::insertBehaviorAfter(QVBehavior* behavior, QVBehavior* after)
{
    if (!behavior)
        return;
    const bool wasListed = takeOut(_behaviors, behavior);
    // A visible behaviour asked to follow a hidden one goes after the last visible one instead.
    // With V1, V2, H1 listed and H1 as anchor, V3 lands between V2 and H1. An empty anchor is not
    // changed and means the front.
    if (!behavior->isHidden() && after && after->isHidden() && !_behaviors.empty()) {
        QVBehavior* lastVisible = nullptr;
        for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it) {
            if (!(*it)->isHidden()) {
                lastVisible = *it;
                break;
            }
        }
        after = lastVisible ? lastVisible : _behaviors.front();
    }
    placeBehaviorAfter(behavior, after);
    behavior->didInsert(this, behaviorBefore(behavior));
    registerBehavior(behavior, wasListed);
    dirty();
}

// Unlike removeEffect this does nothing at all for a behaviour that is not listed. The object is
// not deleted; callers such as bake do that afterwards.
void QVSceneNode::removeBehavior(QVBehavior* behavior)
{
    auto at = findIn(_behaviors, behavior);
    if (!behavior || at == _behaviors.end())
        return;
    // Sent while the behaviour is still listed, so it can undo what it did to the node's channels.
    behavior->willRemove();
    {
        QVSceneTreeEdit edit;
        _behaviors.erase(at);
        _behaviorsFolder.removeDescendant(behavior->getRootChannel());
    }
    if (_scene) {
        _scene->unregisterObject(behavior);
        _scene->removeAllDependencies(behavior->getInstanceID());
    }
    dirty();
    if (_scene)
        _scene->postNotification(0x10);
}

QVBehavior* QVSceneNode::getBehavior(std::uint32_t id)
{
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->getInstanceID() == id)
            return behavior;
    return nullptr;
}

// Goes by the hidden flag of the root channel, the same test getDescendantAtIndex uses, so the
// count fits the rows given there.
int QVSceneNode::getNumVisibleBehaviors()
{
    int count = 0;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && !behavior->getRootChannel()->testFlag(kQVChannelFlagHidden))
            ++count;
    return count;
}

// A bare pointer carries no share in the style's ownership, and this class does nothing with it;
// the overload below takes a shared one.
void QVSceneNode::addStyle(QVStyle*) {}

void QVSceneNode::addStyle(const std::shared_ptr<QVStyle>& style)
{
    // A style is held once per node; adding it again, or adding null, changes nothing.
    if (!style || std::find(_styles.begin(), _styles.end(), style) != _styles.end())
        return;
    QVChannelObjectRoot* root = style->getRootChannel();
    // Folder and list both take the new style at the front, so their orders agree.
    _stylesFolder.push_front(root);
    _styles.insert(_styles.begin(), style);
    if (_scene) {
        const std::uint32_t id = style->getInstanceID();
        _scene->registerObject(style.get());
        _scene->addNodeDependency(id, getInstanceID());
        // While the scene is read the style's materials are replaced by
        // those of the file, which register themselves as they are read.
        if (!_scene->isLoading())
            style->registerAllMaterials();
        _scene->addAllDependencies(root, id);
    }
    // A style follows the node's extent and offset outright. Effects and behaviours, by contrast,
    // keep a duration of their own when they have one.
    root->setTimeExtent(getTimeExtent(), false);
    root->setTimeOffset(_rootChannel.getTimeOffset(), false);
    dirty();
}

void QVSceneNode::removeStyle(const std::shared_ptr<QVStyle>& style)
{
    auto at = std::find(_styles.begin(), _styles.end(), style);
    if (!style || at == _styles.end())
        return;
    // Held until the end: the caller's pointer may be the last but ours.
    const std::shared_ptr<QVStyle> keep = style;
    _stylesFolder.removeDescendant(keep->getRootChannel());
    // style may refer to the very element erased here, so from this line on only keep is used.
    _styles.erase(at);
    if (_scene) {
        // The materials leave the registry before the style they belong to.
        keep->unregisterAllMaterials();
        _scene->unregisterObject(keep.get());
        _scene->removeAllDependencies(keep->getInstanceID());
    }
    dirty();
}

bool QVSceneNode::isAffectedByBehaviors()
{
    // The switch on the node overrules the behaviours: with it set, not even an enabled one
    // counts.
    if (getFlags() & kQVSceneNodeBehaviorsOff)
        return false;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->isEnabled(false, true))
            return true;
    return false;
}

// As above, but counts only behaviours that bake would remove, so a node can be affected and still
// have nothing to bake.
bool QVSceneNode::isAffectedByBakeableBehaviors()
{
    if (getFlags() & kQVSceneNodeBehaviorsOff)
        return false;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->isEnabled(false, true) && behavior->canBake())
            return true;
    return false;
}

bool QVSceneNode::hasEnabledEffects()
{
    // As with behaviours, the node's own switch comes before the state of each effect.
    if (getFlags() & kQVSceneNodeEffectsOff)
        return false;
    for (QVEffect* effect : _effects)
        if (effect && effect->isEnabled(false, true))
            return true;
    return false;
}

bool QVSceneNode::canHaveEffects() { return true; }
bool QVSceneNode::canHaveBehaviors() { return true; }

// --- 5 -------------------------------------------------------------------------------------

bool QVSceneNode::saveInternalName() { return false; }

// Marks the node, then everything above it through the parents, then its effects and behaviours.
// Descendants are not marked from here. As each parent does the same, a change deep in the tree
// reaches the attachments of all its ancestors.
void QVSceneNode::dirty()
{
    QVObjectManipulator::dirty();
    if (_parent)
        _parent->dirty();
    for (QVEffect* effect : _effects)
        if (effect)
            effect->dirty();
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            behavior->dirty();
}

// --- 6 -------------------------------------------------------------------------------------

QVObjectManipulator* QVSceneNode::objectOfRoot(const QVChannelBase* channel)
{
    // Only object roots stand for an object; an ordinary parameter channel gives null.
    auto* root = dynamic_cast<const QVChannelObjectRootBase*>(channel);
    if (!root)
        return nullptr;
    // The root's own answer is preferred. The searches that follow are for roots that name no
    // object: this node, its effects, its behaviours, and last the scene's registry.
    if (QVObjectManipulator* object = root->getManipulator())
        return object;
    if (root == &_rootChannel)
        return this;
    for (QVEffect* effect : _effects)
        if (effect && effect->getRootChannel() == root)
            return effect;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->getRootChannel() == root)
            return behavior;
    if (_scene) {
        QVObjectManipulator* object = _scene->getObject(root->getID());
        // An equal ID is not enough: the object found must own this very root, or the caller would
        // get another object.
        if (object && object->getRootChannel() == root)
            return object;
    }
    return nullptr;
}

std::uint32_t QVSceneNode::getSourceOperationMask(QVChannelBase* channel, bool flag)
{
    if (channel) {
        QVChannelFolder* parent = channel->getParent();
        // Holds for the roots of effects and behaviours, which lie directly in these folders.
        // Parameters deeper inside them get the general answer.
        if (parent == &_effectsFolder || parent == &_behaviorsFolder)
            return kQVDragOpCopy | kQVDragOpMove;
    }
    return QVObjectManipulator::getSourceOperationMask(channel, flag);
}

QVPasteEntry* QVSceneNode::getPasteEntry(QVChannelBase* channel)
{
    if (!channel)
        return nullptr;
    // An effect's or behaviour's root carries that object whole.
    for (QVEffect* effect : _effects)
        if (effect && effect->getRootChannel() == channel)
            return effect->getPasteEntry(channel);
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->getRootChannel() == channel)
            return behavior->getPasteEntry(channel);
    // Neither test above matched, so the channel is one of the node's own and is packed as a
    // channel.
    return newOwnChannelPasteEntry(channel);
}

// Tells which operation a drop would perform, without changing the tree. Sources are tried by
// type: node, then effect, behaviour or style, then channel, then the general rule.
// performDragOperation sorts in the same order, so a change here usually needs its counterpart
// there.
bool QVSceneNode::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                            std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    std::uint32_t op = 0;
    const std::uint32_t pos = position ? *position : 0;
    // Writes the operation for callers that want it and answers true when it is not zero.
    auto answer = [&](std::uint32_t result) {
        if (operation)
            *operation = result;
        return result != 0;
    };
    // A node dropped onto a node replaces what one of its references names.
    if (auto* node = dynamic_cast<QVSceneNode*>(source); source && node && pos == 1) {
        // One node from the same scene, dropped on this node's root, and a reference here able to
        // take it. If any of this fails the answer is no operation; such a drop is not tried as
        // anything else.
        if (target == &_rootChannel && itemCount == 1 && _scene && node->getScene() == _scene &&
            findNodeReferenceFor(node) && allowReplace()) {
            if (position)
                *position = 1;
            op = allowed & kQVDragOpLink;
        }
        return answer(op);
    }

    const bool positionFits = pos >= 1 && pos <= 3;
    bool qualifies = false;
    if (source && positionFits) {
        if (target == &_rootChannel) {
            qualifies = true;
        } else if (QVObjectManipulator* object = objectOfRoot(target)) {
            // Attachments may be dropped on the node itself or beside one of its effects or
            // behaviours, not on a parameter.
            qualifies = isKindOf(object, kEffectClassID) || isKindOf(object, kBehaviorClassID);
        }
    }
    // An attachment without a scene comes from outside and is copied in; one in a scene is moved.
    // No move is offered onto itself, nor with position 1 onto another attachment, as position 1
    // means "onto" and only the node can take it that way.
    auto attachmentOperation = [&](QVObjectManipulator* object, bool canAdd) -> std::uint32_t {
        if (!object->getScene())
            return canAdd ? (allowed & kQVDragOpCopy) : 0;
        if (target == object->getRootChannel() || !canAdd || (pos == 1 && target != &_rootChannel))
            return 0;
        return allowed & kQVDragOpMove;
    };
    if (auto* effect = dynamic_cast<QVEffect*>(source); effect && qualifies) {
        op = attachmentOperation(effect, effect->canAddToSceneNode(this));
    } else if (auto* behavior = dynamic_cast<QVBehavior*>(source); behavior && qualifies) {
        // A style has no place in an order, so with copying as the sole allowed operation the
        // position is not looked at.
        op = attachmentOperation(behavior, behavior->canAddToSceneNode(this));
    } else if (auto* style = dynamic_cast<QVStyle*>(source); style && (positionFits || allowed == kQVDragOpCopy)) {
        if (style->getScene())
            op = allowed & kQVDragOpMove;
        else
            op = style->canAddToSceneNode(this) ? (allowed & kQVDragOpCopy) : 0;
    }
    // An attachment that was turned down goes on to the channel rules below instead of ending
    // here.
    if (op != 0)
        return answer(op);

    auto* channel = dynamic_cast<QVChannelBase*>(source);
    if (channel && target == &_rootChannel && !channel->isDescendantOf(&_rootChannel)) {
        // A channel dropped onto the node lands on the node's channel of the
        // same kind and ID.
        const QVChannelBase* match = _rootChannel.findMatchingDescendant([channel](const QVChannelBase* candidate) {
            // ID and factory may agree between channels of different C++ classes; the exact type
            // is compared as well, because the drop will assign one to the other.
            return candidate->getID() == channel->getID() && candidate->getFactory() == channel->getFactory() &&
                   typeid(*candidate) == typeid(*channel);
        });
        return answer(match ? (allowed & kQVDragOpCopy) : 0);
    }
    const bool allowedByChannel =
        QVObjectManipulator::allowDrag(source, target, allowed, operation, position, itemCount);
    // The general rule counts only if it also reported an operation. Without a place to report it
    // the answer is false.
    return allowedByChannel && operation && *operation != 0;
}

QVChanSceneNodeRef* QVSceneNode::findNodeReferenceFor(QVSceneNode* node)
{
    return QVChannelObjectRoot::findNodeRefDescendant(node, &_rootChannel);
}

bool QVSceneNode::prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a, std::uint32_t b)
{
    return QVObjectManipulator::prepareForDragOperation(list, target, a, b);
}

namespace {

/// The attachment (filter or behaviour) of list whose root channel is
/// target; the insertion point after which a drop at location goes: after
/// the match with location 3, after the one before it otherwise; none (the
/// start) without a match.
template <class T>
T* insertionPoint(const std::list<T*>& list, const QVChannelBase* target, std::uint32_t location, const T* moving)
{
    // With A, B, C listed and B the target, location 3 gives B and other locations give A. With A
    // the target and a location before it the result is null, which the insert methods take as the
    // front.
    T* previous = nullptr;
    for (T* item : list) {
        // The moved item is left out, so it cannot become its own anchor: dragging A to just
        // before B in A, B gives null, the place it already had.
        if (item == moving)
            continue;
        if (item && item->getRootChannel() == target)
            return location == 3 ? item : previous;
        previous = item;
    }
    return nullptr;
}

/// Sets target's value (each value of a folder, paired by position with
/// source's of the same kind) to source's value at t.
void takeValuesAt(QVChannelBase* target, const QVChannelBase* source, const CMTime& t)
{
    if (auto* value = dynamic_cast<QVChannel*>(target)) {
        if (const auto* from = dynamic_cast<const QVChannel*>(source))
            value->setValue(t, from->getValueAsDouble(t), true);
        return;
    }
    auto* to = dynamic_cast<QVChannelFolder*>(target);
    const auto* from = dynamic_cast<const QVChannelFolder*>(source);
    if (!to || !from)
        return;
    // Folders of unequal length are paired as far as the shorter one goes; children beyond that
    // keep their values, as do pairs of different types.
    const std::size_t n = std::min(to->getNumberOfChildren(), from->getNumberOfChildren());
    for (std::size_t i = 0; i < n; ++i) {
        QVChannelBase* child = to->getChild(i);
        const QVChannelBase* sourceChild = from->getChild(i);
        if (child && sourceChild && typeid(*child) == typeid(*sourceChild))
            takeValuesAt(child, sourceChild, t);
    }
}

/// Moves a new attachment's timing to start at the drop time when that lies
/// within its extent.
void startAtDropTime(QVChannelObjectRootBase* root, const CMTime& t)
{
    if (!root)
        return;
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
    // An extent from 2 s to 12 s dropped at 5 s is shifted by 3 s and runs from 5 s for 7 s, so
    // its end stays at 12 s. The end is not part of the extent: a drop at 12 s changes nothing.
    if (CMTimeCompare(extent.start, t) <= 0 && CMTimeCompare(t, end) < 0) {
        const CMTime shift = KW_CMTimeSaferSubtract(t, extent.start);
        root->setTimeExtent(KWTimeRange(t, KW_CMTimeSaferSubtract(extent.duration, shift)), false);
    }
}

/// Brings the time extent of root (a filter or behaviour moved in from
/// another node) within the extent of the node it now belongs to: what lies
/// outside is cut off, and one that lies wholly outside takes the node's
/// extent.
void keepWithinExtent(QVChannelObjectRootBase* root, const KWTimeRange& node, const CMTime& frameDuration)
{
    if (!root)
        return;
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
    const CMTime nodeEnd = KW_CMTimeSaferAdd(node.start, node.duration);
    // Within a node from 0 s to 10 s, an attachment from 2 s to 6 s is left alone, one from 8 s to
    // 14 s is cut to 8 s to 10 s, and one from 12 s to 15 s takes the whole 0 s to 10 s.
    if (CMTimeCompare(extent.start, node.start) >= 0 && CMTimeCompare(end, nodeEnd) <= 0)
        return;
    KWTimeRange within = extent;
    within.setAsIntersectionWith(node, frameDuration);
    if (within.isEmpty() || CMTimeCompare(within.duration, kCMTimeZero) <= 0)
        within = node;
    root->setTimeExtent(within, false);
}

} // namespace

// Carries out a drop. The source's type selects a block, and most blocks return on their own; what
// fits none of them goes to the general handling at the end. Undo records for moves are made
// before the object leaves its old node, those for additions after it has arrived.
bool QVSceneNode::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                       std::uint32_t op2, std::uint32_t op3, std::uint32_t flags, const CMTime& t)
{
    // op2 says where the drop lands relative to target: 1 onto it, 3 after it. op3 is the number
    // of items dropped, and above 1 the selection is extended rather than replaced.
    const std::uint32_t location = op2;
    const std::uint32_t count = op3;
    QVDocument* document = _scene ? _scene->getDocument() : nullptr;
    // Nothing dropped.
    if (!source)
        return QVObjectManipulator::performDragOperation(source, target, op1, op2, op3, flags, t);

    // A node onto the node: a node reference of this node points at it.
    if (auto* node = dynamic_cast<QVSceneNode*>(source); node && location == 1) {
        // The same conditions as in allowDrag, tested again because the drop acts on them.
        if (target != &_rootChannel || count != 1 || !_scene || node->getScene() != _scene)
            return false;
        QVChanSceneNodeRef* reference = findNodeReferenceFor(node);
        if (!reference)
            return false;
        // The reference is recorded before its ID changes.
        _rootChannel.addToUndo(reference, QVLocalizedString("Undo Drop"));
        reference->setObjectID(node->getObjectID());
        if (document)
            document->postNotification(0x8);
        return true;
    }

    // A filter: added, or moved here or within the list.
    if (auto* effect = dynamic_cast<QVEffect*>(source); effect && location >= 1 && location <= 3) {
        // An effect without an owner is new and will be added; one with an owner is moved, from
        // another node or within this list.
        QVSceneNode* owner = effect->getOwner();
        QVEffect* ownerBefore = nullptr;
        if (owner) {
            // Where it was, to put it back should it not fit here.
            QVEffect* previous = nullptr;
            // Finds the effect just before it. Null means it was first, and insertEffectAfter with
            // null puts it back there.
            for (QVEffect* e : owner->getEffects()) {
                if (e == effect) {
                    ownerBefore = previous;
                    break;
                }
                previous = e;
            }
            effect->addToUndo(QVLocalizedString("Undo Reorder Filter"), kQVUndoMove);
            // The behaviours of the node it leaves let go of what they held
            // of it.
            if (owner != this) {
                // A copy of the list, since the behaviours may change things while they let go.
                // Within the same node they keep hold of the effect, so they are not told.
                const QVBehaviorList behaviors = owner->getBehaviors();
                for (QVBehavior* behavior : behaviors)
                    behavior->willDeleteObject(effect);
            }
            owner->removeEffect(effect);
        }
        // Also true for a new effect. It stands for "arrived at this node" and decides on
        // selection and the second notification.
        const bool moved = !owner || owner != this;
        // Worked out after the removal above, so it names a neighbour that is really in the list.
        QVEffect* after = insertionPoint(_effects, target, location, effect);
        if (!owner) {
            const KWString name = QVLocalizedString("Undo Add Filter");
            if (_scene)
                _scene->startCaptureModifiedChannels(name);
            // Fails when the list is full. The new effect has no other owner, so it is deleted
            // here. The capture of changed channels has to be ended on this path as well as on the
            // successful one.
            if (!addEffect(effect, after)) {
                if (_scene)
                    _scene->endCaptureModifiedChannels();
                delete effect;
                return false;
            }
            // This flag asks for the effect to begin where it was dropped instead of at the node's
            // start.
            if (flags & 0x4)
                startAtDropTime(effect->getRootChannel(), t);
            if (_scene) {
                _scene->endCaptureModifiedChannels();
                if (moved)
                    _scene->selectObject(effect, count > 1, false);
            }
            effect->addToUndo(name, kQVUndoAddition);
        } else if (!insertEffectAfter(effect, after)) {
            // The user's filter goes back where it was; it is not deleted.
            owner->insertEffectAfter(effect, ownerBefore);
            return false;
        } else if (moved && _scene) {
            // A moved effect keeps its timing from the other node, so it is brought within this
            // node's extent. The capture puts that change under the same undo name as the move.
            _scene->startCaptureModifiedChannels(QVLocalizedString("Undo Reorder Filter"));
            keepWithinExtent(effect->getRootChannel(), _rootChannel.getTimeExtent(), _scene->getFrameDuration());
            _scene->selectObject(effect, count > 1, false);
            _scene->endCaptureModifiedChannels();
        }
        if (_scene) {
            _scene->postNotification(0x10);
            if (moved)
                _scene->postNotification(0x20);
        }
        return true;
    }

    // A behaviour: added, or moved here or within the list.
    if (auto* behavior = dynamic_cast<QVBehavior*>(source); behavior && location >= 1 && location <= 3) {
        // A shape behaviour onto a rectangle or circle: the shape becomes a
        // Bézier shape first, when the user agrees. Asked before anything
        // moves, so that declining leaves the behaviour where it was.
        auto* shape = dynamic_cast<QVRotoshape*>(this);
        bool convert = false;
        if (shape && dynamic_cast<QVShapeBehavior*>(behavior)) {
            const int kind = shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero);
            // Only these two kinds are defined by their geometry rather than by points, so only
            // they need the question.
            if (kind == QVShape::kRectangle || kind == QVShape::kEllipse) {
                const int answer = QVShapeBehavior::askGeometricShapeDrop(document);
                // 0 gives up the drop, 1 converts the shape first, and any other answer goes on
                // with the shape as it is.
                if (answer == 0)
                    return false;
                convert = answer == 1;
            }
        }
        QVSceneNode* owner = behavior->getOwner();
        if (owner) {
            // Recorded while the behaviour is still in its old list, so the record can find its
            // place.
            behavior->addToUndo(QVLocalizedString("Undo Reorder Behavior"), kQVUndoMove);
            if (owner != this) {
                // The behaviours left behind must not keep pointing at one that now belongs to
                // another node.
                const QVBehaviorList others = owner->getBehaviors();
                for (QVBehavior* other : others)
                    if (other != behavior)
                        other->willDeleteObject(behavior);
            }
            owner->removeBehavior(behavior);
        }
        const bool moved = !owner || owner != this;
        QVBehavior* after = insertionPoint(_behaviors, target, location, behavior);
        // A rig behaviour works on what the others have done: it is always
        // the last.
        if (dynamic_cast<QVRigBehavior*>(behavior)) {
            // Overrides the drop position: the walk ends with the last other behaviour as the
            // anchor, or null when there is none.
            after = nullptr;
            for (QVBehavior* other : _behaviors)
                if (other != behavior)
                    after = other;
        }
        const KWString groupName = QVLocalizedString(owner ? "Undo Reorder Behavior" : "Undo Add Behavior");
        // Groups the conversion of the shape and the placing of the behaviour into one undo step.
        // No path returns before endUndoGroup below, and that has to stay so.
        if (document)
            document->beginUndoGroup(groupName);
        if (convert) {
            const KWString convertName = QVLocalizedString("Undo Convert To Bezier");
            // Saves the shape as it was before its points are replaced.
            shape->addToUndo(convertName, kQVUndoState);
            QVShapeRenderState state = QVRotoshape::shapeRenderState(QVRenderState());
            // Without a scene the colour space and gamma keep the values the state came with.
            if (_scene) {
                state.colorSpace = _scene->getWorkingColorSpace();
                state.blendingGamma = static_cast<float>(_scene->getBlendingGamma());
            }
            shape->getShape().convertGeometricShapeToBezier(state);
        }
        // A moved behaviour keeps its timing, cut to this node's extent if it came from elsewhere.
        // A new one gets its timing from addBehavior.
        if (owner) {
            insertBehaviorAfter(behavior, after);
            if (moved && _scene) {
                _scene->startCaptureModifiedChannels(groupName);
                keepWithinExtent(behavior->getRootChannel(), _rootChannel.getTimeExtent(),
                                 _scene->getFrameDuration());
                _scene->selectObject(behavior, count > 1, false);
                _scene->endCaptureModifiedChannels();
            }
        } else {
            addBehavior(behavior, after);
            if (flags & 0x4)
                startAtDropTime(behavior->getRootChannel(), t);
            if (moved && _scene)
                _scene->selectObject(behavior, count > 1, false);
            // Recorded after the timing has been set and the behaviour has its place.
            behavior->addToUndo(groupName, kQVUndoAddition);
        }
        if (document)
            document->endUndoGroup();
        if (_scene) {
            _scene->postNotification(0x10);
            if (moved)
                _scene->postNotification(0x20);
        }
        return true;
    }

    // A style.
    if (auto* style = dynamic_cast<QVStyle*>(source); style && (op1 == 1 || (location >= 1 && location <= 3))) {
        // Covers the node as a whole, since a style may touch more than one of its channels.
        addToUndo(QVLocalizedString("Undo Drop"), kQVUndoState);
        addStyle(style);
        if (document)
            document->postNotification(0x8);
        return true;
    }

    // A parameter from elsewhere onto the node: the node's parameter of
    // the same kind and ID takes it over.
    if (auto* channel = dynamic_cast<QVChannelBase*>(source)) {
        if (target == &_rootChannel && !channel->isDescendantOf(&_rootChannel)) {
            // As in allowDrag the match needs equal ID, factory and exact type; the dragged
            // channel itself is ruled out too.
            QVChannelBase* match = _rootChannel.findMatchingDescendant([channel](const QVChannelBase* candidate) {
                return candidate != channel && candidate->getID() == channel->getID() &&
                       candidate->getFactory() == channel->getFactory() && typeid(*candidate) == typeid(*channel);
            });
            if (!match)
                return false;
            auto* from = dynamic_cast<QVChannel*>(channel);
            auto* to = dynamic_cast<QVChannel*>(match);
            // A dragged channel without an info object borrows the match's before its value is
            // taken over.
            if (from && to && !from->getInfo())
                from->setInfo(to->getInfo());
            // Only the matching channel is recorded, and before it is overwritten.
            _rootChannel.addToUndo(match, QVLocalizedString("Undo Drop"));
            // With this flag the match receives the source's value at one moment, the scene's
            // current time or t without a scene. Without it, the match takes over the whole state
            // of the dragged channel.
            if (flags & 0x2)
                takeValuesAt(match, channel, _scene ? _scene->getCurrentTime() : t);
            else
                match->assign(channel);
            dirty();
            if (document)
                document->postNotification(0x8);
            return true;
        }
    }

    return QVObjectManipulator::performDragOperation(source, target, op1, op2, op3, flags, t);
}

bool QVSceneNode::allowReplace() { return true; }

// The action is made inside the callback, so building it is left to record().
void QVSceneNode::addToUndo(const KWString& name, int kind)
{
    QVSceneNodeUndo::record(_scene, name, getName(), [&]() -> QVUndoAction* {
        return new QVSceneNodeUndo(this, kind, name);
    });
}

// Deletes the object whose root is given: this node, one of its effects or one of its behaviours.
// Other channels give false and stay untouched. After true for the node's own root, the node may
// no longer exist and the caller must not use it.
bool QVSceneNode::deleteThis(QVChannelBase* channel)
{
    if (!channel)
        return false;
    if (channel == &_rootChannel) {
        // Sent while the node is still in its scene and its tree.
        if (_scene)
            willDeleteFromScene(_scene);
        leaveTree();
        setScene(nullptr);
        // A deletion recorded for undo leaves the node to its record.
        if (!QVSceneNodeUndo::adoptDeletedNode(this))
            delete this;
        return true;
    }
    for (QVEffect* effect : _effects) {
        if (!effect || effect->getRootChannel() != channel)
            continue;
        // Copied because the behaviours may react by changing the list while they are told.
        const QVBehaviorList behaviors = _behaviors;
        for (QVBehavior* behavior : behaviors)
            behavior->willDeleteObject(effect);
        removeEffect(effect);
        delete effect;
        if (_scene)
            _scene->postNotification(0x10);
        dirty();
        return true;
    }
    for (auto at = _behaviors.begin(); at != _behaviors.end(); ++at) {
        QVBehavior* behavior = *at;
        if (!behavior || behavior->getRootChannel() != channel)
            continue;
        const QVBehaviorList behaviors = _behaviors;
        for (QVBehavior* other : behaviors)
            if (other != behavior)
                other->willDeleteObject(behavior);
        behavior->willRemove();
        {
            QVSceneTreeEdit edit;
            // Searched for afresh, since the calls above may have changed the list. The loop's
            // iterator is not used again: the function returns before the next step.
            _behaviors.erase(findIn(_behaviors, behavior));
            _behaviorsFolder.removeDescendant(behavior->getRootChannel());
        }
        if (_scene) {
            _scene->unregisterObject(behavior);
            _scene->removeAllDependencies(behavior->getInstanceID());
        }
        delete behavior;
        if (_scene)
            _scene->postNotification(0x10);
        dirty();
        return true;
    }
    return false;
}

bool QVSceneNode::copy(QVChannelBase*) { return true; }
bool QVSceneNode::paste(QVChannelBase*) { return true; }
bool QVSceneNode::rename(QVChannelBase*, KWString*) { return true; }
QVChannelSceneNode* QVSceneNode::getRootChannel() const { return const_cast<QVChannelSceneNode*>(&_rootChannel); }
QVSceneNode* QVSceneNode::getSceneNode() { return this; }
const QVSceneNode* QVSceneNode::getSceneNodeConst() const { return this; }
QVFactoryBase* QVSceneNode::getFactoryBase() { return this; }
const QVFactoryBase* QVSceneNode::getFactoryBaseConst() const { return this; }

// --- 7 -------------------------------------------------------------------------------------

bool QVSceneNode::isSelected() const
{
    // Two marks can make a node count as selected: the channel's own and the fold mark. select()
    // sets the first; deselect() clears both.
    return _rootChannel.testFlag(kQVChannelFlagSelected) || _rootChannel.testFoldFlag(kQVSceneNodeFoldSelected);
}

void QVSceneNode::select() { _rootChannel.setFlag(kQVChannelFlagSelected); }

void QVSceneNode::deselect()
{
    _rootChannel.resetFlag(kQVChannelFlagSelected | kQVChannelFlagLastSelected);
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldSelected);
    for (QVEffect* effect : _effects)
        if (effect)
            effect->deselect();
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            behavior->deselect();
}

// Clears the fold mark and the attachments but leaves the channel's own selected flag, so a
// selected node stays selected.
void QVSceneNode::deselectEffectsAndBehaviors()
{
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldSelected);
    for (QVEffect* effect : _effects)
        if (effect)
            effect->deselect();
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            behavior->deselect();
}

// Climbs to the root and stops at the first selected ancestor. The node itself does not count, and
// of the two selection marks only the channel flag is looked at.
bool QVSceneNode::isAnyParentSelected() const
{
    if (!_parent)
        return false;
    if (_parent->getRootChannel()->testFlag(kQVChannelFlagSelected))
        return true;
    return _parent->isAnyParentSelected();
}

bool QVSceneNode::getSolo() const { return _rootChannel.isSolo(); }

// Each descendant does the same for its own, so the state reaches the whole branch.
void QVSceneNode::setSolo(bool on)
{
    _rootChannel.solo(on);
    if (!hasDescendants())
        return;
    for (auto it = begin_descendants(); it != end_descendants(); ++it)
        if (*it)
            (*it)->setSolo(on);
}

bool QVSceneNode::canIsolateInViewer() { return false; }

bool QVSceneNode::isLinkOn() const { return _rootChannel.testFoldFlag(kQVSceneNodeFoldLinked); }
bool QVSceneNode::isLinkable() { return !_linkedIDs.empty(); }
// Needs both a partner in the list and the link mark. IDs remain when the link is switched off, so
// it can be switched on again.
bool QVSceneNode::isLinked() { return isLinkable() && isLinkOn(); }

void QVSceneNode::link()
{
    if (isLinkOn())
        return;
    // Set even outside a scene, where no partner can be looked up.
    _rootChannel.setFoldFlag(kQVSceneNodeFoldLinked);
    if (!_scene)
        return;
    for (std::uint32_t id : _linkedIDs) {
        QVSceneNode* partner = _scene->getNode(id);
        // The partner's mark only: partners of partners stay as they are.
        if (partner && !partner->isLinked())
            partner->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
    }
}

// The counterpart of link(): clears this node's mark, then that of each direct partner. The IDs
// are kept.
void QVSceneNode::unlink()
{
    if (!isLinkOn())
        return;
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldLinked);
    if (!_scene)
        return;
    for (std::uint32_t id : _linkedIDs) {
        QVSceneNode* partner = _scene->getNode(id);
        if (partner && partner->isLinked())
            partner->getRootChannel()->resetFoldFlag(kQVSceneNodeFoldLinked);
    }
}

void QVSceneNode::lock()
{
    QVObjectManipulator::lock();
    if (!_scene)
        return;
    for (std::uint32_t id : _linkedIDs) {
        // Partners are locked through their root channel and not through lock(): two partners name
        // each other, and calling lock() would pass on to partners of partners.
        QVSceneNode* partner = _scene->getNode(id);
        if (partner && !partner->isLocked())
            partner->getRootChannel()->lock(true, true);
    }
}

void QVSceneNode::unlock()
{
    QVObjectManipulator::unlock();
    if (!_scene)
        return;
    for (std::uint32_t id : _linkedIDs) {
        QVSceneNode* partner = _scene->getNode(id);
        if (partner && partner->isLocked())
            partner->getRootChannel()->lock(false, true);
    }
}

bool QVSceneNode::canBeExported() { return false; }
bool QVSceneNode::isFreezable() { return false; }
bool QVSceneNode::isFrozen() const { return _rootChannel.testFoldFlag(kQVSceneNodeFoldFrozen); }

// A frozen node is also locked, so freezing it a second time must do nothing.
void QVSceneNode::freeze()
{
    if (isFrozen())
        return;
    _rootChannel.setFoldFlag(kQVSceneNodeFoldFrozen);
    lock();
}

void QVSceneNode::unfreeze()
{
    if (!isFrozen())
        return;
    // The frozen mark goes first, then the lock that freeze() set. A node that was locked before
    // it was frozen comes out unlocked.
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldFrozen);
    unlock();
}

// --- 8 -------------------------------------------------------------------------------------

void QVSceneNode::renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag)
{
    // Adds the old and new IDs to the map. The map must be complete for all nodes concerned before
    // the two methods below can use it.
    _rootChannel.renumberIDs(&oldToNew, flag);
}
void QVSceneNode::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    _rootChannel.updateReferenceIDs(&oldToNew);
}

void QVSceneNode::updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    std::vector<std::uint32_t> kept;
    kept.reserve(_linkedIDs.size());
    for (std::uint32_t id : _linkedIDs) {
        auto it = oldToNew.find(id);
        // An ID missing from the map belongs to a node outside the renumbered set and is dropped.
        // With 4 mapped to 21, the list {4, 9} becomes {21}.
        if (it != oldToNew.end())
            kept.push_back(it->second);
    }
    _linkedIDs = std::move(kept);
}

// Runs through the whole branch in a fixed order: behaviours, effects, descendants, then masks.
// Attachments go from last to first, so an effect is told after the one it takes its input from.
void QVSceneNode::didFinishLoadingIntoScene()
{
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        (*it)->didFinishLoadingIntoScene();
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
        (*it)->didFinishLoadingIntoScene();
    for (auto it = begin_descendants(); it != end_descendants(); ++it)
        if (*it)
            (*it)->didFinishLoadingIntoScene();
    for (auto it = masks_begin(); it != masks_end(); ++it)
        if (*it)
            (*it)->didFinishLoadingIntoScene();
}

// Reaches the node's own attachments only; descendants and masks are not visited, unlike in the
// method above.
void QVSceneNode::didFinishLoadingIntoPlexaEffect()
{
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        (*it)->didFinishLoadingIntoPlexaEffect();
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
        (*it)->didFinishLoadingIntoPlexaEffect();
}

void QVSceneNode::didAddToScene(QVScene* scene)
{
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        (*it)->didAddSceneNodeToScene(scene);
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
        (*it)->didAddSceneNodeToScene(scene);
    // Styles attached while the node was outside the scene join its
    // registry with the node (the scene registers effects and behaviours).
    if (scene)
        for (const std::shared_ptr<QVStyle>& style : _styles)
            scene->registerObject(style.get());
}

void QVSceneNode::willRemoveFromScene(QVScene* scene)
{
    // Reverses didAddToScene for this node: behaviours and effects hear of it while the scene is
    // still valid, then the styles leave the registry.
    for (QVBehavior* behavior : _behaviors)
        behavior->willRemoveSceneNodeFromScene(scene);
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
        (*it)->willRemoveSceneNodeFromScene(scene);
    // The registry must not keep a style that may die with this node.
    if (scene)
        for (const std::shared_ptr<QVStyle>& style : _styles)
            scene->unregisterObject(style.get());
}

void QVSceneNode::didUndoDeleteOfObject(QVObjectManipulator* object)
{
    for (QVBehavior* behavior : _behaviors)
        behavior->didUndoDeleteOfObject(object);
}

void QVSceneNode::willDeleteChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // Only behaviours tied to a single channel are told; the others are skipped by their class.
    for (QVBehavior* behavior : _behaviors) {
        if (!isKindOf(behavior, kSingleChannelBehaviorClassID))
            continue;
        if (auto* single = dynamic_cast<QVSingleChannelBehavior*>(behavior))
            single->willDeleteChannel(channel);
    }
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        // For a folder, the same is done for every channel below it. The children are copied
        // because a behaviour may change the folder when told.
        const std::vector<QVChannelBase*> children = folder->getChildren();
        for (QVChannelBase* child : children)
            willDeleteChannel(child);
    }
}

void QVSceneNode::didUndoDeleteChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // All behaviours are told here, not just those for a single channel, and again for each
    // channel inside a folder.
    for (QVBehavior* behavior : _behaviors)
        behavior->didUndoDeleteChannel(channel);
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        const std::vector<QVChannelBase*> children = folder->getChildren();
        for (QVChannelBase* child : children)
            didUndoDeleteChannel(child);
    }
}

void QVSceneNode::didUndoLastChange()
{
    for (QVBehavior* behavior : _behaviors)
        behavior->didUndoLastChange();
}

void QVSceneNode::didChangeDisplayAspectRatio() {}
void QVSceneNode::didCreateCopyForCopyOnWrite() {}
void QVSceneNode::willDeleteFromScene(QVScene*) {}
void QVSceneNode::getOnScreenControls(std::vector<QVOnScreenControlComponent*>& list, bool own, bool behaviors,
                                      bool effects, bool selectedOnly, const QVUIComponents* registry)
{
    // Without a registry from the caller the shared one is used.
    const QVUIComponents& r = registry ? *registry : QVUIComponents::getInstance();
    if (own) {
        // The node's own controls are validated only if the list came in empty. Added to controls
        // already there, they go in unchecked.
        const bool wasEmpty = list.empty();
        std::vector<QVOnScreenControlComponent*> mine;
        r.getUIComponents<QVOnScreenControlComponent>(this, mine, false);
        if (wasEmpty)
            std::erase_if(mine, [&](QVOnScreenControlComponent* c) { return !c->validate(getRootChannel()); });
        list.insert(list.end(), mine.begin(), mine.end());
    }
    if (behaviors)
        for (QVBehavior* behavior : _behaviors) {
            // selectedOnly limits the attachments; the node's own controls depend on own alone.
            if (!behavior || (selectedOnly && !behavior->isSelected()))
                continue;
            r.getUIComponents<QVOnScreenControlComponent>(behavior, list, true);
            behavior->isRebuildUIChannel(behavior->getRootChannel());
        }
    if (effects)
        for (QVEffect* effect : _effects) {
            if (!effect || (selectedOnly && !effect->isSelected()))
                continue;
            r.getUIComponents<QVOnScreenControlComponent>(effect, list, true);
            // Collecting the controls has a side effect: each effect asked here is marked dirty.
            effect->dirty();
        }
}

// --- 9 -------------------------------------------------------------------------------------

QVSceneNode* QVSceneNode::hitCheck(const KWVector2<float>&, const QVRenderState&, const VxCamera*,
                                   KWVector3<double>&, std::uint32_t)
{
    return nullptr;
}
bool QVSceneNode::hitCheck(const KWRect<double>&, const QVRenderState&, const VxCamera*) { return false; }
bool QVSceneNode::canHaveDescendants() const { return false; }
bool QVSceneNode::hasDescendants() const { return !_descendants.empty(); }
std::uint32_t QVSceneNode::numberOfDescendants() const { return static_cast<std::uint32_t>(_descendants.size()); }

// Numbers effects and visible behaviours in one row, not the node's scene descendants. With two
// effects, a hidden behaviour and a visible one, 0 and 1 are the effects, 2 is the visible
// behaviour and 3 gives null.
QVObjectManipulator* QVSceneNode::getDescendantAtIndex(std::uint32_t index)
{
    // The rows under a node: its effects, then the behaviours that show.
    std::uint32_t count = 0;
    for (QVEffect* effect : _effects) {
        if (count == index)
            return effect;
        ++count;
    }
    for (QVBehavior* behavior : _behaviors) {
        if (behavior->getRootChannel()->testFlag(kQVChannelFlagHidden))
            continue;
        if (count == index)
            return behavior;
        ++count;
    }
    return nullptr;
}

// This class takes no descendants, so adding one has no effect and the node stays with the caller.
// copyLinkedObjects checks for that afterwards. The mask methods further down behave alike.
void QVSceneNode::addDescendantAfter(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::addDescendantBefore(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::removeDescendant(QVSceneNode*) {}
bool QVSceneNode::isSimulationGroup() { return canHaveDescendants(); }
QVSimulatedSystem* QVSceneNode::getSimulatedSystem() { return nullptr; }
QVSceneNodeList::iterator QVSceneNode::begin_descendants() { return _descendants.begin(); }
QVSceneNodeList::iterator QVSceneNode::end_descendants() { return _descendants.end(); }

// --- 10 ------------------------------------------------------------------------------------

void QVSceneNode::setIsMask()
{
    // The bit is changed atomically, so a change to another flag at the same moment is not lost;
    // relaxed order promises nothing about other data. The root's flag says the opposite and has
    // to change with it.
    _flags.fetch_or(kQVSceneNodeIsMask, std::memory_order_relaxed);
    _rootChannel.resetFlag(kQVChannelFlagNonMaskRoot);
}

void QVSceneNode::clearIsMask()
{
    _flags.fetch_and(~std::uint32_t(kQVSceneNodeIsMask), std::memory_order_relaxed);
    _rootChannel.setFlag(kQVChannelFlagNonMaskRoot);
}

bool QVSceneNode::hasMasks() const { return !_masks.empty(); }
bool QVSceneNode::shouldWrapTexture() { return true; }
std::uint32_t QVSceneNode::numberOfMasks() const { return static_cast<std::uint32_t>(_masks.size()); }
void QVSceneNode::addMaskAfter(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::addMaskBefore(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::removeMask(QVSceneNode*) {}
QVSceneNodeList::iterator QVSceneNode::masks_begin() { return _masks.begin(); }
QVSceneNodeList::iterator QVSceneNode::masks_end() { return _masks.end(); }

// --- 11 ------------------------------------------------------------------------------------

void QVSceneNode::setTimeOffset(const CMTime& offset, bool noAnnounce) { _rootChannel.setTimeOffset(offset, noAnnounce); }
KWTimeRange QVSceneNode::getTimeExtent() const { return _rootChannel.getTimeExtent(); }
void QVSceneNode::setTimeExtent(const KWTimeRange& extent, bool noAnnounce)
{
    _rootChannel.setTimeExtent(extent, noAnnounce);
}
CMTime QVSceneNode::globalToLocalTime(const CMTime& t) const { return _rootChannel.globalToLocalTime(t); }
CMTime QVSceneNode::localToGlobalTime(const CMTime& t) const { return _rootChannel.localToGlobalTime(t); }
double QVSceneNode::getVersion() const { return _version; }
void QVSceneNode::setVersion(double version) { _version = version; }
void QVSceneNode::localizeContent() {}
void QVSceneNode::setupDefaultTitleTextLayout(QVScene*) {}
void QVSceneNode::setNameOfMaterialAtIndex(const KWString&, std::uint32_t, bool, bool) {}

// --- Tree ----------------------------------------------------------------------------------

void QVSceneNode::removeFromParent()
{
    // The parent or scene must be left while the pointers to them are still set, so setScene comes
    // second. The node is not deleted and belongs to the caller from here on.
    leaveTree();
    setScene(nullptr);
}

// Finds the node in the list it stands in and gives that list's end with it. A mask is not among
// its parent's descendants, so it comes back as not found.
QVSceneNodeList::iterator QVSceneNode::findAmongSiblings(QVSceneNodeList::iterator& end)
{
    if (_parent) {
        end = _parent->end_descendants();
        return std::find(_parent->begin_descendants(), end, this);
    }
    if (_scene) {
        QVSceneNodeList& roots = _scene->getRootNodes();
        end = roots.end();
        return std::find(roots.begin(), end, this);
    }
    // With neither parent nor scene there is no list. Two equal iterators make the callers see
    // "not found" without a test of their own.
    end = QVSceneNodeList::iterator();
    return end;
}

// The next sibling or, after the last one, whatever follows the parent; it does not go down into
// children. With roots L1 holding a and b, then L2: a gives b, b gives L2 and L2 gives null.
QVSceneNode* QVSceneNode::getSuccessor()
{
    QVSceneNodeList::iterator end;
    auto at = findAmongSiblings(end);
    if (at == end)
        return nullptr;
    if (++at != end)
        return *at;
    return _parent ? _parent->getSuccessor() : nullptr;
}

// The mirror of getSuccessor. The first child continues with what stands before its parent, not
// with the parent itself.
QVSceneNode* QVSceneNode::getPredecessor()
{
    QVSceneNodeList::iterator end;
    auto at = findAmongSiblings(end);
    if (at == end)
        return nullptr;
    // The node was found, so without a parent it must be a root and _scene is set.
    QVSceneNodeList::iterator first = _parent ? _parent->begin_descendants() : _scene->getRootNodes().begin();
    if (at == first)
        return _parent ? _parent->getPredecessor() : nullptr;
    return *std::prev(at);
}

QVSceneNode* QVSceneNode::getRootAncestor()
{
    QVSceneNode* node = this;
    while (node->_parent)
        node = node->_parent;
    return node;
}

// The deepest node that both chains of parents share, or null when the two stand under different
// roots. With fromParents the chains begin one step higher, so neither node can be its own answer;
// without it, a node and its child give the node.
QVSceneNode* QVSceneNode::getCommonAncestor(QVSceneNode* other, bool fromParents)
{
    if (!other)
        return nullptr;
    auto chain = [fromParents](QVSceneNode* node) {
        std::vector<QVSceneNode*> nodes;
        for (QVSceneNode* n = fromParents ? node->_parent : node; n; n = n->_parent)
            nodes.push_back(n);
        return nodes;
    };
    const std::vector<QVSceneNode*> a = chain(this);
    const std::vector<QVSceneNode*> b = chain(other);
    QVSceneNode* common = nullptr;
    auto ia = a.rbegin();
    auto ib = b.rbegin();
    // Compares from the root downwards and stops at the first difference; the last equal pair is
    // the nearest common one. For root, G, x and root, H, y that is root.
    while (ia != a.rend() && ib != b.rend() && *ia == *ib) {
        common = *ia;
        ++ia;
        ++ib;
    }
    return common;
}

// The node itself does not count as its own descendant, and a null argument gives false.
bool QVSceneNode::isDescendantOf(const QVSceneNode* other) const
{
    for (QVSceneNode* n = _parent; n; n = n->_parent)
        if (n == other)
            return true;
    return false;
}

bool QVSceneNode::isDescendantOf360Group() const
{
    // Begins with the node itself, so a 360 group answers true for itself, unlike isDescendantOf.
    for (const QVSceneNode* n = this; n; n = n->_parent) {
        auto* group = dynamic_cast<const QVGroup*>(n);
        if (group && group->is360Group())
            return true;
    }
    return false;
}

KWColorSpaceHandle QVSceneNode::getWorkingColorSpace() const
{
    // The scene's setting applies to all its nodes; a node outside a scene uses the general
    // default. Gamma and pixel aspect below follow the same rule.
    if (_scene)
        return _scene->getWorkingColorSpace();
    return KWGetWorkingColorSpace();
}

double QVSceneNode::getBlendingGamma() const
{
    if (_scene)
        return _scene->getBlendingGamma();
    return KWRenderModel::getDefaultBlendingGamma();
}

double QVSceneNode::getScenePixelAspectRatio() const { return _scene ? _scene->getPixelAspectRatio() : 1.0; }

// --- Linked objects ------------------------------------------------------------------------

void QVSceneNode::addLinkedID(std::uint32_t id) { _linkedIDs.push_back(id); }

void QVSceneNode::removeLinkedID(std::uint32_t id)
{
    // Takes out the first entry with this ID and leaves any further one, as addLinkedID does not
    // check for duplicates.
    auto at = std::find(_linkedIDs.begin(), _linkedIDs.end(), id);
    if (at != _linkedIDs.end())
        _linkedIDs.erase(at);
}

// Breaks the link from both sides: every partner still in the scene forgets this node, then the
// list is emptied. Without a scene the partners cannot be reached and the list is kept.
void QVSceneNode::removeFromLinked()
{
    if (!_scene)
        return;
    const std::uint32_t self = getInstanceID();
    while (!_linkedIDs.empty()) {
        // An entry naming the node itself must be passed over: removing it here would change the
        // list between the test and the pop_back below.
        if (QVSceneNode* partner = _scene->getNode(_linkedIDs.back()); partner && partner != this)
            partner->removeLinkedID(self);
        _linkedIDs.pop_back();
    }
}

// --- Lists ---------------------------------------------------------------------------------

QVSceneNodeList::iterator QVSceneNode::placeInList(QVSceneNodeList& list, QVSceneNodeList::iterator position,
                                                   QVSceneNode* node)
{
    // Lists are changed only within an edit, because a build on another thread may be walking
    // them.
    QVSceneTreeEdit edit;
    auto at = list.insert(position, node);
    // The node remembers its own place in the list. A null entry is allowed and has nowhere to
    // store one.
    if (node)
        node->_listPosition = at;
    return at;
}

// Brings a node under this one, with place doing the insertion into the right list. Owner, scene
// and registration come first, so that whoever meets the node in the list finds it complete.
// Returns the scene joined, or null.
QVScene* QVSceneNode::joinNode(QVSceneNode* node, const std::function<void()>& place)
{
    node->setOwner(this);
    QVScene* scene = getScene();
    node->setScene(scene);
    // The first half of a pair: the scene is told before the node becomes visible in the tree, and
    // didPlaceRegisteredNode below closes it once the edit has ended.
    if (scene)
        scene->registerNodeBeforePlacing(node);
    {
        QVSceneTreeEdit edit;
        place();
    }
    if (scene)
        scene->didPlaceRegisteredNode();
    return scene;
}
