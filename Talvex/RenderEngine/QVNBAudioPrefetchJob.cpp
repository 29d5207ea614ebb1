/*
 * Fills the audio cache on the prefetch queue, either through the scene, which is handed the job
 * itself, or straight from a shared sample source, which takes precedence when the job holds one.
 */
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackSampleSource.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <pictora/RSNBRenderQueue.h>

QVNBAudioPrefetchJob::QVNBAudioPrefetchJob(const CMTime& time, QVScene* scene, std::uint32_t trackID)
    : _time(time), _scene(scene), _trackID(trackID)
{
    SetQueueID(RSNBRenderQueue::_prefetchQueueID);
    SetPriority(kPriority);
}

// `_trackID` is declared ahead of `_source` and so initialised first, which lets it read `source`
// before the move empties it.
QVNBAudioPrefetchJob::QVNBAudioPrefetchJob(const CMTime& time, std::shared_ptr<const QVAudioTrackSampleSource> source,
                                           std::uint32_t channels, double rate)
    : _time(time), _scene(nullptr), _trackID(source ? source->getDescription().objectID : 0),
      _source(std::move(source)), _channels(channels), _rate(rate)
{
    SetQueueID(RSNBRenderQueue::_prefetchQueueID);
    SetPriority(kPriority);
}

QVNBAudioPrefetchJob::~QVNBAudioPrefetchJob() = default;

void QVNBAudioPrefetchJob::executing()
{
    if (_source) {
        // A negative time value is clamped to 0, since the cast to unsigned would turn -1 into a
        // huge position.
        const std::uint64_t position = _time.value > 0 ? static_cast<std::uint64_t>(_time.value) : 0;
        (void)_source->cacheSampleData(position, QVAudioTrack::kPrefetchFrames, _channels, _rate);
    } else if (_scene)
        (void)_scene->prefetchAudio(this);
}

void QVNBAudioPrefetchJob::canceled()
{
    if (getClient())
        getClient()->userJobCanceled(this);
}
