#include <reelbase/RBBackgroundTask.h>

#include <runtime/DispatchQueue.h>
#include <runtime/Log.h>

#include <algorithm>
#include <exception>

RBBackgroundTaskTarget::~RBBackgroundTaskTarget() = default;

std::set<std::string> RBBackgroundTaskTarget::assetsInUse(RBBackgroundTask&)
{
    return {};
}

std::set<std::string> RBBackgroundTaskTarget::librariesInUse(RBBackgroundTask&)
{
    return {};
}

RBBackgroundTask::RBBackgroundTask(RBBackgroundTaskTarget* target, Body body, std::int32_t priority,
                                   std::string displayName, std::int32_t type, std::string areaName,
                                   std::int32_t lowOverheadBehavior, std::string serializationGroup)
    : _target(target), _body(std::move(body)), _priority(priority), _type(type), _areaName(std::move(areaName)),
      _lowOverheadBehavior(lowOverheadBehavior), _serializationGroup(std::move(serializationGroup)),
      _displayName(std::move(displayName))
{
}

RBBackgroundTask::~RBBackgroundTask() = default;

std::string RBBackgroundTask::displayName() const
{
    std::lock_guard lock(_mutex);
    return _displayName;
}

void RBBackgroundTask::setDisplayName(std::string name)
{
    std::lock_guard lock(_mutex);
    _displayName = std::move(name);
}

void RBBackgroundTask::cancel()
{
    // The target is told under the lock, so that the body cannot return (and
    // release what keeps the target alive) while it hears of the cancel.
    std::lock_guard lock(_mutex);
    if (_state == State::finished)
        return;
    _cancelled.store(true);
    if (_targetTold || !_target)
        return;
    _targetTold = true;
    _target->canceledTask(*this);
}

RBBackgroundTask::State RBBackgroundTask::state() const
{
    std::lock_guard lock(_mutex);
    return _state;
}

void RBBackgroundTask::waitUntilFinished() const
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _state == State::finished; });
}

void RBBackgroundTask::run()
{
    Body body;
    {
        std::lock_guard lock(_mutex);
        if (_state != State::queued)
            return;
        _state = State::running;
        body = std::move(_body);
        _body = nullptr;
    }
    if (body && !_cancelled.load()) {
        try {
            body(*this);
        } catch (const std::exception& error) {
            rt::Log::error(std::string("RBBackgroundTask: ") + error.what());
        }
    }
    {
        std::lock_guard lock(_mutex);
        _state = State::finished;
    }
    _changed.notify_all();
    // body (and what it holds) goes here, after the state says finished.
}

struct RBBackgroundTaskQueue::Group {
    explicit Group(const std::string& name) : queue("RBBackgroundTaskQueue " + (name.empty() ? "default" : name)) {}
    rt::DispatchQueue queue;
};

RBBackgroundTaskQueue& RBBackgroundTaskQueue::sharedInstance()
{
    static RBBackgroundTaskQueue* queue = new RBBackgroundTaskQueue; // lives as long as its threads may
    return *queue;
}

RBBackgroundTaskQueue::RBBackgroundTaskQueue() = default;

RBBackgroundTaskQueue::~RBBackgroundTaskQueue()
{
    std::map<std::string, std::unique_ptr<Group>> groups;
    {
        std::lock_guard lock(_mutex);
        groups.swap(_groups);
    }
    groups.clear(); // each queue runs what it still holds, then stops
}

void RBBackgroundTaskQueue::addOperation(std::shared_ptr<RBBackgroundTask> task)
{
    if (!task)
        return;
    rt::DispatchQueue* queue = nullptr;
    {
        std::lock_guard lock(_mutex);
        std::unique_ptr<Group>& group = _groups[task->serializationGroup()];
        if (!group)
            group = std::make_unique<Group>(task->serializationGroup());
        queue = &group->queue;
        _tasks.push_back(task);
    }
    refresh();
    queue->async([this, task] {
        task->run();
        {
            std::lock_guard lock(_mutex);
            _tasks.erase(std::remove(_tasks.begin(), _tasks.end(), task), _tasks.end());
        }
        refresh();
    });
}

std::vector<std::shared_ptr<RBBackgroundTask>> RBBackgroundTaskQueue::operations() const
{
    std::lock_guard lock(_mutex);
    return _tasks;
}

void RBBackgroundTaskQueue::waitUntilAllTasksAreFinished()
{
    std::vector<rt::DispatchQueue*> queues;
    {
        std::lock_guard lock(_mutex);
        for (auto& [name, group] : _groups)
            queues.push_back(&group->queue);
    }
    for (rt::DispatchQueue* queue : queues)
        queue->waitUntilIdle();
}

void RBBackgroundTaskQueue::setChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(_mutex);
    _changeHandler = std::move(handler);
}

void RBBackgroundTaskQueue::refresh()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(_mutex);
        handler = _changeHandler;
    }
    if (handler)
        handler();
}
