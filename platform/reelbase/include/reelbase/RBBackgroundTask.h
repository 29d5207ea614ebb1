#pragma once

#include <reelbase/ReelbaseExport.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class RBBackgroundTask;

/// Who a background task works for: asked what it uses and told when the
/// user cancels the task.
class RB_EXPORT RBBackgroundTaskTarget {
public:
    virtual ~RBBackgroundTaskTarget();
    /// The assets and libraries the task keeps busy; here none.
    virtual std::set<std::string> assetsInUse(RBBackgroundTask& task);
    virtual std::set<std::string> librariesInUse(RBBackgroundTask& task);
    /// The user cancelled task (called on the cancelling thread, at most
    /// once, never after the task's body has returned).
    virtual void canceledTask(RBBackgroundTask& task) = 0;
};

/// The progress of a task that cannot say how far it is (the progress
/// window shows it moving without an amount).
inline constexpr float RBBackgroundTaskProgressIndeterminate = -1.0f;

/// One piece of background work: a body run on a background queue, a
/// progress from 0 to 1, a display name and a cancel request. The body
/// polls isCancelled or hears of the cancel through its target.
///
/// progress, display name, cancel and the state may be read and set from any
/// thread.
class RB_EXPORT RBBackgroundTask {
public:
    /// Task types of the progress window: 6 a share, 7 a media analysis.
    enum : std::int32_t { kTypeShare = 6, kTypeAnalysis = 7 };
    enum class State { queued, running, finished };

    using Body = std::function<void(RBBackgroundTask& task)>;

    /// target is not owned; the body must keep it alive while it runs.
    RBBackgroundTask(RBBackgroundTaskTarget* target, Body body, std::int32_t priority, std::string displayName,
                     std::int32_t type, std::string areaName, std::int32_t lowOverheadBehavior,
                     std::string serializationGroup);
    ~RBBackgroundTask();
    RBBackgroundTask(const RBBackgroundTask&) = delete;
    RBBackgroundTask& operator=(const RBBackgroundTask&) = delete;

    float progress() const { return _progress.load(); }
    void setProgress(float progress) { _progress.store(progress); }
    bool isProgressIndeterminate() const { return _progress.load() == RBBackgroundTaskProgressIndeterminate; }
    /// What the progress window offers for the task (the application's
    /// option bits; 0 unless set).
    std::int32_t actionOptions() const { return _actionOptions.load(); }
    void setActionOptions(std::int32_t options) { _actionOptions.store(options); }
    std::string displayName() const;
    void setDisplayName(std::string name);
    std::int32_t priority() const { return _priority; }
    std::int32_t type() const { return _type; }
    const std::string& areaName() const { return _areaName; }
    std::int32_t lowOverheadBehavior() const { return _lowOverheadBehavior; }
    const std::string& serializationGroup() const { return _serializationGroup; }

    /// Asks the task to stop: marks it cancelled and tells the target once.
    /// Nothing once the body has returned.
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }
    State state() const;
    /// The queue has taken the task up: its body runs or has run (a task
    /// cancelled before its turn counts as started once the queue reaches
    /// it, though its body never runs).
    bool hasStarted() const { return state() != State::queued; }
    /// Waits until the body has returned (or the task was dropped unrun).
    void waitUntilFinished() const;

    /// Run by the queue: the body (unless cancelled before it started), then
    /// the state becomes finished and the body is released.
    void run();

private:
    RBBackgroundTaskTarget* _target;
    Body _body;
    std::int32_t _priority;
    std::int32_t _type;
    std::string _areaName;
    std::int32_t _lowOverheadBehavior;
    std::string _serializationGroup;
    std::atomic<float> _progress{0.0f};
    std::atomic<std::int32_t> _actionOptions{0};
    std::atomic<bool> _cancelled{false};
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    State _state = State::queued;
    bool _targetTold = false;
    std::string _displayName;
};

/// The process's background tasks: tasks of one serialisation group run one
/// after another on that group's serial queue, in the order they were added;
/// tasks without a group share one queue of their own.
class RB_EXPORT RBBackgroundTaskQueue {
public:
    static RBBackgroundTaskQueue& sharedInstance();

    RBBackgroundTaskQueue();
    ~RBBackgroundTaskQueue();
    RBBackgroundTaskQueue(const RBBackgroundTaskQueue&) = delete;
    RBBackgroundTaskQueue& operator=(const RBBackgroundTaskQueue&) = delete;

    /// Queues the task; it is kept until it has finished.
    void addOperation(std::shared_ptr<RBBackgroundTask> task);
    /// The tasks queued or running, in the order they were added.
    std::vector<std::shared_ptr<RBBackgroundTask>> operations() const;
    /// Waits until every task added before the call has finished. Not from
    /// a queue's own thread.
    void waitUntilAllTasksAreFinished();

    /// Called (on any thread) whenever a task is added or ends: the
    /// progress window refreshes from it. Empty: nothing.
    void setChangeHandler(std::function<void()> handler);
    /// Calls the change handler.
    void refresh();

private:
    struct Group;
    mutable std::mutex _mutex;
    std::map<std::string, std::unique_ptr<Group>> _groups;
    std::vector<std::shared_ptr<RBBackgroundTask>> _tasks;
    std::function<void()> _changeHandler;
};
