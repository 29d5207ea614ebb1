#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

#include <pictora/RSNBRenderQueue.h>

QVNBAudioPrefetchJob::QVNBAudioPrefetchJob(const CMTime& time, QVScene* scene, std::uint32_t trackID)
    : _time(time), _scene(scene), _trackID(trackID)
{
    SetQueueID(RSNBRenderQueue::_prefetchQueueID);
    SetPriority(kPriority);
}

QVNBAudioPrefetchJob::~QVNBAudioPrefetchJob() = default;

void QVNBAudioPrefetchJob::executing() {}
