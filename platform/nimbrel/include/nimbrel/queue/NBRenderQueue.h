#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/queue/NBRenderJob.h>
#include <nimbrel/queue/NBUserJob.h>

#include <cstdint>
#include <memory>

namespace Rasterine {
class Context;
}

/// Runs render jobs and user jobs on a fixed set of worker threads. Render
/// jobs share queue 0; user jobs go to the queue their `GetQueueID` names
/// (any other number). A worker takes the waiting job of the highest
/// priority over all queues, the earliest enqueued among equals.
///
/// Every worker renders in its own GL context (its Rasterine per-thread
/// context, made on its first render job and current on that worker only),
/// so a GL renderer made without a context draws in the worker's context.
///
/// Notify functions run on the workers, never with the queue's lock held: a
/// job may enqueue further jobs from them. Cancelled waiting jobs are told so
/// by a worker too. The queue keeps each job until its last notify call is
/// over.
///
/// A worker can never wait for its own queue: `WaitUntilIdle` and the
/// destructor, called on one of the queue's workers (from a job or a notify
/// function), throw `KWUnsupportedOperationException` instead of waiting
/// for the job that is calling them.
class NB_EXPORT NBRenderQueue {
public:
    static constexpr std::uint32_t kRenderQueueID = 0;

    /// `workers` threads; 0: KWInfo::getWorkerCount (the processors the
    /// process may use, or PLEXA_THREADS), at least 2.
    explicit NBRenderQueue(int workers = 0);
    /// Cancels what waits, lets running jobs end, reports every job and
    /// joins the workers. On one of this queue's own workers it cannot join:
    /// it still shuts the queue down (waiting jobs cancelled and told so),
    /// leaves the workers to end by themselves and says so on standard error.
    ~NBRenderQueue();
    NBRenderQueue(const NBRenderQueue&) = delete;
    NBRenderQueue& operator=(const NBRenderQueue&) = delete;

    /// 0 when accepted; -1 for a null job, a job already enqueued or a
    /// queue shutting down (the job is then not notified).
    int EnqueueRenderJob(NBRenderJob* job);
    /// Onto the job's own user queue; -1 as above, or for queue 0.
    int EnqueueUserJob(NBUserJob* job);
    /// Runs a render job on the calling thread (in the thread's own GL
    /// context when it renders to textures); returns its terminal state.
    int ExecuteRenderJob(NBRenderJob* job);

    /// Cancels the render jobs with the tag: waiting ones, and with
    /// `includeRunning` also running ones, whose renderer is asked to abort
    /// (kNBOptionStatus, under the renderer's mutex). Returns how many were reached.
    int CancelRenderJobsWithTag(std::uint64_t tag, bool includeRunning);
    int CancelQueuedRenderJobsWithTag(std::uint64_t tag) { return CancelRenderJobsWithTag(tag, false); }
    /// Cancels the user jobs of a queue: waiting ones, and with
    /// `includeRunning` marks running ones cancelled (`IsCancelled`; they
    /// are told 4 when their executing call returns).
    int CancelUserJobs(std::uint32_t queueID, bool includeRunning);

    /// Blocks until no render job with the tag waits, runs or is left to
    /// report (cancel them first to make it short).
    /// @throws KWUnsupportedOperationException on one of this queue's own
    ///         workers, whose job could never end while it waits.
    void WaitForRenderJobsWithTag(std::uint64_t tag);
    /// Blocks until no user job of the queue waits, runs or is left to
    /// report (cancel them first to make it short).
    /// @throws KWUnsupportedOperationException on one of this queue's own
    ///         workers, whose job could never end while it waits.
    void WaitForUserJobs(std::uint32_t queueID);
    /// Blocks until nothing waits, runs or is left to report.
    /// @throws KWUnsupportedOperationException on one of this queue's own
    ///         workers, whose job could never end while it waits.
    void WaitUntilIdle();
    /// The per-screen render lock (`NBRenderLock`) that the queue's GL
    /// renders take around each render on their job's virtual screen (the
    /// renderer's when the job names none). A renderer locker that holds it
    /// keeps the queue's GL renders on that screen waiting. Returns the token
    /// to unlock with (0 for a negative screen). Not recursive: a thread
    /// holding a screen must not run a GL render job on it synchronously.
    static std::uint64_t LockRender(int virtualScreen);
    static bool UnlockRender(int virtualScreen, std::uint64_t token);
    /// Whether the calling thread is one of this queue's workers.
    bool IsWorkerThread() const;
    int GetWorkerCount() const;
    /// The calling worker's own GL context (made when first asked), or null
    /// off the workers or when no context can be made.
    static Rasterine::Context* GetWorkerContext();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};
