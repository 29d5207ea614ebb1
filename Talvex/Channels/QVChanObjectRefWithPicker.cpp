/*
 * Keeps an object reference together with the rules for what it may point at, and moves the
 * scene's dependency edge when the target changes. The setters, copy and assign run the base
 * class's version inside changeTarget, while reading from a stream is bracketed by
 * removeDependency in parseBegin and setDependency in parseEnd. Edits to the accepted and rejected
 * lists end in resetAcceptedObjects, which rebuilds the acceptance flags. canReferenceObject then
 * judges a candidate by those flags, the rejected list, the footage filters, the two permissions
 * and the scene's dependency graph.
 */
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <set>

// ---- Construction ----------------------------------------------------------------------------

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                     std::uint64_t flags)
    : QVChanObjectManipRef(QVChanObjectRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(factory, name, parent, id, flags)
{
}

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(double /*value*/, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(QVChanObjectRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                     QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(factory, name, parent, id, flags)
{
}

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectManipRef(factory, name, id)
{
}

// The derived flags are copied beside the lists they came from, so the two agree without the
// factory lookups of resetAcceptedObjects. A member added to the class has to be added here as
// well, or copies and clones start with its in-class default.
QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(const QVChanObjectRefWithPicker& other, QVChannelFolder* parent)
    : QVChanObjectManipRef(other, parent), _allowsCyclicDependencies(other._allowsCyclicDependencies),
      _acceptedFactories(other._acceptedFactories), _rejectedFactories(other._rejectedFactories),
      _footageNeedsLayers(other._footageNeedsLayers), _footageNeedsAudioTracks(other._footageNeedsAudioTracks),
      _acceptsSceneNodes(other._acceptsSceneNodes), _acceptsFootage(other._acceptsFootage),
      _acceptsMasterTracks(other._acceptsMasterTracks), _acceptsAudioTracks(other._acceptsAudioTracks),
      _acceptsEffects(other._acceptsEffects), _acceptsBehaviors(other._acceptsBehaviors),
      _acceptsRigs(other._acceptsRigs), _allowsSelfReference(other._allowsSelfReference)
{
    // The edge is made from the current value, so this waits until the base constructor has copied
    // it. A new channel has no earlier edge to remove, hence no changeTarget.
    setDependency();
}

// Takes over the rules but not the target, since the base is built afresh and not copied from the
// prototype. The cycle permission is not handed on and starts false; a caller that wants cycles
// sets it on the new channel.
QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(QVFactory* factory, const QVChanObjectRefWithPicker& prototype,
                                                     QVChannelFolder* parent)
    : QVChanObjectManipRef(factory, KWString(), parent, QVChannelBase::nextID(), 0),
      _acceptedFactories(prototype._acceptedFactories), _rejectedFactories(prototype._rejectedFactories),
      _footageNeedsLayers(prototype._footageNeedsLayers), _footageNeedsAudioTracks(prototype._footageNeedsAudioTracks),
      _acceptsSceneNodes(prototype._acceptsSceneNodes), _acceptsFootage(prototype._acceptsFootage),
      _acceptsMasterTracks(prototype._acceptsMasterTracks), _acceptsAudioTracks(prototype._acceptsAudioTracks),
      _acceptsEffects(prototype._acceptsEffects), _acceptsBehaviors(prototype._acceptsBehaviors),
      _acceptsRigs(prototype._acceptsRigs), _allowsSelfReference(prototype._allowsSelfReference)
{
    setDependency();
}

QVChanObjectRefWithPicker::~QVChanObjectRefWithPicker() = default;

QVChanObjectRefWithPicker& QVChanObjectRefWithPicker::operator=(const QVChanObjectRefWithPicker& other)
{
    QVChannelBase::operator=(other);
    return *this;
}

QVChannelBase* QVChanObjectRefWithPicker::clone() const { return new QVChanObjectRefWithPicker(*this, nullptr); }

// ---- Changes of the value --------------------------------------------------------------------

void QVChanObjectRefWithPicker::takeLists(const QVChannelBase* other)
{
    const auto* picker = dynamic_cast<const QVChanObjectRefWithPicker*>(other);
    // A channel that is not a picker has no lists to give, so this one keeps its own.
    if (picker == nullptr || picker == this)
        return;
    // Only the lists travel. The footage filters and both permissions of this channel stay as they
    // were, unlike in the copy constructor, and the flags are recomputed from the new lists.
    _acceptedFactories = picker->_acceptedFactories;
    _rejectedFactories = picker->_rejectedFactories;
    resetAcceptedObjects();
}

bool QVChanObjectRefWithPicker::copy(const QVChannelBase* other)
{
    return changeTarget([&] {
        // The result tells only how the base class's copy went; the lists are taken over whether
        // it is true or false.
        const bool copied = QVChanObjectManipRef::copy(other, false);
        takeLists(other);
        return copied;
    });
}

bool QVChanObjectRefWithPicker::assign(const QVChannelBase* other)
{
    // The base version is named explicitly: an unqualified assign would come back to this override
    // and never end.
    return changeTarget([&] {
        const bool assigned = QVChanObjectManipRef::assign(other);
        takeLists(other);
        return assigned;
    });
}

bool QVChanObjectRefWithPicker::parseBegin(KWSerializerReadStream& stream)
{
    // Must come before the reading, because the edge is found through the current target. Once the
    // stream has replaced the value, the old target is no longer known here and its edge would
    // stay in the graph.
    removeDependency();
    return QVChanObjectManipRef::parseBegin(stream);
}

bool QVChanObjectRefWithPicker::parseEnd(KWSerializerReadStream& stream)
{
    QVChanObjectManipRef::parseEnd(stream);
    // Comes after the base class has finished, so that the edge goes to the target just read and
    // not to the one parseBegin let go.
    setDependency();
    return true;
}

void QVChanObjectRefWithPicker::setValue(const CMTime& /*t*/, double value, bool flag)
{
    // Each call writes the same point in time: 7 set at two seconds and then 9 at five seconds
    // leaves 9 at time zero, and the edge follows to object 9.
    changeTarget([&] { QVChanObjectManipRef::setValue(kCMTimeZero, value, flag); });
}

void QVChanObjectRefWithPicker::setValue(double /*unused*/, double value)
{
    // Calls the base class directly and not the other overload, which would open a second
    // changeTarget inside this one.
    changeTarget([&] { QVChanObjectManipRef::setValue(kCMTimeZero, value, false); });
}

void QVChanObjectRefWithPicker::reset()
{
    changeTarget([&] { QVChanObjectManipRef::reset(); });
}

void QVChanObjectRefWithPicker::setInitialValue(double value, bool announce)
{
    changeTarget([&] { QVChanObjectManipRef::setInitialValue(value, announce); });
}

void QVChanObjectRefWithPicker::setDependency() { addTargetEdge(); }

void QVChanObjectRefWithPicker::removeDependency() { removeTargetEdge(); }

// ---- Lists -----------------------------------------------------------------------------------

void QVChanObjectRefWithPicker::addAcceptedFactoryUUID(const KWUUID& factoryID)
{
    _acceptedFactories.push_back(factoryID);
    resetAcceptedObjects();
}

void QVChanObjectRefWithPicker::removeAcceptedFactoryUUID(const KWUUID& factoryID)
{
    // For an identifier accepted twice, the first call leaves one entry and the second none; a
    // third call puts it in the rejected list. Adding it again later does not take it out of that
    // list, so it stays rejected.
    auto found = std::find(_acceptedFactories.begin(), _acceptedFactories.end(), factoryID);
    if (found != _acceptedFactories.end())
        _acceptedFactories.erase(found);
    else
        _rejectedFactories.push_back(factoryID);
    resetAcceptedObjects();
}

void QVChanObjectRefWithPicker::clearAcceptedFactories()
{
    _acceptedFactories.clear();
    resetAcceptedObjects();
}

bool QVChanObjectRefWithPicker::checkFactoryUUID(const KWUUID& factoryID) const
{
    const auto contains = [&factoryID](const std::vector<KWUUID>& list) {
        return std::find(list.begin(), list.end(), factoryID) != list.end();
    };
    // A rejection outweighs an acceptance: an identifier found in both lists gives false.
    return contains(_acceptedFactories) && !contains(_rejectedFactories);
}

void QVChanObjectRefWithPicker::resetAcceptedObjects()
{
    _acceptsSceneNodes = _acceptsFootage = _acceptsMasterTracks = _acceptsAudioTracks = false;
    _acceptsEffects = _acceptsBehaviors = _acceptsRigs = false;

    // The flag an identifier stands for: the first kind its factory is of.
    const auto flagFor = [this](const KWUUID& factoryID) -> bool* {
        // An identifier without a registered factory sets and clears nothing, though it stays in
        // its list.
        const QVFactory* factory = QVFactories::getInstance().findFactory(factoryID);
        if (factory == nullptr)
            return nullptr;
        if (factory->isKindOfClass(qvChanRefClassID::kFootage))
            return &_acceptsFootage;
        if (factory->isKindOfClass(qvChanRefClassID::kMasterAudioTrack))
            return &_acceptsMasterTracks;
        if (factory->isKindOfClass(qvChanRefClassID::kAudioTrack))
            return &_acceptsAudioTracks;
        if (factory->isKindOfClass(qvChanRefClassID::kEffect))
            return &_acceptsEffects;
        if (factory->isKindOfClass(qvChanRefClassID::kBehavior))
            return &_acceptsBehaviors;
        if (factory->isKindOfClass(qvChanRefClassID::kRig))
            return &_acceptsRigs;
        return nullptr;
    };
    // The accepted list goes first and the rejected one second, so that a rejection has the last
    // word on a flag both lists touch.
    for (const KWUUID& factoryID : _acceptedFactories) {
        // Scene nodes are matched by this exact identifier. The identifier of a particular kind of
        // scene node does not set the flag, as flagFor has no case for scene nodes.
        if (factoryID == qvChanRefClassID::kSceneNode)
            _acceptsSceneNodes = true;
        else if (bool* flag = flagFor(factoryID))
            *flag = true;
    }
    for (const KWUUID& factoryID : _rejectedFactories) {
        if (factoryID == qvChanRefClassID::kSceneNode) {
            // Scene nodes stay accepted; footage and audio tracks, which are
            // scene nodes too, go.
            _acceptsFootage = _acceptsMasterTracks = _acceptsAudioTracks = false;
        } else if (bool* flag = flagFor(factoryID)) {
            *flag = false;
        }
    }
}

// ---- Target ----------------------------------------------------------------------------------

QVSceneNode* QVChanObjectRefWithPicker::getNode() const
{
    QVScene* scene = getScene();
    const std::uint32_t id = getObjectID();
    // ID 0 stands for no target, so the scene is not asked for it.
    return scene != nullptr && id != 0 ? scene->getNode(id) : nullptr;
}

QVFootage* QVChanObjectRefWithPicker::getFootage() const { return dynamic_cast<QVFootage*>(getNode()); }

void QVChanObjectRefWithPicker::setNode(QVSceneNode* node)
{
    setObjectID(node != nullptr ? node->getObjectID() : 0, false);
}

void QVChanObjectRefWithPicker::setFootage(QVFootage* footage) { setNode(footage); }

bool QVChanObjectRefWithPicker::canReferenceObject(const QVObjectManipulator* object) const
{
    if (!QVChanObjectManipRef::canReferenceObject(object))
        return false;
    // getSceneNode and getFactoryBase answer without changing the object.
    auto* candidate = const_cast<QVObjectManipulator*>(object);
    // Candidate and owner are both reduced to their scene nodes, so the self and cycle tests below
    // compare nodes even when the objects themselves are something else.
    QVSceneNode* candidateNode = candidate->getSceneNode();
    QVObjectManipulator* owner = getObjectManipulator();
    QVSceneNode* ownerNode = owner != nullptr ? owner->getSceneNode() : nullptr;
    // Pickers serve objects that lie in a scene: without both nodes neither
    // the self test nor the cycle test can be answered.
    if (candidateNode == nullptr || ownerNode == nullptr)
        return false;
    if (candidateNode == ownerNode && !_allowsSelfReference)
        return false;
    // If the owner's scene is not a QVScene the cast gives null and the cycle test is skipped, not
    // failed.
    auto* scene = dynamic_cast<QVScene*>(ownerNode->getScene());
    if (scene != nullptr && !_allowsCyclicDependencies) {
        std::set<std::uint32_t> referenced;
        // Collects the nodes the candidate's node depends on. If owner 5 wants candidate 9 and 9
        // already references 5, the set holds 5 and the candidate is refused, because the new edge
        // from 5 to 9 would close a loop.
        scene->getReferencedNodes(candidateNode->getObjectID(), &referenced);
        if (referenced.count(ownerNode->getObjectID()) != 0)
            return false;
    }
    // A kind taken out of the accepted ones is refused with the kinds made
    // from it (the scene-node kind itself only takes footage and audio
    // tracks out, through the flags below).
    if (!_rejectedFactories.empty()) {
        // Without a factory the candidate's kind is unknown, and no rejection applies to it.
        const QVFactoryBase* base = candidate->getFactoryBase();
        const QVFactory* factory = base != nullptr ? base->getFactory() : nullptr;
        for (const KWUUID& rejected : _rejectedFactories)
            if (factory != nullptr && rejected != qvChanRefClassID::kSceneNode && factory->isKindOfClass(rejected))
                return false;
    }
    // Footage is tested first and each path in this block returns. With footage and effects both
    // accepted, an effect is therefore refused here.
    if (_acceptsFootage) {
        const auto* footage = dynamic_cast<const QVFootage*>(object);
        if (footage == nullptr)
            return false;
        // The layer filter returns at once, so with both filters set the audio tracks are not
        // looked at.
        if (_footageNeedsLayers)
            return footage->getLayers() != 0;
        if (_footageNeedsAudioTracks)
            return footage->getAudioTracks() != 0;
        return true;
    }
    if (_acceptsMasterTracks && _acceptsAudioTracks)
        return dynamic_cast<const QVAudioMasterTrack*>(object) != nullptr ||
            dynamic_cast<const QVAudioTrack*>(object) != nullptr;
    if (_acceptsSceneNodes)
        return dynamic_cast<const QVSceneNode*>(object) != nullptr;
    if (_acceptsEffects)
        return dynamic_cast<const QVEffect*>(object) != nullptr;
    if (_acceptsBehaviors)
        return dynamic_cast<const QVBehavior*>(object) != nullptr;
    // Rigs are recognised by factory kind, not by a cast, so a candidate without a factory is
    // refused.
    if (_acceptsRigs) {
        const QVFactoryBase* base = candidate->getFactoryBase();
        const QVFactory* factory = base != nullptr ? base->getFactory() : nullptr;
        return factory != nullptr && factory->isKindOfClass(qvChanRefClassID::kRig);
    }
    // Reached when no test above has decided, as in a new picker with empty lists: passing the
    // earlier checks is then enough.
    return true;
}
