#include <Talvex/RenderEngine/QVRenderClient.h>

#include <runtime/MainLoop.h>

#include <utility>

QVRenderClient::QVRenderClient() = default;

QVRenderClient::~QVRenderClient() = default;

void QVRenderClient::renderJobFinished(const std::shared_ptr<QVRenderResult>*) {}

std::optional<CMTime> QVRenderClient::getCurrentTime() { return std::nullopt; }

bool QVRenderClient::getRenderRequestRenderParams(QVRenderParams*, CMTime) { return false; }

std::optional<bool> QVRenderClient::isPlaying() const { return std::nullopt; }

std::optional<bool> QVRenderClient::isLooping() const { return std::nullopt; }

void QVRenderClient::pausePlaybackDuringAbort() {}

void QVRenderClient::resumePlaybackAfterAbort() {}

std::optional<std::int32_t> QVRenderClient::currentVirtualScreen() const { return std::nullopt; }

std::optional<std::int32_t> QVRenderClient::canvasVirtualScreen() const { return std::nullopt; }

std::optional<KWColorSpaceHandle> QVRenderClient::getHMDColorSpaceGamma() const { return std::nullopt; }

void QVReleaseRenderClientOnMainThread(KWPtr<QVRenderClient>& client)
{
    if (!client)
        return;
    KWPtr<QVRenderClient> last = std::move(client);
    client.reset();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || rt::MainLoop::isMainThread())
        return; // dropped here
    try {
        loop->post([held = std::move(last)]() mutable { held.reset(); });
    } catch (...) {
        // A loop that refuses the work: the reference goes here.
    }
}
