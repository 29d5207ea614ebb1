#pragma once

#include <Talvex/Behaviors/QVAudioAnalysis.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QVAudioBehavior;

namespace rt {
class RunLoopTimer;
}

/// The hand-over between an audio behaviour and the jobs of its analysis:
/// shared by the behaviour (which owns it) and held weakly by every job, so
/// a job never reaches a behaviour that is gone.
///
/// A job enters the object before it touches the behaviour and leaves it
/// when done; the behaviour, before it resets its analysis state or dies,
/// clears the running chain and waits until no job is inside. Each chain has
/// a generation number: jobs and main-thread entries of an older chain find
/// theirs stale and end without effect.
///
/// Jobs never write channels: they hand their measures over here, and the
/// main thread applies them (before completing an analysis).
class QV_EXPORT QVAudioMainThreadObject : public std::enable_shared_from_this<QVAudioMainThreadObject> {
public:
    /// The measures of one analysed frame.
    struct FrameMeasures {
        CMTime time;
        /// True: keys for the source track's amplitude channels; false: for
        /// the behaviour's frequency channels.
        bool amplitude = false;
        bool hasLevel = false;
        QVAudioAnalysis::Measures level;
        /// Largest octave-band measures of this frame (graph pass only).
        bool hasGraph = false;
        QVAudioAnalysis::Measures graphMaximum;
        /// Every octave band's measures of this frame (graph pass with the
        /// energy store on only).
        bool hasBands = false;
        std::array<QVAudioAnalysis::Measures, 11> bands{};
    };

    QVAudioMainThreadObject();
    ~QVAudioMainThreadObject();

    /// Cleared by the behaviour's destructor (after waitForJobs).
    void setOwner(QVAudioBehavior* owner);

    // --- Chains (any thread) -------------------------------------------------------------

    /// Starts a new chain: answers its generation.
    std::uint64_t beginChain();
    /// Ends every chain (the running flag of the behaviour turns false).
    void endChains();
    bool isRunning(std::uint64_t generation) const;
    bool isAnyRunning() const;
    std::uint64_t currentGeneration() const;
    /// A job of `generation` enters: the owner when that chain still runs,
    /// else null (nothing entered). Every non-null answer is paired with
    /// leave().
    QVAudioBehavior* enter(std::uint64_t generation);
    void leave();
    /// Blocks until no job is inside (main thread, after endChains).
    void waitForJobs();

    void pushMeasures(std::uint64_t generation, const FrameMeasures& measures);
    /// The measures handed over by `generation` so far (then forgotten);
    /// measures of other generations are dropped.
    std::vector<FrameMeasures> takeMeasures(std::uint64_t generation);

    // --- Progress record ------------------------------------------------------------------

    void setStartSample(const CMTime& t);
    void setLastSample(const CMTime& t);
    void setSamplesInChunk(const CMTime& t);
    CMTime getStartSample() const;
    CMTime getLastSample() const;
    CMTime getSamplesInChunk() const;

    // --- Main-thread entries (posted without waiting; stale generations do nothing) -----

    void postUpdateProgress(std::uint64_t generation);
    void postProcessDone(std::uint64_t generation);
    void postProcessAborted(std::uint64_t generation);
    void mainThreadUpdateProgress(std::uint64_t generation);
    void mainThreadProcessDone(std::uint64_t generation);
    void mainThreadProcessAborted(std::uint64_t generation);

    // --- Preview clock (main thread) ----------------------------------------------------

    CMTime getPlaybackTime() const;
    void setPlaybackTime(const CMTime& t);
    /// In and out points from the owner's scene's play range.
    void updateTimeRange();
    void setTimeRange(const CMTime& in, const CMTime& out);
    /// A repeating timer at the scene's display frame rate (30 without a
    /// scene) on the main loop; nothing when one runs or no loop exists.
    void startTimer();
    void stopTimer();
    bool isTimerRunning() const;
    /// One tick: the clock advances a frame and wraps to the in point at or
    /// after the out point (or before the in point).
    void timerCallback();

private:
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    QVAudioBehavior* _owner = nullptr;
    int _inside = 0;
    std::uint64_t _generation = 0;
    bool _running = false;
    std::vector<FrameMeasures> _measures;
    std::uint64_t _measuresGeneration = 0;

    CMTime _startSample = kCMTimeZero;
    CMTime _lastSample = kCMTimeZero;
    CMTime _samplesInChunk = kCMTimeZero;

    CMTime _time = kCMTimeZero;
    CMTime _inPoint = kCMTimeZero;
    CMTime _outPoint = kCMTimeZero;
    std::shared_ptr<rt::RunLoopTimer> _playbackTimer;
};
