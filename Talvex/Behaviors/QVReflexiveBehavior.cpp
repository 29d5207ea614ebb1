/*
 * Keeps a simulation behaviour registered in two places while it is attached: the affecting list
 * of the node's object root, and the observer list of the scene's document. Attaching settles the
 * list position, the visibility of the option channel and the one-time defaults, then starts
 * observing. The option lives in a channel, but affectsSelf reads atomic copies of it and of the
 * group state; attaching, parsing and notify bring those copies up to date. Removal undoes both
 * registrations before the base forgets the owner.
 */
#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <typeinfo>

namespace {

// Tested with isKindOfClass, unlike the two IDs below, which are compared for equality with the
// node's own class ID.
constexpr KWUUID kRbSimulationBehaviorClassID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au};
// The two node kinds of the outside particles plug-in.
constexpr KWUUID kRbParticleEmitterClassID{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u};
constexpr KWUUID kRbParticleKindClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};

} // namespace

QVReflexiveBehavior::QVReflexiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
    _affectsLeafNodesChannel = new QVChannelBool(false, QVLocalizedString("Behavior Affects Leaf Nodes"),
                                                 getRootChannel(), kAffectsLeafNodesID, 0);
}

// The atomics are read through load() because std::atomic cannot be copied. The group flag and the
// observing state are not taken over: a copy starts unattached and gets both when it is added to a
// node.
QVReflexiveBehavior::QVReflexiveBehavior(QVReflexiveBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags),
      _affectsLeafNodes(source._affectsLeafNodes.load()),
      _leafNodesOptionHidden(source._leafNodesOptionHidden),
      _needsFirstAttachDefaults(source._needsFirstAttachDefaults)
{
    // The root folder came copied with the base.
    _affectsLeafNodesChannel = dynamic_cast<QVChannelBool*>(getRootChannel()->getChildWithID(kAffectsLeafNodesID));
    // A root folder without a boolean child under this ID gets a fresh channel, so the copy has
    // the option either way.
    if (!_affectsLeafNodesChannel)
        _affectsLeafNodesChannel = new QVChannelBool(false, QVLocalizedString("Behavior Affects Leaf Nodes"),
                                                     getRootChannel(), kAffectsLeafNodesID, 0);
}

QVReflexiveBehavior::~QVReflexiveBehavior()
{
    if (QVSceneNode* owner = getOwner())
        if (QVChannelObjectRoot* root = owner->getRootChannel())
            root->removeBehavior(this);
    // Returns at once when willRemove has already run, since that cleared _isObserving.
    stopObserving(_observedScene);
}

QVBehavior& QVReflexiveBehavior::operator=(const QVBehavior& other)
{
    QVSimulationBehavior::operator=(other);
    // The reference cast throws for another kind of behaviour. The observing state and the
    // first-attach flag are deliberately absent below: they stay those of this object.
    const auto& source = dynamic_cast<const QVReflexiveBehavior&>(other);
    if (_affectsLeafNodesChannel && source._affectsLeafNodesChannel)
        _affectsLeafNodesChannel->assign(source._affectsLeafNodesChannel);
    _isOnSimulationGroup.store(source._isOnSimulationGroup.load());
    _affectsLeafNodes.store(source._affectsLeafNodes.load());
    _leafNodesOptionHidden = source._leafNodesOptionHidden;
    return *this;
}

// Walks the list from its back and lets each simulation behaviour replace the candidate until it
// meets this one. With [A, this, B, C], all simulation behaviours, it sees C, then B, then stops
// and returns B. With [A, this] it stops at once and returns null.
QVSimulationBehavior* QVReflexiveBehavior::findPreviousSimulationBehavior(QVSceneNode* node) const
{
    if (!node)
        return nullptr;
    const QVBehaviorList& list = node->getBehaviors();
    QVSimulationBehavior* candidate = nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it == this)
            break;
        const QVFactory* factory = *it ? (*it)->getFactory() : nullptr;
        if (factory && factory->isKindOfClass(kRbSimulationBehaviorClassID))
            if (auto* simulation = dynamic_cast<QVSimulationBehavior*>(*it))
                candidate = simulation;
    }
    return candidate;
}

// The list entry, the group flag and the channel's visibility are renewed at each attach; the
// defaults are applied at the first one only. The base is called last, when all of this is in
// place.
void QVReflexiveBehavior::didAddToNode(QVSceneNode* node)
{
    if (!node)
        return;
    if (QVChannelObjectRoot* root = node->getRootChannel()) {
        // Attached again: never twice in the list.
        root->removeBehavior(this);
        root->insertBehaviorAfter(this, findPreviousSimulationBehavior(node));
    }
    const bool group = node->isSimulationGroup();
    _isOnSimulationGroup.store(group);
    if (_affectsLeafNodesChannel) {
        // The option shows only on a simulation group, and even there a hide requested through
        // hideAffectsLeafNodes wins.
        if (!group || _leafNodesOptionHidden)
            _affectsLeafNodesChannel->setFlag(kQVChannelFlagHidden);
        else
            _affectsLeafNodesChannel->resetFlag(kQVChannelFlagHidden);
    }
    // Still true only for a behaviour that has neither been attached nor parsed, or for a copy of
    // such a one. parseEnd clears it so that a loaded value is not replaced by the default.
    if (_needsFirstAttachDefaults) {
        const QVFactory* factory = node->getFactory();
        const bool emitter = factory && (factory->getClassID() == kRbParticleEmitterClassID ||
                                         factory->getClassID() == kRbParticleKindClassID);
        if (group && !_leafNodesOptionHidden && emitter && _affectsLeafNodesChannel) {
            // The new default is set before the reset. The atomic is stored directly, so
            // affectsSelf is right at once instead of after the next notification.
            _affectsLeafNodesChannel->setDefaultValue(1);
            _affectsLeafNodesChannel->reset();
            _affectsLeafNodes.store(true);
        }
        // Cleared whatever the node was: a behaviour first attached to a plain node does not get
        // the emitter default when it later moves to an emitter.
        _needsFirstAttachDefaults = false;
    }
    // A node that is not in a scene yet is skipped here; didAddSceneNodeToScene starts the
    // observing once it enters one.
    if (!_isObserving)
        if (QVScene* scene = node->getScene())
            didAddSceneNodeToScene(scene);
    QVSimulationBehavior::didAddToNode(node);
}

// The previous behaviour is ignored, because didAddToNode works out the place from the node's own
// list.
void QVReflexiveBehavior::didInsert(QVSceneNode* node, QVBehavior*) { didAddToNode(node); }

void QVReflexiveBehavior::willRemove()
{
    if (QVSceneNode* owner = getOwner())
        if (QVChannelObjectRoot* root = owner->getRootChannel())
            root->removeBehavior(this);
    stopObserving(_observedScene);
    // The owner is forgotten, so that the destructor never reaches a node
    // that has gone meanwhile.
    QVSimulationBehavior::willRemove();
}

void QVReflexiveBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    if (_isObserving || !scene)
        return;
    if (QVDocument* document = scene->getDocument()) {
        document->addCPPObserver(this, 1001);
        _isObserving = true;
        // Remembered so that willRemove and the destructor, which are given no scene, can still
        // find the document to leave.
        _observedScene = scene;
    }
}

void QVReflexiveBehavior::willRemoveSceneNodeFromScene(QVScene* scene) { stopObserving(scene ? scene : _observedScene); }

// The flags are cleared even when no document can be reached, so a later attach can start
// observing again.
void QVReflexiveBehavior::stopObserving(QVScene* scene)
{
    if (!_isObserving)
        return;
    if (scene)
        if (QVDocument* document = scene->getDocument())
            document->removeCPPObserver(this);
    _isObserving = false;
    _observedScene = nullptr;
}

void QVReflexiveBehavior::readAffectsLeafNodes()
{
    if (_affectsLeafNodesChannel)
        _affectsLeafNodes.store(_affectsLeafNodesChannel->getValueAsDouble(kCMTimeZero) != 0.0);
}

bool QVReflexiveBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Cleared before the base runs, and the atomic is refreshed from the channel, so that
    // simulation follows the loaded option without waiting for a notification.
    _needsFirstAttachDefaults = false;
    readAffectsLeafNodes();
    return QVSimulationBehavior::parseEnd(stream);
}

bool QVReflexiveBehavior::affectsSelf() const { return !(_isOnSimulationGroup.load() && _affectsLeafNodes.load()); }

void QVReflexiveBehavior::setAffectsLeafNodes(bool on)
{
    if (_affectsLeafNodesChannel)
        _affectsLeafNodesChannel->setValue(kCMTimeZero, on ? 1.0 : 0.0);
}

void QVReflexiveBehavior::hideAffectsLeafNodes(bool hide)
{
    if (_affectsLeafNodesChannel) {
        if (hide)
            _affectsLeafNodesChannel->setFlag(kQVChannelFlagHidden);
        else
            _affectsLeafNodesChannel->resetFlag(kQVChannelFlagHidden);
    }
    // Remembered because didAddToNode sets the visibility anew at each attach and would otherwise
    // show the channel again.
    _leafNodesOptionHidden = hide;
}

void QVReflexiveBehavior::notify(unsigned int flags)
{
    QVScene* scene = getOwnerScene();
    if (!(flags & 0x8u) || !scene)
        return;
    if (!_affectsLeafNodesChannel)
        return;
    QVDocument* document = scene->getDocument();
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    // An undo or a pass that also changed the structure does not name the
    // channel among the modified ones: the option is followed whenever its
    // value no longer matches what the simulation reads.
    const bool on = _affectsLeafNodesChannel->getValueAsDouble(kCMTimeZero) != 0.0;
    if ((manager && manager->wasChannelModified(_affectsLeafNodesChannel)) || on != _affectsLeafNodes.load()) {
        // Renders are aborted before the atomic changes, so that a running simulation does not see
        // the option switch halfway. After an undo that turned the channel on, for example, on is
        // true while the atomic is still false, and this branch runs even if the manager does not
        // list the channel.
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
        _affectsLeafNodes.store(on);
    }
}
