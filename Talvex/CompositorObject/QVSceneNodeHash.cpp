// A scene node's static and state hashes: its element body written into a
// hash stream, plus the hashes of its effects, behaviours and the nodes it
// refers to.

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/detail/QVStateHashTerms.h>
#include <Talvex/CompositorObject/detail/QVHashAhead.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace sceneNodeHash {
namespace {

/// The term that keeps the state hashes without effects apart from the
/// others under equal parameters and static hash.
const KWHash128& withoutEffectsTag()
{
    // The hash is computed on the first call and then kept. Initialization of a function-local
    // static is thread-safe, so concurrent callers share one value. Editing the text changes every
    // key that getHashForStateWithoutEffects builds.
    static const KWHash128 tag = [] {
        const char* text = "This is a scene node hash without effects.";
        return KWHashBytes(text, std::strlen(text));
    }();
    return tag;
}

/// The folders below `folder` switched off by their box, by identifier.
int writeSwitchedOffFolders(KWSerializerWriteStream& stream, const QVChannelFolder& folder)
{
    int count = 0;
    for (QVChannelBase* child : folder.getChildren()) {
        // A nested object root is passed over together with everything below it, so its
        // switched-off folders do not count towards this root.
        if (!child || !child->isFolder() || child->testFlag(kQVChannelFlagObjectRoot))
            continue;
        // A switched-off folder stands for its whole subtree, which is not entered. If A is off
        // and holds B, also off, only A's identifier is written and the count is 1, so toggling B
        // under A leaves the hash as it was.
        if (child->testFlag(kQVChannelFlagDisabled)) {
            stream.writeValue(child->getID());
            ++count;
        } else {
            count += writeSwitchedOffFolders(stream, *static_cast<QVChannelFolder*>(child));
        }
    }
    return count;
}

} // namespace

// Hashes the instance identifiers in list order. When a time is given, nodes inactive at it are
// left out: for A, B, C with B inactive, only A and C are written.
KWHash128 drawingOrderOf(QVSceneNodeList::const_iterator first, QVSceneNodeList::const_iterator last,
                         const CMTime* time)
{
    KWHashWriteStream stream;
    int count = 0;
    for (; first != last; ++first)
        if (QVSceneNode* node = *first; node && (!time || node->isActiveAtTime(*time, false, true, true))) {
            stream.writeValue(node->getInstanceID());
            ++count;
        }
    // One node or none has no order to tell apart, so the result is the zero hash, which
    // calcHashForState takes as nothing to write.
    return count < 2 ? KWHash128() : stream.getHash();
}

KWHash128 switchedOffFoldersOf(const QVChannelFolder& root)
{
    KWHashWriteStream stream;
    // The label keeps this hash apart from that of a bare list of the same identifiers. It is
    // written before the count is known, so an empty result must return the zero hash and not the
    // stream's.
    stream.writeValue("switched off");
    return writeSwitchedOffFolders(stream, root) > 0 ? stream.getHash() : KWHash128();
}

} // namespace sceneNodeHash

// Works one step behind its input: next(A) only touches A's memory, and the following next(B)
// reads A to request its folders before touching B. A null node still moves the steps on, so the
// last real node gets its second step too. The qualified call tests only the node's own hash,
// without walking its effects and behaviours.
void QVHashAhead::next(QVSceneNode* node)
{
    if (QVSceneNode* arrived = _arriving; arrived && arrived->QVObjectManipulator::areStaticHashesInvalid()) {
        // The root's own part, then the two folders the body writes whole.
        if (QVChannelObjectRootBase* root = arrived->getRootChannel())
            root->prefetchOwnState();
        _prefetch.add(&arrived->getPropertiesFolder(), _handed);
        _prefetch.add(&arrived->getObjectFolder(), _handed);
    }
    ++_handed;
    _arriving = node;
    if (node != nullptr)
        QVChannelPrefetch::touch(node, sizeof(QVSceneNode));
}

void QVSceneNode::invalidateStaticHash()
{
    QVObjectManipulator::invalidateStaticHash();
    // The generation must rise before the stored hash is cleared. A calculation already running in
    // getStaticHashWithoutEffects then either stores first and is wiped here, or takes the lock
    // later and sees the changed number. With the two steps swapped, it could store an outdated
    // hash after the clearing.
    _withoutEffectsGeneration.fetch_add(1);
    std::lock_guard<KWSpinLock> guard(_withoutEffectsGuard);
    _staticHashWithoutEffects = KWHash128();
}

void QVSceneNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    calcStaticHash(stream, visited, true);
}

void QVSceneNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                   QVObjectList& visited)
{
    calcHashForState(stream, params, visited, true);
}

// The stream has to be a KWHashWriteStream, otherwise the reference cast throws std::bad_cast.
// Whatever it held is discarded, and the finished hash is left in it for the caller to read with
// getHash.
void QVSceneNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    hashStream.reset();
    // The virtual body, so that subclasses' additions enter the hash.
    writeBody(hashStream, false, false, true);
    // The body's hash is taken out now because the same stream is handed on as working space to
    // the effects, behaviours and nodes below.
    KWHash128 hash = hashStream.getHash();
    if (withEffects)
        for (QVEffect* effect : _effects)
            if (effect)
                hash += effect->getStaticHash(hashStream, visited);
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            hash += behavior->getStaticHash(hashStream, visited);
    if (_scene) {
        std::set<std::uint32_t> referenced;
        _scene->getImmediatelyReferencedNodes(getInstanceID(), &referenced);
        // With a single reference there is nothing to look ahead to, so it is hashed directly. A
        // node already in the visited list adds nothing on either path.
        if (referenced.size() < 2) {
            for (std::uint32_t id : referenced) {
                QVSceneNode* node = _scene->getNode(id);
                if (node && !node->isInObjectList(visited))
                    hash += node->getStaticHash(hashStream, visited);
            }
        } else {
            // Many (a group's members): their trees are asked for ahead.
            std::vector<QVSceneNode*> nodes;
            nodes.reserve(referenced.size());
            for (std::uint32_t id : referenced)
                nodes.push_back(_scene->getNode(id));
            // The first loop hands in the leading nodes, then each step hands in the one kDistance
            // further on before hashing its own. With 10 nodes and a distance of 4, nodes 0 to 3
            // go in first, step 0 adds node 4, and steps 6 to 9 add null to move the remaining
            // ones along.
            QVHashAhead ahead;
            for (std::size_t k = 0; k < QVHashAhead::kDistance; ++k)
                ahead.next(k < nodes.size() ? nodes[k] : nullptr);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const std::size_t lead = i + QVHashAhead::kDistance;
                ahead.next(lead < nodes.size() ? nodes[lead] : nullptr);
                ahead.reach();
                QVSceneNode* node = nodes[i];
                if (node && !node->isInObjectList(visited))
                    hash += node->getStaticHash(hashStream, visited);
            }
        }
    }
    // Replaces the stream's own result with the total, since the sum was gathered outside the
    // stream.
    hashStream.setHash(hash);
}

// Unlike the static hash, this does not reset the stream, so anything already written enters the
// result. getHashForStateWithoutEffects resets it first for that reason.
void QVSceneNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                   QVObjectList& visited, bool withEffects)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    const CMTime& time = params.getTime();
    hashStream.startElement(0);
    hashStream.writeValue(isActiveAtTime(time, true, true, true));
    hashStream.endElement();
    hashStream.startElement(0);
    // The kQVSceneNodeWritten bit is masked out, so setting or clearing it does not change the
    // state hash.
    hashStream.writeValue(static_cast<std::uint32_t>(getFlags() & ~kQVSceneNodeWritten));
    hashStream.endElement();
    _rootChannel.calcHashForStateSelfOnly(hashStream, time);
    _propertiesFolder.calcHashForState(hashStream, time);
    _objectFolder.calcHashForState(hashStream, time);
    _stylesFolder.calcHashForState(hashStream, time);
    // The members are added below as a sum, which does not see their order:
    // the order they are drawn in enters here.
    if (const KWHash128 order = sceneNodeHash::drawingOrderOf(_descendants, &time); !order.isZero()) {
        hashStream.startElement(0);
        hashStream.writeValue(order);
        hashStream.endElement();
    }
    KWHash128 hash = hashStream.getHash();
    if (withEffects)
        for (QVEffect* effect : _effects)
            if (effect && effect->isActiveAtTime(time, false, true, true))
                hash += effect->getHashForState(hashStream, params, visited);
    // Behaviours enter the state only for a simulation group, and then only the enabled ones. The
    // static hash takes them in for every node.
    if (isSimulationGroup())
        for (QVBehavior* behavior : _behaviors)
            if (behavior && behavior->isEnabled(false, true))
                hash += behavior->getHashForState(hashStream, params, visited);
    if (_scene) {
        // A child counts only while it is active.
        hash += _scene->getReferencedNodesHashForState(getInstanceID(), hashStream, params, visited, this);
    }
    hashStream.setHash(hash);
}

bool QVSceneNode::areStaticHashesInvalid()
{
    // The node's own test comes first and saves walking the lists when it already answers. Nodes
    // referred to through the scene are not asked here.
    if (QVObjectManipulator::areStaticHashesInvalid())
        return true;
    for (QVEffect* effect : _effects)
        if (effect && effect->areStaticHashesInvalid())
            return true;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->areStaticHashesInvalid())
            return true;
    return false;
}

// Leaves out only this node's own effects: referenced nodes still enter through getStaticHash,
// which is called on them as usual. A zero stored hash means not yet computed.
KWHash128 QVSceneNode::getStaticHashWithoutEffects(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    {
        std::lock_guard<KWSpinLock> guard(_withoutEffectsGuard);
        if (!_staticHashWithoutEffects.isZero())
            return _staticHashWithoutEffects;
    }
    // Read before the calculation, which runs without the lock. Two threads may therefore compute
    // the hash at the same time.
    const std::uint64_t generation = _withoutEffectsGeneration.load();
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    hashStream.reset();
    calcStaticHash(hashStream, visited, false);
    const KWHash128 computed = hashStream.getHash();
    std::lock_guard<KWSpinLock> guard(_withoutEffectsGuard);
    // If the generation was 5 at the start and an invalidation made it 6, the result is still
    // returned but not kept, so the next call computes it again.
    if (_withoutEffectsGeneration.load() == generation)
        _staticHashWithoutEffects = computed;
    return computed;
}

KWHash128 QVSceneNode::getHashForStateWithoutEffects(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                                     QVObjectList& visited)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    // The key is the sum of the parameters' hash, the full static hash, the tag and the members'
    // order. An effect change thus leads to a new key even though the effects are absent from the
    // stored state hash.
    KWHash128 key = params.getHash();
    // The key gets a visited list of its own, so it does not depend on the nodes the caller has
    // already visited, and the caller's list reaches calcHashForState unchanged.
    QVObjectList fresh;
    key += getStaticHash(hashStream, fresh);
    key += sceneNodeHash::withoutEffectsTag();
    // The static hash does not see the members' order; the state does.
    key += sceneNodeHash::drawingOrderOf(_descendants);
    QVCacheManager* cache = QVCacheManager::Instance();
    KWHash128 found;
    if (cache->getHashForKey(key, &found))
        return found;
    hashStream.reset();
    calcHashForState(hashStream, params, visited, false);
    const KWHash128 hash = hashStream.getHash();
    // Stored under the key, so a later call with equal parameters and static hash returns before
    // calcHashForState.
    cache->addHash(hash, key, 1);
    return hash;
}
