/*
 * Binds a behaviour to one target channel or folder and puts curve nodes on the plain channels it
 * accepts there; those nodes call back into solveNode, which by default returns the incoming
 * value. While unattached, the target is held as a description: the owning object's class, a name,
 * and a path relative to the owner's root channel. commonDidAddToNode turns the description into a
 * live target once the behaviour has a node; removal and deletion turn it back. Loading postpones
 * that step. Attaching is followed by refreshEvalCyclicCache, because evaluation threads read the
 * cached answer.
 */
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Effects/QVEffect.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Tags shared by writeBody and parseElement; a changed number would no longer match elements
// already written to project files.
enum : std::uint32_t {
    kCbElement = 71,
    kCbAffectingFactory = 1,
    kCbAffectingChannel = 2,
    kCbSliderRange = 3,
    kCbExcludeFlags = 4,
};

const QVChannelInfo kScbNoInfo(0.0, 0.0, 0.0, 0.0, 1.0, KWString());

constexpr KWUUID kScbNestedNodeClassID{0xDAB733BBu, 0x21AB47E0u, 0x8874D786u, 0xD2FDDDC9u};
constexpr KWUUID kScbTextLayerClassID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
constexpr std::uint32_t kScbStylesFolderID = 5;

// A null object or one without a factory gives the null UUID, which commonDidAddToNode reads as
// "no class recorded".
KWUUID scbClassIDOf(const QVFactoryBase* object)
{
    QVFactory* factory = object ? const_cast<QVFactoryBase*>(object)->getFactory() : nullptr;
    return factory ? factory->getClassID() : KWUUID{};
}

// Zero stands for the node itself. Effects are tried before behaviours and materials, and the
// first hit wins; a material that is not an object manipulator gives null.
QVObjectManipulator* scbObjectWithID(QVSceneNode* node, std::uint32_t id)
{
    if (id == 0 || id == node->getInstanceID())
        return node;
    if (QVEffect* effect = node->getEffect(id))
        return effect;
    if (QVBehavior* behavior = node->getBehavior(id))
        return behavior;
    if (QVMaterialBase* material = node->getMaterial(id))
        return dynamic_cast<QVObjectManipulator*>(material);
    return nullptr;
}

} // namespace

QVSingleChannelBehavior::QVSingleChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID), _channelInfo(kScbNoInfo)
{
    _affectingObject = new QVChanObjectManipRef(KWString("Affecting Object (Hidden)"), getRootChannel(),
                                                 kAffectingObjectChannelID, kQVChannelFlagHidden);
}

// The reference is cloned because each behaviour owns its own. The copy starts unattached with
// _pendingLoad false, so joining a node in a scene can attach it at once.
QVSingleChannelBehavior::QVSingleChannelBehavior(const QVSingleChannelBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags), QVSingleChanBehaviorIF(), _channelInfo(source._channelInfo),
      _channelScale(source._channelScale), _sliderRange(source._sliderRange),
      _affectingFactory(source._affectingFactory), _affectedChannelKind(source._affectedChannelKind),
      _pendingRef(source._pendingRef ? std::make_unique<QVChannelRef>(*source._pendingRef) : nullptr),
      _storedName(source._storedName), _excludeFlags(source._excludeFlags), _pendingLoad(false),
      _readVersion(source._readVersion)
{
    // The copied root holds a copy of the reference parameter.
    _affectingObject = dynamic_cast<QVChanObjectManipRef*>(getRootChannel()->getChildWithID(kAffectingObjectChannelID));
    if (!_affectingObject)
        _affectingObject = new QVChanObjectManipRef(KWString("Affecting Object (Hidden)"), getRootChannel(),
                                                     kAffectingObjectChannelID, kQVChannelFlagHidden);
    // An attached source has normally dropped its pending reference, so the copy needs a fresh
    // description made from the live target.
    if (source.getOwner() && source.getChanBase())
        takeTargetDescription(source);
}

QVSingleChannelBehavior::~QVSingleChannelBehavior() = default;

// Describes the source's live target in this behaviour's fields without attaching anything;
// commonDidAddToNode does that later.
void QVSingleChannelBehavior::takeTargetDescription(const QVSingleChannelBehavior& source)
{
    QVChannelBase* target = source.getChanBase();
    QVObjectManipulator* owner = target ? source.getObjectManipulatorForChannel(target) : nullptr;
    // Without a target or an owner no path can be built, so the source's stored description is
    // taken over as it is.
    if (!target || !owner) {
        _affectingFactory = source._affectingFactory;
        _affectedChannelKind = source._affectedChannelKind;
        _storedName = source._storedName;
        _pendingRef = source._pendingRef ? std::make_unique<QVChannelRef>(*source._pendingRef) : nullptr;
        return;
    }
    _affectingFactory = scbClassIDOf(owner);
    // This class is compared in addToChannelHelper when the original owner cannot be found and the
    // node stands in for it.
    _affectedChannelKind = scbClassIDOf(target);
    _channelInfo = source._channelInfo;
    _storedName = owner->getInternalName();
    // The path starts at the owner's root channel, so it can also be resolved against another
    // object with the same channel layout.
    _pendingRef = std::make_unique<QVChannelRef>(target, owner->getRootChannel());
    _affectingObject->setInitialValue(owner->getInstanceID());
}

// Assignment takes an inserted behaviour off its node, replaces its contents and inserts it again
// at the same place. Self-assignment returns early, before anything is detached.
QVSingleChannelBehavior& QVSingleChannelBehavior::operator=(const QVBehavior& other)
{
    if (this == &other)
        return *this;
    QVSceneNode* node = getOwner();
    QVBehavior* previous = nullptr;
    if (node) {
        // The predecessor is looked up while the list is still unchanged. With the list [A, this,
        // B] it is A; for the first entry it stays null.
        const QVBehaviorList& list = node->getBehaviors();
        auto at = std::find(list.begin(), list.end(), static_cast<QVBehavior*>(this));
        if (at != list.end() && at != list.begin())
            previous = *std::prev(at);
        willRemove();
    }
    QVChannelBehavior::operator=(other);
    // The base assignment works on the channel tree, so the parameter is found again by its
    // identifier instead of trusting the old pointer.
    _affectingObject = dynamic_cast<QVChanObjectManipRef*>(getRootChannel()->getChildWithID(kAffectingObjectChannelID));
    // A source of another class leaves the target description alone, including what willRemove has
    // just recorded.
    if (auto* source = dynamic_cast<const QVSingleChannelBehavior*>(&other)) {
        _channelInfo = source->_channelInfo;
        _channelScale = source->_channelScale;
        _sliderRange = source->_sliderRange;
        _excludeFlags = source->_excludeFlags;
        if (source->getOwner() && source->getChanBase()) {
            takeTargetDescription(*source);
        } else {
            _affectingFactory = source->_affectingFactory;
            _affectedChannelKind = source->_affectedChannelKind;
            _storedName = source->_storedName;
            _pendingRef = source->_pendingRef ? std::make_unique<QVChannelRef>(*source->_pendingRef) : nullptr;
        }
    }
    if (node)
        didInsert(node, previous);
    return *this;
}

// --- Target ---------------------------------------------------------------------------------

QVChannelBase* QVSingleChannelBehavior::getChanBase() const
{
    // The first affected channel counts as the target. For a folder, addToChannelHelper registers
    // the folder itself and not the children that carry the curve nodes.
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    return affected.empty() ? nullptr : affected.front();
}

QVObjectManipulator* QVSingleChannelBehavior::getAffectedObject() const
{
    QVChannelBase* target = getChanBase();
    return target ? getObjectManipulatorForChannel(target) : nullptr;
}

// Finds the object that counts as the channel's owner from this behaviour's point of view. The
// answer depends on getOwner(), so it can change when the behaviour joins a node.
QVObjectManipulator* QVSingleChannelBehavior::getObjectManipulatorForChannel(QVChannelBase* channel) const
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    if (!object)
        return nullptr;
    // A style's root channel hangs below another object's channels; that outer object is the owner
    // if there is one, otherwise the style goes through the tests below.
    if (auto* style = dynamic_cast<QVStyle*>(object))
        if (QVChannelBase* root = style->getRootChannel(); root && root->getParent())
            if (QVObjectManipulator* holder = root->getParent()->getObjectManipulator())
                return holder;
    QVSceneNode* mine = getOwner();
    QVSceneNode* objectNode = object->getSceneNode();
    if (objectNode && objectNode == mine)
        return object;
    // A channel of a nested node counts as belonging to this behaviour's node when that node is
    // the nested one's ancestor or the nested node itself. Outside that chain there is no owner,
    // and callers get null.
    if (scbClassIDOf(object) == kScbNestedNodeClassID) {
        for (QVSceneNode* at = objectNode; at; at = at->getParent())
            if (at == mine)
                return mine;
        return nullptr;
    }
    return object;
}

// Bit n excludes the plain child number n, counted from zero, in addToChannelHelper. The 4 for a
// position has bit 2 set, so the first two children are used and the third is left out; the 3 for
// a rotation leaves out the first two and uses the third.
std::uint32_t QVSingleChannelBehavior::GetDefaultExcludeFlagsForChan(const QVChannelBase* channel)
{
    if (dynamic_cast<const QVChannelPosition3D*>(channel))
        return 4;
    if (dynamic_cast<const QVChannelRotation3D*>(channel))
        return 3;
    return 0;
}

bool QVSingleChannelBehavior::Is3DCompoundChannel(const QVChannelBase* channel)
{
    return dynamic_cast<const QVChannelPosition3D*>(channel) || dynamic_cast<const QVChannelRotation3D*>(channel) ||
           dynamic_cast<const QVChannelScale3D*>(channel);
}

// Only records the target; curve nodes appear when commonDidAddToNode resolves the reference.
// Without an owner the earlier description stays, but the exclude flags are still replaced.
void QVSingleChannelBehavior::setChannelRef(QVChannelBase* channel, std::uint32_t excludeFlags)
{
    QVObjectManipulator* owner = channel ? getObjectManipulatorForChannel(channel) : nullptr;
    if (owner) {
        _affectingObject->setInitialValue(owner->getInstanceID());
        _pendingRef = std::make_unique<QVChannelRef>(channel, owner->getRootChannel());
        _affectingFactory = scbClassIDOf(owner);
        _storedName = owner->getInternalName();
    }
    _excludeFlags = excludeFlags;
}

void QVSingleChannelBehavior::addToChannel(QVChannelBase* target)
{
    // Dropped before the behaviour joins a node: commonDidAddToNode returns at once without a
    // reference, so joining cannot attach the curve nodes a second time.
    _pendingRef.reset();
    addToChannelHelper(target, target, false);
    if (!getOwner())
        if (QVSceneNode* node = GetSceneNodeFromChan(target))
            addToSceneNode(node);
    // Asked after the node was joined, because the lookup compares against the behaviour's own
    // node. An owner that cannot be found is stored as 0.
    QVObjectManipulator* owner = target ? getObjectManipulatorForChannel(target) : nullptr;
    _affectingObject->setInitialValue(owner ? owner->getInstanceID() : 0);
    refreshEvalCyclicCache();
}

void QVSingleChannelBehavior::addToOneChannel(QVChannel* channel)
{
    if (!channel)
        return;
    // The node is created before the channel is touched, so a null result leaves the channel as it
    // was and didAddCurveNode is not called.
    QVBehaviorCurveNode* node = createCurveNode(channel);
    if (!node)
        return;
    channel->appendCurveProcessingNode(node);
    didAddCurveNode(node);
}

// Walks down from the target to plain channels and gives each accepted one a curve node. With
// mustMatch, false means that the class or the channel info differs from the recorded one; a null
// channel or a folder with nothing to attach still gives true.
bool QVSingleChannelBehavior::addToChannelHelper(QVChannelBase* channel, QVChannelBase* affectedAs, bool mustMatch)
{
    // A null recorded class skips this test, leaving the channel info as the only thing to
    // compare.
    if (mustMatch && _affectedChannelKind != KWUUID{} && channel && scbClassIDOf(channel) != _affectedChannelKind)
        return false;
    if (!channel)
        return true;
    if (auto* plain = dynamic_cast<QVChannel*>(channel)) {
        if (mustMatch && plain->getInfo() && !(*plain->getInfo() == _channelInfo))
            return false;
        setAffectedChannel(channel);
        addToOneChannel(plain);
        return true;
    }
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    if (!folder) {
        // A channel without a curve (a text string) has no node to carry:
        // it is the affected channel, and its owner reads the behaviour.
        setAffectedChannel(channel);
        return true;
    }
    // One bit per plain child, in folder order. Excluded and non-keyframable children use up their
    // bit too, so a flag keeps pointing at the same child.
    std::uint32_t mask = 1;
    for (QVChannelBase* child : folder->getChildren()) {
        if (!child)
            continue;
        // A nested folder starts again with its own mask at 1 and takes no bit at this level, so
        // the same flags apply to its children from the first one on.
        if (child->isFolder()) {
            addToChannelHelper(child, affectedAs, mustMatch);
            continue;
        }
        auto* plain = dynamic_cast<QVChannel*>(child);
        if (!plain)
            continue;
        if (!(_excludeFlags & mask)) {
            if (!canApplyToNonkeyframableChannels() && !plain->isKeyframable()) {
                didSkipApplyingToNonkeyframableChannel(plain);
            } else {
                if (mustMatch && plain->getInfo() && !(*plain->getInfo() == _channelInfo))
                    return false;
                setAffectedChannel(affectedAs);
                addToOneChannel(plain);
                // Only the first attached channel is compared. From here on this level cannot
                // return false, so siblings with different info are attached as well.
                mustMatch = false;
            }
        }
        mask <<= 1;
    }
    return true;
}

QVBehaviorCurveNode* QVSingleChannelBehavior::createCurveNode(QVChannel* channel)
{
    // Scale, info and slider range are taken over before the node exists, so they are already
    // current when it is first evaluated.
    conformToChannel(channel, true);
    return new QVSingleChanCurveNode(this, channel);
}

// Compares the channel with the stored scale and info and calls the hooks only on a difference.
// With apply false the hooks still run, but no field changes.
void QVSingleChannelBehavior::conformToChannel(QVChannel* channel, bool apply)
{
    if (!channel)
        return;
    const QVChannelInfo* info = channel->getInfo();
    // A channel without info counts as scale 1.0.
    const double scale = info ? info->getDisplayScale() : 1.0;
    if (scale != _channelScale) {
        if (apply)
            _channelScale = scale;
        didSetChannelScale(scale);
    }
    if (info && !(*info == _channelInfo)) {
        if (apply)
            _channelInfo = *info;
        didSetChannelInfo(&_channelInfo, channel);
    }
    if (!apply)
        return;
    const double minimum = info ? info->getSliderMin() : -kUnboundedRange;
    const double maximum = channel->getSliderMax();
    // A range exists only when both ends are bounded: a minimum of 10 and a maximum of 60 give 50,
    // while one open end makes the whole range unbounded.
    _sliderRange =
        (minimum != -kUnboundedRange && maximum != kUnboundedRange) ? maximum - minimum : kUnboundedRange;
}

// --- Values ---------------------------------------------------------------------------------

double QVSingleChannelBehavior::solveNode(unsigned, const CMTime&, double, double value) { return value; }

// Solves the samples one at a time through the single-value form. A start of 0 s, a step of 1/30 s
// and a count of 3 ask for 0, 1/30 and 2/30 s.
void QVSingleChannelBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    // Input and output may be the same buffer: sample i is read before it is written and no other
    // sample is needed. The shared index requires input at the output times, as getNeededRange
    // asks for.
    const double* input = param.input ? param.input : param.output;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(index, t, 0.0, input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

void QVSingleChannelBehavior::getNeededRange(unsigned index, QVCurveNodeParam* param)
{
    QVSingleChanBehaviorIF::getNeededRange(index, param);
}

CMTime QVSingleChannelBehavior::getNeededTime(const CMTime& t) { return t; }
bool QVSingleChannelBehavior::isPointToPoint() { return true; }
bool QVSingleChannelBehavior::isRemappingTime() { return false; }
// Evaluation threads read the answer the main thread keeps current.
bool QVSingleChannelBehavior::scbIsEvalCyclic() { return getCachedEvalCyclic(); }
QVBehavior* QVSingleChannelBehavior::getBehavior() { return this; }
bool QVSingleChannelBehavior::canAddToChannel(QVChannelBase*) { return true; }
void QVSingleChannelBehavior::didSetChannelScale(double) {}
void QVSingleChannelBehavior::didSetChannelInfo(const QVChannelInfo*, QVChannel*) {}
// While this answers true, commonDidAddToNode also accepts a target on an object other than the
// one recorded by identifier.
bool QVSingleChannelBehavior::canAddToChannelAfterMismatch(QVChannelBase*) { return true; }
void QVSingleChannelBehavior::addToSceneNode(QVSceneNode* node)
{
    if (node)
        node->addBehavior(this, nullptr);
}
void QVSingleChannelBehavior::willDeleteObjectHelper(QVObjectManipulator*) {}
// Applies to the children of a folder; a plain channel that is itself the target is attached
// without this test.
bool QVSingleChannelBehavior::canApplyToNonkeyframableChannels() const { return false; }
void QVSingleChannelBehavior::didSkipApplyingToNonkeyframableChannel(QVChannel*) {}

// --- Re-attachment ---------------------------------------------------------------------------

void QVSingleChannelBehavior::commonDidAddToNode()
{
    QVSceneNode* node = getOwner();
    // A pending reference means "not attached yet". It is cleared on success, which makes repeated
    // calls harmless.
    if (!_pendingRef || !node)
        return;
    const std::uint32_t a = _affectingObject ? _affectingObject->getObjectID() : 0;
    QVObjectManipulator* candidate = scbObjectWithID(node, a);
    QVObjectManipulator* chosen = nullptr;
    bool mustMatch = false;
    // With no class recorded, the identifier is the only lead, so there is no search for a
    // substitute.
    if (_affectingFactory == KWUUID{}) {
        if (!candidate)
            return;
        chosen = candidate;
    } else {
        // The identifier alone is not enough: the object found must also have the recorded class.
        // The node itself comes next.
        if (candidate && scbClassIDOf(candidate) == _affectingFactory)
            chosen = candidate;
        else if (scbClassIDOf(node) == _affectingFactory)
            chosen = node;
        if (!chosen) {
            QVEffect* firstOfKind = nullptr;
            for (QVEffect* effect : node->getEffects()) {
                if (!effect || scbClassIDOf(effect) != _affectingFactory)
                    continue;
                // The first effect of the class is kept as a fallback while the search goes on for
                // a later one with the stored name. Effects A, B and C with the stored name B give
                // B; with a name none of them has, A is used.
                if (!firstOfKind) {
                    firstOfKind = effect;
                } else if (!effect->getInternalName().empty() && effect->getInternalName() == _storedName) {
                    chosen = effect;
                    break;
                }
            }
            if (!chosen)
                chosen = firstOfKind;
        }
        // Other behaviours are considered last, not during an undo restore, and never this
        // behaviour itself.
        if (!chosen && !isUndoRestoring())
            for (QVBehavior* behavior : node->getBehaviors())
                if (behavior && behavior != this && scbClassIDOf(behavior) == _affectingFactory) {
                    chosen = behavior;
                    break;
                }
        // Nothing of the recorded class exists here. The node is tried in its place, but the
        // channel must then match the recorded class and info.
        if (!chosen) {
            chosen = node;
            mustMatch = true;
        }
    }
    QVChannelBase* target = chosen->getChannelFromRefAndVersion(_pendingRef.get(), _readVersion);
    // The reference is kept on this return and the next, so a later call can try again.
    if (!target)
        return;
    // A non-zero identifier that differs from the chosen object's means a substitute was found,
    // and the behaviour may refuse it.
    if (a != 0 && a != chosen->getInstanceID() && !canAddToChannelAfterMismatch(target))
        return;
    // For a version below 3 the flags are derived from the channel's type and replace the stored
    // ones. This has to happen before addToChannelHelper reads them.
    if (_readVersion < 3.0)
        _excludeFlags = GetDefaultExcludeFlagsForChan(target);
    if (addToChannelHelper(target, target, mustMatch))
        _pendingRef.reset();
}

// Without an owner or with an empty list the answer is true, which lets reattachAndReorder use
// getOwner() unchecked when it is false.
bool QVSingleChannelBehavior::isFirstInList() const
{
    QVSceneNode* node = getOwner();
    return !node || node->getBehaviors().empty() || node->getBehaviors().front() == this;
}

// New curve nodes are appended to the channel in the order of attaching, which need not be the
// order of the behaviour list; didReorder therefore gets the predecessor from the list, or null if
// this behaviour is not in it.
void QVSingleChannelBehavior::reattachAndReorder()
{
    commonDidAddToNode();
    if (!isFirstInList()) {
        const QVBehaviorList& list = getOwner()->getBehaviors();
        auto at = std::find(list.begin(), list.end(), static_cast<const QVBehavior*>(this));
        didReorder(at != list.end() && at != list.begin() ? *std::prev(at) : nullptr);
    }
    refreshEvalCyclicCache();
}

void QVSingleChannelBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    // During loading the target may not have been read yet, so attaching waits for
    // sceneNodeDidLoad or updateReferenceIDs. A node outside a scene waits for
    // didAddSceneNodeToScene.
    if (!_pendingLoad && node && node->getScene()) {
        commonDidAddToNode();
        refreshEvalCyclicCache();
    }
}

void QVSingleChannelBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVChannelBehavior::didAddSceneNodeToScene(scene);
    if (!_pendingLoad)
        reattachAndReorder();
}

void QVSingleChannelBehavior::sceneNodeDidLoad()
{
    reattachAndReorder();
    // From now on, joining a node or a scene attaches directly.
    _pendingLoad = false;
}

void QVSingleChannelBehavior::rememberTarget(QVChannelBase* target)
{
    QVObjectManipulator* owner = target ? getObjectManipulatorForChannel(target) : nullptr;
    // Without an owner the earlier description is kept rather than emptied.
    if (!owner)
        return;
    _affectingFactory = scbClassIDOf(owner);
    _storedName = owner->getInternalName();
    _pendingRef = std::make_unique<QVChannelRef>(target, owner->getRootChannel());
}

void QVSingleChannelBehavior::willRemove()
{
    // The target is recorded before the base class handles the removal, while the affected
    // channels can still be read; a later insertion attaches from this record.
    if (getOwner())
        if (QVChannelBase* target = getChanBase())
            rememberTarget(target);
    QVChannelBehavior::willRemove();
}

void QVSingleChannelBehavior::afterDeletionOf(QVChannelBase* target)
{
    QVObjectManipulator* owner = target ? target->getObjectManipulator() : nullptr;
    if (owner) {
        _affectingFactory = scbClassIDOf(owner);
        _storedName = target->getInternalName();
        _pendingRef = std::make_unique<QVChannelRef>(target, owner->getRootChannel());
    } else {
        // An ownerless target leaves nothing to find it by. With the reference gone,
        // commonDidAddToNode does nothing until a new one is set.
        _affectingFactory = KWUUID{};
        _storedName = KWString();
        _pendingRef.reset();
    }
    clearChannels();
}

void QVSingleChannelBehavior::willDeleteObject(QVObjectManipulator* object)
{
    // Read before the base call, which may drop the affected channel; afterDeletionOf still needs
    // it to build the path.
    QVChannelBase* target = getChanBase();
    QVChannelBehavior::willDeleteObject(object);
    willDeleteObjectHelper(object);
    if (object && _affectingObject && _affectingObject->getObjectID() == object->getInstanceID())
        afterDeletionOf(target);
}

void QVSingleChannelBehavior::willDeleteMaterialLayer(QVMaterialLayerBase* layer)
{
    // Saved so that it can be compared after the base call: a changed answer shows that the base
    // class let go of the target because of this layer.
    QVChannelBase* target = getChanBase();
    QVChannelBehavior::willDeleteMaterialLayer(layer);
    // Only a target inside the layer goes with it; it is remembered from the
    // material that keeps standing, so that undoing the deletion finds it.
    if (!layer || !target || getChanBase() == target)
        return;
    QVObjectManipulator* owner = layer->getObjectManipulator();
    if (owner && _affectingObject && _affectingObject->getObjectID() == owner->getInstanceID())
        afterDeletionOf(target);
}

void QVSingleChannelBehavior::willDeleteChannel(QVChannelBase* channel)
{
    QVChannelBase* target = getChanBase();
    QVChannelBehavior::willDeleteChannel(channel);
    if (channel && channel == target)
        afterDeletionOf(target);
}

void QVSingleChannelBehavior::didUndoDeleteOfObject(QVObjectManipulator* object)
{
    // The identifier still names the deleted object, and reattaching uses the path that
    // afterDeletionOf recorded.
    if (object && _affectingObject && _affectingObject->getObjectID() == object->getInstanceID())
        reattachAndReorder();
}

void QVSingleChannelBehavior::didUndoDeleteChannel(QVChannelBase* channel)
{
    // An attached behaviour, or one with nothing recorded, has no use for a restored channel.
    if (getChanBase() || !_pendingRef || !channel)
        return;
    QVObjectManipulator* owner = getObjectManipulatorForChannel(channel);
    // The restored channel is recognised by its path from the owner's root, not by its pointer, so
    // a newly built channel object matches as well.
    if (owner && QVChannelRef(channel, owner->getRootChannel()) == *_pendingRef)
        reattachAndReorder();
}

// Renumbers the style identifier inside the pending path of a text layer. With 10001 mapped to
// 10007 and a styles child 10007 present, "./5/10001/83" becomes "./5/10007/83".
void QVSingleChannelBehavior::updateChanRef(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVSceneNode* node = getOwner();
    if (!_pendingRef || !node || scbClassIDOf(node) != kScbTextLayerClassID)
        return;
    const std::string text = _pendingRef->toString();
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The bound includes the end of the text, so a trailing slash gives an empty last part and an
    // empty text gives one empty part.
    while (from <= text.size()) {
        const std::size_t slash = text.find('/', from);
        parts.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    auto* styles = dynamic_cast<QVChannelFolder*>(node->getRootChannel()->getChildWithID(kScbStylesFolderID));
    std::vector<std::string> kept;
    bool replaced = false;
    for (const std::string& part : parts) {
        if (part == ".")
            continue;
        if (!replaced) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(part.c_str(), &end, 10);
            // The whole part must be a number of at least 10000; smaller identifiers, empty parts
            // and text such as "10001x" stay as they are.
            auto found = value >= 10000 && end && *end == '\0' ? oldToNew.find(std::uint32_t(value)) : oldToNew.end();
            // The new identifier must exist in the styles folder. Only the first match is
            // replaced, so later parts keep their numbers even if the map contains them.
            if (found != oldToNew.end() && styles && styles->getChildWithID(found->second)) {
                kept.push_back(std::to_string(found->second));
                replaced = true;
                continue;
            }
        }
        kept.push_back(part);
    }
    std::string rebuilt;
    for (std::size_t i = 0; i < kept.size(); ++i)
        rebuilt += (i ? "/" : "") + kept[i];
    // Dot parts were dropped above, so the path gets exactly one leading "./" even when nothing
    // was replaced.
    _pendingRef = std::make_unique<QVChannelRef>(QVChannelRef::fromString("./" + rebuilt));
}

void QVSingleChannelBehavior::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVChannelBehavior::updateReferenceIDs(oldToNew);
    // The path has to be renumbered before it is resolved, otherwise it would be looked up with
    // the old style identifier.
    if (getOwner() && (_pendingLoad || _pendingRef)) {
        updateChanRef(oldToNew);
        commonDidAddToNode();
        _pendingLoad = false;
        // The nodes just made read the cached cycle answer.
        refreshEvalCyclicCache();
    }
}

// --- Project file ------------------------------------------------------------------------------

void QVSingleChannelBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // The element is written only for a live target, and ahead of the base class's body.
    if (QVChannelBase* target = getChanBase()) {
        QVObjectManipulator* owner = getObjectManipulatorForChannel(target);
        stream.pushScope(QVChannelBehaviorScope);
        stream.startElement(kCbElement);
        stream.writeAttribute(kCbAffectingFactory, owner ? scbClassIDOf(owner) : KWUUID{});
        stream.writeAttribute(kCbAffectingChannel,
                              owner ? QVChannelRef(target, owner->getRootChannel()).getRef() : KWString());
        // Left out of hash streams, so a different slider range does not change the hash.
        if (!stream.isHashStream())
            stream.writeAttribute(kCbSliderRange, _sliderRange);
        if (_excludeFlags != 0)
            stream.writeAttribute(kCbExcludeFlags, _excludeFlags);
        stream.endElement();
        stream.popScope();
    }
    QVChannelBehavior::writeBody(stream, a, b, c);
}

bool QVSingleChannelBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const bool ok = QVChannelBehavior::parseBegin(stream);
    stream.pushScope(QVChannelBehaviorScope);
    // Holds back attaching while the node is being read. The major version is kept for
    // commonDidAddToNode, which resolves the path and picks the exclude flags by it.
    _pendingLoad = true;
    _readVersion = stream.getMajorVersion();
    return ok;
}

bool QVSingleChannelBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() == QVChannelBehaviorScope && element.getTag() == kCbElement) {
        std::unique_ptr<KWUUID> factory = stream.getAttributeAsUUID(element, kCbAffectingFactory);
        // A missing class becomes the null UUID, so the target is later looked up by identifier
        // alone.
        _affectingFactory = factory ? *factory : KWUUID{};
        KWString reference;
        stream.getAttributeAsString(element, kCbAffectingChannel, reference);
        _pendingRef = std::make_unique<QVChannelRef>(reference);
        stream.getAttributeAsDouble(element, kCbSliderRange, _sliderRange);
        stream.getAttributeAsUInt32(element, kCbExcludeFlags, _excludeFlags);
        stream.skip();
        return true;
    }
    QVChannelBehavior::parseElement(stream, element);
    return true;
}

bool QVSingleChannelBehavior::parseEnd(KWSerializerReadStream& stream)
{
    QVChannelBehavior::parseEnd(stream);
    // Reading may have rebuilt the channel tree, so the pointer is fetched again by identifier
    // after the base class has finished.
    _affectingObject = dynamic_cast<QVChanObjectManipRef*>(getRootChannel()->getChildWithID(kAffectingObjectChannelID));
    return true;
}
