/*
 * Implements the default conduct of a behaviour attached to a scene node: when it is active, how
 * it enters hashes and saved files, and whether it depends on a given channel. Its parameters hang
 * under a root channel held by value, which also carries its name, ID, time extent and selection
 * flag. The scene is reached through the owning node, so a detached behaviour has no scene and a
 * zero frame duration. Deletion and several drag requests on the root channel are passed to that
 * node. Dependency searches alternate between behaviours and the channels they drive, and carry a
 * path of visited behaviours that stops loops.
 */
#include <Talvex/Behaviors/QVBehavior.h>

#include <Talvex/Application/Factories/QVTransformNode_Factory.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Behaviors/QVSimulationCurveNode.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVSceneNodeUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <set>
#include <typeinfo>

namespace {

// These numbers are handed to the stream as element and attribute identifiers, so changing one
// changes what is written for a behaviour.
enum : std::uint32_t {
    kBhBehaviorElement = 69,
    kBhBehaviorName = 110,
    kBhBehaviorID = 111,
    kBhBehaviorFactoryID = 113,
};

constexpr std::uint64_t kBhSelectedInSet = 0x10000000;

bool bhListed(const QVManipulatorPath& visited, const QVObjectManipulator* object)
{
    return std::find(visited.begin(), visited.end(), object) != visited.end();
}

// Refuses null and duplicates, so a behaviour that drives several channels of a folder is listed
// once, at the place where it was first met. Answers whether it was added.
bool bhAppendUnique(QVBehaviorPtrList& list, QVBehavior* behavior)
{
    if (!behavior || std::find(list.begin(), list.end(), behavior) != list.end())
        return false;
    list.push_back(behavior);
    return true;
}

} // namespace

QVBehavior::QVBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    // The root channel is a member and cannot know its behaviour from its own constructor
    // arguments, so the link is made here. The copy constructor has to make it again for its own
    // channel.
    _rootChannel.setBehavior(this);
}

QVBehavior::QVBehavior(const QVBehavior& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr), _initialized(source._initialized)
{
    _rootChannel.setBehavior(this);
    // Without kQVCopyNewID the copy's root channel is not given a fresh ID here. The flag matters
    // when source and copy are to live side by side and be told apart by ID.
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVBehavior::~QVBehavior() = default;

QVBehavior& QVBehavior::operator=(const QVBehavior& other)
{
    if (this == &other)
        return *this;
    // Only the factory and the channels come from the other behaviour. The owner is not set here,
    // so assignment does not move this behaviour to another node, and a bake in progress is marked
    // as over.
    setFactory(other.getFactory());
    _rootChannel.copy(&other._rootChannel, false);
    _baking = false;
    invalidateStaticHash();
    return *this;
}

void QVBehavior::finishInitializing()
{
    QVObjectManipulator::finishInitializing();
    // Remembered so that parseEnd does not initialize a second time; the copy constructor takes
    // the flag over from its source.
    _initialized = true;
}

// --- Hooks -----------------------------------------------------------------------------------

void QVBehavior::didAddToNode(QVSceneNode* node) { setOwner(node); }
// Being added and being inserted both come down to setting the owner, and willRemove clears it. An
// override that skips this base version must set the owner itself, or getOwnerScene and everything
// built on it finds no scene.
void QVBehavior::didInsert(QVSceneNode* node, QVBehavior*) { setOwner(node); }
void QVBehavior::didReorder(QVBehavior*) {}
void QVBehavior::willRemove() { setOwner(nullptr); }
void QVBehavior::sceneNodeDidLoad() {}
void QVBehavior::didAddSceneNodeToScene(QVScene*) {}
void QVBehavior::willRemoveSceneNodeFromScene(QVScene*) {}
void QVBehavior::willDeleteObject(QVObjectManipulator*) {}
void QVBehavior::willDeleteMaterialLayer(QVMaterialLayerBase*) {}
void QVBehavior::didUndoDeleteOfObject(QVObjectManipulator*) {}
void QVBehavior::didUndoLastChange() {}
void QVBehavior::willUndoLastChange() {}
void QVBehavior::willUndoReorder() {}
void QVBehavior::didUndoReorder() {}
void QVBehavior::willDeleteChannel(QVChannelBase*) {}
void QVBehavior::didUndoDeleteChannel(QVChannelBase*) {}
void QVBehavior::addToChannel(QVChannelBase*) {}
bool QVBehavior::isRebuildUIChannel(QVChannelBase*) { return false; }
void QVBehavior::updateHiddenFlags(QVBehaviorPtrList&) {}
bool QVBehavior::hideShowChannelsInHUD() { return false; }
// Sets the flag that didBake clears, so the two calls belong together.
void QVBehavior::willBake(KWTimeRange&) { _baking = true; }
void QVBehavior::didBake() { _baking = false; }
bool QVBehavior::canBake() { return true; }
bool QVBehavior::canReferenceBehavior(const QVObjectManipulator*) { return true; }
bool QVBehavior::defaultDropAtSpecifiedTime() { return false; }
void QVBehavior::reset() {}
void QVBehavior::willReset() {}

// --- Activity --------------------------------------------------------------------------------

bool QVBehavior::isActiveAtTime(const CMTime& t, bool enabledArg, bool, bool checkEnabled) const
{
    // The enabled state counts only when checkEnabled is true, but the node's switch for all its
    // behaviours is tested in either case.
    if (checkEnabled && !isEnabled(enabledArg, true))
        return false;
    if (QVSceneNode* node = getOwner(); node && node->testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    const CMTime frame = getFrameDuration();
    // Times between frames count as the frame they fall in, so that a sub-frame time in the last
    // frame is still inside.
    const CMTime floored = KW_CMTimeFloorToSampleDuration(t, frame);
    const KWTimeRange extent = _rootChannel.getTimeExtent();
    if (CMTimeCompare(extent.start, floored) <= 0) {
        // The last active frame starts one frame before the end of the extent. With a start at
        // frame 10 and a duration of 5 frames, frames 10 to 14 are active; 14.5 is floored to 14
        // and passes, 15 does not.
        const CMTime last =
            KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame);
        if (CMTimeCompare(floored, last) <= 0)
            return true;
    }
    // An extent with zero or negative duration sets no limits: the behaviour is then active at any
    // time, once the tests above have passed.
    return CMTimeCompare(extent.duration, kCMTimeZero) <= 0;
}

bool QVBehavior::isActiveAtLocalTime(const CMTime& t) const
{
    // Local time is counted from the root channel's time offset: local frame 3 with an offset of
    // 10 frames is tested as frame 13.
    return isActiveAtTime(KW_CMTimeSaferAdd(t, _rootChannel.getTimeOffset()), true, true, true);
}

bool QVBehavior::hasBegun(const CMTime& t, bool enabledArg, bool) const
{
    if (!isEnabled(enabledArg, true))
        return false;
    if (QVSceneNode* node = getOwner(); node && node->testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    const CMTime floored = KW_CMTimeFloorToSampleDuration(t, getFrameDuration());
    const KWTimeRange extent = _rootChannel.getTimeExtent();
    // Unlike isActiveAtTime there is no test of the end, so the answer stays true after the
    // behaviour has run out. A duration of zero or less counts as begun at any time.
    return CMTimeCompare(extent.start, floored) <= 0 || CMTimeCompare(extent.duration, kCMTimeZero) <= 0;
}

CMTime QVBehavior::getFrameDuration() const
{
    QVScene* scene = getOwnerScene();
    return scene ? scene->getFrameDuration() : kCMTimeZero;
}

double QVBehavior::getSceneFrameRate() const
{
    QVScene* scene = getOwnerScene();
    if (!scene)
        return 0.0;
    const double seconds = CMTimeGetSeconds(scene->getFrameDuration());
    // A frame duration of 0.04 s gives a rate of 25. Zero, negative and NaN durations fail the
    // comparison and give 0, so callers must be ready for a zero rate.
    return seconds > 0.0 ? 1.0 / seconds : 0.0;
}

bool QVBehavior::isEnabledAndUseBehaviors() const
{
    if (QVSceneNode* node = getOwner(); node && node->testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    return isEnabled(false, true);
}

// --- Structure ---------------------------------------------------------------------------------

QVChannelBehaviorRoot* QVBehavior::getRootChannel() const { return const_cast<QVChannelBehaviorRoot*>(&_rootChannel); }

QVSceneNode* QVBehavior::getSceneNode() { return getOwner(); }

QVManipulatorScene* QVBehavior::getScene() const { return getOwnerScene(); }

QVScene* QVBehavior::getOwnerScene() const
{
    QVSceneNode* node = getOwner();
    return node ? node->getScene() : nullptr;
}

QVFactoryBase* QVBehavior::getFactoryBase() { return this; }

KWTimeRange QVBehavior::getTimeExtent() const { return _rootChannel.getTimeExtent(); }

bool QVBehavior::isTextSequenceChannelEnabled(std::uint32_t, std::uint32_t, std::uint32_t) { return false; }

CMTime QVBehavior::getNaturalDuration() { return getFrameDuration(); }

// --- Hashes ----------------------------------------------------------------------------------

void QVBehavior::dirty()
{
    QVObjectManipulator::invalidateStaticHash();
    QVSceneNode* node = getOwner();
    // The node is told only while its own hashes are still valid. Once they are invalid, further
    // changes to the behaviour stop here instead of walking up again.
    if (node && !node->QVObjectManipulator::areStaticHashesInvalid())
        node->dirty();
}

void QVBehavior::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    // The cast is to a reference, so any stream other than a hash stream throws std::bad_cast.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    hashStream.reset();
    writeBody(hashStream, false, false, true);
    // The behaviour's own hash is read out before the scene gets the same stream for the
    // referenced nodes. The sum of both is put back at the end, so the stream finishes with the
    // combined value.
    KWHash128 hash = hashStream.getHash();
    if (QVScene* scene = getOwnerScene())
        hash += scene->getReferencedNodesStaticHash(getInstanceID(), hashStream, visited);
    hashStream.setHash(hash);
}

void QVBehavior::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                  QVObjectList& visited)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    const CMTime& t = params.getTime();
    hashStream.startElement(0);
    // The active state is hashed by itself, so crossing either end of the extent changes the hash
    // even when no channel value changes.
    hashStream.writeValue(isActiveAtTime(t, true, true, true));
    hashStream.endElement();
    _rootChannel.calcHashForState(hashStream, t);
    const KWTimeRange extent = _rootChannel.getTimeExtent();
    for (const CMTime& value :
         {extent.start, KW_CMTimeSaferAdd(extent.start, extent.duration), _rootChannel.getTimeOffset()}) {
        hashStream.startElement(0);
        hashStream.writeValue(value);
        hashStream.endElement();
    }
    // With the time itself in the hash, two different times are hashed from different input even
    // if the behaviour is otherwise constant. Unlike calcStaticHash, this method does not reset
    // the stream first, so earlier content counts too.
    hashStream.writeValue(t);
    KWHash128 hash = hashStream.getHash();
    if (QVScene* scene = getOwnerScene())
        hash += scene->getReferencedNodesHashForState(getInstanceID(), hashStream, params, visited);
    hashStream.setHash(hash);
}

// --- Copy, paste, drag and drop --------------------------------------------------------------------

std::uint32_t QVBehavior::getSourceOperationMask(QVChannelBase* channel, bool allowLink)
{
    // For operations on its root channel the behaviour stands for its node, which decides. Other
    // channels, and a behaviour without a node, get the base class's answer.
    if (QVSceneNode* node = getOwner(); channel == &_rootChannel && node)
        return node->getSourceOperationMask(channel, allowLink);
    return QVObjectManipulator::getSourceOperationMask(channel, allowLink);
}

QVPasteEntry* QVBehavior::getPasteEntry(QVChannelBase* channel) { return newOwnChannelPasteEntry(channel); }

bool QVBehavior::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps,
                           std::uint32_t* outOp, std::uint32_t* position, std::uint32_t count)
{
    // Cleared before any test, so each path that offers nothing leaves 0 behind.
    if (outOp)
        *outOp = 0;
    auto* draggedNode = dynamic_cast<QVSceneNode*>(source);
    if (draggedNode && count == 1 && position && *position == kQVDropOn) {
        // For a single node dropped on a channel, the possible operation is reported through outOp
        // alone; the result is false with or without one.
        if (target == &_rootChannel && outOp)
            *outOp = _rootChannel.getNodeDropOperation(draggedNode, getOwnerScene(), allowedOps);
        return false;
    }
    QVSceneNode* node = getOwner();
    // Other sources are judged by the owning node, but only on or after the root channel. A
    // dragged behaviour is refused here, and so is a call without a position.
    if (target == &_rootChannel && !dynamic_cast<QVBehavior*>(source) && node && position &&
        (*position == kQVDropOn || *position == kQVDropAfter))
        return node->allowDrag(source, target, allowedOps, outOp, position, count);
    return false;
}

bool QVBehavior::prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t operation,
                                         std::uint32_t flags)
{
    if (QVSceneNode* node = getOwner(); target == &_rootChannel && node)
        return node->prepareForDragOperation(list, target, operation, flags);
    return false;
}

bool QVBehavior::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                                      std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                                      const CMTime& t)
{
    auto* draggedNode = dynamic_cast<QVSceneNode*>(source);
    // This matches the single-node case of allowDrag: the node is linked to the root channel and
    // never handed on to the owning node. Two nodes dropped together take the path below.
    if (draggedNode && position == kQVDropOn && count == 1)
        return target == &_rootChannel && _rootChannel.linkDroppedNode(*this, draggedNode, getOwnerScene());
    if (QVSceneNode* node = getOwner(); target == &_rootChannel && node)
        return node->performDragOperation(source, target, op, position, count, flags, t);
    return false;
}

void QVBehavior::addToUndo(const KWString& name, int kind)
{
    // The lambda holds its captured arguments by reference, so it is valid only until this call
    // returns.
    QVSceneNodeUndo::record(getOwnerScene(), name, getName(), [&]() -> QVUndoAction* {
        return new QVBehaviorUndo(this, kind, name);
    });
}

bool QVBehavior::deleteThis(QVChannelBase* channel)
{
    if (QVSceneNode* node = getOwner(); channel == &_rootChannel && node)
        return node->deleteThis(channel);
    return false;
}

bool QVBehavior::copy(QVChannelBase*) { return false; }
bool QVBehavior::paste(QVChannelBase*) { return false; }
bool QVBehavior::rename(QVChannelBase*, KWString*) { return false; }

// --- Selection -------------------------------------------------------------------------------

bool QVBehavior::isSelected() const { return _rootChannel.testFlag(kQVChannelFlagSelected); }
void QVBehavior::select() { _rootChannel.setFlag(kQVChannelFlagSelected); }
// Clears both bits, while select sets only the first; a deselected behaviour keeps no trace of
// having been selected as part of a set.
void QVBehavior::deselect() { _rootChannel.resetFlag(kQVChannelFlagSelected | kBhSelectedInSet); }

bool QVBehavior::isAnyParentSelected() const
{
    QVSceneNode* node = getOwner();
    if (!node)
        return false;
    // The owning node counts as a parent, so its own flag is tested before the question goes
    // further up.
    if (node->getRootChannel()->testFlag(kQVChannelFlagSelected))
        return true;
    return node->isAnyParentSelected();
}

// --- Where a behaviour may go and what it depends on ------------------------------------------------------

bool QVBehavior::canAddToSceneNode(QVSceneNode* node)
{
    QVFactory* factory = getFactory();
    // A behaviour without a factory is refused here, whereas the static version accepts an ID for
    // which no behaviour factory is found.
    return factory && CanAddToSceneNode(factory->getClassID(), node);
}

bool QVBehavior::CanAddToSceneNode(const KWUUID& factoryID, const QVSceneNode* node)
{
    // A factory that is not a registered behaviour factory names no node
    // class: such a behaviour goes anywhere.
    auto* factory = dynamic_cast<QVBehaviorFactory*>(QVFactories::getInstance().findFactory(factoryID));
    const KWUUID appliesTo = factory ? factory->getAppliesTo() : KWUUID{};
    // The default ID means no restriction. This comes before the null test, so an unrestricted
    // behaviour is accepted even without a node.
    if (appliesTo == KWUUID{})
        return true;
    if (!node)
        return false;
    const QVTransformNode_Factory* transform = QVTransformNode_Factory::_instance;
    // The exclusion needs an exact match with the transform class. A behaviour that applies to a
    // class derived from it skips this test and is judged by the kind test below.
    if (transform && appliesTo == transform->getClassID() && node->isDescendantOf360Group())
        return false;
    QVFactory* nodeFactory = const_cast<QVSceneNode*>(node)->getFactory();
    return nodeFactory && nodeFactory->isKindOfClass(appliesTo);
}

void QVBehavior::getEvalDepRefs(QVChanObjectManipRefList&) {}

void QVBehavior::getEvalDepChansForRef(const QVChanObjectManipRef*, const QVObjectManipulator*,
                                       QVConstChannelList&) const
{
}

// Collects the behaviours whose curve nodes sit on the channel or, for a folder, on its
// descendants. Results are added to the list without clearing it, so one list can gather several
// channels.
void QVBehavior::GetBehaviorsAffectingChannel(const QVChannelBase* channel, QVBehaviorPtrList& result,
                                              bool visibleOnly)
{
    if (!channel)
        return;
    if (channel->isFolder()) {
        auto* folder = static_cast<const QVChannelFolder*>(channel);
        // Only children are tested for the hidden flag; a hidden channel passed in directly is
        // still examined.
        for (QVChannelBase* child : folder->getChildren())
            if (child && !(visibleOnly && child->testFlag(kQVChannelFlagHidden)))
                GetBehaviorsAffectingChannel(child, result, visibleOnly);
        return;
    }
    auto* plain = dynamic_cast<const QVChannel*>(channel);
    if (!plain)
        return;
    for (QVCurveNode* node : plain->enumerateCurveProcessingNodes()) {
        if (auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node)) {
            // A behaviour attached directly is added even when visibleOnly is set. For simulations
            // the flag selects which list of drivers is asked for.
            bhAppendUnique(result, behaviorNode->getBehavior());
        } else if (auto* simulation = dynamic_cast<QVSimulationCurveNode*>(node)) {
            QVBehaviorPtrList drivers;
            if (visibleOnly)
                simulation->getVisibleAffectingBehaviors(drivers);
            else
                simulation->getAllAffectingBehaviors(drivers);
            for (QVBehavior* behavior : drivers)
                bhAppendUnique(result, behavior);
        }
    }
}

// A yes-or-no counterpart of GetBehaviorsAffectingChannel that stops at the first hit. It differs
// in what counts: hidden children are always skipped, and a directly attached behaviour must be
// enabled.
bool QVBehavior::IsChannelAffectedByBehaviors(const QVChannelBase* channel, bool withSimulations)
{
    if (!channel)
        return false;
    if (channel->isFolder()) {
        auto* folder = static_cast<const QVChannelFolder*>(channel);
        for (QVChannelBase* child : folder->getChildren())
            if (child && !child->testFlag(kQVChannelFlagHidden) && IsChannelAffectedByBehaviors(child, withSimulations))
                return true;
        return false;
    }
    auto* plain = dynamic_cast<const QVChannel*>(channel);
    if (!plain)
        return false;
    for (QVCurveNode* node : plain->enumerateCurveProcessingNodes()) {
        if (auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node)) {
            if (behaviorNode->getBehavior() && behaviorNode->getBehavior()->isEnabled(false, true))
                return true;
        } else if (withSimulations) {
            if (auto* simulation = dynamic_cast<QVSimulationCurveNode*>(node); simulation && simulation->anyAffectingBehaviors())
                return true;
        }
    }
    return false;
}

// True when b is a itself or feeds a through some chain of behaviours. For a folder b, one
// affecting child is enough; a folder a is covered because the behaviours of all its children are
// collected.
bool QVBehavior::IsChanAAffectedByChanB(const QVChannelBase* a, const QVChannelBase* b, QVManipulatorPath& visited)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    if (b->isFolder()) {
        auto* folder = static_cast<const QVChannelFolder*>(b);
        for (QVChannelBase* child : folder->getChildren())
            if (child && IsChanAAffectedByChanB(a, child, visited))
                return true;
        return false;
    }
    // The search works on a copy, since a positive answer leaves behaviours on the path. The
    // caller's path stays as it was.
    QVManipulatorPath copy = visited;
    QVBehaviorPtrList behaviors;
    // Hidden channels are included, because a dependency exists whether or not the channel is
    // shown.
    GetBehaviorsAffectingChannel(a, behaviors, false);
    for (QVBehavior* behavior : behaviors)
        if (behavior->isUltimatelyAffectedBy(b, copy))
            return true;
    return false;
}

bool QVBehavior::isUltimatelyAffectedBy(const QVChannelBase* channel, QVManipulatorPath& visited)
{
    // A behaviour already on the path answers false, which ends a loop such as A driven by B
    // driven by A.
    if (!channel || bhListed(visited, this))
        return false;
    if (channel->isFolder()) {
        auto* folder = static_cast<const QVChannelFolder*>(channel);
        for (QVChannelBase* child : folder->getChildren())
            if (child && isUltimatelyAffectedBy(child, visited))
                return true;
        return false;
    }
    auto* plain = dynamic_cast<const QVChannel*>(channel);
    // The argument is now a QVChannel pointer, so this picks the overload below and does not
    // recurse into itself.
    return plain && isUltimatelyAffectedBy(plain, visited);
}

bool QVBehavior::isUltimatelyAffectedBy(const QVChannel* channel, QVManipulatorPath& visited)
{
    if (bhListed(visited, this))
        return false;
    // Has to happen before the searches below, which can lead back to this behaviour.
    visited.push_back(this);
    // A behaviour depends on its own channels and on whatever drives them.
    if (channel->getObjectManipulator() == this || IsChanAAffectedByChanB(&_rootChannel, channel, visited))
        return true;
    QVChanObjectManipRefList refs;
    getEvalDepRefs(refs);
    QVConstChannelList dependencies;
    for (QVChanObjectManipRef* ref : refs)
        if (ref)
            getEvalDepChansForRef(ref, ref->getObject(), dependencies);
    // Direct dependencies are compared first, before the deeper search. A dependency may be a
    // folder, in which case any channel beneath it counts.
    for (const QVChannelBase* dependency : dependencies)
        if (dependency == channel || channel->isDescendantOf(dependency))
            return true;
    // Example: this behaviour reads channel x, x is driven by behaviour B, and the question is
    // about a channel c of B. No direct match is found, but B is among the behaviours affecting x
    // and owns c, so the answer is true.
    for (const QVChannelBase* dependency : dependencies)
        if (IsChanAAffectedByChanB(dependency, channel, visited))
            return true;
    // Off the path again: the channel can be reached through this behaviour
    // by another way.
    auto it = std::find(visited.rbegin(), visited.rend(), this);
    // The search runs from the back and finds the latest entry. A reverse iterator's base points
    // one element further on, so it is advanced first: in a path of three with this behaviour
    // last, the erased index is 2.
    if (it != visited.rend())
        visited.erase(std::next(it).base());
    return false;
}

// --- Identifiers -------------------------------------------------------------------------------

void QVBehavior::renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag)
{
    _rootChannel.renumberIDs(&oldToNew, flag);
}

void QVBehavior::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    _rootChannel.updateReferenceIDs(&oldToNew);
}

// --- Project file --------------------------------------------------------------------------------

void QVBehavior::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVBehaviorScope);
    stream.startElement(kBhBehaviorElement);
    stream.writeAttribute(kBhBehaviorName, _rootChannel.getName());
    stream.writeAttribute(kBhBehaviorID, _rootChannel.getID());
    // Per-file factory numbers differ between files of one state.
    if (!stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kBhBehaviorFactoryID, factory->fileRefID());
    stream.popScope();
}

// The root channel writes the whole body. The last argument is passed through to it;
// calcStaticHash sets it to true.
void QVBehavior::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    stream.pushScope(QVBehaviorScope);
    _rootChannel.writeBody(stream, false, true, c);
    stream.popScope();
}

void QVBehavior::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    // A root channel flagged as not saved keeps the behaviour's own factory from being marked,
    // while the factories of its channels are marked in either case.
    if (!_rootChannel.testFlag(kQVChannelFlagNotSaved))
        QVObjectManipulator::markFactoriesForSerialization(stream, flag);
    _rootChannel.markChannelFactoriesForSerialization(stream);
}

bool QVBehavior::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVBehaviorScope);
    return _rootChannel.parseBegin(stream);
}

bool QVBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Runs before the root channel finishes parsing, and only for a behaviour that has not been
    // through finishInitializing yet.
    if (!_initialized)
        finishInitializing();
    return _rootChannel.parseEnd(stream);
}

bool QVBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    return _rootChannel.parseElement(stream, element);
}
