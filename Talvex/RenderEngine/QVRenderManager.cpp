#include <Talvex/RenderEngine/QVRenderManager.h>

#include <Talvex/RenderEngine/GLRenderer.h>

#include <kernwell/KWBitDepth.h>

#include <pictora/RSNBRenderQueue.h>

std::atomic<std::uint32_t> QVRenderManager::_nextUniqueID{1};

QVRenderManager::QVRenderManager(QVScene*)
    : _glRenderer(new GLRenderer(0, 0)),
      _jobTag(_nextUniqueID.fetch_add(1, std::memory_order_relaxed))
{
}

QVRenderManager::~QVRenderManager()
{
    delete _glRenderer;
}

void QVRenderManager::setRenderClient(const KWPtr<QVRenderClient>& client)
{
    if (client.get() == _renderClient.get())
        return;
    _renderClient = client;
}

void QVRenderManager::abort(bool includeRunning)
{
    _aborts.fetch_add(1, std::memory_order_relaxed);
    if (_renderClient && _renderClient->isPlaying().value_or(false))
        _renderClient->pausePlaybackDuringAbort();
    if (includeRunning)
        RSNBRenderQueue::CancelRenderJobsWithTag(_jobTag, true);
    else
        RSNBRenderQueue::CancelQueuedRenderJobsWithTag(_jobTag);
    RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_evalQueueID, includeRunning);
    // A running job may still be building from the scene (a build does not
    // stop half way), and a running evaluation walks the scene's channels
    // until it next looks at its cancel: the caller is about to change the
    // scene, so it waits for both to end (on a render worker it cannot, and
    // does not).
    if (includeRunning) {
        RSNBRenderQueue::WaitForRenderJobsWithTag(_jobTag);
        RSNBRenderQueue::WaitForUserJobs(RSNBRenderQueue::_evalQueueID);
    }
}

void QVRenderManager::abortAndWait()
{
    abort(true);
    // A subclass's abort may not be the base's.
    RSNBRenderQueue::WaitForRenderJobsWithTag(_jobTag);
}

bool QVRenderManager::canRenderThisSize(int width, int height, int depth) const
{
    return _glRenderer->canRenderThisSize(width, height,
                                          KWBitDepth::getBitsPerChannel(static_cast<KWBitDepth::Type>(depth)));
}
