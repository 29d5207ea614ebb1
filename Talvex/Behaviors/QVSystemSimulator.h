#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

class KWSerializerWriteStream;
class QVDocument;
class QVRenderParams;
class QVScene;
class QVSceneNode;
class QVSimulatedSystem;

/// A state array handed out by a system simulator. The array stays alive
/// while any holder keeps its handle, even after the simulator evicted or
/// flushed it.
using QVSimStateArrayHandle = std::shared_ptr<QVSimStateArray>;

/// Simulates a many-body system (QVSimulatedSystem): every body shares one
/// clock and one set of simulation behaviours. The state is integrated frame
/// by frame from the system's first frame with a midpoint method, corrected
/// by the collision behaviours, bodies are added as the system creates them
/// and dropped when they die, and the frame states are cached (recent ones,
/// sparse checkpoints, and states between frames) so that a request steps
/// from the nearest known state.
///
/// Threads: getState runs on any thread; the state lock (recursive, so a
/// behaviour may ask again from inside a step) makes the computations of
/// one simulator sequential. notify takes only the cache lock, to mark the
/// caches stale; they are emptied at the next look-up. Lock order: the
/// state lock before the cache lock.
class QV_EXPORT QVSystemSimulator : public QVCPPObserver {
public:
    static constexpr int kMaxRecentStates = 8;
    static constexpr int kMaxOffFrameStates = 8;
    /// Recent states closer than this many frames before a request are
    /// stepped from; checkpoints lie more than this many frames apart.
    static constexpr int kStepWindowFrames = 10;
    /// Requests further than this many frames after the first frame are
    /// answered with the initial state (one warning per simulator).
    static constexpr std::int64_t kMaxFramesSimulated = std::int64_t(1) << 24;

    explicit QVSystemSimulator(QVSimulatedSystem* system);
    /// Flushes (unless the system suppresses flushing), then frees the
    /// caches.
    ~QVSystemSimulator() override;
    QVSystemSimulator(const QVSystemSimulator&) = delete;
    QVSystemSimulator& operator=(const QVSystemSimulator&) = delete;

    /// The state of every body at t, localPosition filled. *isNew true: a
    /// fresh array that only the caller holds; false: an array that the
    /// caches share, which the caller only reads.
    void getState(const CMTime& t, QVSimStateArrayHandle* out, bool* isNew);
    /// Empties the caches; with lock under the state and cache locks, with
    /// updateBehaviors also lets every behaviour of the system update its
    /// cache. Nothing while the system suppresses flushing. cacheDirty is
    /// left as it is.
    void flushCache(bool lock, bool updateBehaviors);
    /// Marks the caches stale when the change concerns the system.
    void notify(unsigned int flags) override;
    /// Marks the caches stale.
    void invalidateCache();
    void didAddToScene(QVScene* scene);
    void willRemoveFromScene(QVScene* scene);

    /// Mixes the static hashes of what the simulation depends on into the
    /// stream's hash; node (the client's own node) hashes itself.
    /// std::bad_cast unless a hash stream.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& objects, QVSceneNode* node);
    /// The same with the hashes for a render state.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& objects,
                          QVSceneNode* node);

    QVSimulatedSystem* getSystem() const { return _system; }
    /// Test access: the times of the recent and off-frame states (most
    /// recently used first) and of the checkpoints (in time order).
    std::vector<CMTime> recentTimes();
    std::vector<CMTime> offFrameTimes();
    std::vector<CMTime> checkpointTimes();
    bool isCacheDirty();

    // --- The steps of a computation (state lock held) --------------------------------------

    void midPointSolve(QVSimStateArray& from, QVSimStateArray& to, const CMTime& step, double seconds);
    void solve(QVSimStateArray& from, QVSimStateArray& to, const CMTime& step, double seconds)
    {
        midPointSolve(from, to, step, seconds);
    }
    /// Clears the forces and lets every force behaviour add its own; a
    /// reflexive behaviour that has just begun first gives every body its
    /// initial values.
    void getDerivatives(QVSimStateArray& array);
    /// The initial values of the last n bodies, align-to-motion behaviours
    /// last.
    void accumInitialValues(QVSimStateArray& array, int n);
    /// Initial values for the n bodies just added, and with partial-frame
    /// addition their spread over the step.
    void partialSolve(QVSimStateArray& array, int n, const CMTime& frame);
    void handleCollisions(QVSimStateArray& from, QVSimStateArray& to, bool flag, bool* collided);
    /// The living bodies of from, in order, into to (which holds at least
    /// as many elements), which takes from's time and shared object.
    void reapDeadObjects(const QVSimStateArray& from, QVSimStateArray& to);
    void updateLocalCoords(QVSimStateArray& array);

private:
    QVSimStateArrayHandle getCachedState(const CMTime& t, const CMTime& frame);
    QVSimStateArrayHandle getNonFrameAlignedCachedState(const CMTime& t);
    void cacheState(const QVSimStateArray& array, const CMTime& frame);
    void cacheNonFrameAlignedState(const QVSimStateArray& array);
    /// Under the cache lock: flushes when marked stale; true if it did.
    bool flushIfDirtyLocked();
    void flushLocked(bool updateBehaviors);
    /// Steps cur frame by frame until it reaches t0, then by r; scratch is
    /// the second array the steps alternate with. Answers the result with
    /// localPosition filled.
    QVSimStateArrayHandle stepTo(QVSimStateArrayHandle cur, QVSimStateArrayHandle scratch, const CMTime& t0,
                                 const CMTime& r, const CMTime& frame, double dt);

    QVSimulatedSystem* const _system;
    std::list<QVSimStateArrayHandle> _recentStates;
    std::map<CMTime, QVSimStateArrayHandle> _checkpoints;
    std::list<QVSimStateArrayHandle> _offFrameStates;
    KWMutex _cacheMutex;
    KWRecursiveMutex _stateMutex;
    bool _cacheDirty = true;
    std::atomic<QVDocument*> _document{nullptr};
    std::atomic<QVScene*> _scene{nullptr};
    std::atomic<bool> _warnedFarRequest{false};
};
