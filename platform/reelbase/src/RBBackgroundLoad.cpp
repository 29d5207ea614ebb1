#include <reelbase/RBBackgroundLoad.h>

RBBackgroundLoadRequest::RBBackgroundLoadRequest() : _date(Clock::now()) {}

RBBackgroundLoadRequest::~RBBackgroundLoadRequest() = default;

RBBackgroundLoadManager::RBBackgroundLoadManager() = default;

RBBackgroundLoadManager::~RBBackgroundLoadManager() = default;

RBBackgroundTaskQueue& RBBackgroundLoadManager::taskQueue() const
{
    return _queue ? *_queue : RBBackgroundTaskQueue::sharedInstance();
}

std::shared_ptr<RBBackgroundTask> RBBackgroundLoadManager::newBackgroundTask(RBBackgroundTask::Body body)
{
    return std::make_shared<RBBackgroundTask>(this, std::move(body), 0, std::string(), 0, std::string(), 0,
                                              taskSerializationGroup());
}

void RBBackgroundLoadManager::enqueueRequest(std::shared_ptr<RBBackgroundLoadRequest> request)
{
    if (!request)
        return;
    // The body holds the request; a request cancelled before its turn is
    // dropped without running.
    std::shared_ptr<RBBackgroundTask> task = newBackgroundTask([request](RBBackgroundTask& running) {
        if (!request->isCanceled() && !running.isCancelled())
            request->executeRequestOnTask(running);
    });
    if (task)
        taskQueue().addOperation(std::move(task));
}

void RBBackgroundLoadManager::canceledTask(RBBackgroundTask&) {}
