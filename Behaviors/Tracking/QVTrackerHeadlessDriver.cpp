/*
 * Steps a tracker through its time range in a plain loop: it opens a session, hands over one frame
 * at a time and closes the session at the last frame shown. The direction is set before the
 * session begins, and the playback start is read only afterwards, because beginning the session is
 * what determines it.
 */
#include "QVTrackerHeadlessDriver.h"

#include "QVTracker.h"

#include <cmtime/CMTimeHelpers.h>

QVTrackerHeadlessDriver::QVTrackerHeadlessDriver(QVTracker& tracker) : _tracker(tracker) {}

QVTrackerHeadlessDriver::~QVTrackerHeadlessDriver() = default;

bool QVTrackerHeadlessDriver::run(const CMTime& start, bool forward)
{
    _frames = 0;
    _pausedAt = start;
    _tracker.setForward(forward);
    if (!_tracker.beginTrackingSession(start))
        return false;
    const CMTime fd = _tracker.getFrameDuration();
    const KWTimeRange range = _tracker.getTrackerTimeRange();
    // The range's end is exclusive: a start of 0 s, a duration of 10 s and frames of 1 s make 9 s
    // the last frame.
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), fd);
    // The session's first frame: where the tracker asked playback to start
    // (kept within the range).
    CMTime t = _tracker.getPlaybackStart();
    if (CMTimeCompare(t, range.start) < 0 || CMTimeCompare(t, last) > 0)
        t = forward ? range.start : last;
    // Without a positive frame duration the loop could not advance, so the open session is closed
    // with no frames played.
    if (!(CMTimeGetSeconds(fd) > 0)) {
        _tracker.endTrackingSession(t);
        return true;
    }
    // Stays at the first frame's time if the tracker is stopped before any frame is handed over.
    CMTime shown = t;
    for (;;) {
        if (_tracker.isStopped())
            break;
        _tracker.track(t);
        shown = t;
        ++_frames;
        if (frameDone)
            frameDone(t);
        if (frameLimit > 0 && _frames >= frameLimit)
            break;
        const CMTime next = forward ? KW_CMTimeSaferAdd(t, fd) : KW_CMTimeSaferSubtract(t, fd);
        if (CMTimeCompare(next, range.start) < 0 || CMTimeCompare(next, last) > 0)
            break;
        t = next;
    }
    _pausedAt = shown;
    _tracker.endTrackingSession(shown);
    _tracker.stop();
    return true;
}
