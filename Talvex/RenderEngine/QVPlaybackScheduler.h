#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWConditionVariable.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWPtr.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class KWThread;
class NBRenderJob;
class NBUserJob;
class QVFootageScheduler;
class QVFrameQueue;
class QVPlaybackClock;
class QVRenderClient;
class QVScene;
class QVTimeStrategy;
class QVViewerState;

/// Keeps the frame queue full during playback on its own thread ("playback
/// scheduler"): whenever a slot is free and playback runs, it takes the
/// clock's next time, reserves a slot for it, lets the footage scheduler
/// preload around it, asks the client for the render parameters and
/// enqueues a builder job whose result the viewer puts into the slot; with
/// every frame a hash prefetch job for the frame 34 frames ahead, looped
/// inside the play range.
///
/// `start`, `stop` and the destructor run on the main thread. The mutex is
/// held for a whole scheduling step, also across the calls into the clock,
/// the queue, the footage scheduler and the client: the client must answer
/// without calling back into the scheduler. Lock order: the scheduler's
/// mutex, then the queue's, the footage scheduler's or the clock's.
class QV_EXPORT QVPlaybackScheduler {
public:
    /// Where the jobs go; by default the process's render queue (builder
    /// jobs) and its prefetch queue (hash prefetch jobs). The sink takes its
    /// own reference to a job it keeps.
    struct JobSink {
        std::function<void(NBRenderJob*)> enqueueRenderJob;
        std::function<void(NBUserJob*)> enqueuePrefetchJob;
    };
    static constexpr int kPrefetchFrames = 34;
    /// How often a running scheduler waiting for a slot looks again.
    static constexpr double kRetestSeconds = 0.005;

    /// The given strategy is replaced by an identity strategy.
    QVPlaybackScheduler(const std::shared_ptr<QVFrameQueue>& frameQueue,
                        const std::shared_ptr<QVTimeStrategy>& timeStrategy,
                        const std::shared_ptr<QVFootageScheduler>& footageScheduler, QVViewerState* viewerState,
                        QVRenderClient* client, QVRenderClient* secondClient, JobSink sink = {});
    /// Detaches from the queue first, then ends and joins the thread.
    ~QVPlaybackScheduler();
    QVPlaybackScheduler(const QVPlaybackScheduler&) = delete;
    QVPlaybackScheduler& operator=(const QVPlaybackScheduler&) = delete;

    /// Sets the scene and clock and runs; wakes the thread.
    void start(const std::shared_ptr<QVPlaybackClock>& clock, QVScene* scene);
    /// Stops scheduling after the frame under way; does not wake the thread.
    void stop();
    /// As `stop`, for callers that hold the mutex.
    void stopUnderLock() { _running = false; }
    /// Without locking (the viewer turns headset output on and off).
    void setSecondRenderClient(QVRenderClient* client) { _secondClient.store(client); }

    bool isRunning();
    KWMutex& getMutex() { return _mutex; }
    /// Blocks until the thread waits with nothing to do: not running, or no
    /// free slot. For tests and orderly shutdown.
    void waitUntilIdle();

    /// The prefetch time for a frame time: `kPrefetchFrames` ahead inside
    /// the play range, epoch 0.
    static CMTime prefetchTime(const CMTime& time, QVScene* scene);

private:
    static void scheduleLoopWrapper(void* scheduler);
    void scheduleLoop();
    void scheduleNextBuilderJob();
    void schedulePrefetchJob(const CMTime& time);
    bool hasWork();

    std::unique_ptr<KWThread> _thread;
    KWMutex _mutex;
    KWConditionVariable _condition;
    KWConditionVariable _idleCondition;
    std::atomic<bool> _quit{false};
    std::shared_ptr<QVFrameQueue> _frameQueue;
    QVRenderClient* _client;
    std::atomic<QVRenderClient*> _secondClient;
    QVScene* _scene = nullptr;
    bool _running = false;
    bool _idle = false;
    std::shared_ptr<QVTimeStrategy> _timeStrategy;
    std::shared_ptr<QVPlaybackClock> _clock;
    std::shared_ptr<QVFootageScheduler> _footageScheduler;
    QVViewerState* _viewerState;
    std::unique_ptr<std::uint8_t> _userDataTag;
    JobSink _sink;
};
