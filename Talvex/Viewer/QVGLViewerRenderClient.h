#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>

#include <mutex>

class QVGLViewer;

/// The canvas viewer's side of its render jobs: jobs hold it by reference
/// count, so results arriving after the viewer went find it detached and
/// are dropped. Results go into the viewer's mailbox on the render thread;
/// the display itself is posted to the main loop (which it wakes).
class QV_EXPORT QVGLViewerRenderClient : public QVRenderClient, public QVNBUserJobClient {
public:
    explicit QVGLViewerRenderClient(QVGLViewer* viewer);
    ~QVGLViewerRenderClient() override;

    /// The viewer is going: later results are dropped (main thread).
    void detach();
    /// Detaches the client and keeps it alive for the rest of the process:
    /// user jobs address their client by plain pointer.
    static void retire(KWPtr<QVGLViewerRenderClient>& client);
    QVGLViewer* viewer() const;

    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override;
    void renderNodeCancelled(const CMTime* time, void* userData) override;
    void renderJobFinished(const std::shared_ptr<QVRenderResult>* result) override;
    std::optional<CMTime> getCurrentTime() override;
    bool getRenderRequestRenderParams(QVRenderParams* params, CMTime time) override;
    std::optional<bool> isPlaying() const override;
    void pausePlaybackDuringAbort() override;
    void resumePlaybackAfterAbort() override;
    std::optional<std::int32_t> currentVirtualScreen() const override;

    void userJobFinished(QVNBUserJob* job) override;
    void userJobCanceled(QVNBUserJob* job) override;

private:
    mutable std::mutex _mutex;
    QVGLViewer* _viewer;
};
