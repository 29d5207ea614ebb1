/*
 * Computes the scene's state hash into a local stream that is dropped with the call, so whatever
 * the scene itself retains is the sole lasting effect; a null scene ends the job at once.
 */
#include <Talvex/RenderEngine/QVNBHashPrefetchJob.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWHashWriteStream.h>
#include <pictora/RSNBRenderQueue.h>

QVNBHashPrefetchJob::QVNBHashPrefetchJob(const QVRenderParams& params, QVScene* scene)
    : _params(params), _scene(scene)
{
    SetQueueID(RSNBRenderQueue::_prefetchQueueID);
}

QVNBHashPrefetchJob::~QVNBHashPrefetchJob() = default;

void QVNBHashPrefetchJob::executing()
{
    if (!_scene)
        return;
    KWHashWriteStream stream;
    (void)_scene->getHashForState(stream, _params);
}
