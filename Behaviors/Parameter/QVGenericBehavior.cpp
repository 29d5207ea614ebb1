/*
 * Lets one behaviour drive many channels: for a target it keeps a clone in its own root folder and
 * puts a curve node into the target's chain that offsets or replaces the value. _attached maps a
 * clone to its live target, while _pending names targets by object ID, class and channel reference
 * when no pointer can be kept, as during reading, after a copy or when a target is deleted.
 * genericBehaviorDidLoad turns pending references into attached ones, and its final call deletes
 * clones left unresolved. Reading relies on the written order: a reference, then its channel.
 */
#include "QVGenericBehavior.h"

#include "QVGenericCurveNode.h"
#include "QVGenericOffsetCurveNode.h"
#include "QVGenericReplaceCurveNode.h"

#include <Talvex/Effects/QVEffect.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <set>
#include <string>
#include <typeinfo>

namespace {

constexpr std::uint32_t kAffectingTag = 200;
constexpr std::uint32_t kAffectingObject = 7;
constexpr std::uint32_t kAffectingFactoryID = 8;
constexpr std::uint32_t kAffectingChannel = 6;
// IDs of files older than version 5 are moved out of the way while reading,
// so that two channels saved with one ID are read as two.
constexpr std::uint32_t kOldFileIDShift = 10000;

// Both writing and reading push this one table, and parseElement recognises its elements by the
// table's address, so a second copy of it would not match.
const KWScope kGenericBehaviorScope[] = {
    {"behavior", 69, 0},
    {"factoryID", 69, 113},
    {"name", 69, 110},
    {"id", 69, 111},
    {"affecting", kAffectingTag, 0},
    {"object", kAffectingTag, kAffectingObject},
    {"factoryID", kAffectingTag, kAffectingFactoryID},
    {"channel", kAffectingTag, kAffectingChannel},
    {nullptr, 0, 0},
};

// An object that is null or has no factory gives the empty ID, which ownerFor takes to mean that
// the class is unknown.
KWUUID factoryIDOf(const QVFactoryBase* object)
{
    QVFactory* factory = object ? const_cast<QVFactoryBase*>(object)->getFactory() : nullptr;
    return factory ? factory->getClassID() : KWUUID{};
}

// The owner named by an object ID on `node`: the node itself for 0 or its
// own ID, else its filter, else its behaviour with that ID.
QVObjectManipulator* objectWithID(QVSceneNode* node, std::uint32_t id)
{
    if (id == 0 || id == node->getInstanceID())
        return node;
    if (QVEffect* effect = node->getEffect(id))
        return effect;
    return node->getBehavior(id);
}

QVObjectManipulator* ownerFor(QVSceneNode* node, const QVGenericBehavior::PendingRef& entry)
{
    // The object ID decides as long as the class agrees or none was recorded. If that ID now
    // belongs to another class, the first object of the recorded class is used instead, looked for
    // in the node, then its filters, then its behaviours.
    QVObjectManipulator* owner = objectWithID(node, entry.objectID);
    if (entry.factoryID == KWUUID{} || (owner && factoryIDOf(owner) == entry.factoryID))
        return owner;
    if (factoryIDOf(node) == entry.factoryID)
        return node;
    for (QVEffect* effect : node->getEffects())
        if (effect && factoryIDOf(effect) == entry.factoryID)
            return effect;
    for (QVBehavior* behavior : node->getBehaviors())
        if (behavior && factoryIDOf(behavior) == entry.factoryID)
            return behavior;
    return nullptr;
}

// Recognises a single component of a colour by its parent, since the component itself is an
// ordinary channel.
bool isColourMember(const QVChannelBase* channel)
{
    return channel && dynamic_cast<const QVChannelColorNoAlpha*>(channel->getParent()) != nullptr;
}

bool nearZero(double v) { return v > -0.0000001 && v < 0.0000001; }

// Opens a channel's ranges below zero as attaching it to a target of the
// same class will, so that a stored offset below the class's minimum is not
// clamped while it is read.
void widenForOffsets(QVChannelBase* channel)
{
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren())
            widenForOffsets(child);
        return;
    }
    auto* leaf = dynamic_cast<QVChannel*>(channel);
    if (!leaf)
        return;
    // The limits are all read before one is changed, so each is mirrored from its original
    // partner: 0 to 100 becomes −100 to 100, and −50 to 0 becomes −50 to 50. A range with neither
    // end at zero stays as it is.
    const double lo = leaf->getMin(), hi = leaf->getMax();
    const double sliderLo = leaf->getSliderMin(), sliderHi = leaf->getSliderMax();
    if (nearZero(lo))
        leaf->setMin(-hi);
    if (nearZero(hi))
        leaf->setMax(-lo);
    if (nearZero(sliderLo))
        leaf->setSliderMin(-sliderHi);
    if (nearZero(sliderHi))
        leaf->setSliderMax(-sliderLo);
}

double fileVersion(const KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // Major 5 and minor 7 give 5.7; a negative minor number counts as 0.
    return std::stod(std::to_string(major) + "." + std::to_string(minor < 0 ? 0 : minor));
}

} // namespace

QVGenericBehavior::QVGenericBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

// _attached is not copied, because the new clones have no curve nodes yet. The loading state is,
// so a copy of a behaviour that is still loading waits as well.
QVGenericBehavior::QVGenericBehavior(const QVGenericBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags), _loading(source._loading), _referenceVersion(source._referenceVersion)
{
    // The base copied the root folder with the source's added channels; the
    // copies are made again below with their references.
    getRootChannel()->deleteAllDescendants();
    copyAddedChannelsFrom(source, false);
}

QVGenericBehavior::~QVGenericBehavior() { removeAllAddedChannels(); }

void QVGenericBehavior::removeAllAddedChannels()
{
    QVChannelFolder* root = getRootChannel();
    // A copy of the list, because removeDescendant changes the folder's own list during the loop.
    // Curve nodes are not handled here; operator= takes them off before it calls this.
    const std::vector<QVChannelBase*> added = root->getChildren();
    for (QVChannelBase* channel : added) {
        root->removeDescendant(channel);
        _attached.erase(channel);
        delete channel;
    }
    _attached.clear();
    _pending.clear();
}

QVGenericBehavior::PendingRef QVGenericBehavior::pendingFor(QVChannelBase* target, QVChannelBase* added) const
{
    PendingRef entry;
    entry.added = added;
    // The channel reference is taken relative to the owner's root folder, so with the owner's ID
    // and class it finds the target again without a pointer. Without a target or an owner only the
    // added channel is filled in.
    if (QVObjectManipulator* owner = target ? target->getObjectManipulator() : nullptr) {
        entry.objectID = owner->getInstanceID();
        entry.factoryID = factoryIDOf(owner);
        entry.ref = QVChannelRef(target, owner->getRootChannel());
    }
    return entry;
}

void QVGenericBehavior::copyAddedChannelsFrom(const QVGenericBehavior& source, bool announce)
{
    QVChannelFolder* root = getRootChannel();
    // Maps each source channel that has no live target to its clone, so that the source's pending
    // references can be carried over to the clones.
    std::map<const QVChannelBase*, QVChannelBase*> unattached;
    for (QVChannelBase* channel : source.getRootChannel()->getChildren()) {
        QVChannelBase* clone = channel->clone();
        root->push_back(clone);
        // An attached channel gets a fresh reference made from its live target; the clone itself
        // starts unattached.
        if (auto it = source._attached.find(channel); it != source._attached.end())
            _pending.push_back(pendingFor(it->second, clone));
        else
            unattached[channel] = clone;
        // The scene node hears of the channel this behaviour now holds.
        if (announce)
            if (QVSceneNode* node = getOwner(); node && getOwnerScene())
                node->didUndoDeleteChannel(clone);
    }
    for (const PendingRef& entry : source._pending) {
        auto it = unattached.find(entry.added);
        // Skips references whose channel is attached in the source, as its clone already received
        // one above.
        if (it == unattached.end())
            continue;
        PendingRef copy = entry;
        copy.added = it->second;
        _pending.push_back(copy);
    }
}

QVGenericBehavior& QVGenericBehavior::operator=(const QVBehavior& other)
{
    // The cast comes before anything is changed, so a behaviour of another kind throws and leaves
    // this one as it was.
    const auto& source = dynamic_cast<const QVGenericBehavior&>(other);
    // Assigning to itself would destroy the very channels that are to be copied.
    if (&source == this)
        return *this;
    // Nodes of the current parameters leave their chains before the
    // channels they read are destroyed.
    for (QVChannelBase* channel : getRootChannel()->getChildren())
        if (_attached.count(channel))
            removeGenericNodes(channel);
    removeAllAddedChannels();
    QVChannelBehavior::operator=(other);
    // The base assignment keeps the root's children as they were: none.
    getRootChannel()->deleteAllDescendants();
    copyAddedChannelsFrom(source, true);
    // Inside a scene the references are resolved at once and clones without a target are deleted.
    // Outside one they stay pending.
    if (getOwnerScene())
        genericBehaviorDidLoad(true);
    return *this;
}

// --- Parameters ------------------------------------------------------------------------------------

QVChannelBase* QVGenericBehavior::addChannel(QVChannelBase* target)
{
    if (!target)
        return nullptr;
    QVChannelBase* copy = target->clone();
    // This must come before the reset below, which returns the copy to its default: an added
    // position has to start as a zero offset.
    if (auto* percent = dynamic_cast<QVChannelPositionPercent*>(copy))
        percent->setDefaultValue(0.0, 0.0);
    QVChannelFolder* root = getRootChannel();
    // The new ID is one above the largest in use, so IDs 1, 2 and 5 give 6 and gaps are not
    // filled.
    std::uint32_t largest = 0;
    for (QVChannelBase* child : root->getChildren())
        largest = std::max(largest, child->getID());
    copy->reset();
    copy->setID(largest + 1);
    copy->resetFlag(kQVChannelFlagInHUD, false);
    // A single member of a compound channel carries the parent's name too, such as Position.X,
    // because its own name alone would not tell which channel it affects.
    if (!target->isFolder())
        if (QVChannelFolder* parent = target->getParent(); parent && parent->isCompoundChannel()) {
            KWString name = parent->getName();
            name += KWString(".");
            name += target->getName();
            copy->setName(name);
        }
    root->push_back(copy);
    addGenericNodes(copy, target);
    // The target is a plain pointer that is not owned here; willDeleteObject and willDeleteChannel
    // must drop it before the target goes.
    _attached[copy] = target;
    return copy;
}

void QVGenericBehavior::removeChannel(QVChannelBase* added)
{
    // Only direct children of the root folder are added channels; members inside an added folder
    // are refused.
    if (!added || added->getParent() != getRootChannel())
        return;
    // The scene node is told while the channel still exists and is still in the folder.
    if (QVSceneNode* node = getOwner())
        node->willDeleteChannel(added);
    getRootChannel()->removeDescendant(added);
    // A channel that is only pending has no curve nodes to take off. Where there are nodes, they
    // go before the delete below, since they refer to the channel.
    const bool attached = _attached.erase(added) != 0;
    if (attached)
        removeGenericNodes(added);
    _pending.erase(std::remove_if(_pending.begin(), _pending.end(),
                                  [added](const PendingRef& e) { return e.added == added; }),
                   _pending.end());
    delete added;
}

QVGenericCurveNode* QVGenericBehavior::makeNode(QVChannelBase* added, QVChannel* target)
{
    auto* leaf = dynamic_cast<QVChannel*>(added);
    // The target decides the kind of node: one that takes the added value in place of its own, or
    // one that adds to it.
    if (shouldReplaceValueForChan(target))
        return new QVGenericReplaceCurveNode(this, target, leaf);
    return new QVGenericOffsetCurveNode(this, target, leaf);
}

void QVGenericBehavior::addGenericNodes(QVChannelBase* added, QVChannelBase* target)
{
    if (!added || !target)
        return;
    if (added->testFlag(kQVChannelFlagFolder)) {
        auto* addedFolder = dynamic_cast<QVChannelFolder*>(added);
        auto* targetFolder = dynamic_cast<QVChannelFolder*>(target);
        if (!addedFolder || !targetFolder)
            return;
        // A copied position gets no second handle on the canvas.
        if (auto* position = dynamic_cast<QVChannelPosition*>(added))
            position->setShowsMotionPath(false);
        else if (auto* position3D = dynamic_cast<QVChannelPosition3D*>(added))
            position3D->setShowsMotionPath(false);
        const std::vector<QVChannelBase*>& mine = addedFolder->getChildren();
        const std::vector<QVChannelBase*>& theirs = targetFolder->getChildren();
        // Both trees are walked in step by position, which works because the added one was made as
        // a clone of the target or has the same class. Children without a counterpart get no node.
        for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
            addGenericNodes(mine[i], theirs[i]);
        return;
    }
    auto* leaf = dynamic_cast<QVChannel*>(added);
    auto* goal = dynamic_cast<QVChannel*>(target);
    if (!leaf || !goal)
        return;
    // An offset may go below the target's zero.
    if (nearZero(goal->getMin()))
        leaf->setMin(-goal->getMax());
    if (nearZero(goal->getMax()))
        leaf->setMax(-goal->getMin());
    if (nearZero(goal->getSliderMin()))
        leaf->setSliderMin(-goal->getSliderMax());
    if (nearZero(goal->getSliderMax()))
        leaf->setSliderMax(-goal->getSliderMin());
    QVGenericCurveNode* node = makeNode(leaf, goal);
    // The node goes into the target's chain, not the added channel's, and is then reported to the
    // base class so that getCurveNodes lists it for removeGenericNodes.
    goal->appendCurveProcessingNode(node);
    didAddCurveNode(node);
}

void QVGenericBehavior::removeGenericNodes(QVChannelBase* added)
{
    if (!added)
        return;
    if (added->testFlag(kQVChannelFlagFolder)) {
        if (auto* folder = dynamic_cast<QVChannelFolder*>(added))
            for (QVChannelBase* child : folder->getChildren())
                removeGenericNodes(child);
        return;
    }
    for (QVBehaviorCurveNode* node : getCurveNodes()) {
        auto* generic = dynamic_cast<QVGenericCurveNode*>(node);
        // Nodes are matched by the address of the added leaf. A leaf has one node, and returning
        // straight after the removal avoids going on through a list that has just changed.
        if (generic && generic->getAddedChannel() == added) {
            removeCurveNode(generic);
            return;
        }
    }
}

bool QVGenericBehavior::shouldReplaceValueForChan(QVChannelBase* target)
{
    // Adding makes no sense for a choice: entry 1 offset by 2 would just land on an unrelated
    // entry 3. Colour components are replaced as well.
    return dynamic_cast<QVChannelEnum*>(target) != nullptr || isColourMember(target);
}

bool QVGenericBehavior::areChannelsCompatible(QVChannelBase* added, QVChannelBase* found)
{
    // Compares the channels' classes, so a reference that now leads to a different kind of channel
    // is not attached.
    return added && found && factoryIDOf(added) == factoryIDOf(found);
}

// The folder passed in is not used; the answer is the last direct child of the root, the channel
// read most recently while parsing.
QVChannelBase* QVGenericBehavior::getLastDescendant(QVChannelFolder*) const
{
    const std::vector<QVChannelBase*>& children = getRootChannel()->getChildren();
    return children.empty() ? nullptr : children.back();
}

QVChannelBase* QVGenericBehavior::getTargetOf(const QVChannelBase* added) const
{
    // The cast only serves the map's key type. A channel that is still pending gives null.
    auto it = _attached.find(const_cast<QVChannelBase*>(added));
    return it == _attached.end() ? nullptr : it->second;
}

void QVGenericBehavior::genericBehaviorDidLoad(bool final)
{
    QVSceneNode* node = getOwner();
    std::set<QVChannelBase*> unresolved;
    // Entries attached already are skipped, so this can run repeatedly without adding a second
    // node to a target.
    for (PendingRef& entry : _pending) {
        // A reference read without a channel of its own resolves nothing.
        if (!entry.added || _attached.count(entry.added))
            continue;
        QVChannelBase* found = nullptr;
        if (QVObjectManipulator* owner = node ? ownerFor(node, entry) : nullptr) {
            // The lookup gets a copy, together with the version of the file the reference came
            // from, so the stored reference remains as it was read.
            QVChannelRef ref = entry.ref;
            found = owner->getChannelFromRefAndVersion(&ref, _referenceVersion);
        }
        if (found && areChannelsCompatible(entry.added, found)) {
            _attached[entry.added] = found;
            entry.added->resetFlag(kQVChannelFlagHidden);
            addGenericNodes(entry.added, found);
        } else {
            unresolved.insert(entry.added);
        }
    }
    // A non-final pass keeps the whole pending list, since a target missing now may still turn up
    // later.
    if (!final)
        return;
    QVChannelFolder* root = getRootChannel();
    // The final pass deletes channels that found no target: of three pending ones with two
    // resolved, the third goes. The list is copied because the loop changes the folder.
    for (QVChannelBase* channel : std::vector<QVChannelBase*>(root->getChildren()))
        if (unresolved.count(channel)) {
            root->removeDescendant(channel);
            delete channel;
        }
    _pending.clear();
}

bool QVGenericBehavior::affectsBehavior(QVBehavior* other)
{
    bool answer = false;
    for (QVChannelBase* channel : getRootChannel()->getChildren()) {
        QVChannelBase* target = getTargetOf(channel);
        if (!target)
            continue;
        QVObjectManipulator* owner = target->getObjectManipulator();
        if (owner == other)
            return true;
        // The question is passed on through other behaviours: if this one drives a setting of B
        // and B affects the other, the answer is true. Targets inside this behaviour itself are
        // not followed.
        if (auto* behavior = dynamic_cast<QVChannelBehavior*>(owner); behavior && behavior != this)
            if (behavior->affectsBehavior(other))
                answer = true;
    }
    return answer;
}

// --- Hooks -----------------------------------------------------------------------------------------

void QVGenericBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    // The parameters may have many targets, so the node's root folder stands as the affected
    // channel.
    if (node)
        setAffectedChannel(node->getRootChannel());
    // While a file is being read, the objects named by the references may not exist yet;
    // sceneNodeDidLoad resolves them afterwards.
    if (!_loading)
        genericBehaviorDidLoad(false);
}

void QVGenericBehavior::sceneNodeDidLoad()
{
    genericBehaviorDidLoad(true);
    _loading = false;
}

void QVGenericBehavior::willRemove()
{
    // The live targets are written down as references before the map is cleared, so that
    // didAddToNode can attach the same parameters again.
    for (QVChannelBase* channel : getRootChannel()->getChildren())
        if (QVChannelBase* target = getTargetOf(channel))
            _pending.push_back(pendingFor(target, channel));
    _attached.clear();
    QVChannelBehavior::willRemove();
}

void QVGenericBehavior::detachForDeletion(const std::vector<QVChannelBase*>& added)
{
    for (QVChannelBase* channel : added) {
        // The reference is made while the target still exists. Each channel passed in must be
        // attached, which both callers ensure by selecting through getTargetOf.
        _pending.push_back(pendingFor(_attached[channel], channel));
        // The parameter is hidden, not deleted, so its value is still there if the deletion is
        // undone.
        channel->setFlag(kQVChannelFlagHidden);
        removeGenericNodes(channel);
    }
    for (QVChannelBase* channel : added)
        _attached.erase(channel);
}

void QVGenericBehavior::willDeleteObject(QVObjectManipulator* object)
{
    // Matches are collected first because detaching alters the map that getTargetOf reads.
    std::vector<QVChannelBase*> hit;
    for (QVChannelBase* channel : getRootChannel()->getChildren())
        if (QVChannelBase* target = getTargetOf(channel); target && target->getObjectManipulator() == object)
            hit.push_back(channel);
    detachForDeletion(hit);
    QVChannelBehavior::willDeleteObject(object);
}

void QVGenericBehavior::willDeleteChannel(QVChannelBase* channel)
{
    std::vector<QVChannelBase*> hit;
    for (QVChannelBase* added : getRootChannel()->getChildren())
        if (getTargetOf(added) == channel && channel)
            hit.push_back(added);
    detachForDeletion(hit);
    QVChannelBehavior::willDeleteChannel(channel);
}

void QVGenericBehavior::didUndoDeleteOfObject(QVObjectManipulator* object)
{
    if (!object)
        return;
    const std::uint32_t id = object->getInstanceID();
    const KWUUID factory = factoryIDOf(object);
    for (const PendingRef& entry : _pending) {
        if (entry.objectID != id || entry.factoryID != factory)
            continue;
        if (entry.added)
            entry.added->resetFlag(kQVChannelFlagHidden);
        // One pass resolves every pending reference that it can, so the search stops at the first
        // match.
        genericBehaviorDidLoad(false);
        return;
    }
}

void QVGenericBehavior::didUndoDeleteChannel(QVChannelBase* channel)
{
    QVObjectManipulator* owner = channel ? channel->getObjectManipulator() : nullptr;
    if (!owner)
        return;
    const std::uint32_t id = owner->getInstanceID();
    const KWUUID factory = factoryIDOf(owner);
    for (const PendingRef& entry : _pending) {
        if (entry.objectID != id || entry.factoryID != factory)
            continue;
        // The owner alone is not enough here: the reference has to lead to the very channel that
        // came back.
        if (entry.ref.getChannel(channel->getChannelRoot()) != channel)
            continue;
        QVChannelBase* added = entry.added;
        genericBehaviorDidLoad(false);
        if (added)
            added->resetFlag(kQVChannelFlagHidden);
        return;
    }
}

void QVGenericBehavior::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVChannelBehavior::updateReferenceIDs(oldToNew);
    // Each entry is looked up once, so chained renumbering does not run on: with 3 to 4 and 4 to
    // 5, an entry for 3 ends as 4.
    for (PendingRef& entry : _pending)
        if (auto it = oldToNew.find(entry.objectID); it != oldToNew.end())
            entry.objectID = it->second;
    // Only on a node: without one nothing could be found, and the final
    // resolution would drop every parameter.
    if ((_loading || !_pending.empty()) && getOwner()) {
        genericBehaviorDidLoad(true);
        _loading = false;
    }
}

// --- Project file ----------------------------------------------------------------------------------

void QVGenericBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool)
{
    stream.pushScope(kGenericBehaviorScope);
    // The root writes itself without its children, which follow one by one, each behind its own
    // reference.
    getRootChannel()->serializeSelfOnly(stream, a, b);
    for (QVChannelBase* channel : getRootChannel()->getChildren()) {
        PendingRef entry;
        if (QVChannelBase* target = getTargetOf(channel)) {
            entry = pendingFor(target, channel);
        } else {
            // A parameter whose target is gone keeps its pending reference,
            // so that every channel read back has its own.
            auto it = std::find_if(_pending.begin(), _pending.end(),
                                   [channel](const PendingRef& e) { return e.added == channel; });
            if (it != _pending.end())
                entry = *it;
        }
        // The reference goes before its channel; parseElement and parseEnd depend on this order
        // and on there being one for each channel.
        stream.startElement(kAffectingTag);
        stream.writeAttribute(kAffectingObject, entry.objectID);
        stream.writeAttribute(kAffectingFactoryID, entry.factoryID);
        stream.writeAttribute(kAffectingChannel, entry.ref.getRef());
        stream.endElement();
        channel->writeHeader(stream, a);
        channel->writeBody(stream, true, true, true);
        stream.endElement();
    }
    stream.popScope();
}

bool QVGenericBehavior::parseBegin(KWSerializerReadStream& stream)
{
    _loading = true;
    const bool ok = QVChannelBehavior::parseBegin(stream);
    stream.pushScope(kGenericBehaviorScope);
    // The version is kept because the references are resolved only after the stream has been read.
    _referenceVersion = fileVersion(stream);
    return ok;
}

bool QVGenericBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter) {
        // An added channel: made by the factory the file names for it.
        QVChannelFolder* root = getRootChannel();
        std::uint32_t id = 0;
        std::uint32_t factoryNumber = 0;
        // A channel is made only for an ID not yet present and a factory that is known. Anything
        // else is left to the base class.
        if (stream.getAttributeAsUInt32(element, kQVParameterID, id) && !root->getChildWithID(id) &&
            stream.getAttributeAsUInt32(element, kQVParameterFactoryID, factoryNumber))
            if (auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber))) {
                KWString name;
                stream.getAttributeAsString(element, kQVParameterName, name);
                if (QVChannelBase* channel = factory->createChannel(name, id)) {
                    // Added channels stay out of the HUD, as when they were
                    // added (files do not hold the bit).
                    channel->resetFlag(kQVChannelFlagInHUD, false);
                    // The channel joins the folder and has its ranges widened before it is parsed,
                    // so a stored offset of −30 is not cut off at a minimum of 0.
                    root->push_back(channel);
                    widenForOffsets(channel);
                    channel->parse(stream, element);
                    return true;
                }
            }
        return QVChannelBehavior::parseElement(stream, element);
    }
    if (element.getTag() != kAffectingTag || element.getScopeTable() != kGenericBehaviorScope)
        return QVChannelBehavior::parseElement(stream, element);
    const bool oldFile = stream.getMajorVersion() < 5;
    // This element precedes its channel, so the last child is the previous one, already read.
    // Moving its ID away lets the next channel use the same number: of two saved as 3, the first
    // is 10003 by the time the second is created.
    if (oldFile)
        if (QVChannelBase* last = getLastDescendant(getRootChannel()))
            last->setID(last->getID() + kOldFileIDShift);
    PendingRef entry;
    if (const std::string* text = element.findAttribute("object")) {
        // Text that is not a number, or is too large, makes stoul throw and counts as 0, the node
        // itself.
        try {
            entry.objectID = static_cast<std::uint32_t>(std::stoul(*text));
        } catch (...) {
            entry.objectID = 0;
        }
    }
    // An unreadable class ID becomes the empty one, with which ownerFor goes by the object ID
    // alone.
    if (const std::string* text = element.findAttribute("factoryID"))
        entry.factoryID = KWUUID::fromString(std::string_view(*text)).value_or(KWUUID{});
    if (const std::string* text = element.findAttribute("channel"))
        entry.ref = QVChannelRef::fromString(*text);
    // The entry's channel has not been read yet; parseEnd fills it in.
    _pending.push_back(entry);
    return true;
}

bool QVGenericBehavior::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVChannelBehavior::parseEnd(stream);
    const bool oldFile = stream.getMajorVersion() < 5;
    const std::vector<QVChannelBase*>& channels = getRootChannel()->getChildren();
    bool repeated = false;
    if (oldFile) {
        // The last channel had no reference after it to move its ID, so it is moved here. Now all
        // are shifted alike and can be compared for repeats.
        if (!channels.empty())
            channels.back()->setID(channels.back()->getID() + kOldFileIDShift);
        std::set<std::uint32_t> seen;
        for (QVChannelBase* channel : channels)
            if (!seen.insert(channel->getID()).second)
                repeated = true;
    }
    std::uint32_t next = 1;
    // The reference and the channel with the same position belong together. The channel stays
    // hidden until its target is found.
    for (std::size_t i = 0; i < _pending.size() && i < channels.size(); ++i) {
        QVChannelBase* channel = channels[i];
        channel->setFlag(kQVChannelFlagHidden);
        _pending[i].added = channel;
        if (!oldFile)
            continue;
        // A single repeated ID renumbers all the channels from 1: 10003 and 10003 become 1 and 2.
        // Without repeats the shift is simply taken back, so 10003 and 10005 are 3 and 5 again.
        if (repeated)
            channel->setID(next++);
        else if (channel->getID() > kOldFileIDShift)
            channel->setID(channel->getID() - kOldFileIDShift);
    }
    return ok;
}
