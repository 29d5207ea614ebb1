#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>

class QVAudioTrackSampleSource;
class QVScene;

/// Has the scene prefetch the audio at a time (of one track, or of every
/// track for 0) on the prefetch queue, at priority 10: the tracks' sample
/// blocks from that time on go into the audio cache. No client: a cancelled
/// job tells a client only when one was given.
class QV_EXPORT QVNBAudioPrefetchJob : public QVNBUserJob {
public:
    static constexpr int kPriority = 10;

    QVNBAudioPrefetchJob(const CMTime& time, QVScene* scene, std::uint32_t trackID);
    /// Playback's prefetch: caches the blocks of `source` from `time` (at
    /// `rate`, `channels` channels) without touching the scene, so that it
    /// may run while the main thread edits or deletes the track.
    QVNBAudioPrefetchJob(const CMTime& time, std::shared_ptr<const QVAudioTrackSampleSource> source,
                         std::uint32_t channels, double rate);
    ~QVNBAudioPrefetchJob() override;

    /// QVScene::prefetchAudio with this job (nothing without a scene), or
    /// the source's blocks; the answer is not used.
    void executing() override;
    /// userJobCanceled to the client, when there is one.
    void canceled() override;

    const CMTime& getTime() const { return _time; }
    QVScene* getScene() const { return _scene; }
    std::uint32_t getTrackID() const { return _trackID; }

private:
    CMTime _time;
    QVScene* _scene;
    std::uint32_t _trackID;
    std::shared_ptr<const QVAudioTrackSampleSource> _source;
    std::uint32_t _channels = 0;
    double _rate = 0.0;
};
