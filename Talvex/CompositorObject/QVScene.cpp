/*
 * Keeps a scene's objects, their root order, the selection and the graph of which object depends
 * on which. A root enters through joinRoot, which registers its subtree in the ID map, places node
 * and channel in one tree edit, and then records dependency edges. References are resolved by ID
 * through that map, so registration has to come before the edges. Edges are stored in two mirrored
 * maps, and they feed the hashes of referenced nodes and the locking groups. Leaving goes the
 * other way: detach, unregister, then delete.
 */
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVSystemSimulator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVLocking.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVSceneDocumentBridge.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/RenderEngine/QVOpticalFlow.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <pictora/RSNBRenderQueue.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWDirectedGraph.h>
#include <kernwell/KWPrint.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurveSetListSerializer.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>

#include <algorithm>
#include <set>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>

namespace {

/// The text layout's class: its 3D instances are counted by the scene.
constexpr KWUUID kTextLayoutClassID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

// The capacity figure of a node map grows by this step, and the lower run reserves this many slots
// at the start.
constexpr std::int32_t kNodeMapStep = 1000;

// Without an application object the answer is false, so the scene then behaves as it does with a
// user interface.
bool isQuiet() { return theApp && theApp->noUI; }

} // namespace

// =============================================================================================
// Node map
// =============================================================================================

QVScene::QVNodeMap::QVNodeMap() : _capacity(kNodeMapStep)
{
    _ids.reserve(kNodeMapStep);
    _objects.reserve(kNodeMapStep);
}

QVScene::QVNodeMap::~QVNodeMap() = default;

// Finds the slot of an ID, or the slot where it would have to be inserted. The lower run ascends
// and the upper run descends, so with lower {3, 7, 9} and upper {100, 98, 95}, ID 98 is found at
// upper index 1, ID 97 is missing at upper index 2, and ID 50 is missing at lower index 3. The
// caller must hold the mutex.
QVScene::QVNodeMap::Place QVScene::QVNodeMap::locate(std::uint32_t id) const
{
    Place place;
    // The back of the upper run is its smallest ID, so this one comparison decides which run can
    // hold the ID.
    if (!_upperIDs.empty() && id >= _upperIDs.back()) {
        // The upper run descends: the first ID not above `id`.
        const auto at = std::partition_point(_upperIDs.begin(), _upperIDs.end(),
                                             [id](std::uint32_t entered) { return entered > id; });
        place.upper = true;
        place.index = static_cast<std::size_t>(at - _upperIDs.begin());
        place.found = at != _upperIDs.end() && *at == id;
    } else {
        const auto at = std::lower_bound(_ids.begin(), _ids.end(), id);
        place.index = static_cast<std::size_t>(at - _ids.begin());
        place.found = at != _ids.end() && *at == id;
    }
    return place;
}

// Counts slots, not live objects: a removed object leaves its ID behind with a null pointer, and
// that slot still counts.
std::int32_t QVScene::QVNodeMap::countLocked() const
{
    return static_cast<std::int32_t>(_ids.size() + _upperIDs.size());
}

// Presents both runs as one ascending sequence; i must be below countLocked().
std::pair<std::uint32_t, QVObjectManipulator*> QVScene::QVNodeMap::entryAt(std::size_t i) const
{
    if (i < _ids.size())
        return {_ids[i], _objects[i]};
    // The upper run is read from its back. With three lower and three upper entries, i = 3 gives
    // index 2, the smallest upper ID, and i = 5 gives index 0, the largest.
    const std::size_t fromTop = _upperIDs.size() - 1 - (i - _ids.size());
    return {_upperIDs[fromTop], _upperObjects[fromTop]};
}

// Returns a position, not an object: the number of entries whose ID is below the one given. With
// lower {3, 7, 9} and upper {100, 98, 95}, ID 97 counts 3 below in the lower run and 3 - 2 = 1 in
// the upper one, giving 4. Removed entries are counted too.
std::int32_t QVScene::QVNodeMap::getNode(std::uint32_t id)
{
    KWLockGuard guard(_mutex);
    // The entries below `id`: those of the lower run, then of the upper one.
    const auto lower = std::lower_bound(_ids.begin(), _ids.end(), id) - _ids.begin();
    const auto notBelow = std::partition_point(_upperIDs.begin(), _upperIDs.end(),
                                               [id](std::uint32_t entered) { return entered >= id; }) -
                          _upperIDs.begin();
    return static_cast<std::int32_t>(lower + (static_cast<std::ptrdiff_t>(_upperIDs.size()) - notBelow));
}

// Looks up an object by ID and gives null for an ID that is unknown or whose object was removed.
// Although it reads like a plain lookup it writes the one-entry cache, which is why it takes the
// mutex.
QVObjectManipulator* QVScene::QVNodeMap::operator[](std::uint32_t id)
{
    KWLockGuard guard(_mutex);
    if (id == _cachedID)
        return _cachedObject;
    const Place place = locate(id);
    QVObjectManipulator* object = nullptr;
    if (place.found)
        object = place.upper ? _upperObjects[place.index] : _objects[place.index];
    // Misses are cached as well as hits, so each method that changes an entry has to correct the
    // cache when the ID matches.
    _cachedID = id;
    _cachedObject = object;
    return object;
}

// Raises the capacity figure only; the vectors allocate by themselves as they are pushed to. The
// caller holds the mutex.
void QVScene::QVNodeMap::growLocked()
{
    _capacity += kNodeMapStep;
}

void QVScene::QVNodeMap::grow()
{
    KWLockGuard guard(_mutex);
    growLocked();
}

// Enters an object under its instance ID, replacing whatever the slot held. New IDs are expected
// at the open end of a run, where adding is cheap; IDs that fall inside a run are inserted and
// shift the entries after them.
void QVScene::QVNodeMap::setNode(QVObjectManipulator* object)
{
    if (!object)
        return;
    const std::uint32_t id = object->getFactoryBase()->getInstanceID();
    // The IDs of built-in behaviours count down from the top of the range;
    // raising the ordinary counter above them would pin it there.
    const bool builtIn = QVSimulationBehavior::isBuiltInID(id);
    if (!builtIn)
        QVChannelBase::updateIDGenerator(id);
    KWLockGuard guard(_mutex);
    const Place place = locate(id);
    // A known ID keeps its slot, including one emptied by a removal, so entering an object again
    // neither grows the count nor moves other entries.
    if (place.found) {
        (place.upper ? _upperObjects : _objects)[place.index] = object;
    } else {
        if (countLocked() == _capacity)
            growLocked();
        const bool aboveLower = _ids.empty() || id > _ids.back();
        const bool belowUpper = _upperIDs.empty() || id < _upperIDs.back();
        if (aboveLower && belowUpper) {
            // Between the runs: the open end of either keeps both in order.
            if (builtIn) {
                // Being below the smallest upper ID, the new one can go at the back and the run
                // still descends.
                _upperIDs.push_back(id);
                _upperObjects.push_back(object);
            } else {
                _ids.push_back(id);
                _objects.push_back(object);
            }
        } else {
            // The ID lies inside a run, and locate has already given the index that keeps the
            // order. Adding 97 to the upper run {100, 98, 95} uses index 2, gives {100, 98, 97,
            // 95} and adds 1 to _moved. Both vectors must get their insertion at the same index.
            std::vector<std::uint32_t>& ids = place.upper ? _upperIDs : _ids;
            std::vector<QVObjectManipulator*>& objects = place.upper ? _upperObjects : _objects;
            _moved += ids.size() - place.index;
            ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(place.index), id);
            objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(place.index), object);
        }
    }
    // A lookup made before registration may have cached null for this ID; without this line the
    // object would stay invisible until another ID was looked up.
    if (id == _cachedID)
        _cachedObject = object;
}

// Empties the slot whoever owns it, and keeps the ID so that no entry has to move. Use
// removeNodeIfOwner where another object may hold the same ID.
void QVScene::QVNodeMap::removeNode(QVObjectManipulator* object)
{
    if (!object)
        return;
    const std::uint32_t id = object->getFactoryBase()->getInstanceID();
    KWLockGuard guard(_mutex);
    const Place place = locate(id);
    if (place.found)
        (place.upper ? _upperObjects : _objects)[place.index] = nullptr;
    if (id == _cachedID)
        _cachedObject = nullptr;
}

// Empties the slot only if it still holds this object, and reports whether it did. The test and
// the write happen under one lock, so no other thread can replace the entry between them.
bool QVScene::QVNodeMap::removeNodeIfOwner(std::uint32_t id, const QVObjectManipulator* object)
{
    KWLockGuard guard(_mutex);
    const Place place = locate(id);
    if (!place.found)
        return false;
    QVObjectManipulator*& entered = (place.upper ? _upperObjects : _objects)[place.index];
    if (entered != object)
        return false;
    entered = nullptr;
    if (id == _cachedID)
        _cachedObject = nullptr;
    return true;
}

// Returns a copy in ascending ID order. Slots of removed objects come along as null, so callers
// must test each pointer.
std::vector<QVObjectManipulator*> QVScene::QVNodeMap::getAllNodes()
{
    KWLockGuard guard(_mutex);
    std::vector<QVObjectManipulator*> all(_objects);
    all.insert(all.end(), _upperObjects.rbegin(), _upperObjects.rend());
    return all;
}

// Like getAllNodes, but paired with the IDs, so a null object still shows which ID was emptied.
// The copy stays valid after the lock is released; the objects it points to are not kept alive by
// it.
std::vector<std::pair<std::uint32_t, QVObjectManipulator*>> QVScene::QVNodeMap::getEntries()
{
    KWLockGuard guard(_mutex);
    const auto count = static_cast<std::size_t>(countLocked());
    std::vector<std::pair<std::uint32_t, QVObjectManipulator*>> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(entryAt(i));
    return entries;
}

void QVScene::QVNodeMap::debugDump()
{
    KWLockGuard guard(_mutex);
    KWPrint("\n");
    KWPrint("\n");
    KWPrint("\n\nNode Map:\n");
    const auto count = static_cast<std::size_t>(countLocked());
    for (std::size_t i = 0; i < count; ++i) {
        const auto [id, object] = entryAt(i);
        KWPrint("%ld %lx\n", static_cast<long>(id),
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(object)));
    }
}

std::int32_t QVScene::QVNodeMap::count()
{
    KWLockGuard guard(_mutex);
    return countLocked();
}

std::int32_t QVScene::QVNodeMap::capacity()
{
    KWLockGuard guard(_mutex);
    return _capacity;
}

// Running total of entries shifted by insertions inside a run; pushes at the open end of a run add
// nothing to it.
std::uint64_t QVScene::QVNodeMap::movedByInserts()
{
    KWLockGuard guard(_mutex);
    return _moved;
}

// =============================================================================================
// Scene list
// =============================================================================================

namespace {
// Published list, read without a lock by instance(); the mutex below is taken just for creating
// it.
std::atomic<QVSceneList*> gSceneList{nullptr};
std::mutex gSceneListCreation;
} // namespace

QVSceneList::QVSceneList() : KWSingleton(0) {}

// Clears the global pointer only if it still names this list, so destroying one list cannot hide
// another that has been published since.
QVSceneList::~QVSceneList()
{
    QVSceneList* self = this;
    gSceneList.compare_exchange_strong(self, nullptr);
}

// Creates the list on first use. The acquire load pairs with the release store, so a thread that
// sees the pointer also sees the finished object.
QVSceneList* QVSceneList::instance()
{
    QVSceneList* list = gSceneList.load(std::memory_order_acquire);
    if (list)
        return list;
    std::lock_guard<std::mutex> guard(gSceneListCreation);
    // Another thread may have created the list while this one waited for the mutex, so the pointer
    // is read again before a new one is made.
    list = gSceneList.load(std::memory_order_acquire);
    if (!list) {
        list = new QVSceneList();
        gSceneList.store(list, std::memory_order_release);
    }
    return list;
}

// Adding and removing scenes take the same mutex, so either one waits while another thread holds
// it to walk the set. Adding a scene twice has no further effect.
void QVSceneList::addScene(QVScene* scene)
{
    KWLockGuard guard(_iterationMutex);
    _scenes.insert(scene);
}

void QVSceneList::removeScene(QVScene* scene)
{
    KWLockGuard guard(_iterationMutex);
    _scenes.erase(scene);
}

// =============================================================================================
// Construction and destruction
// =============================================================================================

QVScene::QVScene(QVDocument* document)
    : _settings(std::make_unique<QVSceneSettings>()),
      _exportSettings(std::make_unique<QVExportSettings>()),
      _publishSettings(std::make_unique<QVPublishSettings>(this)),
      _rootChannel(nullptr, QVLocalizedString("Channel Scene Root"), kRootChannelID),
      _currentTime(kCMTimeZero),
      _timeRange{kCMTimeZero, kCMTimeZero},
      _playRange{kCMTimeZero, kCMTimeZero},
      _playAroundRange{kCMTimeZero, kCMTimeZero},
      _document(document),
      _guides(std::make_unique<QVGuideSet>()),
      _curveSetLists(std::make_unique<QVCurveSetListSerializer>())
{
    applyRecordingPreferences();
    _rootChannel.setTimeMarkers(new QVTimeMarkerSet());
    createProjectNode(true);
    // Comes last, so that anyone walking the scene list meets a scene that already has its root
    // channel, markers and project node.
    QVSceneList::instance()->addScene(this);
}

// Copies settings, ranges and state, but no nodes. The new scene starts with its own project node,
// which fillFromCopy later replaces with copies of the other scene's roots. Export settings,
// guides, curve sets and the current time start fresh.
QVScene::QVScene(const QVScene& other, QVDocument* document)
    : KWSerializer(), QVRenderNode(other), QVManipulatorScene(), QVLockingScene(),
      _settings(std::make_unique<QVSceneSettings>(*other._settings)),
      _exportSettings(std::make_unique<QVExportSettings>()),
      _publishSettings(std::make_unique<QVPublishSettings>(*other._publishSettings, this)),
      _rootChannel(other._rootChannel, nullptr),
      _currentTime(kCMTimeZero),
      _timeRange(other._timeRange),
      _playRange(other._playRange),
      _playAroundRange{kCMTimeZero, kCMTimeZero},
      _document(document),
      _num3DTextObjects(other._num3DTextObjects),
      _memoryPurged(other._memoryPurged.load()),
      _desperationMode(other._desperationMode.load()),
      _hostKind(other._hostKind),
      _renderModel(other._renderModel),
      _guides(std::make_unique<QVGuideSet>()),
      _curveSetLists(std::make_unique<QVCurveSetListSerializer>())
{
    // The copied root channel lists copies of the other scene's root channels;
    // the document fills this scene with copies of its nodes instead.
    _rootChannel.deleteAllDescendants();
    applyRecordingPreferences();
    // Adds the other scene's flags to those just set from the preferences, leaving out the ones
    // that belong to a single scene. Bits set by the preferences stay set even if the other scene
    // lacks them.
    _flags |= other._flags & ~std::uint32_t(kFlagsNotCopied);
    createProjectNode(false);
    QVSceneList::instance()->addScene(this);
}

// Replaces this scene's roots with copies of the other's, in the same order. Meant to follow the
// copy constructor; whatever roots are present are deleted first.
void QVScene::fillFromCopy(const QVScene& other)
{
    // While this is set computeLockDependencies returns at once, so adding many roots does not
    // regroup the locks for each new edge.
    _isCopying = true;
    while (!_rootNodes.empty()) {
        QVSceneNode* fresh = _rootNodes.front();
        removeRootNode(fresh);
        // removeRootNode has already detached and unregistered the node, so it is cut off from the
        // scene before being deleted.
        fresh->setScene(nullptr);
        delete fresh;
    }
    for (QVSceneNode* node : other._rootNodes) {
        // A null reference means the end of the list, which keeps the source order; a node that
        // could not be copied is skipped.
        if (auto* copied = QVFactoryCopyAs<QVSceneNode>(node, 0))
            addRootNodeBefore(copied, nullptr);
    }
    _isCopying = false;
    // Needed because edges recorded during the loop could refer only to roots already copied: a
    // reference from the first root to the third resolves only now. It also does the lock grouping
    // held back above, so the copying mark must be off by this point.
    recalcDependencies();
}

// Turns the user's recording preferences into scene flags. In quiet mode the preferences are not
// consulted and the flags stay as they are.
void QVScene::applyRecordingPreferences()
{
    if (isQuiet())
        return;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (preferences->getRecordWhilePlayback())
        _flags |= kFlagRecordWhilePlaying;
    switch (preferences->getRecordingOptions()) {
    case 1:
        // The two option flags exclude each other, so setting one clears the other; a value other
        // than 1 or 2 leaves both alone.
        _flags = (_flags | kFlagRecordingOption1) & ~std::uint32_t(kFlagRecordingOption2);
        break;
    case 2:
        _flags = (_flags | kFlagRecordingOption2) & ~std::uint32_t(kFlagRecordingOption1);
        break;
    default:
        break;
    }
}

void QVScene::createProjectNode(bool clearNameUnset)
{
    QVProjectNode* node = QVProjectNode::create(QVLocalizedString("Project Node Name"), QVChannelBase::nextID());
    if (!node)
        return;
    // Must happen before the node is added: registration appends an index to the name of a node
    // that still carries this flag, and a new scene's project should keep its plain name.
    if (clearNameUnset)
        node->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
    addRootNode(node);
}

// Shuts down in a fixed order: leave the scene list, release observers, stop background work, and
// only then delete nodes. Moving node deletion earlier would let a running job read freed nodes or
// channels.
QVScene::~QVScene()
{
    _beingDestroyed = true;
    // From here on computeLockDependencies does nothing, so taking edges apart below cannot start
    // a regrouping over a half-removed scene.
    _lockDependenciesEnabled = false;
    if (getSceneBeingRead() == this)
        setSceneBeingRead(nullptr);
    try {
        QVSceneList::instance()->removeScene(this);
        // Simulators of nodes that outlive the scene let go of it now, so that
        // they never reach back into a destroyed scene.
        const std::vector<QVCPPObserver*> simulators = getSimulators();
        for (QVCPPObserver* observer : simulators)
            if (auto* simulator = dynamic_cast<QVObjectSimulator*>(observer))
                simulator->willRemoveFromScene(this);
            else if (auto* system = dynamic_cast<QVSystemSimulator*>(observer))
                system->willRemoveFromScene(this);
        // An analysis still pending for an image element is cancelled while the element exists,
        // since the pointer is what identifies it.
        for (auto it = begin_t<QVImageElement>(); it != end_t<QVImageElement>(); ++it)
            if (*it)
                QVOpticalFlow::Analyzer::cancel(*it);
        clearLockingGroups();
        // No render job may still build from the scene once its nodes go.
        abortRendersAndWait();
        // Nor may an audio job walk its tracks (prefetches hold the scene by
        // pointer), nor an evaluation its channels (a scene without a render
        // manager has had no abort to wait for them): they are cancelled, as
        // deleting nodes does, and the ones running are waited for.
        constexpr std::uint32_t kReaders[] = {RSNBRenderQueue::_audioQueueID, RSNBRenderQueue::_prefetchQueueID,
                                              RSNBRenderQueue::_evalQueueID};
        for (const std::uint32_t queue : kReaders)
            RSNBRenderQueue::CancelUserJobs(queue, true);
        for (const std::uint32_t queue : kReaders)
            RSNBRenderQueue::WaitForUserJobs(queue);
        // The pointer is swapped to null before the manager is deleted, so a later read finds no
        // manager instead of a destroyed one.
        delete _renderManager.exchange(nullptr, std::memory_order_acq_rel);
    } catch (...) {
        // Teardown that fails halfway ends the process here, as going on to delete nodes could
        // pull them from under jobs that were not stopped.
        std::terminate();
    }
    // Each root is popped before it is taken apart, so the list never holds a node that is being
    // deleted. Null entries are dropped.
    while (!_rootNodes.empty()) {
        QVSceneNode* node = _rootNodes.front();
        _rootNodes.pop_front();
        if (!node)
            continue;
        unregisterNode(node);
        removeAllDependencies(node);
        _rootChannel.removeDescendant(node->getRootChannel());
        // The node is off the root list already: it must not look for itself
        // there when it goes.
        node->setScene(nullptr);
        delete node;
    }
    _dependencyGraph.clear();
    _dependsOn.clear();
}

// Takes ownership: the previous manager is deleted, and the destructor deletes the last one.
// Passing null removes the manager.
void QVScene::setRenderManager(QVRenderManager* manager)
{
    // Setting the current manager again must do nothing, or the exchange below would hand back
    // that very manager and delete it.
    if (manager == _renderManager.load(std::memory_order_acquire))
        return;
    delete _renderManager.exchange(manager, std::memory_order_acq_rel);
}

void QVScene::abortRenders(bool includeRunning)
{
    if (QVRenderManager* manager = getRenderManager())
        manager->abort(includeRunning);
}

void QVScene::abortRendersAndWait()
{
    if (QVRenderManager* manager = getRenderManager())
        manager->abortAndWait();
}

// =============================================================================================
// Registry
// =============================================================================================

QVObjectManipulator* QVScene::getObject(std::uint32_t id) { return _nodeMap[id]; }

// Gives null both for an unknown ID and for an ID that belongs to something other than a scene
// node, such as an effect.
QVSceneNode* QVScene::getNode(std::uint32_t id) { return dynamic_cast<QVSceneNode*>(_nodeMap[id]); }

// Used on the way in and on the way out, so the 3D text counter rises and falls by the same test.
bool QVScene::isTextLayout3D(QVSceneNode* node) const
{
    QVFactory* factory = node->getFactory();
    return factory && factory->isKindOfClass(kTextLayoutClassID) && node->is3D() && node->getFactoryBase();
}

// Registers a node with its subtree and then tells the scene's objects, except while loading. Use
// registerNodeBeforePlacing and didPlaceRegisteredNode instead when the node has to be placed
// between the two steps.
void QVScene::registerNode(QVSceneNode* node)
{
    if (!node)
        return;
    registerNodeQuietly(node);
    // While a file is read, the scene tells its objects once, when reading
    // ends: once per node would walk the tree once per node.
    if (!_isLoading)
        sceneDidChange();
}

// First half of a registration split in two: the node becomes known by ID but the scene's objects
// are not told yet. didPlaceRegisteredNode must follow once the node is in the list.
void QVScene::registerNodeBeforePlacing(QVSceneNode* node) { registerNodeQuietly(node); }

void QVScene::didPlaceRegisteredNode()
{
    if (!_isLoading)
        sceneDidChange();
}

// Enters a node, its effects, behaviours, masks and descendants in the map without calling
// sceneDidChange. Calling it again for a registered node does nothing, because its ID then finds a
// scene node.
void QVScene::registerNodeQuietly(QVSceneNode* node)
{
    if (!node)
        return;
    const std::uint32_t id = node->getInstanceID();
    QVObjectManipulator* found = _nodeMap[id];
    // While loading, a node whose ID is already held by another object is remembered once, so that
    // it can be given a new ID after reading. The search prevents a second entry for the same
    // node.
    if (found && _isLoading && found != node &&
        std::find(_duplicateIDObjects.begin(), _duplicateIDObjects.end(), node) == _duplicateIDObjects.end())
        _duplicateIDObjects.push_back(node);
    // A scene node under this ID ends the work, whether it is this node or another one. If it is
    // another one, the refused node's effects, masks and children are not registered from here
    // either.
    if (dynamic_cast<QVSceneNode*>(found))
        return;
    _nodeMap.setNode(node);
    // The scene pointer is set before the hook, so code run by didAddToScene can already reach the
    // scene and find the node by ID.
    node->setScene(this);
    node->didAddToScene(this);
    if (isTextLayout3D(node))
        incNum3DTextObjects();
    for (QVEffect* effect : node->getEffects())
        registerObject(effect);
    for (QVBehavior* behavior : node->getBehaviors())
        registerObject(behavior);
    for (QVSceneNode* mask : node->maskList()) {
        if (!mask)
            continue;
        registerNodeQuietly(mask);
        if (!testFlag(kFlagDependenciesSuspended)) {
            // A parent depends on its mask, so the mask is the source of the edge and the parent
            // the dependant. The same direction is used for nodes and their parents in
            // addAllDependencies.
            if (QVSceneNode* parent = mask->getParent())
                linkEdge(mask->getInstanceID(), parent->getInstanceID(), EdgeReason::Structural, 0);
            addAllDependencies(mask->getRootChannel(), mask->getInstanceID());
        }
    }
    // A descendant that the walk meets again stops at the check near the top, so overlapping walks
    // cost a lookup but do not register twice.
    if (!node->descendantList().empty()) {
        for (auto it = node->begin(); it != node->end(); ++it)
            if (*it)
                registerNodeQuietly(*it);
    }
    QVChannelSceneNode* root = node->getRootChannel();
    // The name gets its index after the object is in the scene, because the index depends on the
    // names already there. The flag is cleared even when no index is added, so the name is settled
    // once.
    if (root->testFlag(kQVChannelFlagNameUnset)) {
        if (!isQuiet())
            node->appendIndexToName();
        root->resetFlag(kQVChannelFlagNameUnset);
    }
}

// Registers an effect or behaviour. Unlike for nodes, an occupied ID refuses it whatever kind of
// object holds the ID, and outside quiet mode a refusal during loading is remembered for
// renumbering.
void QVScene::registerObject(QVObjectManipulator* object)
{
    if (!object)
        return;
    const std::uint32_t id = object->getFactoryBase()->getInstanceID();
    QVObjectManipulator* found = _nodeMap[id];
    if (_isLoading && found && !isQuiet() && found != object &&
        std::find(_duplicateIDObjects.begin(), _duplicateIDObjects.end(), object) == _duplicateIDObjects.end())
        _duplicateIDObjects.push_back(object);
    if (found)
        return;
    _nodeMap.setNode(object);
    QVChannelObjectRootBase* root = object->getRootChannel();
    if (root && root->testFlag(kQVChannelFlagNameUnset)) {
        object->appendIndexToName();
        root->resetFlag(kQVChannelFlagNameUnset);
    }
}

// Removes one edge from the reverse map, along with the reasons it was kept for. Emptied entries
// are erased, so finding an ID in the map means it depends on something.
void QVScene::unlinkReverse(std::uint32_t id, std::uint32_t dependantID)
{
    auto reverse = _dependsOn.find(dependantID);
    if (reverse == _dependsOn.end())
        return;
    reverse->second.erase(id);
    if (reverse->second.empty())
        _dependsOn.erase(reverse);
}

// Drops the edges that lead from this ID to its dependants, in both maps. The edges to what the
// object itself depends on stay; removeAllDependencies handles both directions.
void QVScene::eraseDependencyEntry(std::uint32_t id)
{
    auto entry = _dependencyGraph.find(id);
    if (entry == _dependencyGraph.end())
        return;
    // The reverse map is cleaned first, while the set that lists the dependants still exists.
    for (std::uint32_t dependant : entry->second)
        unlinkReverse(id, dependant);
    _dependencyGraph.erase(entry);
}

// Takes a node with its attachments, masks and children out of the registry without deleting
// anything. The root list and the channel tree are the caller's business.
void QVScene::unregisterNode(QVSceneNode* node)
{
    if (!node)
        return;
    // Runs before anything is removed, so the node's hook can still find itself and its relatives
    // by ID.
    node->willRemoveFromScene(this);
    // The node may be freed before loading ends, and must not stay in the list of objects waiting
    // for a new ID.
    removeObjectFromLoadObjectsWithDuplicateIDs(node);
    const std::uint32_t id = node->getInstanceID();
    // Only the object that owns the ID leaves the map: a node whose
    // registration was refused (its ID taken) must not null the owner's entry.
    if (_nodeMap.removeNodeIfOwner(id, node) && isTextLayout3D(node))
        decNum3DTextObjects();
    // Only the edges to dependants go here. Those toward what the node refers to are cleared by
    // the callers that need it, as the destructor does with removeAllDependencies.
    eraseDependencyEntry(id);
    for (QVEffect* effect : node->getEffects())
        unregisterObject(effect);
    for (QVBehavior* behavior : node->getBehaviors())
        unregisterObject(behavior);
    for (QVSceneNode* mask : node->maskList()) {
        if (!mask)
            continue;
        unregisterNode(mask);
        removeAllDependencies(mask->getInstanceID());
        removeAllDependencies(mask->getRootChannel(), mask->getInstanceID());
    }
    // Recursion over the direct list covers the whole subtree, and each child clears its own
    // attachments and masks in turn.
    for (QVSceneNode* child : node->descendantList())
        if (child)
            unregisterNode(child);
    // The current object and the active layer are plain pointers, so both are dropped here before
    // the caller can delete the node.
    if (_currentObject == node) {
        clearSelection();
        _currentObject = nullptr;
    }
    if (_activeLayer && static_cast<QVSceneNode*>(_activeLayer) == node)
        _activeLayer = nullptr;
}

void QVScene::unregisterObject(QVObjectManipulator* object)
{
    if (!object)
        return;
    // An object whose registration was refused while reading (its ID taken)
    // owns neither the map's entry nor the dependencies under that ID; it
    // only waits to be renumbered when reading ends, and must stop waiting
    // now, since it may be freed before then.
    auto waiting = std::find(_duplicateIDObjects.begin(), _duplicateIDObjects.end(), object);
    if (waiting != _duplicateIDObjects.end()) {
        _duplicateIDObjects.erase(waiting);
        return;
    }
    const std::uint32_t id = object->getFactoryBase()->getInstanceID();
    _nodeMap.removeNodeIfOwner(id, object);
    eraseDependencyEntry(id);
}

// Keeps two sets with the same content, one of elements and one of nodes, so they must be changed
// together.
void QVScene::setUnrenderedElements(const std::set<QVElement*>& elements)
{
    // The caller may pass the scene's own set, in which case there is nothing to copy.
    if (&elements == &_unrenderedElements)
        return;
    _unrenderedElements = elements;
    _unrenderedNodes.clear();
    for (QVElement* element : elements)
        _unrenderedNodes.insert(element);
}

// Tells effects, behaviours, masks and descendants that the scene has changed. It walks the whole
// scene, which is why loading puts it off to a single call at the end.
void QVScene::sceneDidChange()
{
    for (auto it = begin(); it != end(); ++it) {
        QVSceneNode* node = *it;
        if (!node)
            continue;
        for (QVEffect* effect : node->getEffects())
            effect->sceneDidChange();
        for (QVBehavior* behavior : node->getBehaviors())
            behavior->sceneDidChange();
        for (QVSceneNode* mask : node->maskList())
            if (mask)
                mask->sceneDidChange();
        for (auto sub = node->begin(); sub != node->end(); ++sub)
            if (*sub)
                (*sub)->sceneDidChange();
    }
}

void QVScene::destroyAllPlugins()
{
    // Every plug-in object goes before the scene's objects do: a plug-in
    // may still call into the channels it was given. One walk over every
    // object (nodes, masks, effects, behaviours) meets each once, however
    // deeply groups nest.
    for (auto it = begin_all(); it != end_all(); ++it)
        if (auto* instance = dynamic_cast<QVExtendaSharedBase*>(*it))
            instance->destroyPluginInstance();
}

// =============================================================================================
// Root nodes
// =============================================================================================

void QVScene::placeRoot(QVSceneNode* node, QVSceneNodeList::iterator before, QVChannelBase* channelBefore)
{
    // The list and the channel tree change in one edit: a build sees both or
    // neither.
    QVSceneTreeEdit edit;
    QVSceneNode::placeInList(_rootNodes, before, node);
    QVChannelBase* channel = node->getRootChannel();
    if (channelBefore)
        _rootChannel.insertDescendantBefore(channel, channelBefore);
    else
        _rootChannel.push_back(channel);
}

// The one way into the root list for a new node. Registration comes before placing, notification
// after it, and dependency edges last, since resolving a reference needs the ID map.
void QVScene::joinRoot(QVSceneNode* node, QVSceneNodeList::iterator before, QVChannelBase* channelBefore,
                       bool channelToFront)
{
    // A root is whole before a build on another thread can meet it in the
    // list: no owner, registered, its scene hooks run.
    node->setOwner(nullptr);
    registerNodeBeforePlacing(node);
    if (channelToFront) {
        QVSceneTreeEdit edit;
        QVSceneNode::placeInList(_rootNodes, before, node);
        // The front is used when there is no root yet; the node's channel then goes ahead of any
        // other channel already under the root channel.
        _rootChannel.push_front(node->getRootChannel());
    } else {
        placeRoot(node, before, channelBefore);
    }
    didPlaceRegisteredNode();
    if (!testFlag(kFlagDependenciesSuspended))
        addAllDependencies(node);
}

// Adds at the top, but below a leading project node. With roots {project, A}, adding B gives
// {project, B, A}. A node whose ID is already registered as a node is ignored, and the caller
// keeps it.
void QVScene::addRootNode(QVSceneNode* node)
{
    if (!node || getNode(node->getInstanceID()))
        return;
    if (!_rootNodes.empty() && dynamic_cast<QVProjectNode*>(_rootNodes.front())) {
        addRootNodeAfter(node, _rootNodes.front());
        return;
    }
    QVSceneNode* first = _rootNodes.empty() ? nullptr : _rootNodes.front();
    // Without a first root the channel goes to the front as well.
    joinRoot(node, _rootNodes.begin(), first ? first->getRootChannel() : nullptr, !first);
}

// Adds a root directly after the reference; a null reference stands for the first root.
void QVScene::addRootNodeAfter(QVSceneNode* node, QVSceneNode* reference)
{
    if (!node || getNode(node->getInstanceID()))
        return;
    if (!reference && !_rootNodes.empty())
        reference = _rootNodes.front();
    auto at = reference ? std::find(_rootNodes.begin(), _rootNodes.end(), reference) : _rootNodes.end();
    if (at != _rootNodes.end()) {
        auto next = std::next(at);
        // The channel order follows the list order: the new channel goes before the next root's
        // channel, or to the end if there is no next root.
        joinRoot(node, next, next != _rootNodes.end() && *next ? (*next)->getRootChannel() : nullptr, false);
    } else {
        // A reference that is not a root: the node goes to the end, so that
        // the scene owns it like every other root.
        joinRoot(node, _rootNodes.end(), nullptr, false);
    }
}

// Adds a root before the reference, except that the first root keeps its place. With roots
// {project, A}, asking for a place before either project or A gives {project, N, A}. A null or
// unlisted reference adds at the end.
void QVScene::addRootNodeBefore(QVSceneNode* node, QVSceneNode* reference)
{
    if (!node || getNode(node->getInstanceID()))
        return;
    auto at = reference ? std::find(_rootNodes.begin(), _rootNodes.end(), reference) : _rootNodes.end();
    if (at != _rootNodes.end() && at == _rootNodes.begin()) {
        auto next = std::next(at);
        joinRoot(node, next, next != _rootNodes.end() && *next ? (*next)->getRootChannel() : nullptr, false);
    } else if (at != _rootNodes.end()) {
        joinRoot(node, at, reference->getRootChannel(), false);
    } else {
        joinRoot(node, _rootNodes.end(), nullptr, false);
    }
}

// Detaches a root and its channel and unregisters the subtree. The node is not deleted: the caller
// owns it afterwards and, as fillFromCopy does, clears its scene before deleting it.
void QVScene::removeRootNode(QVSceneNode* node)
{
    if (!node)
        return;
    auto at = std::find(_rootNodes.begin(), _rootNodes.end(), node);
    {
        // The braces end the edit before unregistering, so the removal hooks do not run inside it.
        QVSceneTreeEdit edit;
        if (at != _rootNodes.end())
            _rootNodes.erase(at);
        _rootChannel.removeDescendant(node->getRootChannel());
    }
    unregisterNode(node);
}

// Tells whether a node is of a kind that counts as a root; it does not check that the node is in
// the root list.
bool QVScene::isRootNode(QVSceneNode* node) const
{
    return dynamic_cast<QVProjectNode*>(node) || dynamic_cast<QVGroup*>(node) || dynamic_cast<QVCamera*>(node) ||
           dynamic_cast<QVLight*>(node) || dynamic_cast<QVRig*>(node);
}

// Counts only the roots that pass the test, so the index is not a position in _rootNodes. With
// {project, audio layer, group}, index 1 gives the group. An index past the last one gives null.
QVSceneNode* QVScene::getRootNode(std::uint32_t index)
{
    std::uint32_t skipped = 0;
    for (QVSceneNode* node : _rootNodes) {
        if (!node || dynamic_cast<QVFootageLayer*>(node) || dynamic_cast<QVAudioLayer*>(node) || !isRootNode(node))
            continue;
        if (skipped == index)
            return node;
        ++skipped;
    }
    return nullptr;
}

// =============================================================================================
// Selection and solo
// =============================================================================================

void QVScene::selectObject(QVObjectManipulator* object, bool addToSelection, bool keepActiveLayer)
{
    if (!object)
        return;
    if (!addToSelection)
        clearSelection();
    object->select();
    QVSceneNode* node = object->getSceneNode();
    const bool isAttachment = dynamic_cast<QVBehavior*>(object) || dynamic_cast<QVEffect*>(object);
    // Selecting an effect or behaviour marks its owner, so the owner's channel shows that
    // something inside it is selected. deselectObject takes the mark away again.
    if (isAttachment && node)
        node->getRootChannel()->setFoldFlag(kQVSceneNodeFoldSelected);
    // Adding to a selection leaves no current object; there is one only after a selection that
    // replaced the previous one.
    _currentObject = nullptr;
    if (addToSelection)
        return;
    _currentObject = node;
    if (keepActiveLayer)
        return;
    // The nearest group at or above the node becomes the active layer. If there is none, the
    // previous active layer stays.
    for (QVSceneNode* n = node; n; n = n->getParent()) {
        if (auto* group = dynamic_cast<QVGroup*>(n)) {
            _activeLayer = group;
            return;
        }
    }
}

// Deselects one object and leaves the others selected. The object is deselected before its
// siblings are examined, so it does not count itself.
void QVScene::deselectObject(QVObjectManipulator* object)
{
    if (!object)
        return;
    object->deselect();
    qvSceneDocument::clearLastModifiedChannels(_document);
    QVSceneNode* node = object->getSceneNode();
    const bool isAttachment = dynamic_cast<QVBehavior*>(object) || dynamic_cast<QVEffect*>(object);
    if (isAttachment && node) {
        bool anySelected = false;
        for (QVBehavior* behavior : node->getBehaviors())
            anySelected = anySelected || QVObject::isSelectedObject(behavior);
        for (QVEffect* effect : node->getEffects())
            anySelected = anySelected || QVObject::isSelectedObject(effect);
        // The mark on the owner goes only when none of its behaviours and effects is selected any
        // more.
        if (!anySelected)
            node->getRootChannel()->resetFoldFlag(kQVSceneNodeFoldSelected);
    }
    if (_currentObject && _currentObject == node)
        _currentObject = nullptr;
}

void QVScene::clearSelection()
{
    // The nodes are collected first, because the iterator goes by the selection state that the
    // second loop changes.
    std::vector<QVSceneNode*> selected;
    for (auto it = begin_sel(); it != end_sel(); ++it)
        if (*it)
            selected.push_back(*it);
    for (QVSceneNode* node : selected)
        node->deselect();
    qvSceneDocument::clearLastModifiedChannels(_document);
    _currentObject = nullptr;
}

// Replaces the selection with one node. The current object is set last, since clearSelection
// resets it; null leaves nothing selected.
void QVScene::setCurrentObject(QVSceneNode* node)
{
    clearSelection();
    if (node)
        node->select();
    _currentObject = node;
}

bool QVScene::isAnyObjectSelected()
{
    // Reaching the loop body once is enough to know the answer.
    for (auto it = begin_all_sel(); it != end_all_sel(); ++it)
        return true;
    return false;
}

bool QVScene::areMultipleObjectsSelected()
{
    int count = 0;
    // Stops at the second selected object instead of counting the rest.
    for (auto it = begin_all_sel(); it != end_all_sel(); ++it)
        if (++count >= 2)
            return true;
    return false;
}

// Runs the block with nothing selected and then selects the former nodes again. IDs are saved
// instead of pointers, because the block may delete nodes; those that are gone are skipped.
void QVScene::clearSelectionThenCallBlockThenRestoreSelection(const std::function<bool()>& block)
{
    std::vector<std::uint32_t> ids;
    for (auto it = begin_sel(); it != end_sel(); ++it)
        if (*it)
            ids.push_back((*it)->getInstanceID());
    const std::uint32_t currentID = _currentObject ? _currentObject->getInstanceID() : 0;
    const std::uint32_t layerID = _activeLayer ? _activeLayer->getInstanceID() : 0;
    clearSelection();
    // A block that returns true asks for its own selection to be dropped. Otherwise whatever it
    // selected stays, together with the restored nodes.
    if (block && block())
        clearSelection();
    // Restoring adds to the selection and keeps the active layer, and each such call resets the
    // current object, so that one has to be put back after this loop.
    for (std::uint32_t id : ids)
        if (QVSceneNode* node = getNode(id))
            selectObject(node, true, true);
    // The saved node and layer come back only while they are still in the
    // scene (looked up by ID, so a deleted one is never pointed at).
    _currentObject = currentID ? getNode(currentID) : nullptr;
    _activeLayer = layerID ? dynamic_cast<QVGroup*>(getNode(layerID)) : nullptr;
    postNotification(0x20);
}

void QVScene::addKeyframeToLastModified()
{
    qvSceneDocument::addKeyframesToLastModified(_document, *this);
    postNotification(0x8);
}

void QVScene::startCaptureModifiedChannels(const KWString& undoName)
{
    qvSceneDocument::startCapture(_document, undoName);
}

void QVScene::endCaptureModifiedChannels() { qvSceneDocument::endCapture(_document); }

// Solos a node alone or together with those already soloed. A null node without addToSolo simply
// ends all soloing.
void QVScene::solo(QVSceneNode* node, bool addToSolo)
{
    if (!addToSolo)
        clearSolos();
    if (node)
        node->setSolo(true);
    // The scene flag and the marks on channels are derived from the soloed nodes, so they are
    // worked out again after each change.
    updateSoloFlag();
}

void QVScene::clearSolos()
{
    // Collected first, as the iterator selects by the solo state that the next loop turns off.
    std::vector<QVSceneNode*> soloed;
    for (auto it = begin_v<QVSoloNodeValidator>(); it != end_v<QVSoloNodeValidator>(); ++it)
        if (*it)
            soloed.push_back(*it);
    for (QVSceneNode* node : soloed)
        node->setSolo(false);
    for (auto it = begin(); it != end(); ++it)
        if (*it && (*it)->getRootChannel()->testFlag(kQVChannelFlagChildSolo))
            (*it)->getRootChannel()->resetFlag(kQVChannelFlagChildSolo);
    resetFlag(kFlagSoloActive);
}

void QVScene::updateSoloFlag()
{
    // Old marks are cleared before new ones are set; otherwise a node whose soloed descendant was
    // released would keep its mark.
    for (auto it = begin(); it != end(); ++it)
        if (*it && (*it)->getRootChannel()->testFlag(kQVChannelFlagChildSolo))
            (*it)->getRootChannel()->resetFlag(kQVChannelFlagChildSolo);
    std::vector<QVSceneNode*> soloed;
    for (auto it = begin_v<QVSoloNodeValidator>(); it != end_v<QVSoloNodeValidator>(); ++it)
        if (*it)
            soloed.push_back(*it);
    if (soloed.empty()) {
        resetFlag(kFlagSoloActive);
        return;
    }
    setFlag(kFlagSoloActive);
    for (QVSceneNode* node : soloed)
        node->getRootChannel()->setChildSolo(true);
}

// =============================================================================================
// Time, ranges, geometry
// =============================================================================================

CMTime QVScene::getFrameDuration() const { return _settings->getFrameDuration(); }

CMTime QVScene::getTimeForFrame(double frame) const { return _settings->getTimeForFrame(frame); }

CMTime QVScene::getTimeForSample(double) const
{
    const auto rate = static_cast<std::int32_t>(_settings->audioSampleRate);
    return CMTimeMake(1, rate > 0 ? rate : 1);
}

void QVScene::incrementFrame(CMTime& time) const { time = KW_CMTimeSaferAdd(time, getFrameDuration()); }

double QVScene::getDisplayRate(const CMTime&) const { return _settings->frameRate; }

// Stores the range and derives the scene's length in whole frames from it. With a duration of
// 10010/1000 s and a frame of 1001/30000 s, the count is 300300000 / 1001000 = 300.
void QVScene::setTimeRange(const KWTimeRange& range)
{
    if (&range != &_timeRange)
        _timeRange = range;
    // Written as a negated comparison so that a frame rate that is not a number is caught along
    // with zero and negative ones.
    if (!(_settings->frameRate > 0.0)) {
        _settings->duration = 1;
        return;
    }
    const CMTime frame = getFrameDuration();
    if (CMTIME_IS_NUMERIC(_timeRange.duration) && CMTIME_IS_NUMERIC(frame)) {
        // Whole frames, counted on the exact rationals: the quotient in
        // seconds (10.01 s at 29.97 fps) can land just below a whole count.
        double frames = std::trunc(CMTimeGetSeconds(_timeRange.duration) / CMTimeGetSeconds(frame));
        // A 64-bit value times a 32-bit timescale needs up to 96 bits, so the product is formed in
        // 128 bits and cannot overflow.
        const __int128 numerator = static_cast<__int128>(_timeRange.duration.value) * frame.timescale;
        const __int128 denominator = static_cast<__int128>(_timeRange.duration.timescale) * frame.value;
        // A frame duration of zero gives a zero denominator, so the exact division is left out and
        // the check on the floating-point result decides.
        if (denominator > 0 && numerator >= 0)
            frames = static_cast<double>(numerator / denominator);
        // A count the frame counter cannot hold is as good as no count.
        if (std::isfinite(frames) && frames >= 0.0 && frames <= 4294967295.0) {
            _settings->duration = static_cast<std::uint32_t>(frames);
            return;
        }
    }
    std::printf("QVScene::setTimeRange range is not numeric, setting num frames to 1.\n");
    std::fflush(stdout);
    _settings->duration = 1;
}

// A saved play mode of -1 means ordinary playback; with another value the play-around range is in
// force. The lock covers both the mode and the range, so the range returned belongs to the mode
// that was read.
KWTimeRange QVScene::getPlayRange() const
{
    std::lock_guard<KWSpinLock> hold(_playRangeLock);
    return _savedPlayMode.load(std::memory_order_relaxed) == -1 ? _playRange : _playAroundRange;
}

void QVScene::setPlayRange(const KWTimeRange& range)
{
    std::lock_guard<KWSpinLock> hold(_playRangeLock);
    // The same choice as in getPlayRange, so a range set in one mode is read back in that mode and
    // the other range is untouched.
    KWTimeRange& target = _savedPlayMode.load(std::memory_order_relaxed) == -1 ? _playRange : _playAroundRange;
    if (&range != &target)
        target = range;
}

KWTimeRange QVScene::getPlayAroundRange() const
{
    std::lock_guard<KWSpinLock> hold(_playRangeLock);
    return _playAroundRange;
}

void QVScene::setPlayAroundRange(const KWTimeRange& range)
{
    std::lock_guard<KWSpinLock> hold(_playRangeLock);
    _playAroundRange = range;
}

void QVScene::setSavedPlayMode(std::int32_t mode)
{
    // Taking the range lock keeps the mode from changing while getPlayRange or setPlayRange is
    // choosing a range by it.
    std::lock_guard<KWSpinLock> hold(_playRangeLock);
    _savedPlayMode.store(mode, std::memory_order_release);
}

// The origin is the middle of the scene, so a 1920 by 1080 scene gives a corner at -960, -540. A
// null rectangle is ignored.
void QVScene::getSceneBounds(KWRect<double>* rect) const
{
    if (!rect)
        return;
    rect->x = -_settings->width / 2.0;
    rect->y = -_settings->height / 2.0;
    rect->width = _settings->width;
    rect->height = _settings->height;
}

double QVScene::getPixelAspectRatio() const { return _settings->pixelAspectRatio; }

void QVScene::setPixelAspectRatio(double ratio)
{
    // Read before it is overwritten, since the loop needs it to tell which groups were following
    // the scene.
    const double old = _settings->pixelAspectRatio;
    _settings->pixelAspectRatio = ratio;
    for (QVSceneNode* node : _rootNodes) {
        auto* group = dynamic_cast<QVGroup*>(node);
        // Only top-level groups that had the old ratio follow the change. Going from 1.0 to 1.5, a
        // group at 1.0 becomes 1.5 and one at 2.0 keeps its own. The tolerance absorbs rounding.
        if (group && !group->getParent() && std::fabs(group->getPixelAspectRatio() - old) < 1e-7)
            group->setPixelAspectRatio(ratio);
    }
}

double QVScene::getTargetDisplayAspectRatio() const { return _settings->getTargetDisplayAspectRatio(); }

// Changes the display aspect and carries it through to image elements, nodes and the project's
// widget. It returns false with nothing altered if the settings refuse the ratio; changed reports
// whether the settings were replaced, which can be true even when the widget then returns false.
bool QVScene::setTargetDisplayAspectRatio(double ratio, bool fromRig, bool* changed)
{
    if (changed)
        *changed = false;
    // The settings work out the new width (and refuse a ratio, height or
    // pixel aspect that gives none); the undo step records the settings as
    // they were, so the change is made on a copy first.
    const double current = getTargetDisplayAspectRatio();
    QVSceneSettings next(*_settings);
    if (!next.setTargetDisplayAspectRatio(ratio))
        return false;
    if (changed)
        *changed = true;
    // Must come before the assignment below, because it reads the scene's settings as they are at
    // this moment.
    qvSceneDocument::addSceneSettingsUndo(_document, *this);
    *_settings = next;
    for (auto it = begin_t<QVImageElement>(); it != end_t<QVImageElement>(); ++it) {
        QVImageElement* element = *it;
        if (element && (element->isInputSource() || element->isPassthroughPlaceholder() ||
                        (element->isBackgroundDropZone() && element->useDisplayAspect()))) {
            // The element is recorded for undo before its fit is reset, and it gets both the old
            // and the new ratio so that it can work out the difference.
            element->addToUndo(KWString(), 0);
            element->resetFitModeToSceneDims(current, ratio);
        }
    }
    for (auto it = begin(); it != end(); ++it)
        if (*it)
            (*it)->didChangeDisplayAspectRatio();
    // The loop ends at the first project node it meets, since both paths through its body return.
    for (auto it = begin_t<QVProjectNode>(); it != end_t<QVProjectNode>(); ++it) {
        if (!*it)
            continue;
        if (QVRigWidgetAspectRatio* widget = (*it)->getAspectRatioWidget())
            return widget->setTargetDisplayAspectRatio(ratio, fromRig);
        // Without its widget the project takes the switch as the widget would.
        return true;
    }
    return true;
}

// =============================================================================================
// Locks
// =============================================================================================

bool QVScene::isLocked() const { return _rootChannel.isLocked(true); }

void QVScene::lock() { _rootChannel.lock(true, true); }

void QVScene::unlock() { _rootChannel.lock(false, true); }

// Adds to the set without clearing it. IDs are gathered instead of pointers, so the result can be
// used after nodes have been deleted.
void QVScene::getLockedAncestorsIncludingSelf(QVSceneNode* node, std::set<std::uint32_t>* ids)
{
    if (!node || !ids)
        return;
    if (node->isLocked(false))
        ids->insert(node->getInstanceID());
    if (node->isAnyAncestorLocked()) {
        for (QVSceneNode* parent = node->getParent(); parent; parent = parent->getParent())
            if (parent->isLocked(false))
                ids->insert(parent->getInstanceID());
    }
}

// Lifts the locks on a node and its ancestors for the time of the block and then puts back exactly
// those it lifted. With a null node the block is not run.
void QVScene::unlockIncludingAncestorsThenCallBlockThenRestoreLocks(QVSceneNode* node,
                                                                    const std::function<void()>& block)
{
    if (!node)
        return;
    std::set<std::uint32_t> ids;
    getLockedAncestorsIncludingSelf(node, &ids);
    for (std::uint32_t id : ids)
        if (QVSceneNode* locked = getNode(id))
            locked->unlock();
    if (block)
        block();
    // The nodes are looked up again, since the block may have deleted some of them.
    for (std::uint32_t id : ids)
        if (QVSceneNode* locked = getNode(id))
            locked->lock();
}

// =============================================================================================
// Settings access and colour
// =============================================================================================

void QVScene::getExportSettings(QVExportSettings& out) const { out = *_exportSettings; }

void QVScene::setExportSettings(const QVExportSettings* in)
{
    if (in)
        *_exportSettings = *in;
}

void QVScene::copyExportSettings(QVExportSettings& to, const QVExportSettings* from) const
{
    if (from)
        to = *from;
}

void QVScene::publishChannel(const QVChannelBase* channel, bool publish)
{
    auto* target = const_cast<QVChannelBase*>(channel);
    if (publish)
        _publishSettings->addChannel(target);
    else
        _publishSettings->removeChannel(target);
    // Sent for publishing and for withdrawing alike.
    postNotification(0x8000000);
}

bool QVScene::isChannelPublished(const QVChannelBase* channel) const
{
    return _publishSettings->isChannelPublished(channel);
}

// Reads and writes of the working gamut share _gamutMutex, so another thread cannot read it in the
// middle of a change.
KWWorkingGamutValue QVScene::getWorkingGamut() const
{
    KWLockGuard guard(_gamutMutex);
    return _settings->workingGamut;
}

void QVScene::setWorkingGamut(KWWorkingGamutValue gamut)
{
    KWLockGuard guard(_gamutMutex);
    _settings->workingGamut = gamut;
}

KWColorGamutValue QVScene::getViewGamut() const { return _settings->viewGamut; }

void QVScene::setViewGamut(KWColorGamutValue gamut) { _settings->viewGamut = gamut; }

// A view gamut of -1 means that the view follows the working gamut, so callers of this method get
// the gamut derived from it instead of -1.
KWColorGamutValue QVScene::getSanitizedViewGamut() const
{
    KWLockGuard guard(_gamutMutex);
    // The working gamut is read directly, because the mutex that getWorkingGamut would take is
    // already held here.
    if (_settings->viewGamut == -1)
        return KWGetColorGamut(_settings->workingGamut);
    return _settings->viewGamut;
}

// A render model of type 1 brings its own working space; for the other types the space follows
// from the scene's working gamut.
KWColorSpaceHandle QVScene::getWorkingColorSpace() const
{
    if (_renderModel.getType() == 1)
        return _renderModel.getWorkingColorSpace();
    return KWGetWorkingColorSpace(getWorkingGamut());
}

double QVScene::getBlendingGamma() const { return _renderModel.getBlendingGamma(); }

// Records the slot first and appends second, so the slot number is the size before the append.
// Null and repeated simulators are ignored.
void QVScene::addSimulator(QVCPPObserver* simulator)
{
    if (!simulator || !_simulatorSlots.emplace(simulator, _simulators.size()).second)
        return;
    _simulators.push_back(simulator);
}

// Leaves a null in the list instead of closing the gap, so the slots of the other simulators stay
// valid and removal does not move them each time.
void QVScene::removeSimulator(QVCPPObserver* simulator)
{
    const auto found = _simulatorSlots.find(simulator);
    if (found == _simulatorSlots.end())
        return;
    _simulators[found->second] = nullptr;
    _simulatorSlots.erase(found);
    ++_simulatorHoles;
    // Compacts only with at least 64 holes that make up half the list or more. With 64 holes, a
    // list of 100 is compacted to 36, while a list of 200 waits until it has 100 holes.
    if (_simulatorHoles < 64 || _simulatorHoles * 2 < _simulators.size())
        return;
    _simulators.erase(std::remove(_simulators.begin(), _simulators.end(), nullptr), _simulators.end());
    _simulatorHoles = 0;
    // Compacting moved the entries, so each slot number is written again; the order of the
    // simulators is unchanged.
    for (std::size_t slot = 0; slot < _simulators.size(); ++slot)
        _simulatorSlots[_simulators[slot]] = slot;
}

// Returns a copy without the holes, in the order of adding. The destructor depends on the copy, as
// a simulator told to leave may remove itself from the scene's list during the loop.
std::vector<QVCPPObserver*> QVScene::getSimulators() const
{
    std::vector<QVCPPObserver*> simulators;
    simulators.reserve(_simulatorSlots.size());
    for (QVCPPObserver* simulator : _simulators)
        if (simulator)
            simulators.push_back(simulator);
    return simulators;
}

// Null slots need no test of their own: a dynamic_cast of null gives null, so they fall through
// both branches.
void QVScene::invalidateSimulatorCaches()
{
    // Observers that are neither system nor object simulators are skipped.
    for (QVCPPObserver* observer : _simulators)
        if (auto* simulator = dynamic_cast<QVObjectSimulator*>(observer))
            simulator->dirtyCache();
        else if (auto* system = dynamic_cast<QVSystemSimulator*>(observer))
            system->invalidateCache();
}

void QVScene::dirty()
{
    for (auto it = begin(); it != end(); ++it)
        if (*it)
            (*it)->dirty();
}

void QVScene::willModifyChannel(const QVChannelBase* channel, std::uint32_t flags)
{
    qvSceneDocument::willModifyChannel(_document, channel, flags);
}

void QVScene::postNotification(std::uint32_t flags) { qvSceneDocument::postNotification(_document, flags); }

// =============================================================================================
// Dependencies
// =============================================================================================

void QVScene::linkEdge(std::uint32_t id, std::uint32_t dependantID, EdgeReason reason, std::uint32_t channelID)
{
    if (testFlag(kFlagDependenciesSuspended))
        return;
    EdgeReasons& reasons = _dependsOn[dependantID][id];
    const bool isNew = reasons.count() == 0;
    switch (reason) {
    case EdgeReason::Explicit:
        ++reasons.explicitCount;
        break;
    case EdgeReason::Structural:
        reasons.structural = true;
        break;
    case EdgeReason::Reference: {
        // The channel IDs are kept sorted and unique, so recording the same reference twice
        // changes nothing. Explicit additions are counted instead and need as many removals.
        auto at = std::lower_bound(reasons.references.begin(), reasons.references.end(), channelID);
        if (at == reasons.references.end() || *at != channelID)
            reasons.references.insert(at, channelID);
        break;
    }
    }
    if (!isNew)
        return;
    // The forward map and the lock groups change only with the first reason; later ones merely
    // keep the edge alive.
    _dependencyGraph[id].insert(dependantID);
    // An edge affects the locking groups only if both its ends can hold a lock, so other edges
    // avoid the cost of regrouping.
    if (getLockHolder(id) && getLockHolder(dependantID))
        computeLockDependencies();
}

// Takes back one reason and removes the edge when none is left. It works even while dependencies
// are suspended, and an edge or reason that was never recorded is ignored.
void QVScene::unlinkEdge(std::uint32_t id, std::uint32_t dependantID, EdgeReason reason, std::uint32_t channelID)
{
    auto reverse = _dependsOn.find(dependantID);
    if (reverse == _dependsOn.end())
        return;
    auto found = reverse->second.find(id);
    if (found == reverse->second.end())
        return;
    EdgeReasons& reasons = found->second;
    switch (reason) {
    case EdgeReason::Explicit:
        if (reasons.explicitCount > 0)
            --reasons.explicitCount;
        break;
    case EdgeReason::Structural:
        reasons.structural = false;
        break;
    case EdgeReason::Reference: {
        auto at = std::lower_bound(reasons.references.begin(), reasons.references.end(), channelID);
        if (at != reasons.references.end() && *at == channelID)
            reasons.references.erase(at);
        break;
    }
    }
    // The edge stays while another reference, the containment or another
    // addition still needs it.
    if (reasons.count() > 0)
        return;
    // This also destroys the reasons referred to above, so they must not be used after this line.
    // Both maps lose the edge, and entries that become empty are erased.
    reverse->second.erase(found);
    if (reverse->second.empty())
        _dependsOn.erase(reverse);
    auto entry = _dependencyGraph.find(id);
    if (entry != _dependencyGraph.end()) {
        entry->second.erase(dependantID);
        if (entry->second.empty())
            _dependencyGraph.erase(entry);
    }
    if (getLockHolder(id) && getLockHolder(dependantID))
        computeLockDependencies();
}

// With a channel the edge is tied to that channel, without one it is counted. Removal must
// therefore pass the same channel, or it takes back a different reason.
void QVScene::addNodeDependency(std::uint32_t id, std::uint32_t dependantID, const QVChannelBase* via)
{
    if (via)
        linkEdge(id, dependantID, EdgeReason::Reference, via->getID());
    else
        linkEdge(id, dependantID, EdgeReason::Explicit, 0);
}

void QVScene::removeNodeDependency(std::uint32_t id, std::uint32_t dependantID, const QVChannelBase* via)
{
    if (via)
        unlinkEdge(id, dependantID, EdgeReason::Reference, via->getID());
    else
        unlinkEdge(id, dependantID, EdgeReason::Explicit, 0);
}

// Links a node to its parent, which depends on it, and then gathers the references found in its
// channels.
void QVScene::addAllDependencies(QVSceneNode* node)
{
    if (!node || testFlag(kFlagDependenciesSuspended))
        return;
    if (QVSceneNode* parent = node->getParent())
        linkEdge(node->getInstanceID(), parent->getInstanceID(), EdgeReason::Structural, 0);
    addAllDependencies(node->getRootChannel(), node->getInstanceID());
}

namespace {

// These references must point to a registered object before an edge is recorded; picker references
// need not.
bool isSceneNodeReference(const QVChannelBase* channel)
{
    return dynamic_cast<const QVChanSceneNodeRef*>(channel) != nullptr;
}

/// The reference classes whose targets are dependency edges, told apart by
/// C++ class (subclasses included) wherever edges are added or removed.
bool isReferenceClass(const QVChannelBase* channel)
{
    return isSceneNodeReference(channel) || dynamic_cast<const QVChanObjectRefWithPicker*>(channel) != nullptr;
}

/// The factory test kept for clearing refused references.
bool isReferenceFactory(const QVChannelBase* channel)
{
    QVFactory* factory = channel->getFactory();
    return factory && (factory->isKindOfClass(QVChanSceneNodeRef_Factory::kClassID) ||
                       factory->isKindOfClass(QVChanObjectRefWithPicker_Factory::kClassID));
}

} // namespace

// Walks a channel folder and records an edge for each permitted reference, on behalf of the object
// with this ID. It also clears references that their own rules refuse, so it can change channels
// as well as the graph.
void QVScene::addAllDependencies(QVChannelFolder* folder, std::uint32_t id)
{
    if (!folder || testFlag(kFlagDependenciesSuspended) || folder->getNumberOfChildren() == 0)
        return;
    const std::vector<QVChannelBase*> children = folder->getChildren();
    for (QVChannelBase* child : children) {
        if (!child)
            continue;
        // A flag word never decides a class: the object-root mark counts on
        // folders only.
        if (child->isFolder() && child->testFlag(kQVChannelFlagObjectRoot)) {
            auto* inner = static_cast<QVChannelFolder*>(child);
            const std::uint32_t innerID = child->getID();
            // A nested object becomes a source for the outer one, and what lies inside it is
            // recorded under its own ID. The outer object thus reaches those references through
            // the inner one.
            linkEdge(innerID, id, EdgeReason::Structural, 0);
            addAllDependencies(inner, innerID);
        } else if (child->isFolder()) {
            // isFolder answers as a cast to a folder would, more cheaply.
            addAllDependencies(static_cast<QVChannelFolder*>(child), id);
        } else if (auto* reference = dynamic_cast<QVChanObjectManipRef*>(child)) {
            // Clearing refused references keeps the factory test of the
            // reference classes (a copied tracker reference starts refusing
            // its own node); edges are recorded by C++ class, as removal does.
            const bool byFactory = isReferenceFactory(child);
            const bool byClass = isReferenceClass(child);
            if (!byFactory && !byClass)
                continue;
            // A target of 0 means that the reference is empty; it gives no edge and is not
            // cleared.
            const std::uint32_t target = qvSceneReference::targetOf(reference);
            QVObjectManipulator* object = target ? getObject(target) : nullptr;
            const bool mustResolve = isSceneNodeReference(child);
            // A scene-node reference whose target is not registered gets no edge, while a picker
            // reference may still get one by ID alone if its rules allow it.
            const bool allowed = target && qvSceneReference::mayReference(reference, object) && (!mustResolve || object);
            if (allowed) {
                if (byClass)
                    addNodeDependency(target, id, child);
            } else if (byFactory && object && !qvSceneReference::mayReference(reference, object)) {
                // Cleared only when the target exists and is refused. A target that is merely
                // missing may be registered later, so such a reference keeps it.
                qvSceneReference::clear(reference);
            }
        }
    }
}

// Removes the object from the graph in both directions: first as something others depend on, then
// as a dependant. The reasons are dropped together with the edges, however many there were.
void QVScene::removeAllDependencies(std::uint32_t id)
{
    eraseDependencyEntry(id);
    auto reverse = _dependsOn.find(id);
    if (reverse == _dependsOn.end())
        return;
    for (const auto& [key, count] : reverse->second) {
        auto entry = _dependencyGraph.find(key);
        if (entry == _dependencyGraph.end())
            continue;
        entry->second.erase(id);
        if (entry->second.empty())
            _dependencyGraph.erase(entry);
    }
    _dependsOn.erase(reverse);
}

// Mirrors addAllDependencies over the channels. It goes by the target each reference holds now, so
// an edge recorded for an earlier target is not touched by this walk.
void QVScene::removeAllDependencies(QVChannelFolder* folder, std::uint32_t id)
{
    if (!folder)
        return;
    const std::vector<QVChannelBase*> children = folder->getChildren();
    for (QVChannelBase* child : children) {
        if (!child)
            continue;
        if (child->isFolder() && child->testFlag(kQVChannelFlagObjectRoot)) {
            const std::uint32_t innerID = child->getID();
            // A nested object has its own entries in both maps, which are removed before its
            // channels are walked.
            removeAllDependencies(innerID);
            removeAllDependencies(static_cast<QVChannelFolder*>(child), innerID);
        } else if (auto* subFolder = dynamic_cast<QVChannelFolder*>(child)) {
            removeAllDependencies(subFolder, id);
        } else if (auto* reference = dynamic_cast<QVChanObjectManipRef*>(child)) {
            if (!isReferenceClass(child))
                continue;
            if (const std::uint32_t target = qvSceneReference::targetOf(reference))
                removeNodeDependency(target, id, child);
        }
    }
}

void QVScene::removeAllDependencies(QVSceneNode* node)
{
    if (!node)
        return;
    removeAllDependencies(node->getInstanceID());
    removeAllDependencies(node->getRootChannel(), node->getInstanceID());
}

// Rebuilds the graph from the root nodes' channels, so only edges that can be read from the
// channel tree come back. While dependencies are suspended the graph is left empty.
void QVScene::recalcDependencies()
{
    const bool saved = _lockDependenciesEnabled;
    // Turned off so that the locks are grouped once at the end and not for each new edge; the
    // saved value is put back first, so a scene being destroyed still skips the grouping.
    _lockDependenciesEnabled = false;
    _dependencyGraph.clear();
    _dependsOn.clear();
    for (QVSceneNode* root : _rootNodes) {
        if (!root || testFlag(kFlagDependenciesSuspended))
            continue;
        if (QVSceneNode* parent = root->getParent())
            linkEdge(root->getInstanceID(), parent->getInstanceID(), EdgeReason::Structural, 0);
        addAllDependencies(root->getRootChannel(), root->getInstanceID());
    }
    _lockDependenciesEnabled = saved;
    computeLockDependencies();
}

// Points into the graph itself, so the set must not be kept across a change of edges. Null means
// no dependants; a returned set is not empty, because emptied entries are erased.
const std::set<std::uint32_t>* QVScene::getDependantNodes(std::uint32_t id) const
{
    auto entry = _dependencyGraph.find(id);
    return entry == _dependencyGraph.end() ? nullptr : &entry->second;
}

// Collects direct and indirect references. The output set also marks what was visited, which ends
// the walk on cycles; IDs already in it when the call is made are not followed. The starting ID
// appears only if a cycle leads back to it.
void QVScene::getReferencedNodes(std::uint32_t id, std::set<std::uint32_t>* out) const
{
    if (!out)
        return;
    // Depth first with an explicit stack, so that long chains cannot
    // overflow the thread's stack.
    std::vector<std::uint32_t> stack{id};
    while (!stack.empty()) {
        const std::uint32_t current = stack.back();
        stack.pop_back();
        auto found = _dependsOn.find(current);
        if (found == _dependsOn.end())
            continue;
        // Pushed in descending order so that ascending IDs are visited first.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
            if (out->insert(it->first).second)
                stack.push_back(it->first);
    }
}

// Goes one step only, and adds to the set without clearing it.
void QVScene::getImmediatelyReferencedNodes(std::uint32_t id, std::set<std::uint32_t>* out) const
{
    if (!out)
        return;
    auto found = _dependsOn.find(id);
    if (found == _dependsOn.end())
        return;
    for (const auto& [key, count] : found->second)
        out->insert(key);
}

// Adds up the static hashes of the directly referenced nodes; deeper ones are left to each node's
// own hash. Nodes in the visited list are skipped, which stops nodes that refer to each other from
// recursing. With no references the hash stays at its initial value.
KWHash128 QVScene::getReferencedNodesStaticHash(std::uint32_t id, KWSerializerWriteStream& stream,
                                                QVObjectList& visited)
{
    std::set<std::uint32_t> referenced;
    getImmediatelyReferencedNodes(id, &referenced);
    KWHash128 hash{};
    // The set gives the IDs in ascending order, so the stream and the visited list, shared from
    // node to node, are met in the same order each time.
    for (std::uint32_t nodeID : referenced)
        if (QVSceneNode* node = getNode(nodeID); node && !node->isInObjectList(visited))
            hash += node->getStaticHash(stream, visited);
    return hash;
}

KWHash128 QVScene::getReferencedNodesHashForState(std::uint32_t id, KWSerializerWriteStream& stream,
                                                  const QVRenderParams& params, QVObjectList& visited,
                                                  const QVSceneNode* activeParent)
{
    std::set<std::uint32_t> referenced;
    getImmediatelyReferencedNodes(id, &referenced);
    KWHash128 hash{};
    for (std::uint32_t nodeID : referenced) {
        QVSceneNode* node = getNode(nodeID);
        if (!node)
            continue;
        // Only children of the given parent are tested for being active at the render time. A
        // referenced node elsewhere counts whether active or not.
        if (activeParent && node->getParent() == activeParent &&
            !node->isActiveAtTime(params.getTime(), false, true, true))
            continue;
        if (!node->isInObjectList(visited))
            hash += node->getHashForState(stream, params, visited);
    }
    return hash;
}

// Collects clones of an object, clones of those clones, and clones of what a group contains. If C1
// clones X and C2 clones C1, asking for X gives both, provided C1 is itself an image node.
void QVScene::getCloneNodes(std::uint32_t id, std::set<std::uint32_t>* out)
{
    if (!out)
        return;
    QVObjectManipulator* object = getObject(id);
    if (!dynamic_cast<QVImageNode*>(object))
        return;
    for (auto it = begin_t<QVCloneGenerator>(); it != end_t<QVCloneGenerator>(); ++it) {
        QVCloneGenerator* clone = *it;
        // The source is converted to the base type first, so that both pointers refer to the same
        // base before they are compared.
        if (!clone || static_cast<QVObjectManipulator*>(clone->getSourceNode()) != object)
            continue;
        // Recursing only for newly added IDs ends the search when clones form a loop.
        if (out->insert(clone->getInstanceID()).second)
            getCloneNodes(clone->getInstanceID(), out);
    }
    if (auto* group = dynamic_cast<QVGroup*>(object))
        for (QVSceneNode* child : group->descendantList())
            if (child)
                getCloneNodes(child->getInstanceID(), out);
}

// Takes out an object and, for a group, its whole subtree, so that objects do not count as clones
// of themselves when they are handled together.
void QVScene::removeFromCloneNodes(std::uint32_t id, std::set<std::uint32_t>* out)
{
    if (!out)
        return;
    out->erase(id);
    if (auto* group = dynamic_cast<QVGroup*>(getObject(id)))
        for (QVSceneNode* child : group->descendantList())
            if (child)
                removeFromCloneNodes(child->getInstanceID(), out);
}

void QVScene::cleanUpCloneNodes(const std::vector<std::uint32_t>& ids, std::set<std::uint32_t>* out)
{
    for (std::uint32_t id : ids)
        removeFromCloneNodes(id, out);
}

// Number of reasons that keep the edge, not the number of edges; 0 means that there is none.
std::uint32_t QVScene::getDependencyCount(std::uint32_t id, std::uint32_t dependantID) const
{
    auto reverse = _dependsOn.find(dependantID);
    if (reverse == _dependsOn.end())
        return 0;
    auto found = reverse->second.find(id);
    return found == reverse->second.end() ? 0 : found->second.count();
}

// =============================================================================================
// Locking groups
// =============================================================================================

void QVScene::computeLockDependencies()
{
    if (_isLoading || _isCopying || !_lockDependenciesEnabled)
        return;
    // Renders and evaluations are stopped first, because regrouping changes which mutex the
    // holders share.
    abortRenders(true);
    RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_evalQueueID, true);
    std::vector<QVLocking*> holders;
    for (auto it = begin(); it != end(); ++it) {
        QVSceneNode* node = *it;
        if (!node)
            continue;
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* holder = dynamic_cast<QVLocking*>(behavior))
                holders.push_back(holder);
        if (auto* holder = dynamic_cast<QVLocking*>(node))
            holders.push_back(holder);
    }
    rebuildLockingGroups(holders);
}

// After the base class has dropped its groups, each holder gives up its share of the group mutex,
// so none stays tied to a group that no longer exists.
void QVScene::clearLockingGroups()
{
    QVLockingScene::clearLockingGroups();
    for (auto it = begin(); it != end(); ++it) {
        QVSceneNode* node = *it;
        if (!node)
            continue;
        if (auto* holder = dynamic_cast<QVLocking*>(node))
            holder->getGroupMutex().reset();
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* holder = dynamic_cast<QVLocking*>(behavior))
                holder->getGroupMutex().reset();
    }
}

// =============================================================================================
// The interfaces the object and lock code ask of the scene
// =============================================================================================

void QVScene::getDependants(std::uint32_t instanceID, std::vector<QVObjectManipulator*>& dependants)
{
    const std::set<std::uint32_t>* ids = getDependantNodes(instanceID);
    if (!ids)
        return;
    for (std::uint32_t id : *ids)
        if (QVObjectManipulator* object = getObject(id))
            dependants.push_back(object);
}

// Picks the objects whose names a new name is compared with: effects or behaviours of the same
// node, masks of the same parent, or nodes made by the same factory. The list can contain the
// object itself.
void QVScene::getNamingCandidates(const QVObjectManipulator& object, std::vector<QVObjectManipulator*>& candidates)
{
    auto* mutableObject = const_cast<QVObjectManipulator*>(&object);
    QVSceneNode* node = mutableObject->getSceneNode();
    if (dynamic_cast<const QVEffect*>(&object)) {
        if (node)
            candidates.insert(candidates.end(), node->getEffects().begin(), node->getEffects().end());
        return;
    }
    if (dynamic_cast<const QVBehavior*>(&object)) {
        if (node)
            candidates.insert(candidates.end(), node->getBehaviors().begin(), node->getBehaviors().end());
        return;
    }
    // Tested after effects and behaviours, because their scene node may be a mask and they would
    // then be compared with masks.
    if (node && node->isMask() && node->getParent()) {
        candidates.insert(candidates.end(), node->getParent()->maskList().begin(),
                          node->getParent()->maskList().end());
        return;
    }
    // Every object whose scene node the same factory made: the nodes, and
    // their behaviours and filters with them; footage keeps its own names.
    QVFactory* factory = node ? node->getFactory() : object.getFactory();
    for (auto it = begin(); it != end(); ++it) {
        QVSceneNode* other = *it;
        if (!other || other->getFactory() != factory || dynamic_cast<QVFootage*>(other))
            continue;
        candidates.push_back(other);
        candidates.insert(candidates.end(), other->getBehaviors().begin(), other->getBehaviors().end());
        candidates.insert(candidates.end(), other->getEffects().begin(), other->getEffects().end());
    }
}

// Gives null for an unknown ID and for an object that cannot hold a lock; linkEdge and unlinkEdge
// use this to decide whether regrouping is needed.
QVLocking* QVScene::getLockHolder(std::uint32_t objectID) { return dynamic_cast<QVLocking*>(getObject(objectID)); }

QVSceneNode* QVScene::getParentNode(QVSceneNode* node) { return node ? node->getParent() : nullptr; }

void QVScene::getBehaviors(QVSceneNode* node, std::vector<QVObjectManipulator*>& behaviors)
{
    if (node)
        behaviors.insert(behaviors.end(), node->getBehaviors().begin(), node->getBehaviors().end());
}

// Lists the elements directly inside a group and does not go into nested groups. For other nodes,
// and for null, it adds nothing.
void QVScene::getDescendantElements(QVSceneNode* node, std::vector<QVSceneNode*>& elements)
{
    if (!dynamic_cast<QVGroup*>(node))
        return;
    for (QVSceneNode* child : node->descendantList())
        if (dynamic_cast<QVElement*>(child))
            elements.push_back(child);
}

// =============================================================================================
// Render node face
// =============================================================================================

void QVScene::getBounds(KWRect<double>* rect, const QVRenderState&) { getSceneBounds(rect); }

double QVScene::getPixelAspectRatioRN() { return getPixelAspectRatio(); }
