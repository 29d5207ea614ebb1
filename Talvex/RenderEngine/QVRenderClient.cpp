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
    if (rt::MainLoop::isMainThread())
        return; // dropped here
    // A worker drops its job after the waits for the job's tag have ended,
    // so the main thread may be removing and destroying its loop meanwhile:
    // postToMain holds the loop while it posts (a loop being removed waits
    // for it), where reading MainLoop::main() and posting later could reach
    // a loop already gone. Without a loop the reference goes here.
    try {
        (void)rt::MainLoop::postToMain([held = std::move(last)]() mutable { held.reset(); });
    } catch (...) {
        // A loop that refuses the work: the reference goes here.
    }
}
