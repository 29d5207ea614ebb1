#pragma once

#include <Talvex/TalvexExport.h>

namespace rt {
class MainLoop;
}
class QVDisplayTimer;
class QVPlaybackViewer;

/// The display timer's tick, on the main loop's thread: resumes playback
/// paused for an abort, then pulls a frame unless the frame-rate limit says
/// it is too early. Elapsed time is the loop's clock since the delegate was
/// made.
class QV_EXPORT QVTimerDelegate {
public:
    /// The first tick may pull at once.
    QVTimerDelegate(QVPlaybackViewer* viewer, QVDisplayTimer* displayTimer, rt::MainLoop* loop);

    void update();

    double getLastCallTime() const { return _lastCallTime; }

private:
    double elapsed() const;

    QVPlaybackViewer* _viewer;
    QVDisplayTimer* _displayTimer;
    double _lastCallTime;
    rt::MainLoop* _loop;
    double _startTime;
};
