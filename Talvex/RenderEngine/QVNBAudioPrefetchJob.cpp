#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <pictora/RSNBRenderQueue.h>

QVNBAudioPrefetchJob::QVNBAudioPrefetchJob(const CMTime& time, QVScene* scene, std::uint32_t trackID)
    : _time(time), _scene(scene), _trackID(trackID)
{
    SetQueueID(RSNBRenderQueue::_prefetchQueueID);
    SetPriority(kPriority);
}

QVNBAudioPrefetchJob::~QVNBAudioPrefetchJob() = default;

void QVNBAudioPrefetchJob::executing()
{
    if (_scene)
        (void)_scene->prefetchAudio(this);
}

void QVNBAudioPrefetchJob::canceled()
{
    if (getClient())
        getClient()->userJobCanceled(this);
}
