/*
 * Works out where one node is at a given time by stepping its state forward frame by frame under
 * the forces of its own behaviours and those of enclosing objects. A channel read enters at
 * getStateElement; getState looks for a cached state at or before the time, or builds the initial
 * one, steps from there and stores whole steps as it goes. Behaviours may ask other simulators for
 * states meanwhile, so each thread records its nested calls to detect loops. notify and flushCache
 * drop results that no longer hold. Where both mutexes are needed, `_inProgressMutex` is taken
 * before `_cacheMutex`.
 */
#include <Talvex/Behaviors/QVObjectSimulator.h>

#include <Talvex/Behaviors/QVAlignSimBehavior.h>

#include <cstring>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWThreadSpecific.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/Log.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace {

/// The nested state computations of one thread.
struct SimRecursionInfo {
    int depth = 0;
    // Stays set until the outermost call of the thread returns, so the calls further out also
    // cache each step once the limit has been passed.
    bool limitReached = false;
    // Read by each getState on the thread's stack: they stop stepping, store nothing more and
    // answer with an initial state.
    bool cycleFound = false;
    std::deque<std::pair<QVObjectSimulator*, CMTime>> stack;
};

KWThreadSpecific<SimRecursionInfo>& recursionSlot()
{
    static KWThreadSpecific<SimRecursionInfo> slot;
    return slot;
}

/// Depth beyond which every stepped frame is cached.
constexpr int kOsLimitDepth = 35;

/// Registers one getState call of this thread; detects cycles.
class SimRecursionSentry {
public:
    SimRecursionSentry(QVObjectSimulator* simulator, const CMTime& t) : _info(*recursionSlot().get())
    {
        // Depth and stack grow together here and shrink together in the destructor, so the sentry
        // has to live as long as the getState call it stands for.
        ++_info.depth;
        _info.stack.emplace_back(simulator, t);
        if (_info.depth > QVObjectSimulator::kMaxRecursionDepth && !_info.cycleFound) {
            // A chain this deep is taken as a loop whatever its pairs: the
            // stack would not hold out much longer.
            simulator->setIsDisabledDueToInfiniteRecursion(true);
            _info.cycleFound = true;
        }
        // The search runs once per outermost call, when the depth first reaches 36. A simulator
        // and time that occur twice are not yet taken as a loop; the third occurrence disables
        // that simulator.
        if (!_info.limitReached && _info.depth > kOsLimitDepth) {
            _info.limitReached = true;
            if (_info.stack.size() > 1) {
                std::set<std::pair<QVObjectSimulator*, CMTime>> once;
                std::set<std::pair<QVObjectSimulator*, CMTime>> twice;
                for (auto it = _info.stack.rbegin(); it != _info.stack.rend(); ++it) {
                    if (twice.count(*it)) {
                        it->first->setIsDisabledDueToInfiniteRecursion(true);
                        _info.cycleFound = true;
                        break;
                    }
                    if (once.count(*it))
                        twice.insert(*it);
                    else
                        once.insert(*it);
                }
            }
        }
    }
    ~SimRecursionSentry()
    {
        --_info.depth;
        // Only the outermost call clears the flags. Clearing them earlier would let the outer
        // calls go on stepping, and caching, with values from a broken loop.
        if (_info.depth == 0) {
            _info.limitReached = false;
            _info.cycleFound = false;
        }
        _info.stack.pop_back();
    }
    SimRecursionSentry(const SimRecursionSentry&) = delete;
    SimRecursionSentry& operator=(const SimRecursionSentry&) = delete;

    SimRecursionInfo& info() { return _info; }

private:
    SimRecursionInfo& _info;
};

// Properties 1 to 3 are the position axes and 7 to 9 the rotation angles. The velocities, 4 to 6
// and 10 to 12, fall to the default, so each behaviour counts for them.
bool osMatches(const QVSimulationBehavior* b, std::uint32_t p)
{
    switch (p) {
    case 1:
        return b->affectsX();
    case 2:
        return b->affectsY();
    case 3:
        return b->affectsZ();
    case 7:
    case 8:
    case 9:
        return b->affectsRot();
    default:
        return true;
    }
}

bool osIsHidden(const QVSimulationBehavior* b)
{
    return b->getRootChannel() && b->getRootChannel()->testFlag(kQVChannelFlagHidden);
}

bool osIsCollision(const QVSimulationBehavior* b) { return dynamic_cast<const QVCollisionBehavior*>(b) != nullptr; }

bool osUsable(const QVSimulationBehavior* b) { return b->isEnabledAndUseBehaviors(); }

bool osActive(const QVSimulationBehavior* b, const CMTime& t) { return b->isActiveAtTime(t, false, true, true); }

/// n or one of its ancestors has an identifier in ids.
bool osInSet(QVSceneNode* n, const std::set<std::uint32_t>& ids)
{
    for (; n; n = n->getParent())
        if (ids.count(n->getInstanceID()))
            return true;
    return false;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------

QVObjectSimulator::QVObjectSimulator(QVTransformNode* node) : _node(node) {}

// The observer and the scene hold a pointer to this object, so both are released before the states
// go. The flush passes false because a full one would read the node and its behaviours again.
QVObjectSimulator::~QVObjectSimulator()
{
    if (_registeredInScene && _scene) {
        if (QVDocument* document = _scene->getDocument())
            document->removeCPPObserver(this);
        _scene->removeSimulator(this);
    }
    flushCache(false);
}

void QVObjectSimulator::didAddToScene(QVScene* scene)
{
    // A repeated call is ignored, so observer and scene each get one registration, which
    // willRemoveFromScene undoes once.
    if (_registeredInScene || !scene)
        return;
    if (QVDocument* document = scene->getDocument())
        document->addCPPObserver(this, 1000);
    _registeredInScene = true;
    _scene = scene;
    scene->addSimulator(this);
}

void QVObjectSimulator::willRemoveFromScene(QVScene* scene)
{
    if (!_registeredInScene)
        return;
    // The scene remembered at registration wins over the argument, so that the registration is
    // undone where it was made.
    QVScene* registered = _scene ? _scene : scene;
    if (registered) {
        if (QVDocument* document = registered->getDocument())
            document->removeCPPObserver(this);
        registered->removeSimulator(this);
    }
    _registeredInScene = false;
    _scene = nullptr;
}

// ---- Which behaviours ------------------------------------------------------------------------

std::vector<QVChannelObjectRoot*> QVObjectSimulator::enclosingRoots() const
{
    std::vector<QVChannelObjectRoot*> roots;
    QVChannelObjectRoot* own = _node->getRootChannel();
    // Starts above the node's own root and goes upwards, so the nearest enclosing object comes
    // first.
    for (QVChannelBase* c = own ? own->getParent() : nullptr; c; c = c->getParent())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(c))
            roots.push_back(root);
    return roots;
}

bool QVObjectSimulator::isFresh(const QVSimulationBehavior* behavior) const
{
    // Behaviours with an ID below the watermark are left out of the simulation: with a watermark
    // of 500, ID 499 is ignored and 500 counts. The watermark is read from the node only in a full
    // flush.
    return behavior->getInstanceID() >= _bakeWatermark.load(std::memory_order_relaxed);
}

// Offers behaviours to `fn`, own ones first and then those of the enclosing roots from the nearest
// outwards, until `fn` returns true. A simulation group takes only its own behaviours with
// affectsSelf() and inherits none. A visitor with a third parameter also gets the root a behaviour
// was found on, null for an own one. The snapshots go into the caller's `holders`, so they last
// beyond the walk; accumForces needs that, as it calls the behaviours afterwards.
template <class Fn>
void QVObjectSimulator::walk(bool inherited, bool maskTest, bool transformTest, std::vector<Snapshot>& holders,
                             Fn fn)
{
    const bool simulationGroup = _node->isSimulationGroup();
    if (QVChannelObjectRoot* own = _node->getRootChannel()) {
        holders.push_back(own->getSimulationBehaviorSnapshot());
        for (QVSimulationBehavior* b : *holders.back()) {
            if (!b || (simulationGroup && !b->affectsSelf()))
                continue;
            bool stop;
            if constexpr (std::is_invocable_v<Fn, QVSimulationBehavior*, bool, QVChannelObjectRoot*>)
                stop = fn(b, true, nullptr);
            else
                stop = fn(b, true);
            if (stop)
                return;
        }
    }
    if (!inherited || simulationGroup || (maskTest && _node->testNodeFlag(kQVSceneNodeIsMask)))
        return;
    for (QVChannelObjectRoot* root : enclosingRoots()) {
        holders.push_back(root->getSimulationBehaviorSnapshot());
        for (QVSimulationBehavior* b : *holders.back()) {
            // The reverse of the test for a group's own list: a behaviour with affectsSelf() is
            // not passed down to the objects below. `transformTest` also drops one whose transform
            // node is this very node.
            if (!b || b->affectsSelf() || (transformTest && b->getTransformNode() == _node))
                continue;
            bool stop;
            if constexpr (std::is_invocable_v<Fn, QVSimulationBehavior*, bool, QVChannelObjectRoot*>)
                stop = fn(b, false, root);
            else
                stop = fn(b, false);
            if (stop)
                return;
        }
    }
}

bool QVObjectSimulator::updateBehaviorList()
{
    QVSimulationBehaviorList gathered;
    std::vector<Snapshot> holders;
    std::size_t present = 0;
    bool anyNew = false;
    walk(true, false, true, holders, [&](QVSimulationBehavior* b, bool) {
        if (!osUsable(b) || !isFresh(b))
            return false;
        gathered.push_back(b);
        if (std::find(_behaviorList.begin(), _behaviorList.end(), b) != _behaviorList.end())
            ++present;
        else
            anyNew = true;
        return false;
    });
    // The lists are compared as sets. Going from A, B to B, C finds one old entry and a new one,
    // so it is a change; B, A finds both old entries and nothing new, so the stored order stays
    // and no flush follows.
    const bool changed = present != _behaviorList.size() || anyNew;
    if (changed)
        _behaviorList = std::move(gathered);
    return changed;
}

bool QVObjectSimulator::calcAnythingToSimulate()
{
    if (_node->testNodeFlag(kQVSceneNodeBehaviorsOff) || !_node->getScene() || _node->isDescendantOf360Group())
        return false;
    bool found = false;
    std::vector<Snapshot> holders;
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool own) {
        // An own hidden behaviour does not make a node simulate. Without this test the built-in
        // QVMotionToForcesBehavior would be enough to do so.
        if (!osUsable(b) || !isFresh(b) || (own && osIsHidden(b)))
            return false;
        found = true;
        return true;
    });
    return found;
}

bool QVObjectSimulator::anythingToSimulate(std::uint32_t property)
{
    int ownMatches = 0;
    bool found = false;
    std::vector<Snapshot> holders;
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool own) {
        if (!osUsable(b) || !isFresh(b) || !osMatches(b, property))
            return false;
        // An own behaviour counts only from the second match on, while one inherited match is
        // enough. A node with a single own match and none above therefore gives false.
        if (own && ++ownMatches < 2)
            return false;
        found = true;
        return true;
    });
    return found;
}

// Gives the earliest of the node's start and the starts of its usable reflexive behaviours with a
// duration above zero. A node starting at 2 s with such a behaviour starting at 1.5 s gives 1.5 s.
// It recomputes on each call and runs under `_cacheMutex` in refreshLocked and flushCache;
// firstSimTime() returns the stored value.
CMTime QVObjectSimulator::getFirstSimTime()
{
    CMTime result = _node->getTimeExtent().start;
    std::vector<Snapshot> holders;
    walk(true, true, false, holders, [&](QVSimulationBehavior* b, bool) {
        if (!osUsable(b) || !b->isReflexive() || !isFresh(b))
            return false;
        const KWTimeRange extent = b->getTimeExtent();
        if (extent.start < result && CMTimeCompare(extent.duration, kCMTimeZero) > 0)
            result = extent.start;
        return false;
    });
    return result;
}

bool QVObjectSimulator::doesDependOnSceneNodes(const std::set<std::uint32_t>& ids)
{
    if (ids.empty())
        return false;
    // A change to the node itself or to an ancestor counts, since moving a parent also changes
    // what the node's simulated position means in the parent's space.
    if (osInSet(_node, ids))
        return true;
    // A referenced node counts unless it is the object whose list holds the
    // behaviour: N for an own behaviour, the group (or nothing, for the
    // scene's root object) for one found further up. An attractor listed on
    // its group's root references its own object, which is not that group:
    // moving or editing it changes what every object below the group does.
    bool found = false;
    std::vector<Snapshot> holders;
    const auto depends = [&](QVSimulationBehavior* b, QVTransformNode* listedOn) {
        if (!osUsable(b) || !isFresh(b))
            return false;
        QVTransformNode* r = b->getReferencedNode();
        if (r && r != listedOn && osInSet(r, ids)) {
            found = true;
            return true;
        }
        return false;
    };
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool, QVChannelObjectRoot* root) {
        return depends(b, root ? dynamic_cast<QVTransformNode*>(root->getManipulator()) : _node);
    });
    return found;
}

// With `collisions` false the list gets the other behaviours, whatever `forces` says. With
// `collisions` true, `forces` decides whether they come along or the collision behaviours stand
// alone. Disabled behaviours are listed too, as osUsable is not asked.
void QVObjectSimulator::getBehaviors(QVSimulationBehaviorList& list, bool forces, bool collisions)
{
    std::vector<Snapshot> holders;
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool) {
        if (!isFresh(b))
            return false;
        const bool collision = osIsCollision(b);
        if (!collisions && collision)
            return false;
        if (collisions && !forces && !collision)
            return false;
        list.push_back(b);
        return false;
    });
}

void QVObjectSimulator::getAllVisibleBehaviors(QVSimulationBehaviorList& list, std::uint32_t property)
{
    std::vector<Snapshot> holders;
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool own) {
        if (!isFresh(b) || (own && osIsHidden(b)) || !osMatches(b, property))
            return false;
        list.push_back(b);
        return false;
    });
}

bool QVObjectSimulator::anyCollisionBehaviors()
{
    bool found = false;
    std::vector<Snapshot> holders;
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool) {
        if (isFresh(b) && osIsCollision(b)) {
            found = true;
            return true;
        }
        return false;
    });
    return found;
}

// ---- Notifications and flushing ------------------------------------------------------------

void QVObjectSimulator::notify(unsigned int flags)
{
    bool flushed = false;
    if (flags & 0x9810u) {
        flushCache(true);
        flushed = true;
    } else if (flags & 0xCu) {
        std::set<std::uint32_t> ids;
        QVScene* scene = _node->getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        std::vector<QVChannelRef> modified;
        if (manager)
            modified = manager->getModifiedChannels();
        else if (document)
            modified = document->getLastModifiedChannels();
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
        if (doesDependOnSceneNodes(ids)) {
            flushCache(true);
            flushed = true;
        }
    }
    if (flags & 0x801Cu) {
        const bool changed = updateBehaviorList();
        if (changed && !flushed)
            flushCache(true);
    }
}

// The caller holds `_inProgressMutex`. Each pointer leads to a local variable of a running
// getState, which takes it off the list under the same mutex before the variable goes.
void QVObjectSimulator::clearInProgressFlagsLocked()
{
    for (bool* flag : _inProgressFlags)
        *flag = false;
}

// Empties both caches, whose states this object owns. With `all` it also has the own behaviours
// update their caches and computes the stored answers anew, all of it with both mutexes held.
void QVObjectSimulator::flushCache(bool all)
{
    // Computations running now started from the old states or behaviours:
    // none of them may store into the emptied cache.
    std::lock_guard inProgress(_inProgressMutex);
    clearInProgressFlagsLocked();
    std::lock_guard lock(_cacheMutex);
    for (QVSimulationState* state : _recentStates)
        delete state;
    _recentStates.clear();
    for (auto& [time, state] : _stateCache)
        delete state;
    _stateCache.clear();
    if (!all)
        return;
    if (QVChannelObjectRoot* own = _node->getRootChannel())
        for (QVSimulationBehavior* b : own->getSimulationBehaviors())
            if (b)
                b->updateCache();
    // The watermark comes first because the two computations after it leave out behaviours through
    // isFresh; with the old value they would judge by the wrong set.
    _bakeWatermark.store(_node->getIgnoreBehaviorsBeforeID());
    _hasAnythingToSimulate.store(calcAnythingToSimulate());
    _firstSimTime = getFirstSimTime();
    _disabledDueToInfiniteRecursion.store(false);
    _needsRefresh.store(false);
}

// Only marks the stored answers as stale; the next reader recomputes them in refreshLocked. The
// cached states stay.
void QVObjectSimulator::dirtyCache() { _needsRefresh.store(true); }

void QVObjectSimulator::dirty()
{
    // Running computations may finish and return their result, but can no longer store it. States
    // already cached stay.
    std::lock_guard lock(_inProgressMutex);
    clearInProgressFlagsLocked();
}

// The caller holds `_cacheMutex`. Besides recomputing the stored answers, it gives a simulator
// disabled for recursion another chance.
void QVObjectSimulator::refreshLocked()
{
    if (!_needsRefresh.load())
        return;
    _hasAnythingToSimulate.store(calcAnythingToSimulate());
    _disabledDueToInfiniteRecursion.store(false);
    _firstSimTime = getFirstSimTime();
    _needsRefresh.store(false);
}

bool QVObjectSimulator::hasAnythingToSimulate()
{
    // The flag is tested without the lock to keep the usual call cheap; refreshLocked tests it
    // again under the lock, so a second thread that waited there does not repeat the work.
    if (_needsRefresh.load()) {
        std::lock_guard lock(_cacheMutex);
        refreshLocked();
    }
    return _hasAnythingToSimulate.load();
}

CMTime QVObjectSimulator::firstSimTime()
{
    std::lock_guard lock(_cacheMutex);
    refreshLocked();
    return _firstSimTime;
}

bool QVObjectSimulator::simulatesAt(const CMTime& t)
{
    CMTime first;
    {
        std::lock_guard lock(_cacheMutex);
        refreshLocked();
        if (!_hasAnythingToSimulate.load() || _disabledDueToInfiniteRecursion.load())
            return false;
        first = _firstSimTime;
    }
    const CMTime frame = frameDuration();
    // The 16777216 frames named in the warning are about 155 hours at 1/30 s a frame. exchange()
    // returns the old value, so one simulator warns once however many threads ask.
    if (t > first && KW_CMTimeGetSampleNumber(first, t, frame) > kMaxFramesSimulated) {
        if (!_warnedFarRequest.exchange(true))
            rt::Log::warning("simulation of \"" + _node->getName().toUTF8() + "\" not computed: the time " +
                             std::to_string(CMTimeGetSeconds(t)) + " s lies more than 16777216 frames after its start " +
                             std::to_string(CMTimeGetSeconds(first)) + " s");
        return false;
    }
    return true;
}

CMTime QVObjectSimulator::frameDuration() const
{
    if (QVScene* scene = _node->getScene()) {
        const CMTime frame = scene->getSettings().getFrameDuration();
        // A frame of zero or less would keep the stepping loop in getState from moving on, so it
        // is replaced by 1/30 s, as is a missing scene.
        if (CMTimeCompare(frame, kCMTimeZero) > 0)
            return frame;
    }
    return CMTimeMake(1, 30);
}

CMTime QVObjectSimulator::getCacheInterval(const CMTime& frame, bool everyFrame) const
{
    if (everyFrame || _baking.load())
        return frame;
    return CMTimeMultiply(frame, 10);
}

// ---- Cache -----------------------------------------------------------------------------------

void QVObjectSimulator::cacheState(const QVSimulationState& state, const CMTime& frame, bool everyFrame)
{
    std::lock_guard lock(_cacheMutex);
    auto same = std::find_if(_recentStates.begin(), _recentStates.end(),
                             [&](const QVSimulationState* s) { return s->time == state.time; });
    if (same != _recentStates.end()) {
        QVSimulationState* kept = *same;
        _recentStates.erase(same);
        *kept = state;
        _recentStates.push_front(kept);
    } else {
        if (_recentStates.size() >= 9) {
            delete _recentStates.back();
            _recentStates.pop_back();
        }
        _recentStates.push_front(new QVSimulationState(state));
    }

    if (auto it = _stateCache.find(state.time); it != _stateCache.end()) {
        *it->second = state;
        return;
    }
    auto after = _stateCache.lower_bound(state.time);
    if (after != _stateCache.begin()) {
        auto previous = std::prev(after);
        // Keeps the sorted cache sparse: after a state at frame 0, frames 1 to 9 are not added and
        // frame 10 is. When baking or past the recursion limit the interval is one frame, so each
        // step gets in.
        const CMTime gap = KW_CMTimeSaferSubtract(state.time, previous->first);
        if (gap < getCacheInterval(frame, everyFrame))
            return;
    }
    _stateCache.emplace(state.time, new QVSimulationState(state));
}

// Gives the state to step from: at `t`, earlier, or the initial one. An exact recent state comes
// first, then a recent one less than the cache interval back, then the sorted cache. For frame 25
// a recent state at frame 22 is 3 frames back, within 10, and leaves getState three steps. With
// `limit` only exact matches count, otherwise the initial state.
void QVObjectSimulator::getCachedState(const CMTime& t, const CMTime& frame, QVSimulationState* out, bool limit)
{
    CMTime first;
    {
        std::lock_guard lock(_cacheMutex);
        refreshLocked();
        first = _firstSimTime;
        QVSimulationState* latest = nullptr;
        for (auto it = _recentStates.begin(); it != _recentStates.end(); ++it) {
            QVSimulationState* s = *it;
            if (s->time == t) {
                _recentStates.splice(_recentStates.begin(), _recentStates, it);
                *out = *s;
                return;
            }
            if (!limit && s->time < t && (!latest || s->time > latest->time))
                latest = s;
        }
        if (latest && KW_CMTimeSaferSubtract(t, latest->time) < getCacheInterval(frame, false)) {
            *out = *latest;
            return;
        }
        if (auto it = _stateCache.find(t); it != _stateCache.end()) {
            *out = *it->second;
            return;
        }
        if (!limit) {
            auto after = _stateCache.lower_bound(t);
            if (after != _stateCache.begin()) {
                *out = *std::prev(after)->second;
                return;
            }
        }
    }
    // The lock has been released by now. What follows runs behaviours, which may ask a simulator
    // for states and so need `_cacheMutex` again.
    out->initializeState(first);
    if (t < first) {
        out->time = t;
        getInitialPosition(out);
        // Cleared after getInitialPosition, since the behaviours run there may have set a
        // velocity. Before the first simulation time the node has a place but no motion of its own
        // to carry on.
        out->velocity = KWVector3<double>();
        out->rotationalVelocity = KWVector3<double>();
        out->angularVelocity = KWVector3<double>();
        out->force = KWVector3<double>();
        out->torque = KWVector3<double>();
        return;
    }
    accumInitialValues(out);
    // Stored by getState, which knows whether its computation is still
    // valid.
}

// ---- Computation -------------------------------------------------------------------------------

void QVObjectSimulator::getState(const CMTime& t, QVSimulationState* out)
{
    const CMTime frame = frameDuration();
    const double h = CMTimeGetSeconds(frame);
    SimRecursionSentry sentry(this, t);
    SimRecursionInfo& info = sentry.info();
    // A loop is already known on this thread, so the call returns without computing; going on
    // would only nest deeper.
    if (info.cycleFound) {
        out->initializeState(firstSimTime());
        return;
    }

    // A state computed already for exactly t (the usual case when the
    // twelve channels are read at one time): nothing to store, no
    // computation to register.
    {
        std::lock_guard lock(_cacheMutex);
        refreshLocked();
        for (auto it = _recentStates.begin(); it != _recentStates.end(); ++it)
            if ((*it)->time == t) {
                _recentStates.splice(_recentStates.begin(), _recentStates, it);
                *out = **it;
                return;
            }
    }

    // Registered before the look-up, so that a flush from here on keeps
    // this computation from storing anything, its initial state included.
    bool valid = true;
    {
        std::lock_guard lock(_inProgressMutex);
        _inProgressFlags.push_back(&valid);
    }
    // Takes the flag off the list on each way out. Left there, the pointer would lead into a stack
    // frame that is gone, and the next flush would write to it.
    struct Unregister {
        QVObjectSimulator* self;
        bool* flag;
        ~Unregister()
        {
            std::lock_guard lock(self->_inProgressMutex);
            self->_inProgressFlags.remove(flag);
        }
    } unregister{this, &valid};

    const CMTime first = firstSimTime();
    if (t > first && KW_CMTimeGetSampleNumber(first, t, frame) > kMaxFramesSimulated) {
        // Answered as by a disabled simulator (simulatesAt warns).
        out->initializeState(first);
        return;
    }

    QVSimulationState a;
    const CMTime before = a.time;
    (void)before;
    getCachedState(t, frame, &a, info.depth > kOsLimitDepth);
    // Only the initial state at the first simulation time is worth storing here: one found in the
    // cache is there already, and one before the start is cheap to rebuild.
    const bool fromInitial = a.time == first && !(t < first);
    if (fromInitial && !info.cycleFound) {
        std::lock_guard lock(_inProgressMutex);
        if (valid)
            cacheState(a, frame, false);
    }
    if (a.time == t) {
        *out = a;
        return;
    }

    // Whole frames are stepped first and the remainder afterwards. With the found state at frame
    // 20 and t at frame 22.5, the loop makes two steps to frame 22 and half a frame is left.
    const CMTime floor = KW_CMTimeFloorToSampleDuration(t, frame);
    const CMTime rest = KW_CMTimeSaferSubtract(t, floor);
    const CMTime half = KW_CMTimeHalve(frame);
    while (a.time < floor) {
        a.force = KWVector3<double>();
        a.torque = KWVector3<double>();
        a.midpoint = false;
        // One midpoint step: the forces at `a` lead to a trial state `m` half a frame on, and the
        // forces found there carry `a` over the whole frame to `b`. At 1/30 s a frame, `m` lies
        // 1/60 s ahead. Forces are cleared before each accumForces because it only adds.
        accumForces(&a);
        QVSimulationState m;
        m.stepFrom(&a, half, h * 0.5);
        m.force = KWVector3<double>();
        m.torque = KWVector3<double>();
        m.midpoint = true;
        accumForces(&m);
        QVSimulationState b;
        b.stepFrom(&a, &m, frame, h);
        bool collided = false;
        // Comes before the store, so that the cached state holds the result of the collision and
        // later steps start from it.
        handleCollisions(&a, &b, false, &collided);
        {
            // The mutex is held over check and store together. Once a flush has cleared `valid`,
            // this call still returns its result but stores nothing more.
            std::lock_guard lock(_inProgressMutex);
            if (valid && !info.cycleFound)
                cacheState(b, frame, info.limitReached);
        }
        a = b;
        if (info.cycleFound)
            break;
    }
    if (CMTimeCompare(rest, kCMTimeZero) != 0 && !info.cycleFound) {
        a.force = KWVector3<double>();
        a.torque = KWVector3<double>();
        a.midpoint = false;
        accumForces(&a);
        // The part of a frame is one plain step on the forces at its start. Its result is not
        // cached, so later requests do not start from a time between steps.
        a.stepFrom(&a, rest, CMTimeGetSeconds(rest));
    }
    // The steps so far may rest on answers given inside the loop, so they are dropped for the
    // initial state.
    if (info.cycleFound) {
        out->initializeState(first);
        return;
    }
    *out = a;
}

double QVObjectSimulator::getStateElement(const CMTime& t, std::uint32_t property)
{
    CMTime local = t;
    // The simulation runs in the node's local time, so the offset is added before anything is
    // looked up.
    if (QVChannelObjectRoot* root = _node->getRootChannel())
        local = KW_CMTimeSaferAdd(t, root->getTimeOffset());
    QVSimulationState state;
    getState(local, &state);
    return getProperyFromState(local, property, &state);
}

double QVObjectSimulator::getProperyFromState(const CMTime& t, std::uint32_t p, QVSimulationState* s)
{
    switch (p) {
    case 1:
    case 2:
    case 3: {
        // Positions are simulated outside the parent's space but the channel wants them inside,
        // hence the inverse of the parent's transform at `t`. Without a transform parent the
        // position goes out as it is. The velocities below are not converted.
        s->localPosition = s->position;
        if (auto* parent = dynamic_cast<QVTransformNode*>(_node->getParent())) {
            QVRenderState state(t);
            state.setIncludeFlattenTransform(false);
            parent->invTransform(s->localPosition, state);
        }
        return s->localPosition[int(p - 1)];
    }
    case 4:
    case 5:
    case 6:
        return s->velocity[int(p - 4)];
    case 7:
    case 8:
    case 9: {
        const KWQuat<double>& q = s->orientation;
        // The three rotation channels are read one after the other at one
        // time: the angles of the last orientation decomposed on this thread
        // answer the other two. The angles depend on the quaternion alone.
        thread_local struct {
            double q[4] = {0, 0, 0, 0};
            double angles[3] = {0, 0, 0};
            bool valid = false;
        } last;
        const double bits[4] = {q.w, q.x, q.y, q.z};
        // The comparison is bit by bit, so a hit means the very same quaternion. `valid` keeps the
        // zeros of the fresh entry from passing as a computed result.
        if (last.valid && std::memcmp(last.q, bits, sizeof bits) == 0)
            return last.angles[p - 7];
        const double n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
        // Dividing by the squared length makes up for a quaternion that is not of unit length, and
        // a zero quaternion gives the identity matrix. For w = z = 0.7071, n is 1 and k is 2, so
        // m(0, 0) is 0, m(0, 1) is -1 and m(1, 0) is 1: a quarter turn about Z.
        const double k = n > 0 ? 2.0 / n : 0.0;
        KWMatrix44Tmpl<double> m;
        m(0, 0) = 1 - k * (q.y * q.y + q.z * q.z);
        m(0, 1) = k * (q.x * q.y - q.w * q.z);
        m(0, 2) = k * (q.x * q.z + q.w * q.y);
        m(1, 0) = k * (q.x * q.y + q.w * q.z);
        m(1, 1) = 1 - k * (q.x * q.x + q.z * q.z);
        m(1, 2) = k * (q.y * q.z - q.w * q.x);
        m(2, 0) = k * (q.x * q.z - q.w * q.y);
        m(2, 1) = k * (q.y * q.z + q.w * q.x);
        m(2, 2) = 1 - k * (q.x * q.x + q.y * q.y);
        KWMatrix44Parameters<double> params;
        params.scaleX = params.scaleY = params.scaleZ = 0;
        params.rotationOrder = kRotationOrderZXY;
        if (!m.getTransformation(params))
            rt::Log::debug("Talvex/Behaviors/QVObjectSimulator: rotation decomposition failed");
        std::memcpy(last.q, bits, sizeof bits);
        last.angles[0] = params.rotationX;
        last.angles[1] = params.rotationY;
        last.angles[2] = params.rotationZ;
        last.valid = true;
        return last.angles[p - 7];
    }
    case 10:
    case 11:
    case 12:
        return s->rotationalVelocity[int(p - 10)];
    default:
        return 0.0;
    }
}

bool QVObjectSimulator::isNodeActive(const CMTime& t) const { return _node->isActiveAtTime(t, false, true, true); }

// Tells whether `b` starts at `t`; callers have checked that it is active there. "Just before" is
// 0.001 frame earlier, about 33 microseconds at 1/30 s a frame. A reflexive behaviour goes by its
// own start. Any other also starts when the node does, even if it was active before, and never
// while the node is inactive.
bool QVObjectSimulator::shouldAccumInitialValue(QVSimulationBehavior* b, bool nodeActive, bool nodeWasActive,
                                                const CMTime& t)
{
    const CMTime epsilon = CMTimeMultiplyByFloat64(frameDuration(), 0.001);
    const bool wasActive = osActive(b, KW_CMTimeSaferSubtract(t, epsilon));
    if (b->isReflexive())
        return !wasActive;
    if (nodeActive && nodeWasActive)
        return !wasActive;
    return nodeActive;
}

void QVObjectSimulator::getAccumForcesList(const CMTime& t, std::vector<QVSimAccumNode>& list,
                                           std::vector<Snapshot>& holders)
{
    const CMTime epsilon = CMTimeMultiplyByFloat64(frameDuration(), 0.001);
    const bool nodeActive = isNodeActive(t);
    const bool nodeWasActive = isNodeActive(KW_CMTimeSaferSubtract(t, epsilon));
    CMTime first;
    {
        std::lock_guard lock(_cacheMutex);
        first = _firstSimTime;
    }
    walk(true, true, true, holders, [&](QVSimulationBehavior* b, bool) {
        if (osIsCollision(b) || !isFresh(b) || !osActive(b, t))
            return false;
        // Type 1 entries give initial values, type 2 forces, and for one behaviour the 1 comes
        // before the 2. At the first simulation time no type 1 is added, because getCachedState
        // has given those values already and they would count twice.
        if (t > first && shouldAccumInitialValue(b, nodeActive, nodeWasActive, t))
            list.emplace_back(b, 1u);
        // While the node is inactive only reflexive behaviours go on giving forces.
        if (nodeActive || b->isReflexive())
            list.emplace_back(b, 2u);
        return false;
    });
}

void QVObjectSimulator::getAccumForcesList(const CMTime& t, std::vector<QVSimAccumNode>& list)
{
    std::vector<Snapshot> holders;
    getAccumForcesList(t, list, holders);
}

void QVObjectSimulator::accumForces(QVSimulationState* state)
{
    // `holders` has to stay in scope until the loop is over, as it keeps the snapshots the listed
    // behaviours come from. The forces are added to what the state holds; clearing them is left to
    // the caller.
    std::vector<QVSimAccumNode> list;
    std::vector<Snapshot> holders;
    getAccumForcesList(state->time, list, holders);
    for (const QVSimAccumNode& entry : list) {
        if (entry.type == 1)
            entry.behavior->accumInitialValues(state, _node);
        else
            entry.behavior->accumForces(state, _node);
    }
}

void QVObjectSimulator::getDerivatives(QVSimulationState* state)
{
    state->force = KWVector3<double>();
    state->torque = KWVector3<double>();
    accumForces(state);
}

void QVObjectSimulator::accumInitialValues(QVSimulationBehavior* behavior, QVSimulationState* state)
{
    behavior->accumInitialValues(state, _node);
}

void QVObjectSimulator::accumInitialValues(QVSimulationState* state)
{
    const CMTime t = state->time;
    const CMTime epsilon = CMTimeMultiplyByFloat64(frameDuration(), 0.001);
    const bool nodeActive = isNodeActive(t);
    const bool nodeWasActive = isNodeActive(KW_CMTimeSaferSubtract(t, epsilon));
    const bool simulationGroup = _node->isSimulationGroup();
    std::vector<Snapshot> holders;
    // Align behaviours read the velocity the others have given: theirs go
    // last.
    std::vector<QVSimulationBehavior*> aligns;
    if (QVChannelObjectRoot* own = _node->getRootChannel()) {
        holders.push_back(own->getSimulationBehaviorSnapshot());
        for (QVSimulationBehavior* b : *holders.back()) {
            if (!b || osIsCollision(b) || !isFresh(b) || (simulationGroup && !b->affectsSelf()) || !osActive(b, t))
                continue;
            // QVMotionToForcesBehavior is run whether or not it starts at this time; the others
            // only when they do.
            if (!dynamic_cast<QVMotionToForcesBehavior*>(b) &&
                !shouldAccumInitialValue(b, nodeActive, nodeWasActive, t))
                continue;
            if (dynamic_cast<QVAlignSimBehavior*>(b)) {
                aligns.push_back(b);
                continue;
            }
            accumInitialValues(b, state);
        }
    }
    const auto alignLast = [&] {
        for (QVSimulationBehavior* b : aligns)
            accumInitialValues(b, state);
    };
    // A group inherits nothing, but the align behaviours put off from its own list still have to
    // run before it returns.
    if (simulationGroup) {
        alignLast();
        return;
    }
    for (QVChannelObjectRoot* root : enclosingRoots()) {
        holders.push_back(root->getSimulationBehaviorSnapshot());
        for (QVSimulationBehavior* b : *holders.back()) {
            if (!b || osIsCollision(b) || b->getTransformNode() == _node)
                continue;
            if (!osActive(b, t) || !isFresh(b) || !shouldAccumInitialValue(b, nodeActive, nodeWasActive, t))
                continue;
            if (dynamic_cast<QVAlignSimBehavior*>(b)) {
                aligns.push_back(b);
                continue;
            }
            accumInitialValues(b, state);
        }
    }
    alignLast();
}

// Serves times before the first simulation time and looks at the node's own behaviours only.
// QVMotionToForcesBehavior places the state without being asked whether it is active, since at
// such a time it may well not be.
void QVObjectSimulator::getInitialPosition(QVSimulationState* state)
{
    const CMTime t = state->time;
    const CMTime epsilon = CMTimeMultiplyByFloat64(frameDuration(), 0.001);
    const bool nodeActive = isNodeActive(t);
    const bool nodeWasActive = isNodeActive(KW_CMTimeSaferSubtract(t, epsilon));
    const bool simulationGroup = _node->isSimulationGroup();
    QVChannelObjectRoot* own = _node->getRootChannel();
    if (!own)
        return;
    Snapshot snapshot = own->getSimulationBehaviorSnapshot();
    for (QVSimulationBehavior* b : *snapshot) {
        if (!b || osIsCollision(b))
            continue;
        if (osActive(b, t) && isFresh(b) && shouldAccumInitialValue(b, nodeActive, nodeWasActive, t) &&
            (!simulationGroup || b->affectsSelf()))
            b->accumInitialValues(state, _node);
        if (auto* forces = dynamic_cast<QVMotionToForcesBehavior*>(b))
            forces->getInitialPosition(state, _node);
    }
}

// The first behaviour to report a hit ends the search, own ones before those of enclosing objects,
// so one step handles one hit. Whether a behaviour is active is judged at the end of the step,
// `next->time`. `collided` may be null.
void QVObjectSimulator::handleCollisions(QVSimulationState* previous, QVSimulationState* next, bool flag,
                                         bool* collided)
{
    bool hit = false;
    const bool simulationGroup = _node->isSimulationGroup();
    std::vector<Snapshot> holders;
    if (QVChannelObjectRoot* own = _node->getRootChannel()) {
        holders.push_back(own->getSimulationBehaviorSnapshot());
        for (QVSimulationBehavior* b : *holders.back()) {
            auto* collision = dynamic_cast<QVCollisionBehavior*>(b);
            if (!collision || (simulationGroup && !b->affectsSelf()) || !osActive(b, next->time) || !isFresh(b))
                continue;
            collision->handleCollisions(_node, previous, next, flag, &hit);
            if (hit)
                break;
        }
    }
    if (!hit && !simulationGroup && !_node->testNodeFlag(kQVSceneNodeIsMask)) {
        for (QVChannelObjectRoot* root : enclosingRoots()) {
            holders.push_back(root->getSimulationBehaviorSnapshot());
            for (QVSimulationBehavior* b : *holders.back()) {
                auto* collision = dynamic_cast<QVCollisionBehavior*>(b);
                if (!collision || b->affectsSelf() || !osActive(b, next->time) || !isFresh(b))
                    continue;
                collision->handleCollisions(_node, previous, next, flag, &hit);
                if (hit)
                    break;
            }
            if (hit)
                break;
        }
    }
    if (collided)
        *collided = hit;
}

// ---- Solvers -------------------------------------------------------------------------------------

void QVObjectSimulator::eulerSolve(QVSimulationState* s, QVSimulationState* out, const CMTime& dt, double h)
{
    getDerivatives(s);
    out->stepFrom(s, dt, h);
}

// The same scheme as the loop in getState, which has its own copy of these steps together with
// collisions and caching; a change here does not reach it.
void QVObjectSimulator::midPointSolve(QVSimulationState* s, QVSimulationState* out, const CMTime& dt, double h)
{
    getDerivatives(s);
    QVSimulationState m;
    m.stepFrom(s, KW_CMTimeHalve(dt), h * 0.5);
    m.midpoint = true;
    getDerivatives(&m);
    out->stepFrom(s, &m, dt, h);
}

void QVObjectSimulator::solve(QVSimulationState* s, QVSimulationState* out, const CMTime& dt, double h)
{
    midPointSolve(s, out, dt, h);
}

void QVObjectSimulator::rungeKutta4thSolve(QVSimulationState* s, QVSimulationState* out, const CMTime& dt,
                                           double h)
{
    getDerivatives(s);
    const CMTime half = KW_CMTimeHalve(dt);
    QVSimulationState s2;
    // The first argument is the state to start from, the second the one whose derivatives are
    // used. All later stages start from `s` again, each with the derivatives of the stage before.
    s2.stepFrom(s, s, half, h * 0.5);
    s2.midpoint = true;
    getDerivatives(&s2);
    QVSimulationState s3;
    s3.stepFrom(s, &s2, half, h * 0.5);
    s3.midpoint = true;
    getDerivatives(&s3);
    QVSimulationState s4;
    s4.stepFrom(s, &s3, dt, h);
    s4.midpoint = true;
    getDerivatives(&s4);
    // The four stages are weighted 1/6, 1/3, 1/3 and 1/6. The weights add up to 1, so time
    // advances by dt as well: for 1/30 s, 1/180 + 1/90 + 1/90 + 1/180.
    out->stepFrom(s, s, KW_CMTimeDivideByFloat64(dt, 6.0), h / 6.0);
    out->stepFrom(out, &s2, KW_CMTimeDivideByFloat64(dt, 3.0), h / 3.0);
    out->stepFrom(out, &s3, KW_CMTimeDivideByFloat64(dt, 3.0), h / 3.0);
    out->stepFrom(out, &s4, KW_CMTimeDivideByFloat64(dt, 6.0), h / 6.0);
}

// ---- Hash and diagnostics ----------------------------------------------------------------------

void QVObjectSimulator::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    // Needs a KWHashWriteStream; with any other stream the cast of a reference throws
    // std::bad_cast.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    KWHash128 h = hashStream.getHash();
    // The hash so far is held in `h`, so the stream is emptied; otherwise the sum at the end would
    // count that part twice.
    hashStream.reset();
    QVSimulationBehaviorList behaviors;
    getAllBehaviors(behaviors);
    for (QVSimulationBehavior* b : behaviors) {
        // A reflexive behaviour is hashed by itself, any other through the node that carries it,
        // because its effect depends on that node too. What is in `visited` already is left out.
        if (b->isReflexive()) {
            if (!b->isInObjectList(visited))
                h += b->getStaticHash(stream, visited);
        } else if (QVSceneNode* node = b->getSceneNode()) {
            if (!node->isInObjectList(visited))
                h += node->getStaticHash(stream, visited);
        }
    }
    h += hashStream.getHash();
    hashStream.setHash(h);
}

void QVObjectSimulator::printCache()
{
    std::lock_guard lock(_cacheMutex);
    const CMTime frame = frameDuration();
    // Times are printed in frames rather than seconds, first the sorted cache and then the recent
    // list. In the first part the key and the state's own time should agree.
    for (const auto& [time, state] : _stateCache)
        std::fprintf(stderr, "Time: %f %f\n", KW_CMTimeDivideToFloat64(time, frame),
                     KW_CMTimeDivideToFloat64(state->time, frame));
    std::fprintf(stderr, "MRU\n");
    for (const QVSimulationState* state : _recentStates)
        std::fprintf(stderr, "Time: %f\n", KW_CMTimeDivideToFloat64(state->time, frame));
}

std::vector<CMTime> QVObjectSimulator::cachedTimes()
{
    std::lock_guard lock(_cacheMutex);
    std::vector<CMTime> times;
    // The times come in ascending order, as the cache is sorted by time; recentTimes gives the
    // last used first.
    for (const auto& entry : _stateCache)
        times.push_back(entry.first);
    return times;
}

std::vector<CMTime> QVObjectSimulator::recentTimes()
{
    std::lock_guard lock(_cacheMutex);
    std::vector<CMTime> times;
    for (const QVSimulationState* state : _recentStates)
        times.push_back(state->time);
    return times;
}
