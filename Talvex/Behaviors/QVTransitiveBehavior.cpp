/*
 * Keeps a behaviour registered in the simulation lists of what it acts on: the whole scene, the
 * owner's group or an explicit list of object IDs. updateScope reads the scope channel and lists
 * the behaviour on the matching object roots, clearScope takes it off again, and _listedRoots
 * holds one entry per listing so that the two balance. Attaching, reading from a file, remapping
 * IDs and assignment each clear first and update afterwards. Later scope and structure changes
 * arrive through notify, once startObserving has registered the behaviour with the document.
 */
#include <Talvex/Behaviors/QVTransitiveBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelAffectedNodes.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <typeinfo>

namespace {

// The second node kind of the outside particles plug-in, on which the
// simulation base otherwise allows simulation behaviours.
constexpr KWUUID kTbParticleKindClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};

// Passes null through, so a failed node lookup can go straight into listOn or unlistFrom, which
// ignore a null root.
QVChannelObjectRoot* tbObjectRoot(QVSceneNode* node) { return node ? node->getRootChannel() : nullptr; }

// The node with that ID while it is part of the scene: the registry keeps
// an object taken out of the scene (for an undo) under its ID.
QVSceneNode* tbNodeInScene(QVScene* scene, std::uint32_t id)
{
    QVSceneNode* node = id != 0 ? scene->getNode(id) : nullptr;
    return node && node->getScene() == scene ? node : nullptr;
}

// Dirties node, or every leaf below it, whose static hash is still set.
void tbDirtyLeaves(QVSceneNode* node)
{
    if (!node)
        return;
    // A group is not dirtied itself, only walked through. A leaf whose hash is already invalid is
    // skipped, so repeated calls do no further work on it.
    if (node->descendantList().empty()) {
        if (!node->QVObjectManipulator::areStaticHashesInvalid())
            node->dirty();
        return;
    }
    for (QVSceneNode* child : node->descendantList())
        tbDirtyLeaves(child);
}

} // namespace

QVTransitiveBehavior::QVTransitiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
    _scopeChannel = new QVChannelEnum(1, QVLocalizedString("Transitive Behavior Scope Enum"),
                                      QVLocalizedString("Transitive Behavior Scope"), getRootChannel(), kScopeID, 0);
    _affectedNodesChannel = new QVChannelAffectedNodes(QVLocalizedString("Transitive Behavior Affected Nodes"),
                                                       getRootChannel(), kAffectedNodesID, 0);
    _affectedNodesChannel->resetFlag(kQVChannelFlagInHUD);
    _affectedNodesChannel->saveStateAsDefault();
    _affectedNodesChannel->setKeyframable(false);
}

// The listing and observing members keep their initial values from the class: no listed roots,
// applied scope 3 and a pending refresh. The copy therefore owes nothing to the roots its source
// is listed on.
QVTransitiveBehavior::QVTransitiveBehavior(QVTransitiveBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags), _affectedNodeIDs(source._affectedNodeIDs)
{
    // The root folder came copied with the base.
    _scopeChannel = dynamic_cast<QVChannelEnum*>(getRootChannel()->getChildWithID(kScopeID));
    if (!_scopeChannel)
        _scopeChannel = new QVChannelEnum(*source._scopeChannel, getRootChannel());
    _affectedNodesChannel = dynamic_cast<QVChannelAffectedNodes*>(getRootChannel()->getChildWithID(kAffectedNodesID));
    if (!_affectedNodesChannel)
        _affectedNodesChannel = new QVChannelAffectedNodes(*source._affectedNodesChannel, getRootChannel());
    _affectedNodesChannel->setKeyframable(false);
}

QVTransitiveBehavior::~QVTransitiveBehavior()
{
    // The roots hold a plain pointer to this object, as does the document that is observed, so
    // both have to let go before it ends.
    clearScope();
    stopObserving(_observedScene);
}

QVBehavior& QVTransitiveBehavior::operator=(const QVBehavior& other)
{
    QVSimulationBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVTransitiveBehavior&>(other);
    if (&source == this)
        return *this;
    clearScope();
    _affectedNodeIDs = source._affectedNodeIDs;
    _scopeNodeID = source._scopeNodeID;
    // This value and the node ID above matter while the owner is in no scene, because updateScope
    // then returns early. Otherwise updateScope overwrites the applied scope, and under scope 1
    // the node ID too.
    _appliedScope = source._appliedScope;
    updateScope();
    // A refresh the source still had open is carried over, so the next structure change lists this
    // behaviour anew.
    _scopeRefreshPending = source._scopeRefreshPending;
    return *this;
}

int QVTransitiveBehavior::getScope() const
{
    // Read at time zero whatever the current time is. Without a channel the answer is 1, the
    // owner's group.
    return _scopeChannel ? int(_scopeChannel->getValueAsDouble(kCMTimeZero)) : 1;
}

// Changes the channel value alone. The lists follow when notify finds that the value differs from
// _appliedScope.
void QVTransitiveBehavior::setScope(int scope)
{
    if (_scopeChannel)
        _scopeChannel->setValue(kCMTimeZero, double(scope));
}

// Under scopes 0 and 1 this adds a listing without looking for an old one, so a second call would
// list the behaviour twice. Callers here run clearScope first; parseEnd relies on the call in
// parseBegin. Without an owner in a scene nothing is listed and _appliedScope stays as it was.
void QVTransitiveBehavior::updateScope()
{
    QVSceneNode* owner = getOwner();
    QVScene* scene = owner ? owner->getScene() : nullptr;
    if (!scene)
        return;
    const int scope = getScope();
    if (scope == 0) {
        listOn(scene->getRootChannel());
    } else if (scope == 1) {
        if (QVSceneNode* group = owner->getParent()) {
            listOn(tbObjectRoot(group));
            _scopeNodeID = group->getObjectID();
        } else {
            listOn(scene->getRootChannel());
            // Zero says that no group bounds the scope, since the owner sits at the top level.
            _scopeNodeID = 0;
        }
    } else {
        // An object back from an undo may still carry its old listing: it is
        // dropped first, so that the object is acted on as often as it is
        // listed, not more.
        for (std::uint32_t id : _affectedNodeIDs)
            if (QVChannelObjectRoot* root = tbObjectRoot(tbNodeInScene(scene, id)))
                while (std::find(root->getSimulationBehaviors().begin(), root->getSimulationBehaviors().end(),
                                 this) != root->getSimulationBehaviors().end())
                    unlistFrom(root);
        // This must stay a second pass. With the IDs 7 and 7 the first loop strips object 7 bare
        // and this one lists it twice; in a single loop the second 7 would strip the listing the
        // first had just made.
        for (std::uint32_t id : _affectedNodeIDs)
            if (QVChannelObjectRoot* root = tbObjectRoot(tbNodeInScene(scene, id)))
                listOn(root);
    }
    // Remembered so that notify can tell a changed scope even when the channel is not reported as
    // modified.
    _appliedScope = scope;
}

void QVTransitiveBehavior::clearScope()
{
    // Withdrawn from every root it was listed on, in the scene or not
    // (objects held for an undo, a group taken out of the scene).
    const std::vector<QVChannelObjectRoot*> listed = std::move(_listedRoots);
    // The member is emptied before the first removeBehavior call, so the loop runs over a local
    // list that changes to _listedRoots cannot disturb.
    _listedRoots.clear();
    for (QVChannelObjectRoot* root : listed)
        root->removeBehavior(this);
    // 3 marks that nothing is applied. It differs from scopes 0, 1 and 2, so a later notify with
    // the channel flag applies them again.
    _appliedScope = 3;
}

void QVTransitiveBehavior::listOn(QVChannelObjectRoot* root)
{
    if (!root)
        return;
    root->addBehavior(this);
    // A root listed twice is entered twice, which makes clearScope call removeBehavior on it
    // twice.
    _listedRoots.push_back(root);
}

void QVTransitiveBehavior::unlistFrom(QVChannelObjectRoot* root)
{
    if (!root)
        return;
    root->removeBehavior(this);
    // One entry goes for the one listing removed; a root that is listed more often keeps its other
    // entries.
    if (auto it = std::find(_listedRoots.begin(), _listedRoots.end(), root); it != _listedRoots.end())
        _listedRoots.erase(it);
}

// Drops the root's entries without calling it. If one stayed, the next clearScope would call
// removeBehavior through a dangling pointer.
void QVTransitiveBehavior::objectRootWillBeDestroyed(QVChannelObjectRoot* root)
{
    _listedRoots.erase(std::remove(_listedRoots.begin(), _listedRoots.end(), root), _listedRoots.end());
}

bool QVTransitiveBehavior::canAffect(QVSceneNode* node) const
{
    // Outside scope 2 the answer is true even for a null node; under scope 2 null is refused.
    if (getScope() != 2)
        return true;
    return node && std::find(_affectedNodeIDs.begin(), _affectedNodeIDs.end(), node->getObjectID()) ==
                       _affectedNodeIDs.end();
}

void QVTransitiveBehavior::addToAffectedNodes(QVSceneNode* node)
{
    if (!node)
        return;
    // The ID is kept under any scope, so a list built under scope 0 or 1 takes effect once the
    // scope becomes 2.
    _affectedNodeIDs.push_back(node->getObjectID());
    if (getScope() == 2)
        listOn(tbObjectRoot(node));
}

void QVTransitiveBehavior::removeFromAffectedNodes(std::uint32_t id)
{
    auto it = std::find(_affectedNodeIDs.begin(), _affectedNodeIDs.end(), id);
    if (it == _affectedNodeIDs.end())
        return;
    // One occurrence and one listing go together: removing 5 from 5, 9, 5 leaves 9, 5, and object
    // 5 is still acted on once.
    _affectedNodeIDs.erase(it);
    if (getScope() == 2)
        if (QVScene* scene = getOwnerScene())
            unlistFrom(tbObjectRoot(scene->getNode(id)));
}

// Keeps list order and duplicates, and does not clear ids first. Without an owner scene ids is
// left untouched.
void QVTransitiveBehavior::getValidAffectedNodeIDs(std::vector<std::uint32_t>& ids) const
{
    QVScene* scene = getOwnerScene();
    if (!scene)
        return;
    for (std::uint32_t id : _affectedNodeIDs)
        if (tbNodeInScene(scene, id))
            ids.push_back(id);
}

void QVTransitiveBehavior::startObserving(QVScene* scene)
{
    if (_isObserving || !scene)
        return;
    // A scene without a document leaves _isObserving false, so a later call can still register.
    if (QVDocument* document = scene->getDocument()) {
        document->addCPPObserver(this, 1001);
        _isObserving = true;
        _observedScene = scene;
    }
}

void QVTransitiveBehavior::stopObserving(QVScene* scene)
{
    if (!_isObserving)
        return;
    if (scene)
        if (QVDocument* document = scene->getDocument())
            document->removeCPPObserver(this);
    // Reset even when there was no scene or document to sign off from, which lets startObserving
    // register again.
    _isObserving = false;
    _observedScene = nullptr;
}

void QVTransitiveBehavior::didAddToNode(QVSceneNode* node)
{
    QVSimulationBehavior::didAddToNode(node);
    if (!node)
        return;
    // A node that is in no scene yet gets no listing here; didAddSceneNodeToScene and the next
    // structure notification make up for it.
    if (QVScene* scene = node->getScene()) {
        // Attached again: never entered twice.
        clearScope();
        updateScope();
        startObserving(scene);
    }
}

// An insertion is handled as an attachment; the previous behaviour has no bearing on the scope.
void QVTransitiveBehavior::didInsert(QVSceneNode* node, QVBehavior*) { didAddToNode(node); }

void QVTransitiveBehavior::willRemove()
{
    clearScope();
    stopObserving(_observedScene);
    QVSimulationBehavior::willRemove();
}

void QVTransitiveBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    // Nothing is listed yet. The flag makes the next structure pass in notify do it, whatever the
    // scope is.
    _scopeRefreshPending = true;
    startObserving(scene);
}

void QVTransitiveBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    clearScope();
    // The remembered scene stands in when the caller passes none, so the document registration can
    // still be found.
    stopObserving(scene ? scene : _observedScene);
}

bool QVTransitiveBehavior::affectsSelf() const { return getScope() == 2; }

bool QVTransitiveBehavior::isReflexive() const { return false; }

bool QVTransitiveBehavior::canAddToSceneNode(QVSceneNode* node)
{
    const QVFactory* factory = node ? node->getFactory() : nullptr;
    if (factory && factory->getClassID() == kTbParticleKindClassID)
        return false;
    return QVSimulationBehavior::canAddToSceneNode(node);
}

bool QVTransitiveBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _scopeChannel; }

void QVTransitiveBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    if (behaviors.empty())
        return;
    // Only a selection of exactly one can reveal the list. A single behaviour of another kind
    // gives null here, and the loop below then skips it.
    auto* only = behaviors.size() == 1 ? dynamic_cast<QVTransitiveBehavior*>(behaviors.front()) : nullptr;
    if (only && only->getScope() == 2) {
        only->_affectedNodesChannel->resetFlag(kQVChannelFlagHiddenForNow, true);
        return;
    }
    for (QVBehavior* b : behaviors)
        if (auto* transitive = dynamic_cast<QVTransitiveBehavior*>(b))
            transitive->_affectedNodesChannel->setFlag(kQVChannelFlagHiddenForNow, true);
}

bool QVTransitiveBehavior::canRigChannel(const QVChannelBase* channel) const
{
    return channel != _affectedNodesChannel;
}

// One pass can carry both flags, and both branches then run. Without an owner scene neither does,
// so a pending refresh stays pending.
void QVTransitiveBehavior::notify(unsigned int flags)
{
    QVScene* scene = getOwnerScene();
    if (!scene)
        return;
    if (flags & 0x8u) {
        QVDocument* document = scene->getDocument();
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        // An undo or a pass that also changed the structure does not name
        // the channel among the modified ones: a scope applied under another
        // value than the channel now holds is applied again as well.
        if ((manager && manager->wasChannelModified(_scopeChannel)) || getScope() != _appliedScope) {
            // Rendering is stopped before the affecting lists change, because simulation threads
            // read those lists.
            if (QVRenderManager* renders = scene->getRenderManager())
                renders->abort(true);
            clearScope();
            updateScope();
        }
    }
    if ((flags & 0x10u) && (_scopeRefreshPending || _appliedScope == 2)) {
        // Under scope 2 at every structure change: listed objects that come
        // back are acted on again, vanished ones drop out.
        clearScope();
        updateScope();
        _scopeRefreshPending = false;
    }
}

void QVTransitiveBehavior::dirty()
{
    QVSimulationBehavior::dirty();
    QVSceneNode* owner = getOwner();
    QVScene* scene = owner ? owner->getScene() : nullptr;
    if (!scene)
        return;
    // Works from the channel's current scope, not from the applied one, so a new scope that notify
    // has not handled yet already decides what is invalidated.
    const int scope = getScope();
    if (scope == 0 || (scope == 1 && !owner->getParent())) {
        // At the top level scope 1 acts on the whole scene as well, so it
        // invalidates as much.
        for (QVSceneNode* node : scene->getRootNodes())
            tbDirtyLeaves(node);
    } else if (scope == 1) {
        // Starts at the group, so the owner's siblings and the owner itself are reached when they
        // are leaves.
        tbDirtyLeaves(owner->getParent());
    } else {
        // A listed group is dirtied itself and its leaves are not visited, as it is acted on as
        // one body.
        for (std::uint32_t id : _affectedNodeIDs)
            if (QVSceneNode* node = tbNodeInScene(scene, id))
                if (!node->QVObjectManipulator::areStaticHashesInvalid())
                    node->dirty();
    }
}

void QVTransitiveBehavior::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVSimulationBehavior::updateReferenceIDs(oldToNew);
    clearScope();
    // IDs missing from the map stay as they are: 4 and 9 with a map of 4 to 12 become 12 and 9.
    // The old listings are dropped before this and new ones made from the changed IDs after it.
    for (std::uint32_t& id : _affectedNodeIDs)
        if (auto it = oldToNew.find(id); it != oldToNew.end())
            id = it->second;
    updateScope();
}

void QVTransitiveBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(QVTransitiveBehaviorScope);
    // Written under any scope, so a list that is not in use at the moment survives saving.
    for (std::uint32_t id : _affectedNodeIDs) {
        stream.startElement(kAffectedNodeElement);
        stream.writeValue(id);
        stream.endElement();
    }
    stream.popScope();
    QVSimulationBehavior::writeBody(stream, a, b, c);
}

bool QVTransitiveBehavior::parseBegin(KWSerializerReadStream& stream)
{
    clearScope();
    QVSimulationBehavior::parseBegin(stream);
    stream.pushScope(QVTransitiveBehaviorScope);
    return true;
}

bool QVTransitiveBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVSimulationBehavior::parseElement(stream, element);
    // The tag counts only together with its scope table, since tags are numbered per scope. An
    // element whose value cannot be read is dropped and reading goes on.
    if (element.getScopeTable() == QVTransitiveBehaviorScope && element.getTag() == kAffectedNodeElement) {
        std::uint32_t id = 0;
        if (stream.getAsUInt32(element, id))
            _affectedNodeIDs.push_back(id);
    }
    return true;
}

bool QVTransitiveBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // The IDs have been read by now, so they can be listed at once if the owner is in a scene. If
    // it is not, didAddToNode or a later notification does it.
    updateScope();
    QVSimulationBehavior::parseEnd(stream);
    return true;
}
