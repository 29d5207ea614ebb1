#pragma once

#include <Talvex/TalvexExport.h>

#include <atomic>
#include <memory>

class QVFrameQueue;
class QVPlaybackClock;
class QVPlaybackViewer;
struct QVRenderResult;

/// Decides when the viewer shows the next frame during playback: asks the
/// clock for the display time, pulls that frame from the queue and, when
/// one came back, steps the clock's display time on.
class QV_EXPORT QVDisplayCallback {
public:
    QVDisplayCallback(QVPlaybackViewer* viewer, QVFrameQueue* frameQueue);
    virtual ~QVDisplayCallback();
    QVDisplayCallback(const QVDisplayCallback&) = delete;
    QVDisplayCallback& operator=(const QVDisplayCallback&) = delete;

    /// Keeps the clock.
    virtual void start(const std::shared_ptr<QVPlaybackClock>& clock);
    /// Drops the clock.
    virtual void stop();
    virtual void setDisplay(unsigned display);

    /// The frame due now, or empty; without a clock, empty.
    std::shared_ptr<QVRenderResult> pullFrame();

    QVPlaybackViewer* getViewer() const { return _viewer; }
    bool hasClock() const { return _clock != nullptr; }

    /// Set by the viewer while playback is paused for aborted renders.
    std::atomic<bool> pausedDuringAbort{false};

protected:
    QVPlaybackViewer* _viewer;
    QVFrameQueue* _frameQueue;
    std::shared_ptr<QVPlaybackClock> _clock;
};
