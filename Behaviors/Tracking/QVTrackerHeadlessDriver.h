#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>

#include <functional>

class QVTracker;
class QVViewerDelegate;

/// Runs an analysis without a viewer: plays the four messages a playing
/// viewer sends its delegate (will play, then for each frame should-pause
/// and will-render, then did pause) over the tracker's time range, frame by
/// frame from the session's start in its direction, without a sheet. Used
/// by programs without a window document, where the glue starts no
/// playback.
class BH_EXPORT QVTrackerHeadlessDriver {
public:
    explicit QVTrackerHeadlessDriver(QVTracker& tracker);
    ~QVTrackerHeadlessDriver();

    /// Called after each frame the tracker was handed (its time).
    std::function<void(const CMTime&)> frameDone;
    /// The most frames to play (0: the whole range).
    int frameLimit = 0;

    /// beginTrackingSession at `start`, then the frames; answers whether a
    /// session ran. `forward` sets the tracker's direction first.
    bool run(const CMTime& start, bool forward);
    /// The frames handed to the tracker by the last run.
    int framesPlayed() const { return _frames; }
    /// Where the last run paused.
    const CMTime& pausedAt() const { return _pausedAt; }

private:
    QVTracker& _tracker;
    int _frames = 0;
    CMTime _pausedAt = kCMTimeZero;
};
