/*
 * Keeps a behaviour's curve nodes in the chains of the channels it drives, in the order given by
 * its node's behaviour list, and works out whether the behaviour would depend on its own output.
 * Attaching collects the reference parameters and may register with the document; removal runs the
 * other way, with nodes taken out first and the owner forgotten last. The affected channels and
 * the stale flag share one lock, and the last cycle answer is also published atomically for
 * readers that do not take it. Changes to the set only mark the answer stale; a refresh or the
 * next isEvalCyclic recomputes it.
 */
#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Behaviors/QVSimulationCurveNode.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr KWUUID kCbMotionToForcesClassID{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au};
constexpr KWUUID kCbParticleEmitterClassID{0xCAF198BDu, 0xB7C34DCCu, 0xB8AF6EBBu, 0x4F382AE3u};
constexpr KWUUID kCbNestedNodeClassID{0xDAB733BBu, 0x21AB47E0u, 0x8874D786u, 0xD2FDDDC9u};

bool cbHasClassID(QVObjectManipulator* object, const KWUUID& id)
{
    // A null object, or one without a factory, simply does not match.
    QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->getClassID() == id;
}

/// Whether `behavior` stands after `self` in the list.
bool cbStandsAfter(const QVBehaviorList& list, const QVBehavior* self, const QVBehavior* behavior)
{
    auto at = std::find(list.begin(), list.end(), self);
    // The search starts behind self, so a behaviour never stands after itself. It is also false
    // when self is not in the list or behavior is null.
    return at != list.end() && behavior && std::find(std::next(at), list.end(), behavior) != list.end();
}

/// The behaviour that decides where a node stands: its own for a behaviour
/// node; for a simulation node the motion-to-forces behaviour found last
/// when the list is searched from its end; null for other nodes.
QVBehavior* cbDecidingBehavior(QVCurveNode* node, const QVBehaviorList& list, bool& counts)
{
    counts = false;
    if (auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node)) {
        counts = true;
        return behaviorNode->getBehavior();
    }
    if (dynamic_cast<QVSimulationCurveNode*>(node)) {
        counts = true;
        QVBehavior* found = nullptr;
        // The loop has no early exit: with several matches the one nearest the list's front wins,
        // which is the one that acts last.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (cbHasClassID(*it, kCbMotionToForcesClassID))
                found = *it;
        return found;
    }
    return nullptr;
}

} // namespace

QVChannelBehavior::QVChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

// Only the bases are initialised from arguments: affected channels, node records and the observer
// registration are not taken over from the source, so the copy starts without any.
QVChannelBehavior::QVChannelBehavior(const QVChannelBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags), QVCPPObserver()
{
}

QVChannelBehavior::~QVChannelBehavior()
{
    // Nodes still in chains are left to them: a behaviour destroyed with its
    // node goes after the node's channels (and their chains) are gone, so
    // the records may name channels that no longer exist. Whoever deletes a
    // live behaviour detaches it first (removeBehavior: willRemove).
    stopObserving();
}

QVChannelBehavior& QVChannelBehavior::operator=(const QVBehavior& other)
{
    // Only the base state is assigned. This behaviour keeps its own affected channels, curve nodes
    // and document registration.
    QVBehavior::operator=(other);
    return *this;
}

// --- Attaching --------------------------------------------------------------------------------

void QVChannelBehavior::attachStep(QVSceneNode* node, bool recordNode)
{
    // False when the node is already recorded and has only now reached a scene; the remaining
    // steps are then repeated because a document may have become reachable.
    if (recordNode)
        QVBehavior::didAddToNode(node);
    // getEvalDepRefs appends, so without this test a second attach would list each reference
    // twice. It must run before addObserverIfNecessary, which looks at the list.
    if (_dependencyRefs.empty())
        getEvalDepRefs(_dependencyRefs);
    addObserverIfNecessary();
}

void QVChannelBehavior::addObserverIfNecessary()
{
    if (_observing || !(needsToObserve() || !_dependencyRefs.empty()))
        return;
    QVScene* scene = getOwnerScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // A node outside a scene has no document yet; didAddSceneNodeToScene tries again later.
    if (!document)
        return;
    document->addCPPObserver(this, getObserverOrder());
    // Remembered so that stopObserving unregisters from this very document without having to reach
    // it through the node and scene.
    _observedDocument = document;
    _observing = true;
}

void QVChannelBehavior::stopObserving()
{
    if (!_observing)
        return;
    if (_observedDocument)
        _observedDocument->removeCPPObserver(this);
    _observedDocument = nullptr;
    _observing = false;
}

void QVChannelBehavior::didAddToNode(QVSceneNode* node)
{
    // The owner has to be recorded first, since refreshEvalCyclicCache does nothing for a
    // behaviour without one.
    attachStep(node, true);
    refreshEvalCyclicCache();
}

void QVChannelBehavior::didInsert(QVSceneNode* node, QVBehavior* previous)
{
    didAddToNode(node);
    didReorder(previous);
}

void QVChannelBehavior::didAddSceneNodeToScene(QVScene*) { attachStep(getOwner(), false); }

void QVChannelBehavior::willRemoveSceneNodeFromScene(QVScene*)
{
    if (getOwnerScene())
        stopObserving();
}

void QVChannelBehavior::willRemove()
{
    // The order matters: removeAllNodes finds the chains through the affected set, so the set is
    // cleared only afterwards, and the base call comes last because it forgets the node.
    removeAllNodes();
    {
        std::lock_guard lock(_cycleLock);
        _affected.clear();
        _cycleStale = true;
    }
    stopObserving();
    QVBehavior::willRemove();
}

void QVChannelBehavior::removeAllNodes()
{
    // Nodes deleted in this pass are also struck from _curveNodes, so the second pass below cannot
    // meet them again.
    for (QVChannelBase* channel : getAffectedChannels())
        removeNodesFromChan(channel);
    // Nodes added to further channels (addToOneChannel) are recorded only.
    const std::vector<QVBehaviorCurveNode*> rest = std::exchange(_curveNodes, {});
    for (QVBehaviorCurveNode* node : rest) {
        QVChannel* channel = node ? node->getChannel() : nullptr;
        // The chain owns the node until the remove succeeds; only then is it deleted here.
        if (channel && channel->removeCurveProcessingNode(node))
            delete node;
    }
}

// --- Deletions --------------------------------------------------------------------------------

void QVChannelBehavior::forgetAffectedChannel(QVChannelBase* channel)
{
    // Nodes are taken out while the channel still exists. The next call then drops any records
    // still naming the channel or something below it, and both finish before the lock is taken.
    removeNodesFromChan(channel);
    removeNodesReferencingChan(channel);
    std::lock_guard lock(_cycleLock);
    _affected.erase(channel);
    _cycleStale = true;
}

void QVChannelBehavior::willDeleteObject(QVObjectManipulator* object)
{
    // The loop runs over a copy of the set, so forgetAffectedChannel may erase from the set
    // meanwhile. The refresh waits until the end, so several forgotten channels cost one
    // recomputation.
    for (QVChannelBase* channel : getAffectedChannels())
        if (channel->getObjectManipulator() == object)
            forgetAffectedChannel(channel);
    refreshEvalCyclicCache();
}

void QVChannelBehavior::willDeleteMaterialLayer(QVMaterialLayerBase* layer)
{
    // The layer goes alone, its material stays: only the channels inside
    // the layer are let go (the material's deletion is told with
    // willDeleteObject by the material's owner).
    if (!layer)
        return;
    const QVChannelBase* folder = layer;
    bool forgot = false;
    // Each affected channel is followed up through its parents, so a match is found at any depth,
    // as well as when the layer itself is the affected channel.
    for (QVChannelBase* channel : getAffectedChannels())
        for (const QVChannelBase* at = channel; at; at = at->getParent())
            if (at == folder) {
                forgetAffectedChannel(channel);
                forgot = true;
                break;
            }
    if (forgot)
        refreshEvalCyclicCache();
}

void QVChannelBehavior::willDeleteChannel(QVChannelBase* channel)
{
    bool affected = false;
    {
        std::lock_guard lock(_cycleLock);
        // Only membership is read under the lock; forgetAffectedChannel takes the same lock
        // itself.
        affected = _affected.count(channel) != 0;
    }
    if (affected) {
        forgetAffectedChannel(channel);
        refreshEvalCyclicCache();
    }
}

// --- Affected channels and node records ------------------------------------------------------------

void QVChannelBehavior::setAffectedChannel(QVChannelBase* channel)
{
    std::lock_guard lock(_cycleLock);
    // Only the set is replaced, and a null channel leaves it empty. Curve nodes already in the
    // chains of the former channels stay there and stay recorded.
    _affected.clear();
    if (channel)
        _affected.insert(channel);
    _cycleStale = true;
}

void QVChannelBehavior::addAffectedChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    std::lock_guard lock(_cycleLock);
    // Adding a channel that is already present changes nothing, so the cycle answer stays valid.
    if (_affected.insert(channel).second)
        _cycleStale = true;
}

void QVChannelBehavior::clearChannels()
{
    std::lock_guard lock(_cycleLock);
    _affected.clear();
    _cycleStale = true;
}

std::vector<QVChannelBase*> QVChannelBehavior::getAffectedChannels() const
{
    std::lock_guard lock(_cycleLock);
    // Callers get a snapshot they can loop over while the set changes; it does not keep the
    // channels alive.
    return {_affected.begin(), _affected.end()};
}

bool QVChannelBehavior::hasAffectedChannels() const
{
    std::lock_guard lock(_cycleLock);
    return !_affected.empty();
}

void QVChannelBehavior::didAddCurveNode(QVBehaviorCurveNode* node)
{
    // This only records the node. Placing it in a chain is the caller's step, and the chain
    // remains its owner.
    if (node)
        _curveNodes.push_back(node);
}

void QVChannelBehavior::removeNodesFromSingleChan(QVChannel* channel)
{
    if (!channel)
        return;
    // The nodes are gathered first so that the chain is not changed while it is being walked.
    std::vector<QVBehaviorCurveNode*> mine;
    for (QVCurveNode* node : channel->enumerateCurveProcessingNodes())
        if (auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node); behaviorNode && behaviorNode->getBehavior() == this)
            mine.push_back(behaviorNode);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        // The waiting remove: once it answers no evaluation is inside the
        // node, so it may be deleted here and the behaviour after it.
        if (channel->removeCurveProcessingNode(*it))
            delete *it;
        // Only the address is compared, the node is not read. The record goes even when the chain
        // did not give the node up.
        _curveNodes.erase(std::remove(_curveNodes.begin(), _curveNodes.end(), *it), _curveNodes.end());
    }
}

void QVChannelBehavior::removeCurveNode(QVBehaviorCurveNode* node)
{
    auto at = std::find(_curveNodes.begin(), _curveNodes.end(), node);
    // An unrecorded node is left alone before anything in it is read, so a repeated call with a
    // node already removed here has no effect.
    if (at == _curveNodes.end())
        return;
    _curveNodes.erase(at);
    QVChannel* channel = node->getChannel();
    if (channel && channel->removeCurveProcessingNode(node))
        delete node;
}

void QVChannelBehavior::removeNodesFromChan(QVChannelBase* channel)
{
    if (!channel)
        return;
    if (channel->isFolder()) {
        for (QVChannelBase* child : static_cast<QVChannelFolder*>(channel)->getChildren())
            removeNodesFromChan(child);
        return;
    }
    // A leaf that is not a QVChannel becomes null here, which the callee ignores.
    removeNodesFromSingleChan(dynamic_cast<QVChannel*>(channel));
}

void QVChannelBehavior::removeNodesReferencingChan(QVChannelBase* channel)
{
    if (!channel)
        return;
    // Only records are dropped, no node is deleted. For a folder this covers nodes on every
    // channel beneath it.
    _curveNodes.erase(std::remove_if(_curveNodes.begin(), _curveNodes.end(),
                                     [channel](QVBehaviorCurveNode* node) {
                                         QVChannel* own = node ? node->getChannel() : nullptr;
                                         return own && (own == channel || own->isDescendantOf(channel));
                                     }),
                      _curveNodes.end());
}

// --- Order in the chains ----------------------------------------------------------------------

void QVChannelBehavior::reorderCurveNode(QVBehaviorCurveNode* node, const QVBehaviorList& list, QVBehavior* position)
{
    QVChannel* channel = node ? node->getChannel() : nullptr;
    // Taken out first so that the node is not compared with itself below. It is not deleted, since
    // it goes back into the same chain; a node the chain does not hold is not inserted.
    if (!channel || !channel->removeCurveProcessingNode(node))
        return;
    const std::vector<QVCurveNode*> rest = channel->enumerateCurveProcessingNodes();
    if (rest.empty()) {
        channel->appendCurveProcessingNode(node);
        return;
    }
    if (!position) {
        // Last of the list: acts first, before every behaviour or
        // simulation node; after the others when there is none.
        const bool any = std::any_of(rest.begin(), rest.end(), [](QVCurveNode* n) {
            return dynamic_cast<QVBehaviorCurveNode*>(n) || dynamic_cast<QVSimulationCurveNode*>(n);
        });
        if (any)
            channel->insertCurveProcessingNode(node, nullptr);
        else
            channel->appendCurveProcessingNode(node);
        return;
    }
    // The chain runs opposite to the list. With list A, B, C and B moving, the rest of the chain
    // is C, A: C stands after B and is remembered, A does not, so B goes in right behind C, giving
    // C, B, A. If the first counting node already fails the test, remembered is still null and the
    // node goes to the front.
    QVCurveNode* remembered = nullptr;
    for (QVCurveNode* other : rest) {
        bool counts = false;
        QVBehavior* deciding = cbDecidingBehavior(other, list, counts);
        // Nodes of other kinds neither stop the search nor serve as the anchor.
        if (!counts)
            continue;
        if (!cbStandsAfter(list, this, deciding)) {
            channel->insertCurveProcessingNode(node, remembered);
            return;
        }
        remembered = other;
    }
    // Every counting node belongs to a behaviour further back in the list, so this one acts last.
    channel->appendCurveProcessingNode(node);
}

void QVChannelBehavior::reorderSingleChan(QVChannel* channel, const QVBehaviorList& list, QVBehavior* position)
{
    if (!channel)
        return;
    std::vector<QVBehaviorCurveNode*> mine;
    for (QVCurveNode* node : channel->enumerateCurveProcessingNodes())
        if (auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node); behaviorNode && behaviorNode->getBehavior() == this)
            mine.push_back(behaviorNode);
    // Going backwards keeps the behaviour's own nodes in order: with n1, n2 in the chain, n2 is
    // placed first and n1 then lands before it, because a behaviour does not stand after itself.
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        reorderCurveNode(*it, list, position);
}

void QVChannelBehavior::reorderChan(QVChannelBase* channel, const QVBehaviorList& list, QVBehavior* position)
{
    if (!channel)
        return;
    if (channel->isFolder()) {
        for (QVChannelBase* child : static_cast<QVChannelFolder*>(channel)->getChildren())
            reorderChan(child, list, position);
        return;
    }
    reorderSingleChan(dynamic_cast<QVChannel*>(channel), list, position);
}

void QVChannelBehavior::didReorder(QVBehavior*)
{
    QVSceneNode* node = getOwner();
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    if (!node || affected.empty())
        return;
    const QVBehaviorList& list = node->getBehaviors();
    auto at = std::find(list.begin(), list.end(), static_cast<QVBehavior*>(this));
    if (at == list.end())
        return;
    // Further down only null or not null matters: null says this behaviour is last in the list.
    // Otherwise the place is worked out from the list itself.
    QVBehavior* position = std::next(at) == list.end() ? nullptr : *std::next(at);
    for (QVChannelBase* channel : affected)
        reorderChan(channel, list, position);
    refreshEvalCyclicCache();
}

// --- Value before this behaviour -------------------------------------------------------------------

double QVChannelBehavior::getChannelValueBeforeThis(QVChannel* channel, const CMTime& t)
{
    if (!channel)
        return 0.0;
    const std::vector<QVCurveNode*> chain = channel->enumerateCurveProcessingNodes();
    if (chain.empty())
        return channel->getValueAsDouble(t);
    QVSceneNode* node = getOwner();
    const QVBehaviorList* list = node ? &node->getBehaviors() : nullptr;
    // The front behaviour acts last, so no other behaviour's node can come after its own and the
    // list test below is skipped.
    const bool first = !list || list->empty() || list->front() == this;
    std::size_t stop = chain.size();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(chain[i]);
        if (!behaviorNode)
            continue;
        QVBehavior* owner = behaviorNode->getBehavior();
        // Stops at this behaviour's first node or, when it has none here, at the first node of a
        // behaviour that acts later. With list A, B, C, chain C, A and B asking, the stop is A's
        // node at index 1, so the value is taken after C's node.
        if (owner == this || (!first && list && cbStandsAfter(*list, owner, this))) {
            stop = i;
            break;
        }
    }
    // Stays null when the stop is the very first node. With no stop at all, the whole chain counts
    // as coming before this behaviour.
    const QVCurveNode* wanted = nullptr;
    if (stop == chain.size())
        wanted = chain.back();
    else if (stop > 0)
        wanted = chain[stop - 1];
    // The time comes in as global; the query for a single node is given it in the channel's local
    // time.
    return channel->getCurveValueForNode(channel->globalToLocalTime(t), wanted);
}

// --- Cycles ------------------------------------------------------------------------------------

bool QVChannelBehavior::computeEvalCyclic()
{
    // Reads the set without locking because isEvalCyclic calls this with the lock held. Each
    // channel starts with an empty path, since a path describes one walk only.
    for (QVChannelBase* channel : _affected) {
        QVManipulatorPath visited;
        if (isUltimatelyAffectedBy(channel, visited))
            return true;
    }
    return false;
}

bool QVChannelBehavior::isEvalCyclic()
{
    std::lock_guard lock(_cycleLock);
    // The walk and the publishing both happen under the lock, so a change to the affected set
    // waits until the answer is stored.
    if (_cycleStale) {
        _cycleStale = false;
        _cycleAnswer = computeEvalCyclic();
        _publishedCycleAnswer.store(_cycleAnswer, std::memory_order_release);
    }
    return _cycleAnswer;
}

bool QVChannelBehavior::getCachedEvalCyclic() const
{
    // Takes no lock and computes nothing, so it can lag behind a change to the set until the next
    // refresh.
    return _publishedCycleAnswer.load(std::memory_order_acquire);
}

void QVChannelBehavior::refreshEvalCyclicCache()
{
    // Without an owner the answer is left stale and is computed when isEvalCyclic is next called.
    if (getOwner())
        isEvalCyclic();
}

void QVChannelBehavior::dirtyIsEvalCyclicCache()
{
    {
        std::lock_guard lock(_cycleLock);
        _cycleStale = true;
    }
    refreshEvalCyclicCache();
}

void QVChannelBehavior::notify(unsigned int flags)
{
    // Without reference parameters the notification is ignored, even if needsToObserve was the
    // reason for registering.
    if ((flags & 0x10) && !_dependencyRefs.empty())
        dirtyIsEvalCyclicCache();
}

bool QVChannelBehavior::affectsBehavior(QVBehavior* behavior)
{
    // The relation carries over: if this behaviour drives a parameter of a second one, and that
    // one drives a parameter of a third, this one affects the third as well.
    for (QVChannelBase* channel : getAffectedChannels()) {
        QVObjectManipulator* owner = channel->getObjectManipulator();
        if (owner == behavior)
            return true;
        if (auto* other = dynamic_cast<QVChannelBehavior*>(owner); other && other != this && other->affectsBehavior(behavior))
            return true;
    }
    return false;
}

QVBehaviorCurveNode* QVChannelBehavior::createCurveNode(QVChannel*) { return nullptr; }

// By default only reference parameters lead to observing the document; a subclass that needs
// notifications for other reasons answers true.
bool QVChannelBehavior::needsToObserve() { return false; }

// --- Dependencies --------------------------------------------------------------------------------

void QVChannelBehavior::getEvalDepRefs(QVChanObjectManipRefList& refs)
{
    // The whole tree below the root is searched, so references inside nested folders are found
    // too. Results are appended to what refs already holds.
    for (QVChannelBase* channel : getRootChannel()->getAllDescendantsFlattened())
        if (auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel))
            refs.push_back(ref);
}

void QVChannelBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                              QVConstChannelList& channels) const
{
    if (!dynamic_cast<const QVChanTransformNodeRef*>(ref) || !object)
        return;
    QVSceneNode* node = const_cast<QVObjectManipulator*>(object)->getSceneNode();
    if (!dynamic_cast<QVTransformNode*>(node))
        return;
    // A node's placement also depends on the transforms above it, so the walk goes up to the top:
    // a transform node inside two nested transform nodes yields three folders. Ancestors of other
    // kinds are passed over.
    for (QVSceneNode* at = node; at; at = at->getParent())
        if (auto* transform = dynamic_cast<QVTransformNode*>(at))
            channels.push_back(&transform->getTransformFolder());
}

bool QVChannelBehavior::canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const
{
    // The candidate is tested before it is set: it is refused if one of the channels it would
    // bring in depends on a channel this behaviour drives. References that bring in no channels
    // are accepted.
    QVConstChannelList dependencies;
    getEvalDepChansForRef(ref, object, dependencies);
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    for (const QVChannelBase* dependency : dependencies)
        for (QVChannelBase* channel : affected) {
            QVManipulatorPath visited;
            if (IsChanAAffectedByChanB(dependency, channel, visited))
                return false;
        }
    return true;
}

QVSceneNode* QVChannelBehavior::GetSceneNodeFromChan(QVChannelBase* channel)
{
    QVSceneNode* node = nullptr;
    // The nearest enclosing scene-node root decides; a channel with none above it gives null.
    for (QVChannelBase* at = channel; at; at = at->getParent())
        if (auto* root = dynamic_cast<QVChannelSceneNode*>(at)) {
            node = root->getSceneNode();
            break;
        }
    if (!node)
        return nullptr;
    QVSceneNode* owner = node->getParent();
    if (!owner)
        return node;
    if (cbHasClassID(node, kCbParticleEmitterClassID))
        return owner;
    // With G above P above this node the answer is G; if P has no parent, it is the node itself
    // rather than P.
    if (cbHasClassID(node, kCbNestedNodeClassID))
        return owner->getParent() ? owner->getParent() : node;
    return node;
}
