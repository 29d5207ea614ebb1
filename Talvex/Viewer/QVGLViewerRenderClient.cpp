#include <Talvex/Viewer/QVGLViewerRenderClient.h>

#include <Talvex/Viewer/QVGLViewer.h>

QVGLViewerRenderClient::QVGLViewerRenderClient(QVGLViewer* viewer) : _viewer(viewer) {}
QVGLViewerRenderClient::~QVGLViewerRenderClient() = default;

void QVGLViewerRenderClient::detach()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _viewer = nullptr;
}

QVGLViewer* QVGLViewerRenderClient::viewer() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _viewer;
}

void QVGLViewerRenderClient::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>*) {}
void QVGLViewerRenderClient::renderNodeCancelled(const CMTime*, void*) {}
void QVGLViewerRenderClient::renderJobFinished(const std::shared_ptr<QVRenderResult>*) {}
std::optional<CMTime> QVGLViewerRenderClient::getCurrentTime() { return std::nullopt; }
bool QVGLViewerRenderClient::getRenderRequestRenderParams(QVRenderParams*, CMTime) { return false; }
std::optional<bool> QVGLViewerRenderClient::isPlaying() const { return std::nullopt; }
void QVGLViewerRenderClient::pausePlaybackDuringAbort() {}
void QVGLViewerRenderClient::resumePlaybackAfterAbort() {}
std::optional<std::int32_t> QVGLViewerRenderClient::currentVirtualScreen() const { return std::nullopt; }
void QVGLViewerRenderClient::userJobFinished(QVNBUserJob*) {}
void QVGLViewerRenderClient::userJobCanceled(QVNBUserJob*) {}
