#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

class KWSerializerWriteStream;
class QVChannelObjectRoot;
class QVScene;
class QVSimulationBehavior;
class QVTransformNode;

using QVSimulationBehaviorList = std::vector<QVSimulationBehavior*>;

/// Simulates one transform node: gathers the simulation behaviours that act
/// on it (its own affecting list, and the behaviours of its ancestor groups
/// that act on other objects), computes its state at a requested time by
/// stepping frame by frame with a midpoint integrator from the nearest
/// cached state, and caches what it passes.
///
/// Transform properties: 1 to 3 the position (in the space of the node's
/// parent), 4 to 6 the velocity, 7 to 9 the rotation, 10 to 12 the
/// rotational velocity.
///
/// Threads: notify, registration, flushCache (all) and the destructor run on
/// the main thread. getState and getStateElement run on any thread, several
/// at once; the computation calls the behaviours holding no lock of the
/// simulator. cacheMutex guards each cache look-up and store,
/// inProgressMutex the running computations (taken before cacheMutex), and
/// a per-thread record counts nested computations. A flush invalidates
/// every computation running at that moment: none of them stores a state
/// afterwards.
class QV_EXPORT QVObjectSimulator : public QVCPPObserver {
public:
    /// One entry of a force list: type 1 calls accumInitialValues, 2
    /// accumForces.
    struct QVSimAccumNode {
        QVSimAccumNode(QVSimulationBehavior* b, std::uint32_t t) : behavior(b), type(t) {}
        QVSimulationBehavior* behavior;
        std::uint32_t type;
    };

    /// Requests further than this many frames after the first simulation
    /// time are answered as by a disabled simulator.
    static constexpr std::int64_t kMaxFramesSimulated = std::int64_t(1) << 24;
    /// Nested computations on one thread beyond this depth are answered as
    /// a found cycle.
    static constexpr int kMaxRecursionDepth = 256;

    explicit QVObjectSimulator(QVTransformNode* node);
    ~QVObjectSimulator() override;
    QVObjectSimulator(const QVObjectSimulator&) = delete;
    QVObjectSimulator& operator=(const QVObjectSimulator&) = delete;

    void notify(unsigned int flags) override;
    void didAddToScene(QVScene* scene);
    void willRemoveFromScene(QVScene* scene);

    /// Empties the cache and invalidates every running computation; with
    /// `all` also lets the own behaviours update their caches and refreshes
    /// the watermark, what there is to simulate, the first simulation time
    /// and the recursion flag.
    void flushCache(bool all);
    /// Regathers the applicable behaviours; true when the set changed.
    bool updateBehaviorList();
    bool doesDependOnSceneNodes(const std::set<std::uint32_t>& ids);
    bool calcAnythingToSimulate();
    /// Whether any behaviour can change property p (true at the second own
    /// match: the motion-to-forces behaviour always matches).
    bool anythingToSimulate(std::uint32_t property);
    CMTime getFirstSimTime();
    void getBehaviors(QVSimulationBehaviorList& list, bool forces, bool collisions);
    void getAllBehaviors(QVSimulationBehaviorList& list) { getBehaviors(list, true, true); }
    void getForceBehaviors(QVSimulationBehaviorList& list) { getBehaviors(list, true, false); }
    void getCollisionBehaviors(QVSimulationBehaviorList& list) { getBehaviors(list, false, true); }
    void getAllVisibleBehaviors(QVSimulationBehaviorList& list, std::uint32_t property);
    bool anyCollisionBehaviors();
    /// Mixes the static hashes of what the simulation depends on into the
    /// stream's hash; std::bad_cast unless a hash stream.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited);

    // --- Computation (any thread) -------------------------------------------------------

    void getState(const CMTime& t, QVSimulationState* out);
    double getStateElement(const CMTime& t, std::uint32_t property);
    double getProperyFromState(const CMTime& t, std::uint32_t property, QVSimulationState* state);
    void getCachedState(const CMTime& t, const CMTime& frame, QVSimulationState* out, bool limit);
    void cacheState(const QVSimulationState& state, const CMTime& frame, bool everyFrame);
    CMTime getCacheInterval(const CMTime& frame, bool everyFrame) const;
    /// Marks the derived values for a refresh at the next look-up.
    void dirtyCache();
    /// Running computations store none of their states any more.
    void dirty();
    void willBake() { _baking.store(true); }
    void didBake() { _baking.store(false); }
    void setIsDisabledDueToInfiniteRecursion(bool disabled) { _disabledDueToInfiniteRecursion.store(disabled); }

    void accumForces(QVSimulationState* state);
    void getDerivatives(QVSimulationState* state);
    void getAccumForcesList(const CMTime& t, std::vector<QVSimAccumNode>& list);
    bool shouldAccumInitialValue(QVSimulationBehavior* behavior, bool nodeActive, bool nodeWasActive,
                                 const CMTime& t);
    void accumInitialValues(QVSimulationState* state);
    void accumInitialValues(QVSimulationBehavior* behavior, QVSimulationState* state);
    void getInitialPosition(QVSimulationState* state);
    void handleCollisions(QVSimulationState* previous, QVSimulationState* next, bool flag, bool* collided);

    void eulerSolve(QVSimulationState* state, QVSimulationState* out, const CMTime& dt, double dtSeconds);
    void midPointSolve(QVSimulationState* state, QVSimulationState* out, const CMTime& dt, double dtSeconds);
    void solve(QVSimulationState* state, QVSimulationState* out, const CMTime& dt, double dtSeconds);
    void rungeKutta4thSolve(QVSimulationState* state, QVSimulationState* out, const CMTime& dt,
                            double dtSeconds);
    /// The cache on the standard error stream.
    void printCache();

    // --- Queries ---------------------------------------------------------------------------

    QVTransformNode* getNode() const { return _node; }
    bool hasAnythingToSimulate();
    bool isDisabledDueToInfiniteRecursion() const { return _disabledDueToInfiniteRecursion.load(); }
    /// Whether the curve nodes take simulated values at t: something to
    /// simulate, not disabled, and t not too far after the first simulation
    /// time (a request beyond that warns once).
    bool simulatesAt(const CMTime& t);
    /// The first simulation time as last refreshed.
    CMTime firstSimTime();
    /// Test access: the times of the cached states, in time order, and of
    /// the recent states, newest first.
    std::vector<CMTime> cachedTimes();
    std::vector<CMTime> recentTimes();

private:
    using Snapshot = std::shared_ptr<const std::vector<QVSimulationBehavior*>>;
    /// Calls fn(behaviour, own) on the own behaviours (on a simulation group
    /// only those acting on themselves), then, with `inherited` and unless
    /// the node is a simulation group (or, with maskTest, a mask), on the
    /// behaviours of the enclosing roots that act on other objects. fn
    /// answers true to stop; an fn that also takes a root is given the
    /// enclosing root a behaviour was found on (null for the own list).
    /// The snapshots read are appended to `holders`
    /// (kept alive while the behaviours found are called).
    template <class Fn>
    void walk(bool inherited, bool maskTest, bool transformTest, std::vector<Snapshot>& holders, Fn fn);
    void getAccumForcesList(const CMTime& t, std::vector<QVSimAccumNode>& list, std::vector<Snapshot>& holders);
    /// The frame duration of the node's scene (1/30 s without one).
    CMTime frameDuration() const;
    /// Under cacheMutex: refreshes the derived values when marked.
    void refreshLocked();
    void clearInProgressFlagsLocked();
    bool isFresh(const QVSimulationBehavior* behavior) const;
    bool isNodeActive(const CMTime& t) const;
    /// The object roots of the node's ancestors, nearest first.
    std::vector<QVChannelObjectRoot*> enclosingRoots() const;

    QVTransformNode* const _node;
    std::list<QVSimulationState*> _recentStates;
    std::map<CMTime, QVSimulationState*> _stateCache;
    KWMutex _cacheMutex;
    std::atomic<bool> _hasAnythingToSimulate{false};
    CMTime _firstSimTime = kCMTimeZero;
    QVSimulationBehaviorList _behaviorList;
    bool _registeredInScene = false;
    std::atomic<bool> _baking{false};
    std::atomic<bool> _needsRefresh{true};
    KWMutex _inProgressMutex;
    std::list<bool*> _inProgressFlags;
    std::atomic<std::uint32_t> _bakeWatermark{0};
    std::atomic<bool> _disabledDueToInfiniteRecursion{false};
    std::atomic<bool> _warnedFarRequest{false};
    QVScene* _scene = nullptr;
};
