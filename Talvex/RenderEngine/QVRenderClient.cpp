#include <Talvex/RenderEngine/QVRenderClient.h>

QVRenderClient::QVRenderClient() = default;

QVRenderClient::~QVRenderClient() = default;

bool QVRenderClient::isPlaying() const { return false; }

void QVRenderClient::pausePlaybackDuringAbort() {}

void QVRenderClient::resumePlaybackAfterAbort() {}
