#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/TalvexExport.h>

class QVScene;

/// Has the scene compute its state hash for a frame ahead of playback, on
/// the prefetch queue (at the queue's default priority). The hash is
/// dropped; no client is told.
class QV_EXPORT QVNBHashPrefetchJob : public QVNBUserJob {
public:
    QVNBHashPrefetchJob(const QVRenderParams& params, QVScene* scene);
    ~QVNBHashPrefetchJob() override;

    void executing() override;

    const QVRenderParams& getParams() const { return _params; }
    QVScene* getScene() const { return _scene; }

private:
    QVRenderParams _params;
    QVScene* _scene;
};
