/*
 * Ties an object's channel tree to the object and its scene, and does the work that spans the
 * whole tree: measuring time ranges, renumbering identifiers, storing time markers and recording
 * undo steps. Questions about time and colour go through the owner pointer to its scene, so they
 * take fallback values until setManipulator has supplied an owner. Simulation behaviours are
 * edited in a plain list and then published as an immutable snapshot for other threads. Changes to
 * the markers and to linked references are announced or recorded before the old data is replaced,
 * because undo needs the earlier state.
 */
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <Talvex/Application/Factories/QVChannelObjectRoot_Factory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVChannelUndo.h>
#include <Talvex/Undo/QVLastModifiedChannelsUndo.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <runtime/UndoManager.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>

#include <cmtime/CMTimeHelpers.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <thread>

namespace {

// The root's own element in the project file: frozen.
enum : std::uint32_t {
    kRootTimeMarkerSet = 72,
};

// The entry with the null name ends the table. parseElement compares the table's address, so
// writing and reading have to push this same array.
const KWScope kQVChannelObjectRootScope[] = {
    {"timemarkerset", kRootTimeMarkerSet, 0},
    {nullptr, 0, 0},
};

// Identifiers up to this one are fixed per class.
constexpr std::uint32_t kLastFixedID = 9999;

std::unique_ptr<QVTimeMarkerSet> copyOf(const QVTimeMarkerSet* markers)
{
    return markers != nullptr ? std::make_unique<QVTimeMarkerSet>(*markers) : nullptr;
}

// An absent set equals only another absent set; an existing but empty set counts as different from
// none.
bool sameMarkers(const QVTimeMarkerSet* a, const QVTimeMarkerSet* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // The sizes are compared first because this form of std::equal takes its length from the first
    // range and would read past the end of a shorter second one.
    return a->size() == b->size() && std::equal(a->begin(), a->end(), b->begin());
}

} // namespace

const KWScope* QVChannelObjectRoot::getScope() { return kQVChannelObjectRootScope; }

QVChannelObjectRoot::QVChannelObjectRoot(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint32_t flags)
    : QVChannelObjectRootBase(factory, name, parent, id, flags)
{
}

QVChannelObjectRoot::QVChannelObjectRoot(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint32_t flags)
    : QVChannelObjectRoot(QVChannelObjectRoot_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelObjectRoot::QVChannelObjectRoot(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRootBase(factory, name, id)
{
}

QVChannelObjectRoot::QVChannelObjectRoot(const QVChannelObjectRoot& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent, true)
{
}

QVChannelObjectRoot::QVChannelObjectRoot(const QVChannelObjectRoot& other, QVChannelFolder* parent, bool copyChildren)
    : QVChannelObjectRootBase(other, parent, copyChildren), _timeMarkers(copyOf(other._timeMarkers.get()))
{
}

QVChannelObjectRoot::~QVChannelObjectRoot()
{
    // Behaviours that list themselves on this object from elsewhere hear
    // that it is gone.
    const SimulationBehaviors listed = _behaviors;
    // The loop walks a copy of the list, so a behaviour that answers by calling removeBehavior on
    // this root can erase its entry without invalidating the iteration.
    for (QVSimulationBehavior* behavior : listed)
        if (behavior)
            behavior->objectRootWillBeDestroyed(this);
}

QVChannelBase* QVChannelObjectRoot::clone() const { return new QVChannelObjectRoot(*this, nullptr); }

bool QVChannelObjectRoot::copy(const QVChannelBase* other, bool copyID)
{
    // A failed base copy leaves the markers untouched, so they are replaced only together with the
    // rest of the tree.
    if (!QVChannelObjectRootBase::copy(other, copyID))
        return false;
    if (const auto* root = dynamic_cast<const QVChannelObjectRoot*>(other); root != nullptr && root != this)
        _timeMarkers = copyOf(root->_timeMarkers.get());
    return true;
}

bool QVChannelObjectRoot::compare(const QVChannelBase* other) const
{
    const auto* root = dynamic_cast<const QVChannelObjectRoot*>(other);
    // The owner is part of the comparison. A fresh clone has no owner yet, so it compares unequal
    // to a root that is attached to an object.
    return root != nullptr && root->_owner == _owner && QVChannelObjectRootBase::compare(other) &&
           sameMarkers(_timeMarkers.get(), root->_timeMarkers.get());
}

// ---- Time markers ------------------------------------------------------------------------

void QVChannelObjectRoot::setTimeMarkers(QVTimeMarkerSet* markers)
{
    // The announcement precedes the reset so that whoever handles it can still read the old
    // markers. Afterwards the root owns the pointer passed in, which the caller must not delete.
    willBeModified(1);
    _timeMarkers.reset(markers);
}

// ---- Simulation behaviours ----------------------------------------------------------------

QVChannelObjectRoot::SimulationBehaviorSnapshot QVChannelObjectRoot::getSimulationBehaviorSnapshot() const
{
    // The acquire load pairs with the exchange in publishBehaviors: a thread that sees the new
    // pointer also sees the finished vector behind it.
    SimulationBehaviorSnapshot snapshot = _behaviorSnapshot.load(std::memory_order_acquire);
    if (!snapshot) {
        // Before the first publication the stored pointer is null. One shared empty vector stands
        // in for it, so callers can iterate over the result without a null check.
        static const SimulationBehaviorSnapshot empty = std::make_shared<const std::vector<QVSimulationBehavior*>>();
        return empty;
    }
    return snapshot;
}

void QVChannelObjectRoot::publishBehaviors(bool waitForReaders)
{
    // The vector is filled completely before it is exchanged in and is never changed afterwards,
    // so readers need no lock while they walk it.
    auto next = std::make_shared<const std::vector<QVSimulationBehavior*>>(_behaviors.begin(), _behaviors.end());
    SimulationBehaviorSnapshot previous = _behaviorSnapshot.exchange(std::move(next), std::memory_order_acq_rel);
    if (!waitForReaders || !previous)
        return;
    // Readers hold their snapshot only while they call the behaviours of one
    // evaluation; the one left here is ours.
    while (previous.use_count() > 1)
        std::this_thread::yield();
}

void QVChannelObjectRoot::addBehavior(QVSimulationBehavior* behavior)
{
    _behaviors.push_back(behavior);
    // No wait is needed, because nothing leaves the list: readers of the previous snapshot merely
    // miss the new behaviour for that evaluation.
    publishBehaviors(false);
}

void QVChannelObjectRoot::insertBehaviorAfter(QVSimulationBehavior* behavior, QVSimulationBehavior* after)
{
    // With the list A, B, C and `after` equal to A, the iterator moves on to B and the result is
    // A, X, B, C. An iterator already at the end is not advanced, which turns the insertion into
    // an append.
    auto it = after != nullptr ? std::find(_behaviors.begin(), _behaviors.end(), after) : _behaviors.end();
    if (it != _behaviors.end())
        ++it;
    _behaviors.insert(it, behavior);
    publishBehaviors(false);
}

void QVChannelObjectRoot::removeBehavior(QVSimulationBehavior* behavior)
{
    if (auto it = std::find(_behaviors.begin(), _behaviors.end(), behavior); it != _behaviors.end()) {
        _behaviors.erase(it);
        // The wait comes after the erase and the new publication, so that new readers can no
        // longer pick up the behaviour while the old ones finish.
        publishBehaviors(true);
    }
}

// ---- Time range ---------------------------------------------------------------------------

bool QVChannelObjectRoot::recomputeTimeRangeFromChildren(bool recurseIntoChildren, bool propagateToParent,
                                                         bool adjustTimeOffset, bool adjustTimeExtent,
                                                         bool offsetFromExtentStart)
{
    // A group's own offset stays put, and because offsetWanted is also what the recursion passes
    // down, the offsets of roots nested below the group stay put as well.
    const bool exemptGroup = dynamic_cast<QVGroup*>(_owner) != nullptr;
    const bool offsetWanted = adjustTimeOffset && !exemptGroup;
    bool changed = false;

    const bool skip = isLocked(true) || testFoldFlag(kQVFoldFlagTimeIndependent | kQVFoldFlagNoRecompute) ||
                      getChildren().empty();
    if (!skip) {
        // The limits start at the opposite infinities so that the first child measured replaces
        // them. Children covering 2 s to 5 s and 4 s to 9 s give minStart 2 s and maxEnd 9 s,
        // hence an extent starting at 2 s with a duration of 7 s.
        CMTime minOffset = kCMTimePositiveInfinity;
        CMTime minStart = kCMTimePositiveInfinity;
        CMTime maxEnd = kCMTimeNegativeInfinity;
        bool counted = false;
        for (QVChannelBase* child : getChildren()) {
            auto* root = dynamic_cast<QVChannelObjectRoot*>(child);
            if (root == nullptr)
                continue;
            // Children are recomputed before they are measured, so this root sees their new
            // extents. The call stands on the left of the || so that it runs even when an earlier
            // child has already set `changed`. Upward propagation is off for these calls, since
            // this root is already being computed.
            if (recurseIntoChildren)
                changed = root->recomputeTimeRangeFromChildren(true, false, offsetWanted, adjustTimeExtent,
                                                               offsetFromExtentStart) ||
                          changed;
            // The offset is taken before the duration test below, so a child without duration
            // still counts here.
            if (CMTimeCompare(root->getTimeOffset(), minOffset) < 0)
                minOffset = root->getTimeOffset();
            const KWTimeRange extent = root->getTimeExtent();
            // The master audio track's length is itself derived from an audio layer's end in
            // stretchMasterAudioTrack; counting it would keep a layer from becoming shorter again.
            if (CMTimeCompare(extent.duration, kCMTimeZero) <= 0 ||
                dynamic_cast<QVAudioMasterTrack*>(root->getManipulator()) != nullptr)
                continue;
            if (CMTimeCompare(extent.start, minStart) < 0)
                minStart = extent.start;
            const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
            if (CMTimeCompare(maxEnd, end) < 0)
                maxEnd = end;
            counted = true;
        }
        // When no child had a duration, minStart and maxEnd are still infinite, so neither the
        // offset nor the extent is written, even if minOffset holds a usable value.
        if (counted) {
            if (offsetWanted) {
                const CMTime offset = offsetFromExtentStart ? minStart : minOffset;
                // Comparing first keeps `changed` truthful and avoids a write when the value is
                // already right.
                if (CMTimeCompare(offset, getTimeOffset()) != 0) {
                    setTimeOffset(offset, false);
                    changed = true;
                }
            }
            if (adjustTimeExtent) {
                const KWTimeRange extent(minStart, KW_CMTimeSaferSubtract(maxEnd, minStart));
                const KWTimeRange stored = getTimeExtent();
                if (CMTimeCompare(extent.start, stored.start) != 0 ||
                    CMTimeCompare(extent.duration, stored.duration) != 0) {
                    setTimeExtent(extent, false);
                    changed = true;
                    if (dynamic_cast<QVAudioLayer*>(_owner) != nullptr)
                        stretchMasterAudioTrack(extent);
                }
            }
        }
    }
    // This step lies outside the skip test, so a locked or childless root still informs its
    // parent. The parent measures its direct children without descending into them again and
    // leaves its offset alone; the climb goes on until a parent is not an object root.
    if (propagateToParent)
        if (auto* parent = dynamic_cast<QVChannelObjectRoot*>(getParent()))
            changed = parent->recomputeTimeRangeFromChildren(false, true, false, adjustTimeExtent,
                                                             offsetFromExtentStart) ||
                      changed;
    return changed;
}

void QVChannelObjectRoot::resetTimeIndependentFlagIfNeeded(bool descend, bool ascend)
{
    if (isLocked(true))
        return;
    // With `ascend` alone, a root that has a parent only passes the request upwards and returns.
    // The root at the top does the check and from there descends through its child folders. With
    // both arguments set, this root is checked as well, after its parent.
    if (ascend && getParent() != nullptr) {
        getParent()->resetTimeIndependentFlagIfNeeded(false, true);
        if (!descend)
            return;
    } else if (!ascend && !descend) {
        return;
    }
    // Without children there is no span to differ from, so the flag has no ground to stay.
    if (getChildren().empty()) {
        resetFoldFlag(kQVFoldFlagTimeIndependent);
        return;
    }
    CMTime minStart = kCMTimePositiveInfinity;
    CMTime maxEnd = kCMTimeNegativeInfinity;
    bool counted = false;
    for (QVChannelBase* child : getChildren()) {
        // The descent covers every child folder, including hidden roots that are left out of the
        // measurement below.
        if (auto* folder = dynamic_cast<QVChannelFolder*>(child))
            folder->resetTimeIndependentFlagIfNeeded(true, false);
        auto* root = dynamic_cast<QVChannelObjectRootBase*>(child);
        if (root == nullptr || root->testFlag(kQVChannelFlagHidden))
            continue;
        const KWTimeRange extent = root->getTimeExtent();
        if (CMTimeCompare(extent.duration, kCMTimeZero) <= 0)
            continue;
        if (CMTimeCompare(extent.start, minStart) < 0)
            minStart = extent.start;
        const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
        if (CMTimeCompare(end, maxEnd) > 0)
            maxEnd = end;
        counted = true;
    }
    const KWTimeRange own = getTimeExtent();
    // The ends are compared rather than the durations. For children spanning 2 s to 9 s, an own
    // extent of 2 s plus 7 s clears the flag, while 2 s plus 8 s keeps it. If no visible child has
    // a duration, the flag is cleared too.
    if (!counted || (CMTimeCompare(own.start, minStart) == 0 &&
                     CMTimeCompare(KW_CMTimeSaferAdd(own.start, own.duration), maxEnd) == 0))
        resetFoldFlag(kQVFoldFlagTimeIndependent);
}

// ---- Identifiers ----------------------------------------------------------------------------

void QVChannelObjectRoot::renumberIDs(IDMap* map, bool fixReferences)
{
    IDMap local;
    // The local map lets the reference pass work even when the caller does not want the old and
    // new identifiers back.
    IDMap& ids = map != nullptr ? *map : local;
    // The limit itself is still fixed: 9999 is kept, 10000 is replaced.
    if (getID() > kLastFixedID) {
        const std::uint32_t fresh = QVChannelBase::nextID();
        ids[getID()] = fresh;
        setID(fresh);
    }
    enumerateIDs(this, ids);
    // References are rewritten only after the whole tree has been numbered, because a reference
    // may come before its target in child order.
    if (fixReferences)
        updateReferenceIDs(&ids);
}

void QVChannelObjectRoot::enumerateIDs(QVChannelFolder* folder, IDMap& map)
{
    QVObjectManipulator* object = folder->getObjectManipulator();
    for (QVChannelBase* child : folder->getChildren()) {
        // The object is asked for again in each folder, so a nested folder's children follow the
        // rule of the object that folder reports. The numeric limit applies only where there is no
        // object.
        const bool renumber =
            object != nullptr ? object->shouldRenumberChannel(child) : child->getID() > kLastFixedID;
        if (renumber) {
            const std::uint32_t fresh = QVChannelBase::nextID();
            // The old identifier is the key, so it has to be stored before setID overwrites it. If
            // two channels share an old identifier, each gets a new one but the map keeps the
            // entry of the one visited last.
            map[child->getID()] = fresh;
            child->setID(fresh);
        }
        // Folders are entered even when their own identifier was kept, since channels inside may
        // still need new ones.
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            enumerateIDs(sub, map);
    }
}

void QVChannelObjectRoot::updateReferenceIDs(const IDMap* map)
{
    if (map != nullptr)
        updateReferenceIDsRecursive(this, *map);
}

void QVChannelObjectRoot::updateReferenceIDsRecursive(QVChannelFolder* folder, const IDMap& map)
{
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* ref = dynamic_cast<QVChanObjectManipRef*>(child)) {
            QVObjectManipulator* object = ref->getObjectManipulator();
            // The name reads the other way round: it is true when the object is locked, and means
            // that the lock is lifted from the reference here and has to be put back below.
            const bool unlocked = object != nullptr && object->isLocked(false);
            if (unlocked)
                ref->lock(false, false);
            // A target missing from the map lies outside the renumbered channels, so its reference
            // keeps the old identifier. The value passes through a double, which holds every
            // 32-bit identifier exactly.
            if (const auto found = map.find(ref->getValueAsUint(kCMTimeZero)); found != map.end())
                ref->setValue(kCMTimeZero, static_cast<double>(found->second), false);
            if (unlocked)
                ref->lock(true, false);
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            // Plain folders are walked here, but a nested object root is left to its object, which
            // may have more to update than its channels. A nested root without an object is not
            // entered.
            auto* nested = dynamic_cast<QVChannelObjectRootBase*>(sub);
            if (nested == nullptr)
                updateReferenceIDsRecursive(sub, map);
            else if (QVObjectManipulator* object = nested->getManipulator())
                object->updateReferenceIDs(map);
        }
    }
}

QVChanSceneNodeRef* QVChannelObjectRoot::findNodeRefDescendant(QVSceneNode* node, const QVChannelFolder* folder)
{
    if (folder == nullptr)
        return nullptr;
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* ref = dynamic_cast<QVChanSceneNodeRef*>(child)) {
            // A reference that refuses the node does not end the search; the loop goes on with its
            // siblings.
            if (ref->canReferenceObject(node))
                return ref;
        } else if (auto* sub = dynamic_cast<const QVChannelFolder*>(child)) {
            if (QVChanSceneNodeRef* found = findNodeRefDescendant(node, sub))
                return found;
        }
    }
    return nullptr;
}

std::uint32_t QVChannelObjectRoot::getNodeDropOperation(QVSceneNode* node, const QVScene* scene,
                                                        std::uint32_t allowedOps) const
{
    if (!node || !scene || node->getScene() != scene || !findNodeRefDescendant(node, this))
        return 0;
    // The mask means that the answer is also 0 when the drag source does not allow linking, even
    // though a suitable reference exists.
    return allowedOps & kQVDragOpLink;
}

bool QVChannelObjectRoot::linkDroppedNode(QVObjectManipulator& owner, QVSceneNode* node, QVScene* scene)
{
    if (!node || !scene || node->getScene() != scene)
        return false;
    // All the conditions are checked before anything is recorded, so a refused drop leaves no
    // empty undo step and no dirty mark.
    QVChanSceneNodeRef* ref = findNodeRefDescendant(node, this);
    if (!ref)
        return false;
    // The undo step stores the reference's present state and therefore has to come before
    // setObjectID. The empty description selects the default text with the channel's name.
    addToUndo(ref, KWString());
    owner.dirty();
    ref->setObjectID(node->getInstanceID());
    scene->postNotification(8);
    return true;
}

// ---- Serialisation ----------------------------------------------------------------------------

void QVChannelObjectRoot::writeTimeMarkers(KWSerializerWriteStream& stream, bool flag)
{
    stream.pushScope(kQVChannelObjectRootScope);
    // An object without markers writes no element at all, so a reader then finds nothing to
    // create. The scope is pushed and popped in either case to keep the stream's scope stack
    // balanced.
    if (_timeMarkers) {
        _timeMarkers->writeHeader(stream, flag);
        _timeMarkers->writeBody(stream, flag, true, true);
        stream.endElement();
    }
    stream.popScope();
}

void QVChannelObjectRoot::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    writeTimeMarkers(stream, flag1);
    QVChannelObjectRootBase::writeBody(stream, flag1, flag2, flag3);
}

void QVChannelObjectRoot::serializeSelfOnly(KWSerializerWriteStream& stream, bool flag1, bool flag2)
{
    QVChannelObjectRootBase::serializeSelfOnly(stream, flag1, flag2);
    writeTimeMarkers(stream, flag1);
}

bool QVChannelObjectRoot::parseBegin(KWSerializerReadStream& stream)
{
    QVChannelObjectRootBase::parseBegin(stream);
    stream.pushScope(kQVChannelObjectRootScope);
    return true;
}

bool QVChannelObjectRoot::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Both table and tag must match, because a tag number is only meaningful within its own scope
    // and another table may use the same one.
    if (element.getScopeTable() == kQVChannelObjectRootScope && element.getTag() == kRootTimeMarkerSet) {
        // An existing set is emptied rather than added to, so reading into a root that already has
        // markers does not mix old and new ones.
        if (_timeMarkers)
            _timeMarkers->clear();
        else
            _timeMarkers = std::make_unique<QVTimeMarkerSet>();
        // The set reads the element's content itself from here on. The stream receives a bare
        // pointer while the root keeps ownership, so the set must not be replaced during that
        // time.
        stream.pushHandler(_timeMarkers.get());
        return true;
    }
    QVChannelObjectRootBase::parseElement(stream, element);
    return true;
}

bool QVChannelObjectRoot::parseEnd(KWSerializerReadStream& stream)
{
    QVChannelObjectRootBase::parseEnd(stream);
    return true;
}

void QVChannelObjectRoot::markChannelFactoriesForSerialization(KWSerializerWriteStream& stream)
{
    QVChannelObjectRootBase::markVaryingFolderFactoriesForSerialization(this, stream);
}

// ---- The library's questions -------------------------------------------------------------------

void QVChannelObjectRoot::adjustToFrameDuration(const CMTime& frameDuration)
{
    QVChannelObjectRootBase::adjustToFrameDuration(frameDuration);
    if (!_timeMarkers)
        return;
    // The result is collected in a second set, which leaves the current markers intact until the
    // change has been announced. Each marker is a copy from the loop and is inserted anew, so its
    // place follows from the converted time.
    auto adjusted = std::make_unique<QVTimeMarkerSet>();
    for (QVTimeMarker marker : *_timeMarkers) {
        marker.range.start = frameDuration * marker.range.start;
        marker.range.duration = frameDuration * marker.range.duration;
        adjusted->insert(marker);
    }
    willBeModified(1);
    _timeMarkers = std::move(adjusted);
}

bool QVChannelObjectRoot::isObjectSelected()
{
    if (auto* style = dynamic_cast<QVStyle*>(_owner)) {
        // A style has no selection of its own here and follows its scene node; without a node, or
        // a root channel on it, the answer is false. Other owners get the base class's answer.
        QVObjectManipulator* node = style->getSceneNode();
        return node != nullptr && node->getRootChannel() != nullptr &&
               node->getRootChannel()->testFlag(kQVChannelFlagSelected);
    }
    return QVChannelObjectRootBase::isObjectSelected();
}

QVManipulatorScene* QVChannelObjectRoot::getOwnerScene() const
{
    return _owner != nullptr ? _owner->getScene() : nullptr;
}

CMTime QVChannelObjectRoot::getCurrentTime(bool global)
{
    QVManipulatorScene* scene = getOwnerScene();
    if (scene == nullptr)
        return kCMTimeZero;
    const CMTime now = scene->getCurrentTime();
    return global ? now : globalToLocalTime(now);
}

CMTime QVChannelObjectRoot::getFrameDuration() const
{
    QVManipulatorScene* scene = getOwnerScene();
    return scene != nullptr ? scene->getFrameDuration() : CMTimeMake(1, 30);
}

// The cast yields null for an owner scene that is not a QVScene. Callers that use getOwnerScene
// directly, such as getCurrentTime, still get answers from such a scene.
QVScene* QVChannelObjectRoot::getScene() const { return dynamic_cast<QVScene*>(getOwnerScene()); }

void QVChannelObjectRoot::stretchMasterAudioTrack(const KWTimeRange& extent)
{
    QVScene* scene = getScene();
    if (scene == nullptr)
        return;
    for (auto it = scene->begin(); it != scene->end(); ++it) {
        auto* master = dynamic_cast<QVAudioMasterTrack*>(*it);
        if (master == nullptr)
            continue;
        // The master track lasts until the end of the layer: from zero to
        // the layer's last frame, plus that frame.
        const CMTime frame = scene->getFrameDuration();
        const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
        // Taking one frame off and adding it back leaves the end itself: for an extent from 2 s
        // lasting 7 s at 1/30 s per frame, 9 - 1/30 - 0 + 1/30 gives 9 s. The layer's start does
        // not shorten the track, which begins at zero.
        const CMTime duration =
            KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(end, frame), kCMTimeZero), frame);
        master->setTimeExtent(KWTimeRange(kCMTimeZero, duration), false);
        // Only the first master track found is stretched.
        return;
    }
}

KWTimeRange QVChannelObjectRoot::getGlobalTimeRange()
{
    QVScene* scene = getScene();
    return scene != nullptr ? scene->getTimeRange() : KWTimeRange();
}

std::uint32_t QVChannelObjectRoot::getDefaultParameterColorSpaceID() const
{
    QVScene* scene = getScene();
    if (scene == nullptr)
        return QVChannelObjectRootBase::getDefaultParameterColorSpaceID();
    return static_cast<std::uint32_t>(KWGetUIColorSpaceID(scene->getWorkingGamut()));
}

bool QVChannelObjectRoot::checkSolo()
{
    QVScene* scene = getScene();
    return scene != nullptr && scene->testFlag(QVScene::kFlagSoloActive);
}

bool QVChannelObjectRoot::shouldAddKeypointAt0(const CMTime& t)
{
    // A time equal to the extent's start answers false before the scene is consulted.
    if (_owner == nullptr || CMTimeCompare(t, getTimeExtent().start) == 0)
        return false;
    QVScene* scene = getScene();
    return scene != nullptr && !scene->testFlag(QVScene::kFlagPlaying);
}

void QVChannelObjectRoot::willModifyChannel(QVChannelBase* channel, std::uint32_t kind)
{
    if (_owner == nullptr)
        return;
    QVScene* scene = getScene();
    // Values set while a scene loads are not user edits, so they neither mark the owner dirty nor
    // reach the scene's change handling.
    if (scene == nullptr || scene->isLoading())
        return;
    _owner->dirty();
    scene->willModifyChannel(channel, kind);
}

bool QVChannelObjectRoot::wasChannelModified(QVChannelBase* channel, bool* byBehaviour)
{
    // The output is cleared before any early return, so the caller can rely on it whatever the
    // result.
    if (byBehaviour != nullptr)
        *byBehaviour = false;
    QVScene* scene = _owner != nullptr ? getScene() : nullptr;
    QVDocument* document = scene != nullptr ? scene->getDocument() : nullptr;
    if (document == nullptr)
        return false;
    QVNotificationManager* manager = document->getNotificationManager();
    // A direct change is reported at once and leaves byBehaviour false, even if a behaviour drives
    // the channel too.
    if (manager != nullptr && manager->wasChannelModified(channel))
        return true;
    if (channel == nullptr || !isChannelAffectedByBehaviors(channel, true))
        return false;

    // A channel that a behaviour drives also changes when one of that
    // behaviour's own parameters did.
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(channel, behaviors, true);
    const QVChannelBase* top = scene->getRootChannel();
    // The reference is resolved from the scene's root and yields null when the channel no longer
    // exists, which counts as no match. Otherwise the owner of the changed channel's root must be
    // one of the behaviours collected above; a change in an unrelated behaviour does not count.
    const auto changedByOneOfThem = [&](const QVChannelRef& reference) {
        const QVChannelBase* modified = reference.getChannel(top);
        const QVChannelObjectRootBase* root = modified != nullptr ? modified->getChannelRoot() : nullptr;
        auto* behavior = dynamic_cast<QVBehavior*>(root != nullptr ? root->getManipulator() : nullptr);
        return behavior != nullptr && std::find(behaviors.begin(), behaviors.end(), behavior) != behaviors.end();
    };
    bool found = false;
    // The captured channels are used only when there is no manager, not when the manager's list is
    // empty.
    if (manager != nullptr) {
        for (const QVNotificationManager::ModifiedChannel& entry : manager->getModifiedChannelSet())
            if ((found = changedByOneOfThem(entry.first)))
                break;
    } else {
        for (const QVChannelRef& reference : document->getCapturedChannels())
            if ((found = changedByOneOfThem(reference)))
                break;
    }
    if (found && byBehaviour != nullptr)
        *byBehaviour = true;
    return found;
}

bool QVChannelObjectRoot::isChannelAffectedByBehaviors(const QVChannelBase* channel, bool withSimulations) const
{
    return QVBehavior::IsChannelAffectedByBehaviors(channel, withSimulations);
}

bool QVChannelObjectRoot::isChannelAffectedBySelectedBehaviors(const QVChannelBase* channel) const
{
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(channel, behaviors, true);
    return std::any_of(behaviors.begin(), behaviors.end(),
                       [](const QVBehavior* behavior) { return behavior != nullptr && behavior->isSelected(); });
}

bool QVChannelObjectRoot::isChannelRigged(const QVChannelBase* channel) { return QVRigWidget::IsChannelRigged(channel); }

void QVChannelObjectRoot::rootUndoDidReplace(QVChannelBase* channel)
{
    if (QVSceneNode* node = QVChannelSceneNode::getSceneNodeFromChan(channel))
        node->didUndoDeleteChannel(channel);
}

void QVChannelObjectRoot::rootUndoWillReplace(QVChannelBase* channel)
{
    if (QVSceneNode* node = QVChannelSceneNode::getSceneNodeFromChan(channel))
        node->willDeleteChannel(channel);
}

// --- Undo ---------------------------------------------------------------------------------------

/// Channel folder fold flag: the folder is recorded whole when one of its
/// children changes.
static constexpr std::uint32_t kFoldFlagRecordWhole = 0x100000;

void QVChannelObjectRoot::addToUndo(const QVChannelBase* channel, const KWString& description) const
{
    if (!channel)
        return;
    // The recursion repeats the test for the folder's own parent, so with nested folders of this
    // kind the outermost one in an unbroken chain is recorded.
    if (QVChannelFolder* parent = channel->getParent();
        parent && parent->isCompoundChannel() && parent->testFoldFlag(kFoldFlagRecordWhole)) {
        addToUndo(parent, description);
        return;
    }
    QVObjectManipulator* object = channel->getObjectManipulator();
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // An undo step needs a document to hold it, so a channel whose object has no scene, or whose
    // scene has no document, is passed over silently.
    if (!document)
        return;
    const std::string format = QVLocalizedString("Undo Description Text").toUTF8();
    std::string named = format;
    // Only the first placeholder is replaced: a text of "Change %@" and a channel named "Scale"
    // would give "Change Scale". A text without the placeholder is used as it stands.
    if (const std::size_t at = named.find("%@"); at != std::string::npos)
        named.replace(at, 2, channel->getName().toUTF8());
    const KWString channelDescription(named);
    rt::UndoManager* undo = document->getUndoManager();
    // At grouping level 0 this call starts a new step, so the last-modified list is saved once in
    // front of it. Later calls inside an open group skip this and add only their channel.
    if (undo && undo->groupingLevel() == 0 && !document->isInTemporaryUndo() && !document->isInPlugInCallback())
        document->addToUndo(new QVLastModifiedChannelsUndo(scene, document->getLastModifiedChannels()),
                            channelDescription);
    // The channel undo object receives the description exactly as passed, even when empty; only
    // the document's entry falls back to the composed text.
    document->addToUndo(new QVChannelUndo(description, *object, *channel),
                        description.empty() ? channelDescription : description);
}

// Passing the root itself makes the recorded channel the top of the tree, though the parent test
// above still applies to it.
void QVChannelObjectRoot::addToUndo(const KWString& name) const { addToUndo(this, name); }
