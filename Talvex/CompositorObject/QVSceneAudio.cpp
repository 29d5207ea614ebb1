#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

std::int32_t QVScene::prefetchAudio(QVNBAudioPrefetchJob* job)
{
    if (!job)
        return 0;
    // A prefetch job runs on a render-queue thread: the tracks are found
    // while the main thread cannot add or remove nodes.
    QVSceneTreeRead read;
    if (const std::uint32_t id = job->getTrackID()) {
        auto* track = dynamic_cast<QVAudioTrack*>(getNode(id));
        if (!track || !track->isEnabled(true, true))
            return 0;
        return track->prefetchAudio(job);
    }
    std::int32_t answer = 0;
    for (auto it = begin_t<QVAudioTrack>(); it != end_t<QVAudioTrack>(); ++it) {
        QVAudioTrack* track = *it;
        if (!track || !track->isEnabled(true, true))
            continue;
        answer = track->prefetchAudio(job);
        if (answer == 1)
            return 1;
    }
    return answer;
}
