// The scene's static and state hashes, which key the render caches, and the
// diagnostics that print the scene's tree, maps and hashes.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVSceneDocumentBridge.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>
#include <Talvex/CompositorObject/detail/QVStateHashTerms.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWPrint.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sceneHash {
namespace {

/// An object's static hash, computed into a stream and an object list of
/// its own.
KWHash128 staticHashOf(QVObjectManipulator& object)
{
    KWHashWriteStream stream;
    QVObjectList visited;
    return object.getStaticHash(stream, visited);
}

/// An object's state hash for params, with a stream and list of its own.
KWHash128 stateHashOf(QVObjectManipulator& object, const QVRenderParams& params)
{
    KWHashWriteStream stream;
    QVObjectList visited;
    return object.getHashForState(stream, params, visited);
}

/// The sum of the static hashes of the root nodes of class T, in root order.
template <class T>
KWHash128 sumOfStaticHashes(QVSceneNodeList& roots)
{
    KWHash128 sum;
    for (QVSceneNode* node : roots)
        if (T* typed = dynamic_cast<T*>(node))
            sum += staticHashOf(*typed);
    return sum;
}

/// The reference classes whose targets count as dependencies; the scene's
/// dependency graph tells them apart by the same C++ classes.
bool isDependencyReference(const QVChannelBase* channel)
{
    return dynamic_cast<const QVChanSceneNodeRef*>(channel) != nullptr ||
           dynamic_cast<const QVChanObjectRefWithPicker*>(channel) != nullptr;
}

bool isObjectRoot(const QVChannelBase* channel)
{
    // The class answers whether the channel is a folder, never its flags.
    return channel->isFolder() && channel->testFlag(kQVChannelFlagObjectRoot);
}

void collectDependencies(const QVChannelFolder& folder, std::uint32_t owner,
                         std::map<std::uint32_t, std::set<std::uint32_t>>& map)
{
    for (QVChannelBase* child : folder.getChildren()) {
        if (!child)
            continue;
        if (isObjectRoot(child)) {
            map[child->getID()].insert(owner);
            collectDependencies(*static_cast<QVChannelFolder*>(child), child->getID(), map);
        } else if (auto* subFolder = dynamic_cast<QVChannelFolder*>(child)) {
            collectDependencies(*subFolder, owner, map);
        } else if (auto* reference = dynamic_cast<QVChanObjectManipRef*>(child);
                   reference && isDependencyReference(child)) {
            // Told apart by C++ class, as the dependency graph does: every
            // channel of these classes is an object reference.
            if (const std::uint32_t target = qvSceneReference::targetOf(reference))
                map[target].insert(owner);
        }
    }
}

/// The sum of every key and member, wrapping like a 32-bit signed integer.
std::int32_t checksumOf(const std::map<std::uint32_t, std::set<std::uint32_t>>& map)
{
    std::uint32_t sum = 0;
    for (const auto& [key, members] : map) {
        sum += key;
        for (std::uint32_t member : members)
            sum += member;
    }
    return static_cast<std::int32_t>(sum);
}

/// Text gathered for one print, so that a dump reaches the console whole
/// and no lock is held while it is put together.
class Text {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        append(format, args);
        va_end(args);
    }
    /// As KWPrintIndent: `depth` steps of indentation first.
    void indent(int depth, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        _text.append(static_cast<std::size_t>(std::max(depth, 0) * kKWPrintIndentWidth), ' ');
        va_list args;
        va_start(args, format);
        append(format, args);
        va_end(args);
    }
    void print() const { KWPrint("%s", _text.c_str()); }

private:
    void append(const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        const int size = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (size <= 0)
            return;
        const std::size_t at = _text.size();
        _text.resize(at + static_cast<std::size_t>(size) + 1);
        std::vsnprintf(_text.data() + at, static_cast<std::size_t>(size) + 1, format, args);
        _text.resize(at + static_cast<std::size_t>(size));
    }

    std::string _text;
};

void addDependencyMap(Text& text, const std::map<std::uint32_t, std::set<std::uint32_t>>& map)
{
    for (const auto& [key, members] : map) {
        text.add("%ld: ", static_cast<long>(key));
        for (std::uint32_t member : members)
            text.add("%ld ", static_cast<long>(member));
        text.add("\n");
    }
}

unsigned long addressOf(const void* pointer)
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pointer));
}

void addObjectTree(Text& text, const QVChannelFolder& folder, int depth)
{
    for (QVChannelBase* child : folder.getChildren()) {
        if (!child)
            continue;
        if (isObjectRoot(child))
            text.indent(depth, "%s %u %lx\n", child->getName().toUTF8().c_str(), child->getID(), addressOf(child));
        if (auto* subFolder = dynamic_cast<QVChannelFolder*>(child))
            addObjectTree(text, *subFolder, depth + 1);
    }
}

/// What dumpSceneInfo prints.
void addSceneInfo(Text& text, QVScene& scene)
{
    // The node map is read (under its own mutex) before anything else.
    const auto entries = scene.getNodeMap().getEntries();
    text.add("\n");
    text.add("Scene:\n");
    addObjectTree(text, *scene.getRootChannel(), 0);
    text.add("\n");
    text.add("\n");
    text.add("\n\nNode Map:\n");
    for (const auto& [id, object] : entries)
        text.add("%ld %lx\n", static_cast<long>(id), addressOf(object));
    text.add("\n");
    text.add("Dependency Map:\n");
    addDependencyMap(text, scene.getDependencyGraph());
    text.add("\n");
    text.add("Calculated Dependency Map:\n");
    addDependencyMap(text, scene.calcDependencyMap());
}

} // namespace
} // namespace sceneHash

// --- Static hash -------------------------------------------------------------------------------

void QVScene::invalidateStaticHash()
{
    // The generation alone makes the stored hash stale; the hash is zeroed
    // too unless a computation holds the lock (it then stores nothing).
    _staticHashGeneration.fetch_add(1, std::memory_order_acq_rel);
    if (_staticHashLock.tryLock()) {
        _staticHash = KWHash128();
        _staticHashLock.unlock();
    }
}

KWHash128 QVScene::getStaticHash(KWSerializerWriteStream& stream)
{
    // The hashes walk the trees, as builds do: render threads ask for them
    // while the main thread edits.
    QVSceneTreeRead read;
    KWLockGuard guard(_staticHashLock);
    const std::uint64_t generation = _staticHashGeneration.load(std::memory_order_acquire);
    // Read before the sum, as each object reads its own count.
    const std::uint64_t counts = rootChangeCounts();
    if (!_staticHash.isZero()) {
        if (_staticHashComputedGeneration == generation && _staticHashChangeCounts == counts)
            return _staticHash;
        _staticHash = KWHash128();
    }
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    hashStream.reset();
    KWHash128 sum;
    for (QVSceneNode* node : _rootNodes)
        if (auto* element = dynamic_cast<QVElement*>(node))
            sum += sceneHash::staticHashOf(*element);
    sum += getStaticLightHash();
    sum += getStaticCameraHash();
    sum += getStaticProjectNodeHash();
    hashStream.setHash(sum);
    const KWHash128 computed = hashStream.getHash();
    // An object changed while the sum was taken: answer it, keep nothing.
    if (_staticHashGeneration.load(std::memory_order_acquire) == generation) {
        _staticHash = computed;
        _staticHashComputedGeneration = generation;
        _staticHashChangeCounts = counts;
    }
    return computed;
}

std::uint64_t QVScene::rootChangeCounts() const
{
    // A root node's tree holds its members' and filters' trees, and every
    // change below a root moves its count on to a number never given
    // before, so the sum moves with any change under the roots.
    std::uint64_t sum = 0;
    for (QVSceneNode* node : _rootNodes)
        if (const QVChannelObjectRootBase* root = node ? node->getRootChannel() : nullptr)
            sum += root->getChangeCount();
    return sum;
}

KWHash128 QVScene::getStaticLightHash()
{
    QVSceneTreeRead read;
    return sceneHash::sumOfStaticHashes<QVLight>(_rootNodes);
}

KWHash128 QVScene::getStaticCameraHash()
{
    QVSceneTreeRead read;
    return sceneHash::sumOfStaticHashes<QVCamera>(_rootNodes);
}

KWHash128 QVScene::getStaticProjectNodeHash()
{
    QVSceneTreeRead read;
    return sceneHash::sumOfStaticHashes<QVProjectNode>(_rootNodes);
}

KWHash128 QVScene::getStaticHashRN(KWSerializerWriteStream& stream, ObjectList&) { return getStaticHash(stream); }

// --- State hash ------------------------------------------------------------------------------------

KWHash128 QVScene::getLightHashForState(const QVRenderParams& params)
{
    QVSceneTreeRead read;
    KWHash128 sum;
    for (QVSceneNode* node : _rootNodes) {
        auto* light = dynamic_cast<QVLight*>(node);
        if (light && light->isActiveAtTime(params.getTime(), true, true, true))
            sum += sceneHash::stateHashOf(*light, params);
    }
    return sum;
}

KWHash128 QVScene::getHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params)
{
    QVSceneTreeRead read;
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    const KWHash128 paramsHash = params.getHash();
    KWHash128 key = paramsHash;
    key += getStaticHash(hashStream);
    // The static hash does not see the roots' order, which the state holds.
    key += sceneNodeHash::drawingOrderOf(_rootNodes);

    QVCacheManager* cache = QVCacheManager::Instance();
    KWHash128 found;
    if (cache->getHashForKey(key, &found)) {
        hashStream.setHash(found);
        return found;
    }

    // Single flight per parameters: the first thread to miss installs its
    // own locked mutex and computes; the others wait on it and then find the
    // result in the cache. The look-up and the installation happen under one
    // hold of the guard, so two threads cannot both find no entry and both
    // install one.
    auto own = std::make_shared<KWMutex>();
    own->lock();
    std::shared_ptr<KWMutex> other;
    {
        KWLockGuard guard(_stateHashMutex);
        auto entry = _stateHashLocks.find(paramsHash);
        if (entry != _stateHashLocks.end())
            other = entry->second;
        else
            _stateHashLocks.emplace(paramsHash, own);
    }
    const bool waited = other != nullptr;
    if (waited) {
        other->lock();
        other->unlock();
        other.reset();
        if (cache->getHashForKey(key, &found)) {
            own->unlock();
            hashStream.setHash(found);
            return found;
        }
        // Still missing (caching off, or evicted): compute here, and let
        // later requests wait for this computation.
        KWLockGuard guard(_stateHashMutex);
        _stateHashLocks[paramsHash] = own;
    }

    // Whatever way this ends, the own mutex is released and its entry (only
    // that one: another thread may have replaced it) is erased.
    struct Release {
        QVScene& scene;
        const KWHash128& paramsHash;
        const std::shared_ptr<KWMutex>& own;
        ~Release()
        {
            own->unlock();
            KWLockGuard guard(scene._stateHashMutex);
            auto entry = scene._stateHashLocks.find(paramsHash);
            if (entry != scene._stateHashLocks.end() && entry->second == own)
                scene._stateHashLocks.erase(entry);
        }
    } release{*this, paramsHash, own};

    // A computation that ended between the first look-up in the cache and
    // the installation above has left its result there.
    if (!waited && cache->getHashForKey(key, &found)) {
        hashStream.setHash(found);
        return found;
    }

    _stateHashComputations.fetch_add(1, std::memory_order_relaxed);
    hashStream.reset();
    const CMTime& time = params.getTime();
    KWHash128 sum;
    // The sum does not see the order of the elements, which is the order
    // they are drawn in: it enters as a hash of their identifiers.
    QVSceneNodeList active;
    for (QVSceneNode* node : _rootNodes) {
        auto* element = dynamic_cast<QVElement*>(node);
        if (element && element->isActiveAtTime(time, true, true, true)) {
            sum += sceneHash::stateHashOf(*element, params);
            active.push_back(element);
        }
    }
    sum += sceneNodeHash::drawingOrderOf(active);
    sum += getLightHashForState(params);
    // The active camera counts wherever it sits in the tree.
    if (const std::uint32_t cameraID = getActiveCamera(time))
        if (auto* camera = dynamic_cast<QVSceneNode*>(getObject(cameraID)))
            sum += sceneHash::stateHashOf(*camera, params);
    hashStream.setHash(sum);
    cache->addHash(sum, key, 1);
    return sum;
}

KWHash128 QVScene::getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params, ObjectList&)
{
    return getHashForState(stream, params);
}

std::size_t QVScene::getPendingStateHashCount()
{
    KWLockGuard guard(_stateHashMutex);
    return _stateHashLocks.size();
}

// --- Diagnostics ----------------------------------------------------------------------------------------

std::map<std::uint32_t, std::set<std::uint32_t>> QVScene::calcDependencyMap()
{
    std::map<std::uint32_t, std::set<std::uint32_t>> map;
    for (QVSceneNode* node : _rootNodes)
        if (node && node->getRootChannel())
            sceneHash::collectDependencies(*node->getRootChannel(), node->getInstanceID(), map);
    return map;
}

void QVScene::dumpSceneInfo()
{
    sceneHash::Text text;
    sceneHash::addSceneInfo(text, *this);
    text.print();
}

void QVScene::dumpSceneInfoIfDependencyGraphDoesNotMatchCalculatedDependencyGraph()
{
    if (sceneHash::checksumOf(_dependencyGraph) == sceneHash::checksumOf(calcDependencyMap()))
        return;
    sceneHash::Text text;
    text.add("\nDependencies != Calculated Dependencies\n");
    sceneHash::addSceneInfo(text, *this);
    text.add("\n");
    text.print();
}

void writeOutStaticHashesOfSceneContents(QVScene* scene)
{
    if (!scene)
        return;
    sceneHash::Text text;
    KWHashWriteStream stream;
    QVObjectList visited;
    scene->invalidateStaticHash();
    KWHash128 hash = scene->getStaticHash(stream);
    stream.reset();
    text.add("scene hash - %s \n", hash.getUTF8String().c_str());
    for (auto it = scene->begin(); it != scene->end(); ++it) {
        QVSceneNode* node = *it;
        if (!node)
            break;
        node->invalidateStaticHash();
        hash = node->getStaticHash(stream, visited);
        stream.reset();
        text.add("node hash - %s - %s - %d\n", hash.getUTF8String().c_str(), node->getName().toUTF8().c_str(),
                 static_cast<int>(node->getObjectID()));
        stream.reset();
        for (QVEffect* effect : node->getEffects()) {
            if (!effect)
                continue;
            effect->invalidateStaticHash();
            hash = effect->getStaticHash(stream, visited);
            stream.reset();
            text.add("\teffect hash - %s - %s - %d\n", hash.getUTF8String().c_str(),
                     effect->getName().toUTF8().c_str(), static_cast<int>(effect->getObjectID()));
        }
        stream.reset();
        for (QVBehavior* behavior : node->getBehaviors()) {
            if (!behavior)
                continue;
            behavior->invalidateStaticHash();
            hash = behavior->getStaticHash(stream, visited);
            stream.reset();
            text.add("\tbehavior hash - %s - %s - %d\n", hash.getUTF8String().c_str(),
                     behavior->getName().toUTF8().c_str(), static_cast<int>(behavior->getObjectID()));
        }
    }
    text.add("\n");
    text.print();
}
