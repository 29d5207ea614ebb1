#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/queue/NBUserJob.h>

#include <atomic>

class QVNBUserJob;

/// Told how a user job ended, on the render-queue thread that ran or
/// cancelled it; a client that touches interface state hops to the main
/// thread itself.
class QV_EXPORT QVNBUserJobClient {
public:
    virtual ~QVNBUserJobClient();
    virtual void userJobFinished(QVNBUserJob* job) = 0;
    virtual void userJobCanceled(QVNBUserJob* job) = 0;
};

/// The base of the application's work on the render queue's user queues.
/// The queue's state reports are dispatched to `executing` (state 3),
/// `canceled` (state 4) and `notifyOther` (every other state). Each job has
/// its own abort control: a cancel that reaches the job (waiting or running)
/// aborts it, and `isAborted` answers it from any thread.
///
/// A requester creates the job, sets what it needs, enqueues it with
/// `RSNBRenderQueue::EnqueueUserJob` and drops its reference; the queue keeps
/// the job alive until its last report.
class QV_EXPORT QVNBUserJob : public NBUserJob {
public:
    QVNBUserJob();
    /// The client is not owned; it must outlive the job's reports.
    explicit QVNBUserJob(QVNBUserJobClient* client);
    ~QVNBUserJob() override;

    virtual void executing();
    virtual void canceled();
    virtual void notifyOther();

    QVNBUserJobClient* getClient() const { return _client; }

    /// Requests the abort of the job's work (any thread).
    void abort() { _aborted.store(true, std::memory_order_release); }
    /// True once aborted or once a cancel has reached the job.
    bool isAborted() const { return _aborted.load(std::memory_order_acquire) || IsCancelled(); }

    /// Set and read only by the requester; not owned.
    void* userData = nullptr;

private:
    void dispatch();

    QVNBUserJobClient* _client = nullptr;
    std::atomic<bool> _aborted{false};
};
