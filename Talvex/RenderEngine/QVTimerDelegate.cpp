/*
 * Turns main loop ticks into displayed frames: a tick may resume playback, is checked against the
 * frame-rate limit, then pulls one frame from the display timer and hands it to the viewer.
 */
#include <Talvex/RenderEngine/QVTimerDelegate.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVDisplayTimer.h>
#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <runtime/MainLoop.h>

// Starting one frame duration in the past lets a tick at time 0 pass the limit: at 0.04, 0 -
// (-0.04) is not below 0.04.
QVTimerDelegate::QVTimerDelegate(QVPlaybackViewer* viewer, QVDisplayTimer* displayTimer, rt::MainLoop* loop)
    : _viewer(viewer), _displayTimer(displayTimer), _lastCallTime(viewer ? -viewer->frameDuration() : 0.0),
      _loop(loop), _startTime(loop ? loop->now() : 0.0)
{
}

double QVTimerDelegate::elapsed() const { return _loop ? _loop->now() - _startTime : 0.0; }

void QVTimerDelegate::update()
{
    if (_displayTimer->pausedDuringAbort.load() && _viewer)
        _viewer->resumePlaybackAfterAbort();
    const bool limit = QVPreferenceManager::Instance()->getLimitFrameRate();
    const double now = elapsed();
    const double frameDuration = _viewer ? _viewer->frameDuration() : 0.0;
    // An early tick pulls nothing, and neither this return nor an empty pull moves _lastCallTime,
    // so waiting does not restart the interval.
    if (limit && now - _lastCallTime < frameDuration)
        return;
    auto frame = _displayTimer->pullFrame();
    if (!frame)
        return;
    // Set before the viewer is called: a viewer that stops playback while
    // showing the frame ends this delegate.
    _lastCallTime = now;
    if (QVPlaybackViewer* viewer = _viewer)
        viewer->updateDisplayFromDisplayLink(frame.get());
}
