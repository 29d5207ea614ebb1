/*
 * Passes render and user-job callbacks on to a viewer that may go away while jobs still run. The
 * viewer pointer is read and cleared under one mutex, and the forwarding calls hold it while the
 * viewer works, so detaching waits for them and later calls find null. Display work is posted to
 * the main loop, where the closure looks the viewer up again because it may have been detached
 * meanwhile. The mutex is not recursive, so viewer code reached with it held must not call back
 * into a method here that locks it.
 */
#include <Talvex/Viewer/QVGLViewerRenderClient.h>

#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/detail/QVGLViewerRenderInputs.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <runtime/MainLoop.h>

#include <vector>

namespace {

std::mutex& retiredMutex()
{
    // Allocated once and never deleted, so it stays usable while static objects are destroyed at
    // exit; the list below is held the same way.
    static std::mutex* m = new std::mutex;
    return *m;
}

std::vector<KWPtr<QVGLViewerRenderClient>>& retiredClients()
{
    static auto* clients = new std::vector<KWPtr<QVGLViewerRenderClient>>;
    return *clients;
}

} // namespace

QVGLViewerRenderClient::QVGLViewerRenderClient(QVGLViewer* viewer) : _viewer(viewer) {}
QVGLViewerRenderClient::~QVGLViewerRenderClient() = default;

void QVGLViewerRenderClient::detach()
{
    // Waits for a result or a parameter fill running on another thread.
    std::lock_guard<std::mutex> lock(_mutex);
    _viewer = nullptr;
}

void QVGLViewerRenderClient::retire(KWPtr<QVGLViewerRenderClient>& client)
{
    if (!client)
        return;
    // Detaching first releases the client's own mutex before the list's is taken, so the two are
    // not held together here. The caller's pointer is emptied last, which makes a second call with
    // it do nothing.
    client->detach();
    std::lock_guard<std::mutex> lock(retiredMutex());
    retiredClients().push_back(client);
    client = KWPtr<QVGLViewerRenderClient>();
}

QVGLViewer* QVGLViewerRenderClient::viewer() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _viewer;
}

void QVGLViewerRenderClient::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    // Either the outer pointer or the shared pointer it addresses may be null; then nothing is
    // stored and nothing is posted.
    if (!result || !*result)
        return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_viewer)
            return;
        _viewer->renderNodeFinished(*result);
    }
    // The display runs on the main loop, which the post wakes.
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        // The closure's counted reference keeps the client alive until the loop has run it.
        KWPtr<QVGLViewerRenderClient> self(this);
        loop->post([self] {
            if (QVGLViewer* viewer = self->viewer())
                viewer->updateDisplayFromMainThread();
        });
    }
}

void QVGLViewerRenderClient::renderNodeCancelled(const CMTime* time, void* userData)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_viewer)
        _viewer->renderNodeCancelled(time, userData);
}

void QVGLViewerRenderClient::renderJobFinished(const std::shared_ptr<QVRenderResult>* result)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_viewer && result)
        _viewer->renderJobFinished(*result);
}

std::optional<CMTime> QVGLViewerRenderClient::getCurrentTime()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_viewer)
        return std::nullopt;
    // A viewer without render inputs or without a scene yields no time, just as a detached one
    // does.
    if (const auto inputs = _viewer->renderInputs(); inputs && inputs->scene)
        return _viewer->getCurrentTime();
    return std::nullopt;
}

bool QVGLViewerRenderClient::getRenderRequestRenderParams(QVRenderParams* params, CMTime time)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _viewer && params && _viewer->getRenderRequestRenderParams(*params, time);
}

std::optional<bool> QVGLViewerRenderClient::isPlaying() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The empty optional lets the caller tell a detached viewer from one that is merely not
    // playing.
    if (!_viewer)
        return std::nullopt;
    return _viewer->isPlaying();
}

void QVGLViewerRenderClient::pausePlaybackDuringAbort()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_viewer)
        _viewer->pausePlaybackDuringAbort();
}

void QVGLViewerRenderClient::resumePlaybackAfterAbort()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_viewer)
        _viewer->resumePlaybackAfterAbort();
}

std::optional<std::int32_t> QVGLViewerRenderClient::currentVirtualScreen() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_viewer)
        return std::nullopt;
    return _viewer->currentVirtualScreen();
}

void QVGLViewerRenderClient::userJobFinished(QVNBUserJob*)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    KWPtr<QVGLViewerRenderClient> self(this);
    // Playback is tested when the closure runs, not when the job ended; a playing viewer gets no
    // extra redisplay request.
    loop->post([self] {
        if (QVGLViewer* viewer = self->viewer(); viewer && !viewer->isPlaying())
            viewer->markNeedingDisplay();
    });
}

void QVGLViewerRenderClient::userJobCanceled(QVNBUserJob*) {}
