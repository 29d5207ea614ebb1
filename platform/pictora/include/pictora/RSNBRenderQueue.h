#pragma once

#include <pictora/PictoraExport.h>

#include <cstdint>

class NBRenderQueue;
class NBRenderJob;
class NBUserJob;

/// The process-wide render queue, made on first use, and its named user
/// queues. Cancelling before any queue exists does nothing.
class PC_EXPORT RSNBRenderQueue {
public:
    static constexpr std::uint32_t _evalQueueID = 1;
    static constexpr std::uint32_t _audioQueueID = 2;
    static constexpr std::uint32_t _prefetchQueueID = 3;
    static constexpr std::uint32_t _opticalFlowQueueID = 4;

    /// The queue (made with the worker count set, default one per core).
    static NBRenderQueue* getQueue();
    /// Workers of the queue made next (0: one per core, at least 2).
    static void setWorkerCount(int workers);
    /// Ends the queue: waiting jobs are cancelled and told so, running ones
    /// end; the next use makes a new queue.
    /// @throws KWUnsupportedOperationException when called on one of the
    ///         queue's own workers (a job or a notify function), which the
    ///         shutdown would have to wait for; the queue is left running.
    static void shutdown();

    /// One graphics device, screen 0.
    static int getNumGPUs() { return 1; }
    static int getPrimaryVirtualScreen() { return 0; }

    /// 0 when accepted, non-zero when refused.
    static int EnqueueRenderJob(NBRenderJob* job);
    /// Onto one of the named queues (the job's queue becomes `queueID`);
    /// non-zero for any other identifier.
    static int EnqueueUserJob(NBUserJob* job, std::uint32_t queueID);
    /// Render jobs with the tag: waiting ones, and running ones too with
    /// `includeRunning` (their renders are aborted). Returns how many.
    static int CancelRenderJobsWithTag(std::uint64_t tag, bool includeRunning);
    static int CancelQueuedRenderJobsWithTag(std::uint64_t tag);
    /// Blocks until no render job with the tag is left (at once without a
    /// queue, and on one of the queue's workers, where it cannot wait).
    static void WaitForRenderJobsWithTag(std::uint64_t tag);
    /// The user jobs of a named queue; running ones too with `includeRunning`.
    static int CancelUserJobs(std::uint32_t queueID, bool includeRunning);
    /// Blocks until no user job of the named queue is left (at once without
    /// a queue, and on one of the queue's workers, where it cannot wait).
    static void WaitForUserJobs(std::uint32_t queueID);
};
