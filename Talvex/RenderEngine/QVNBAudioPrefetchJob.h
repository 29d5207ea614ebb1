#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVScene;

/// Has the scene prefetch the audio at a time (of one track, or of every
/// track for 0) on the prefetch queue, at priority 10. No client.
class QV_EXPORT QVNBAudioPrefetchJob : public QVNBUserJob {
public:
    static constexpr int kPriority = 10;

    QVNBAudioPrefetchJob(const CMTime& time, QVScene* scene, std::uint32_t trackID);
    ~QVNBAudioPrefetchJob() override;

    /// The scene reads no audio ahead yet (footage audio is not decoded
    /// here): nothing to prefetch.
    void executing() override;

    const CMTime& getTime() const { return _time; }
    QVScene* getScene() const { return _scene; }
    std::uint32_t getTrackID() const { return _trackID; }

private:
    CMTime _time;
    QVScene* _scene;
    std::uint32_t _trackID;
};
