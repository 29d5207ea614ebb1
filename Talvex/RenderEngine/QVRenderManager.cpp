#include <Talvex/RenderEngine/QVRenderManager.h>

#include <pictora/RSNBRenderQueue.h>

QVRenderManager::QVRenderManager(std::uint32_t evaluationQueueID)
    : _evaluationQueueID(evaluationQueueID ? evaluationQueueID : RSNBRenderQueue::_evalQueueID)
{
}

QVRenderManager::~QVRenderManager() = default;

void QVRenderManager::abort(bool includeRunning)
{
    // The viewer's playback and the render jobs belong to the renderer; what
    // the scene relies on is that queued evaluation work is cancelled.
    _aborts.fetch_add(1, std::memory_order_relaxed);
    RSNBRenderQueue::CancelUserJobs(_evaluationQueueID, includeRunning);
}
