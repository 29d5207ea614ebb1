/*
 * Steps a time round a loop and counts the passes in the time's epoch. The constructor fixes the
 * loop from the play range, or from the scene's range where the time lies outside it, and
 * operator() then wraps against those bounds.
 */
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

// Drops the epoch, so that comparisons and sums work on the position alone.
CMTime incrementTimeLoopedPlain(const CMTime& t) { return CMTimeMake(t.value, t.timescale); }

CMTime incrementTimeLoopedRangeEnd(const KWTimeRange& range) { return KW_CMTimeSaferAdd(incrementTimeLoopedPlain(range.start), incrementTimeLoopedPlain(range.duration)); }

} // namespace

QVIncrementTimeLooped::QVIncrementTimeLooped(const CMTime& time, QVScene* scene)
{
    const KWTimeRange& play = scene->getPlayRange();
    _loopStart = incrementTimeLoopedPlain(play.start);
    if (CMTimeCompare(incrementTimeLoopedPlain(time), _loopStart) < 0)
        _loopStart = incrementTimeLoopedPlain(scene->getTimeRange().start);
    // Adding the frame back makes the end exclusive: a range of 0 to 10 s with 1 s frames has its
    // last frame at 9 and _loopEnd at 10.
    _loopEnd = KW_CMTimeSaferAdd(getEndTime(time, scene), scene->getSettings().getFrameDuration());
}

CMTime QVIncrementTimeLooped::getEndTime(const CMTime& time, QVScene* scene)
{
    const CMTime playEnd = incrementTimeLoopedRangeEnd(scene->getPlayRange());
    const CMTime end = CMTimeCompare(incrementTimeLoopedPlain(time), playEnd) < 0 ? playEnd : incrementTimeLoopedRangeEnd(scene->getTimeRange());
    return KW_CMTimeSaferSubtract(end, scene->getSettings().getFrameDuration());
}

CMTime QVIncrementTimeLooped::operator()(const CMTime& time, const CMTime& step, bool* wrapped) const
{
    CMTime r = KW_CMTimeSaferAdd(incrementTimeLoopedPlain(time), incrementTimeLoopedPlain(step));
    CMTimeEpoch epoch = time.epoch;
    // An empty loop cannot hold the time: stepping stops there rather than
    // going round for ever.
    const bool loopHasLength = CMTimeCompare(_loopStart, _loopEnd) < 0;
    if (step.value < 0) {
        // With a loop of 0 to 10, stepping 1 by -3 gives -2, which becomes 8 one epoch earlier.
        while (loopHasLength && CMTIME_IS_NUMERIC(r) && CMTimeCompare(r, _loopStart) < 0) {
            r = KW_CMTimeSaferSubtract(_loopEnd, KW_CMTimeSaferSubtract(_loopStart, r));
            --epoch;
        }
    } else {
        // Likewise 9 plus 3 gives 12, which becomes 2 one epoch later; longer steps go round
        // repeatedly.
        while (loopHasLength && CMTIME_IS_NUMERIC(r) && CMTimeCompare(r, _loopEnd) >= 0) {
            r = KW_CMTimeSaferAdd(_loopStart, KW_CMTimeSaferSubtract(r, _loopEnd));
            ++epoch;
        }
    }
    if (wrapped)
        *wrapped = epoch != time.epoch;
    if (!CMTIME_IS_NUMERIC(r)) {
        // A saturated sum stays an infinity of its pass.
        r.epoch = epoch;
        return r;
    }
    return CMTimeMakeWithEpoch(r.value, r.timescale, epoch);
}
