#pragma once

#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/TalvexExport.h>

#include <nimbrel/queue/NBUserJob.h>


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
/// its own abort control (`QVProcessControl`): a cancel that reaches the job
/// (waiting or running) aborts it, and `isAborted` answers it from any
/// thread.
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

    /// The job's own abort control.
    QVProcessControl& getProcessControl() { return _processControl; }
    const QVProcessControl& getProcessControl() const { return _processControl; }
    /// True once the control is aborted or a cancel has reached the job (a
    /// cancel inside the control's grace period still counts).
    bool isAborted() const { return _processControl.isAborted() || IsCancelled(); }

    /// Set and read only by the requester; not owned.
    void* userData = nullptr;

private:
    void dispatch();

    QVProcessControl _processControl;
    QVNBUserJobClient* _client = nullptr;
};
