/*
 * Answers requests for a many-body state at a given time from cached arrays, stepping forward to
 * that time when there is no exact hit. getState picks the starting array, either a copy of a
 * cached one or one built at the first frame, and stepTo carries it on with a solve, collisions,
 * additions, reaping and caching for each frame, plus a shortened step for a time between frames.
 * Cached arrays are shared with callers, so stepping works on private copies. Changes in the scene
 * only set _cacheDirty, and the next look-up empties the lists and reports a miss. The hash
 * functions at the end fold the system's behaviours into a client's hash.
 */
#include <Talvex/Behaviors/QVSystemSimulator.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAlignSimBehavior.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Behaviors/QVSimulatedSystem.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/Log.h>

#include <mutex>
#include <set>
#include <string>
#include <typeinfo>

namespace {

/// Resizes to n elements: default elements appended, surplus ones destroyed
/// at the end.
void resizeTo(QVSimStateArray& array, std::size_t n) { array.elements.resize(n); }

} // namespace

// The system is held as a plain pointer and must outlive the simulator, because the destructor
// still calls it. _cacheDirty starts out true, so the first look-up flushes and misses.
QVSystemSimulator::QVSystemSimulator(QVSimulatedSystem* system) : _system(system) {}

QVSystemSimulator::~QVSystemSimulator()
{
    // A simulator destroyed while still in a scene leaves no dangling
    // observer behind.
    if (QVScene* scene = _scene.load())
        willRemoveFromScene(scene);
    flushCache(true, false);
}

// ---- Scenes and notifications ------------------------------------------------------------------

void QVSystemSimulator::didAddToScene(QVScene* scene)
{
    if (!scene)
        return;
    QVDocument* document = scene->getDocument();
    _document.store(document);
    _scene.store(scene);
    // The scene pointer is stored before the observer is registered, so a notification that
    // arrives at once already finds the scene.
    if (document)
        document->addCPPObserver(this, 1000);
    scene->addSimulator(this);
}

void QVSystemSimulator::willRemoveFromScene(QVScene* scene)
{
    if (!scene)
        return;
    QVDocument* document = scene->getDocument();
    _document.store(document);
    if (document)
        document->removeCPPObserver(this);
    scene->removeSimulator(this);
    _scene.store(nullptr);
}

void QVSystemSimulator::invalidateCache()
{
    std::lock_guard lock(_cacheMutex);
    _cacheDirty = true;
}

void QVSystemSimulator::notify(unsigned int flags)
{
    if (_system->simIsFlushingSuppressed())
        return;
    // A bit of 0x9810 marks the caches stale without asking what changed, and this test comes
    // first: 0x14 matches through 0x10 and returns before the channel look-up, although its 0x4
    // bit would qualify there. Flags in neither mask, such as 0x1, change nothing.
    if (flags & 0x9810u) {
        invalidateCache();
        return;
    }
    if (!(flags & 0xCu))
        return;
    // The document that holds the scene now (a scene may change documents).
    QVScene* current = _scene.load();
    QVDocument* document = current ? current->getDocument() : _document.load();
    // Without a document there is no list of modified channels to narrow the change down, so the
    // caches count as stale.
    if (!document) {
        invalidateCache();
        return;
    }
    std::vector<QVChannelRef> modified;
    if (QVNotificationManager* manager = document->getNotificationManager())
        modified = manager->getModifiedChannels();
    else
        modified = document->getLastModifiedChannels();
    QVScene* scene = _scene.load();
    std::set<std::uint32_t> ids;
    // Each modified channel is traced to its owner and then to that object's node, and a null link
    // drops the channel. Without a scene there is no root channel to resolve against and the set
    // stays empty. Several changed channels of one node give a single ID.
    for (const QVChannelRef& ref : modified) {
        const QVChannelBase* channel = scene ? ref.getChannel(scene->getRootChannel()) : nullptr;
        QVObjectManipulator* owner = channel ? channel->getObjectManipulator() : nullptr;
        QVSceneNode* node = owner ? owner->getSceneNode() : nullptr;
        if (!node)
            continue;
        ids.insert(node->getInstanceID());
        // A widget's value moves the nodes it rigs.
        if (auto* widget = dynamic_cast<QVRigWidget*>(node))
            widget->getRiggedNodeIDs(ids);
    }
    if (_system->simDoesDependOnSceneNodes(ids))
        invalidateCache();
}

// ---- Caches ------------------------------------------------------------------------------------

void QVSystemSimulator::flushLocked(bool updateBehaviors)
{
    // Holders of handed-out arrays keep theirs: only the cache's references
    // go.
    _recentStates.clear();
    _checkpoints.clear();
    _offFrameStates.clear();
    // The lists are already empty when the system and then the behaviours are called. The cache
    // lock is held during these calls, so they must not come back into a function that takes it,
    // such as invalidateCache.
    _system->simFlushedCache(this);
    if (updateBehaviors) {
        std::vector<QVSimulationBehavior*> behaviors;
        _system->simGetAllBehaviors(behaviors);
        for (QVSimulationBehavior* b : behaviors)
            b->updateCache();
    }
}

// With lock false the caller must already hold the cache lock, as flushIfDirtyLocked does. With
// lock true the state lock is taken first, so the flush waits for a computation running on another
// thread instead of emptying the lists between its steps.
void QVSystemSimulator::flushCache(bool lock, bool updateBehaviors)
{
    if (_system->simIsFlushingSuppressed())
        return;
    if (!lock) {
        flushLocked(updateBehaviors);
        return;
    }
    std::lock_guard state(_stateMutex);
    std::lock_guard cache(_cacheMutex);
    flushLocked(updateBehaviors);
}

bool QVSystemSimulator::flushIfDirtyLocked()
{
    if (!_cacheDirty)
        return false;
    flushCache(false, true);
    _cacheDirty = false;
    return true;
}

// Returns an exact hit or else an earlier state to step from, never a later one. For a request at
// frame 25 with recent states at 17 and 18, frame 18 is returned, since 7 frames is less than 10.
// The caller has to compare the time to tell the two cases apart.
QVSimStateArrayHandle QVSystemSimulator::getCachedState(const CMTime& t, const CMTime& frame)
{
    std::lock_guard lock(_cacheMutex);
    if (flushIfDirtyLocked())
        return nullptr;
    QVSimStateArrayHandle before;
    for (auto it = _recentStates.begin(); it != _recentStates.end(); ++it) {
        const CMTime& time = (*it)->time;
        if (time == t) {
            QVSimStateArrayHandle found = *it;
            // Splicing relinks the entry at the front without copying the array, which keeps it
            // furthest from the eviction at the back.
            _recentStates.splice(_recentStates.begin(), _recentStates, it);
            return found;
        }
        if (time < t && (!before || time > before->time))
            before = *it;
    }
    if (before && KW_CMTimeSaferSubtract(t, before->time) < CMTimeMultiply(frame, kStepWindowFrames))
        return before;
    // upper_bound finds the first checkpoint after t, so its predecessor is the last one at or
    // before t. With checkpoints at frames 0, 11 and 22, a request at frame 25 gets 22, and one at
    // frame 11 gets 11 itself, an exact hit.
    auto cp = _checkpoints.upper_bound(t);
    if (cp != _checkpoints.begin())
        return std::prev(cp)->second;
    // No checkpoint lies early enough, so a recent state outside the window is still used if there
    // is one; otherwise this is null and getState starts from the first frame.
    return before;
}

QVSimStateArrayHandle QVSystemSimulator::getNonFrameAlignedCachedState(const CMTime& t)
{
    // Only an exact time matches. These states end a shortened step, so they are never handed out
    // as a start for further stepping.
    std::lock_guard lock(_cacheMutex);
    if (flushIfDirtyLocked())
        return nullptr;
    for (auto it = _offFrameStates.begin(); it != _offFrameStates.end(); ++it)
        if ((*it)->time == t) {
            QVSimStateArrayHandle found = *it;
            _offFrameStates.splice(_offFrameStates.begin(), _offFrameStates, it);
            return found;
        }
    return nullptr;
}

namespace {

/// Puts a copy of array at the front of a most-recently-used list of at most
/// limit entries. An entry at the same time is replaced, not assigned in
/// place: someone may still be reading it.
void storeRecent(std::list<QVSimStateArrayHandle>& list, const QVSimStateArray& array, std::size_t limit)
{
    // Removing the entry of the same time first keeps the times unique and frees a slot, so a
    // replacement in a full list evicts nothing else.
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->time == array.time) {
            list.erase(it);
            break;
        }
    if (list.size() >= limit)
        list.pop_back();
    list.push_front(std::make_shared<QVSimStateArray>(array));
}

} // namespace

void QVSystemSimulator::cacheState(const QVSimStateArray& array, const CMTime& frame)
{
    if (!_system->simShouldCache())
        return;
    std::lock_guard lock(_cacheMutex);
    storeRecent(_recentStates, array, kMaxRecentStates);
    auto same = _checkpoints.find(array.time);
    if (same != _checkpoints.end()) {
        same->second = std::make_shared<QVSimStateArray>(array);
        return;
    }
    // Only the checkpoint before the new time is compared. Stepping on from a checkpoint at frame
    // 0, frames 1 to 10 are skipped because their gap is at most 10 frames, and frame 11 becomes
    // the next checkpoint.
    auto after = _checkpoints.lower_bound(array.time);
    if (after != _checkpoints.begin()) {
        const CMTime gap = KW_CMTimeSaferSubtract(array.time, std::prev(after)->first);
        if (gap <= CMTimeMultiply(frame, kStepWindowFrames))
            return;
    }
    _checkpoints.emplace(array.time, std::make_shared<QVSimStateArray>(array));
}

void QVSystemSimulator::cacheNonFrameAlignedState(const QVSimStateArray& array)
{
    if (!_system->simShouldCache())
        return;
    std::lock_guard lock(_cacheMutex);
    storeRecent(_offFrameStates, array, kMaxOffFrameStates);
}

namespace {

/// The times of a list of cached arrays.
template <class Arrays>
std::vector<CMTime> timesOf(const Arrays& arrays)
{
    // The caller holds the cache lock. The times are copied, so the result stays valid when the
    // lists change later.
    std::vector<CMTime> times;
    for (const auto& a : arrays)
        times.push_back(a->time);
    return times;
}

} // namespace

std::vector<CMTime> QVSystemSimulator::recentTimes()
{
    std::lock_guard lock(_cacheMutex);
    return timesOf(_recentStates);
}

std::vector<CMTime> QVSystemSimulator::offFrameTimes()
{
    std::lock_guard lock(_cacheMutex);
    return timesOf(_offFrameStates);
}

std::vector<CMTime> QVSystemSimulator::checkpointTimes()
{
    std::lock_guard lock(_cacheMutex);
    std::vector<CMTime> times;
    for (const auto& entry : _checkpoints)
        times.push_back(entry.first);
    return times;
}

bool QVSystemSimulator::isCacheDirty()
{
    std::lock_guard lock(_cacheMutex);
    return _cacheDirty;
}

// ---- The computation ---------------------------------------------------------------------------

void QVSystemSimulator::getState(const CMTime& t, QVSimStateArrayHandle* out, bool* isNew)
{
    std::lock_guard state(_stateMutex);
    const CMTime frame = _system->simGetSceneFrameDuration();
    const double dt = CMTimeGetSeconds(frame);
    // Splits t into a whole frame t0 and a remainder r. With frames of 1/30 s, t = 0.05 s is 1.5
    // frames, so t0 is 1/30 s and r is 1/60 s.
    const CMTime t0 = KW_CMTimeFloorToSampleDuration(t, frame);
    const CMTime r = KW_CMTimeSaferSubtract(t, t0);
    const bool offFrame = CMTimeCompare(r, kCMTimeZero) != 0;

    // Every frame from the first is stepped: a request too far away gets the
    // initial state rather than hours of stepping.
    const CMTime first = _system->simGetFirstFrame(t);
    const bool tooFar = t > first && KW_CMTimeGetSampleNumber(first, t, frame) > kMaxFramesSimulated;
    if (tooFar && !_warnedFarRequest.exchange(true))
        rt::Log::warning("system simulation not computed: the time " + std::to_string(CMTimeGetSeconds(t)) +
                         " s lies more than 16777216 frames after its first frame " +
                         std::to_string(CMTimeGetSeconds(first)) + " s; the initial state stands for it");

    // Nothing to simulate: the initial state answers every time, also when
    // a cached state lies nearer (stepping from it would simulate).
    const bool initialOnly = tooFar || !_system->simAnythingToSimulate();
    if (!initialOnly) {
        if (offFrame) {
            if (QVSimStateArrayHandle found = getNonFrameAlignedCachedState(t)) {
                // Frame states are cached before their local positions are computed, so a hit may
                // still have to fill them. This writes to the shared array, under the state lock
                // and at most once while its flag stays set.
                updateLocalCoords(*found);
                *out = std::move(found);
                *isNew = false;
                return;
            }
        }
        QVSimStateArrayHandle cached = getCachedState(t, frame);
        if (cached && cached->time == t) {
            updateLocalCoords(*cached);
            *out = std::move(cached);
            *isNew = false;
            return;
        }
        if (cached && _system->simShouldStepFromCache()) {
            // The cached array may be in use by other holders, so stepping starts from a copy. The
            // scratch array gets the same number of elements, as the solver writes one result per
            // body.
            auto cur = std::make_shared<QVSimStateArray>(*cached);
            auto scratch = std::make_shared<QVSimStateArray>(static_cast<unsigned int>(cached->elements.size()));
            cached.reset();
            *out = stepTo(std::move(cur), std::move(scratch), t0, r, frame, dt);
            *isNew = true;
            return;
        }
    }

    // Builds the state at the first frame: bodies are added, given their initial values and
    // filtered for dead ones. With 5 bodies added and 1 dead, cur ends up with 4 elements and
    // initial is cut to 4 as well, so that it can serve as the scratch array.
    auto initial = std::make_shared<QVSimStateArray>();
    initial->time = first;
    const int n = _system->simAddObjects(this, *initial, dt);
    accumInitialValues(*initial, n);
    auto cur = std::make_shared<QVSimStateArray>(static_cast<unsigned int>(initial->elements.size()));
    reapDeadObjects(*initial, *cur);
    resizeTo(*initial, cur->elements.size());
    cacheState(*cur, frame);
    // The result carries the time of the first frame, not t. The cache took its own copy, so cur
    // belongs to the caller alone.
    if (initialOnly) {
        updateLocalCoords(*cur);
        *out = std::move(cur);
        *isNew = true;
        return;
    }
    *out = stepTo(std::move(cur), std::move(initial), t0, r, frame, dt);
    *isNew = true;
}

QVSimStateArrayHandle QVSystemSimulator::stepTo(QVSimStateArrayHandle cur, QVSimStateArrayHandle scratch,
                                                const CMTime& t0, const CMTime& r, const CMTime& frame, double dt)
{
    // At the top of each round cur is a finished frame state and both arrays have equal length.
    // The loop advances because reapDeadObjects copies the time of scratch into cur.
    while (cur->time < t0) {
        scratch->localCoordsValid = false;
        midPointSolve(*cur, *scratch, frame, dt);
        bool collided = false;
        handleCollisions(*cur, *scratch, false, &collided);
        // Bodies are added after the solve and the collisions, so new ones take part in neither
        // for this frame.
        const int n = _system->simAddObjects(this, *scratch, dt);
        partialSolve(*scratch, n, frame);
        // cur must have room for the new bodies before the survivors are copied into it. With 4
        // bodies, 2 added and 1 dead, cur grows to 6 and shrinks to 5, and scratch then follows to
        // 5.
        resizeTo(*cur, scratch->elements.size());
        reapDeadObjects(*scratch, *cur);
        resizeTo(*scratch, cur->elements.size());
        cacheState(*cur, frame);
    }
    QVSimStateArrayHandle result;
    // The part-frame step only solves; collisions, additions and deaths happen on whole frames.
    // Its state goes into the off-frame list, which keeps the frame caches free of times between
    // frames.
    if (CMTimeCompare(r, kCMTimeZero) != 0) {
        scratch->localCoordsValid = false;
        midPointSolve(*cur, *scratch, r, CMTimeGetSeconds(r));
        cacheNonFrameAlignedState(*scratch);
        result = std::move(scratch);
    } else {
        result = std::move(cur);
    }
    updateLocalCoords(*result);
    return result;
}

void QVSystemSimulator::midPointSolve(QVSimStateArray& from, QVSimStateArray& to, const CMTime& step,
                                      double seconds)
{
    // The forces at the start carry a trial state to the middle of the step, and the forces found
    // there drive the full step from the start. For a 1/30 s step the middle lies 1/60 s in. The
    // forces stored in from are overwritten, so from must not be an array shared with the cache.
    getDerivatives(from);
    QVSimStateArray mid(static_cast<unsigned int>(from.elements.size()));
    mid.stepFrom(&from, KW_CMTimeHalve(step), 0.5 * seconds);
    getDerivatives(mid);
    to.stepFrom(&from, &mid, step, seconds);
}

void QVSystemSimulator::getDerivatives(QVSimStateArray& array)
{
    array.clearForces();
    QVTransformNode* node = _system->simGetTransformNode();
    const CMTime t = array.time;
    const bool atFirst = t == _system->simGetFirstFrame(t);
    std::vector<QVSimulationBehavior*> behaviors;
    _system->simGetForceBehaviors(behaviors, t);
    // A thousandth of a frame before t tells whether a reflexive behaviour has just begun: active
    // now but not at that moment means it has. At the first frame this is skipped, because
    // getState has already applied the initial values there.
    const CMTime epsilon = CMTimeMultiplyByFloat64(_system->simGetSceneFrameDuration(), 0.001);
    const CMTime before = KW_CMTimeSaferSubtract(t, epsilon);
    for (QVSimulationBehavior* b : behaviors) {
        if (!atFirst && b->isReflexive() && !b->isActiveAtTime(before, false, true, true))
            b->accumInitialValues(&array, static_cast<int>(array.elements.size()), node);
        b->accumForces(&array, node);
    }
}

void QVSystemSimulator::accumInitialValues(QVSimStateArray& array, int n)
{
    QVTransformNode* node = _system->simGetTransformNode();
    std::vector<QVSimulationBehavior*> behaviors;
    _system->simGetForceBehaviors(behaviors, array.time);
    // Align behaviours are held back so that they work on the values the others have already set.
    std::vector<QVSimulationBehavior*> aligns;
    for (QVSimulationBehavior* b : behaviors) {
        if (dynamic_cast<QVAlignSimBehavior*>(b))
            aligns.push_back(b);
        else
            b->accumInitialValues(&array, n, node);
    }
    for (QVSimulationBehavior* b : aligns)
        b->accumInitialValues(&array, n, node);
}

void QVSystemSimulator::partialSolve(QVSimStateArray& array, int n, const CMTime& frame)
{
    // Also keeps the division by n below from dividing by zero.
    if (n < 1)
        return;
    accumInitialValues(array, n);
    if (!_system->simDoPartialFrameAddition())
        return;
    // Forces are computed for the whole array, but only the new bodies, at its end, are moved by
    // them.
    getDerivatives(array);
    const double d = CMTimeGetSeconds(frame) / n;
    double o = 0.0;
    const std::size_t size = array.elements.size();
    // Walks back from the last body with a growing offset. With n = 4 and a frame of 0.04 s, the
    // last body moves by 0 s and the ones before it by 0.01, 0.02 and 0.03 s, so bodies added
    // together do not all start at the same point of the step.
    for (std::size_t k = 0; k < static_cast<std::size_t>(n) && k < size; ++k) {
        QVSimStateElement& e = array.elements[size - 1 - k];
        e.stepFrom(&e, o, 1.0);
        o += d;
        e.force = KWVector3<double>();
        e.torque = KWVector3<double>();
    }
}

void QVSystemSimulator::handleCollisions(QVSimStateArray& from, QVSimStateArray& to, bool flag, bool* collided)
{
    std::vector<QVSimulationBehavior*> behaviors;
    _system->simGetCollisionBehaviors(behaviors, to.time);
    for (QVSimulationBehavior* b : behaviors) {
        if (auto* collision = dynamic_cast<QVCollisionBehavior*>(b))
            collision->handleCollisions(nullptr, &from, &to, flag, collided);
        // The first reported collision ends the loop, so the order of the behaviours matters. The
        // caller must set the flag to false beforehand.
        if (*collided)
            break;
    }
}

void QVSystemSimulator::reapDeadObjects(const QVSimStateArray& from, QVSimStateArray& to)
{
    std::size_t survivors = 0;
    for (const QVSimStateElement& e : from.elements) {
        // An element without a body has nothing to die of.
        if (e.userObject && !e.userObject->simulationIsObjectAlive(from.time))
            continue;
        // Survivors close up in their original order, so a body's index can change from one frame
        // to the next.
        to.elements[survivors++] = e;
    }
    to.time = from.time;
    to.localCoordsValid = false;
    to.setOwnedObjectFrom(from);
    resizeTo(to, survivors);
}

void QVSystemSimulator::updateLocalCoords(QVSimStateArray& array)
{
    if (array.localCoordsValid)
        return;
    KWMatrix44Tmpl<double> m;
    m.setIdentity();
    _system->simGetInvTransformMatrix(this, &m, array.time);
    for (QVSimStateElement& e : array.elements) {
        const double x = e.position.x, y = e.position.y, z = e.position.z;
        // Divides by w so that a projective matrix also works; for an affine one w is 1. A matrix
        // that only shifts x by -10 takes a body at (12, 0, 0) to (2, 0, 0).
        const double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
        e.localPosition = KWVector3<double>((m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w,
                                            (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w,
                                            (m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3)) / w);
    }
    array.localCoordsValid = true;
}

// ---- Hashes ------------------------------------------------------------------------------------

void QVSystemSimulator::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& objects, QVSceneNode* node)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    // The hash so far is moved into h and the stream is reset, because the stream is passed on to
    // the calls below and its content is added again at the end. Without the reset the earlier
    // hash would count twice.
    KWHash128 h = hashStream.getHash();
    hashStream.reset();
    std::vector<QVSimulationBehavior*> behaviors;
    _system->simGetAllBehaviors(behaviors);
    for (QVSimulationBehavior* b : behaviors) {
        QVSceneNode* s = b->getSceneNode();
        if (s == node)
            continue;
        // A reflexive behaviour adds its own hash. Another one is represented by its node, unless
        // that node is already in objects; without a node it adds nothing.
        if (b->isReflexive())
            h += b->getStaticHash(stream, objects);
        else if (s && !s->isInObjectList(objects))
            h += s->getStaticHash(stream, objects);
    }
    h += hashStream.getHash();
    hashStream.setHash(h);
}

void QVSystemSimulator::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                         QVObjectList& objects, QVSceneNode* node)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    KWHash128 h = hashStream.getHash();
    hashStream.reset();
    std::vector<QVSimulationBehavior*> behaviors;
    _system->simGetAllBehaviors(behaviors);
    for (QVSimulationBehavior* b : behaviors) {
        QVSceneNode* s = b->getSceneNode();
        if (s == node)
            continue;
        if (b->isReflexive()) {
            h += b->getHashForState(stream, params, objects);
        } else {
            // Unlike in calcStaticHash, a behaviour that is not reflexive adds its own hash
            // besides its node's, each only if not yet in objects. It therefore counts even when
            // it has no node.
            if (s && !s->isInObjectList(objects))
                h += s->getHashForState(stream, params, objects);
            if (!b->isInObjectList(objects))
                h += b->getHashForState(stream, params, objects);
        }
    }
    h += hashStream.getHash();
    hashStream.setHash(h);
}
