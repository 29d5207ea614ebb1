#pragma once

#include <reelbase/RBBackgroundTask.h>
#include <reelbase/ReelbaseExport.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

/// One piece of loading work handed to a load manager: run once on the
/// manager's background queue unless it was cancelled before its turn.
/// The cancel flag may be set and read from any thread.
class RB_EXPORT RBBackgroundLoadRequest {
public:
    using Clock = std::chrono::steady_clock;

    RBBackgroundLoadRequest();
    virtual ~RBBackgroundLoadRequest();
    RBBackgroundLoadRequest(const RBBackgroundLoadRequest&) = delete;
    RBBackgroundLoadRequest& operator=(const RBBackgroundLoadRequest&) = delete;

    /// The work, on the background task's thread.
    virtual void executeRequestOnTask(RBBackgroundTask& task) = 0;

    /// Marks the request as no longer wanted: a request not yet started is
    /// then never run; a running one may look at isCanceled.
    void setCanceled(bool canceled) { _canceled.store(canceled); }
    bool isCanceled() const { return _canceled.load(); }

    /// When the request was made; the client compares it with the date of
    /// the request whose result it still wants.
    Clock::time_point date() const { return _date.load(); }
    void setDate(Clock::time_point date) { _date.store(date); }

private:
    std::atomic<bool> _canceled{false};
    std::atomic<Clock::time_point> _date;
};

/// Runs load requests as background tasks of the process's task queue, one
/// task per request, in the serialisation group the manager names (so the
/// requests of one manager run one after another, in the order queued).
class RB_EXPORT RBBackgroundLoadManager : public RBBackgroundTaskTarget {
public:
    RBBackgroundLoadManager();
    ~RBBackgroundLoadManager() override;

    /// Queues the request (kept until its task has run); null is ignored.
    void enqueueRequest(std::shared_ptr<RBBackgroundLoadRequest> request);

    /// The task that will run body: a plain task of the manager's group
    /// here; managers give their own name, type and priority.
    virtual std::shared_ptr<RBBackgroundTask> newBackgroundTask(RBBackgroundTask::Body body);
    /// The serialisation group of the manager's tasks.
    virtual std::string taskSerializationGroup() const = 0;

    /// Nothing: a task cancelled before its turn never runs its request, and
    /// a running request may look at the task.
    void canceledTask(RBBackgroundTask& task) override;

    /// The task queue used (the process's by default; tests give their own).
    void setTaskQueue(RBBackgroundTaskQueue* queue) { _queue = queue; }
    RBBackgroundTaskQueue& taskQueue() const;

private:
    RBBackgroundTaskQueue* _queue = nullptr;
};
