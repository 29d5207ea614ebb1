/*
 * Joins the frame queue to the playback clock for the classes that drive the display. The clock
 * held between start and stop is what enables pulling, and neither raw pointer is freed here.
 */
#include <Talvex/RenderEngine/QVDisplayCallback.h>

#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVPlaybackClock.h>
#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

QVPlaybackViewer::~QVPlaybackViewer() = default;

QVDisplayCallback::QVDisplayCallback(QVPlaybackViewer* viewer, QVFrameQueue* frameQueue)
    : _viewer(viewer), _frameQueue(frameQueue)
{
}

QVDisplayCallback::~QVDisplayCallback() = default;

void QVDisplayCallback::start(const std::shared_ptr<QVPlaybackClock>& clock) { _clock = clock; }

void QVDisplayCallback::stop() { _clock.reset(); }

void QVDisplayCallback::setDisplay(unsigned) {}

std::shared_ptr<QVRenderResult> QVDisplayCallback::pullFrame()
{
    if (!_clock || !_frameQueue)
        return {};
    auto frame = _frameQueue->pullFrame(_clock->nextFrameToDisplay());
    // A miss does not step the clock, so only delivered frames count as displayed.
    if (frame)
        _clock->incrementDisplayTime();
    return frame;
}
