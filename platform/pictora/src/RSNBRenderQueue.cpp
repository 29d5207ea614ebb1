/*
 * Runs one render queue for the process behind static calls. The first enqueue or getQueue makes
 * it, while cancels and waits do nothing when there is none. gQueueMutex guards the pointer and
 * the worker count, and is released before jobs are queued, cancelled or waited for. Those calls
 * hold their own shared pointer, so a concurrent shutdown can't destroy the queue under them. An
 * enqueue after shutdown makes a fresh queue.
 */
#include <pictora/RSNBRenderQueue.h>

#include <nimbrel/queue/NBRenderQueue.h>

#include <kernwell/KWException.h>

#include <memory>
#include <mutex>

namespace {

std::mutex gQueueMutex;
// Made on first use and kept to the end of the process (its workers may be
// running jobs while static objects are destroyed); shutdown() ends it.
std::shared_ptr<NBRenderQueue>* gQueue = new std::shared_ptr<NBRenderQueue>();
int gWorkers = 0;

std::shared_ptr<NBRenderQueue> rsQueue(bool make)
{
    std::lock_guard lock(gQueueMutex);
    if (!*gQueue && make)
        *gQueue = std::make_shared<NBRenderQueue>(gWorkers);
    return *gQueue;
}

bool rsNamedQueue(std::uint32_t id)
{
    return id == RSNBRenderQueue::_evalQueueID || id == RSNBRenderQueue::_audioQueueID
        || id == RSNBRenderQueue::_prefetchQueueID || id == RSNBRenderQueue::_opticalFlowQueueID;
}

} // namespace

NBRenderQueue* RSNBRenderQueue::getQueue() { return rsQueue(true).get(); }

void RSNBRenderQueue::setWorkerCount(int workers)
{
    std::lock_guard lock(gQueueMutex);
    // Read when a queue is next made; an existing one keeps its count. Negative input is stored as
    // 0.
    gWorkers = workers < 0 ? 0 : workers;
}

void RSNBRenderQueue::shutdown()
{
    std::shared_ptr<NBRenderQueue> queue;
    {
        std::lock_guard lock(gQueueMutex);
        // Tested before the pointer is moved out, so a refused call leaves the queue in place.
        if (*gQueue && (*gQueue)->IsWorkerThread())
            KW_THROW(KWUnsupportedOperationException,
                     "RSNBRenderQueue::shutdown called from one of the render queue's own worker threads; "
                     "shut the queue down from a thread outside it");
        queue = std::move(*gQueue);
        gQueue->reset();
    }
    // Destroyed here, outside the lock: its jobs may still reach the queue.
}

int RSNBRenderQueue::EnqueueRenderJob(NBRenderJob* job) { return rsQueue(true)->EnqueueRenderJob(job); }

int RSNBRenderQueue::EnqueueUserJob(NBUserJob* job, std::uint32_t queueID)
{
    // Refused before rsQueue(true), so a bad call doesn't make a queue.
    if (!job || !rsNamedQueue(queueID))
        return -1;
    job->SetQueueID(queueID);
    return rsQueue(true)->EnqueueUserJob(job);
}

int RSNBRenderQueue::CancelRenderJobsWithTag(std::uint64_t tag, bool includeRunning)
{
    std::shared_ptr<NBRenderQueue> queue = rsQueue(false);
    return queue ? queue->CancelRenderJobsWithTag(tag, includeRunning) : 0;
}

int RSNBRenderQueue::CancelQueuedRenderJobsWithTag(std::uint64_t tag) { return CancelRenderJobsWithTag(tag, false); }

void RSNBRenderQueue::WaitForRenderJobsWithTag(std::uint64_t tag)
{
    std::shared_ptr<NBRenderQueue> queue = rsQueue(false);
    // On a worker this returns without waiting: a blocked worker could be the one needed to run
    // the jobs.
    if (queue && !queue->IsWorkerThread())
        queue->WaitForRenderJobsWithTag(tag);
}

int RSNBRenderQueue::CancelUserJobs(std::uint32_t queueID, bool includeRunning)
{
    std::shared_ptr<NBRenderQueue> queue = rsQueue(false);
    return queue ? queue->CancelUserJobs(queueID, includeRunning) : 0;
}

void RSNBRenderQueue::WaitForUserJobs(std::uint32_t queueID)
{
    std::shared_ptr<NBRenderQueue> queue = rsQueue(false);
    if (queue && !queue->IsWorkerThread())
        queue->WaitForUserJobs(queueID);
}
