/*
 * Copies retiming state between objects and brings it back in line with the time extent after a
 * load, a removed behaviour or a changed extent. For an object retimed by speed the rule is that
 * two rising keys span exactly the first pass, which is the duration less the loop duration when
 * an end condition is set. ValidateRetimingState reports the first breach of it. Where a repair
 * has to keep the loop barrier in place, it works out the offset and passes it to
 * PreserveLoopOffset.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Retiming/QVRetimingUtilPrivate.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelRetiming.h>
#include <paramlink/QVCurve.h>

namespace qr = qvretiming;

namespace {

/// The time between the retime curve's first and last keys (zero without).
CMTime retimeCurveSpan(QVChannelObjectRoot* root)
{
    QVChannel* channel = QVRetimingUtil::GetRetimeFrameChannel(root);
    QVCurve* curve = channel ? channel->getCurve() : nullptr;
    CMTime first = kCMTimeZero;
    CMTime last = kCMTimeZero;
    // A curve without keys gives zero as well, which FixRetimingStateForTimeExtent then raises to
    // one frame.
    if (!curve || !curve->getKeyframeMinTime(first) || !curve->getKeyframeMaxTime(last))
        return kCMTimeZero;
    return KW_CMTimeSaferSubtract(last, first);
}

} // namespace

void QVRetimingUtil::CopyRetimingState(QVChannelObjectRoot* source, QVChannelObjectRoot* destination)
{
    if (!source || !destination || source == destination)
        return;
    destination->setTimeOffset(source->getTimeOffset(), false);
    destination->setTimeExtent(source->getTimeExtent(), false);
    // While sHead is not set, the copy ends with the time offset and the extent.
    if (!sHead)
        return;
    QVChannel* from = GetRetimeFrameChannel(source);
    QVChannel* to = GetRetimeFrameChannel(destination);
    if (from && to) {
        // The destination's renders are stopped before its keys change; the source is only read.
        qr::abortRendering(destination);
        CopyChannelKeyframes(from, to);
        // The extrapolation flag is carried over by its own call, and ValidateRetimingState
        // reports 7 for a curve where it is off.
        Paramlink::setUseRetimingExtrapolation(*to, Paramlink::useRetimingExtrapolation(*from));
        // Filled from the curve just written and not from the source's cache, so the destination's
        // cache and curve agree.
        if (QVChannel* cache = GetRetimeFrameCacheChannel(destination))
            CopyChannelKeyframes(to, cache);
    }
    // A channel the destination lacks is skipped. One the source lacks is set to the fallback, so
    // no old value of the destination survives the copy.
    auto copy = [](QVChannel* mine, QVChannel* theirs, double fallback) {
        if (mine)
            qr::setSetting(mine, theirs ? theirs->getValueAsDouble(kCMTimeZero, 0.0) : fallback);
    };
    copy(GetTimeScaleChannel(destination), GetTimeScaleChannel(source), 1.0);
    copy(GetTimeReverseChannel(destination), GetTimeReverseChannel(source), 0.0);
    copy(GetTimeRemapChannel(destination), GetTimeRemapChannel(source), 0.0);
    copy(GetEndConditionChannel(destination), GetEndConditionChannel(source), 0.0);
    copy(GetLoopDurationChannel(destination), GetLoopDurationChannel(source), 0.0);
    // The fallback counts the source's extent in the destination scene's frames: two seconds are
    // 48 at 24 frames per second.
    copy(GetDurationCacheChannel(destination), GetDurationCacheChannel(source),
         Chronalg::timeToFrames(source->getTimeExtent().duration, GetSceneFrameDuration(destination)));
}

void QVRetimingUtil::FixRetimingStateForTimeExtent(QVChannelObjectRoot* root, CMTime frameDuration)
{
    if (!qr::retimesBySpeed(root) || !qr::usableFrame(frameDuration))
        return;
    // The first pass is taken from the curve's keys and not from the loop channel: keys 59.6
    // frames apart keep a first pass of 60. One frame is the least.
    const CMTime loopOffset = qr::later(frameDuration, qr::roundToFrames(retimeCurveSpan(root), frameDuration));
    PreserveLoopOffset(root, loopOffset, frameDuration);
}

void QVRetimingUtil::FixLoopOffset(QVChannelObjectRoot* root, CMTime frameDuration)
{
    if (!qr::retimesBySpeed(root) || GetEndCondition(root) == 0 || !qr::usableFrame(frameDuration))
        return;
    const CMTime fd = GetSceneFrameDuration(root);
    QVChannel* loop = GetLoopDurationChannel(root);
    const CMTime L = Chronalg::framesToTime(loop->getValueAsDouble(kCMTimeZero, 0.0), fd);
    const CMTime duration = root->getTimeExtent().duration;
    // Acts only when the stored tail leaves less than one frame for the first pass; a shorter tail
    // is kept as it is.
    if (CMTimeCompare(L, KW_CMTimeSaferSubtract(duration, frameDuration)) <= 0)
        return;
    CMTime media = GetRetimedMediaLength(root, GetTimeScale(root));
    // Infinite media make the difference negative, so the tail becomes zero. With a duration of
    // 50, a stored tail of 50 and media of 30 retimed frames, the new tail is 20. Only the channel
    // changes here, not the curve.
    if (!CMTIME_IS_NUMERIC(media))
        media = kCMTimePositiveInfinity;
    const CMTime tail = qr::later(kCMTimeZero, KW_CMTimeSaferSubtract(duration, media));
    qr::setSetting(loop, Chronalg::timeToFrames(tail, frameDuration));
}

int QVRetimingUtil::ValidateRetimingState(QVChannelObjectRoot* root)
{
    if (!root)
        return 0;
    const CMTime duration = root->getTimeExtent().duration;
    // An empty extent is reported for every object, retimed or not, and before the other tests.
    // The codes do not rise in the order of the tests, and 0 also covers a null root and an object
    // not retimed by speed.
    if (CMTimeCompare(duration, kCMTimeZero) <= 0)
        return 2;
    if (!qr::retimesBySpeed(root))
        return 0;
    const bool endCondition = GetEndCondition(root) != 0;
    const CMTime loop = GetLoopDuration(root);
    // The tail has to be shorter than the extent, or no first pass is left.
    if (endCondition && CMTimeCompare(duration, loop) <= 0)
        return 1;
    // Written as a negation so that a speed that is not a number fails too.
    if (!(GetTimeScale(root) > 0))
        return 3;
    QVChannel* curve = GetRetimeFrameChannel(root);
    if (!curve || !curve->getCurve() || !Paramlink::useRetimingExtrapolation(*curve))
        return 7;
    const std::vector<QVKeyframe> keys = curve->getCurve()->getKeyframes();
    if (keys.size() != 2)
        return 4;
    if (!(keys[1].value > keys[0].value))
        return 5;
    const CMTime between = KW_CMTimeSaferSubtract(keys[1].time, keys[0].time);
    const CMTime firstPass = KW_CMTimeSaferSubtract(duration, endCondition ? loop : kCMTimeZero);
    // The comparison is exact: 60 frames with a 20-frame tail need keys precisely 40 frames apart.
    if (CMTimeCompare(between, firstPass) != 0)
        return 6;
    return 0;
}

void QVRetimingUtil::FixForRemovedBehavior(QVChannelObjectRoot* root, CMTime frameDuration)
{
    if (!root || !CMTIME_IS_NUMERIC(frameDuration) || CMTimeCompare(frameDuration, kCMTimeZero) < 0)
        return;
    const CMTime f = frameDuration;
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime a = extent.start;
    const CMTime o = root->getTimeOffset();
    // The limits the object has now that the behaviour no longer frees it.
    const CMTime min = GetRawMinOffset(root, o);
    const CMTime max = GetRawMaxOffset(extent, root, o, kLimitToSceneTime);
    const CMTime minDuration = GetRawMinDuration(extent, root, kLimitToSceneTime);
    const CMTime maxDuration = GetRawMaxDuration(root);
    // Durations become last-frame positions, so that both ends of the object can be clamped on
    // their own. With a at 10, a minimum of 1 and a maximum of 95 frames, the last frame lies
    // between 10 and 104.
    const CMTime lastMin = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(a, minDuration), f);
    const CMTime lastMax = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(a, maxDuration), f);
    CMTime start = kCMTimeZero;
    CMTime last = kCMTimeZero;
    // When the limits contradict each other, start and last fall together and the object shrinks
    // to one frame.
    if (CMTimeCompare(min, max) > 0) {
        start = last = min;
    } else if (CMTimeCompare(lastMin, lastMax) > 0) {
        start = last = lastMax;
    } else {
        // Example: extent 0 to 100, time offset 5, 50 frames of media, scene starting at 0. The
        // start moves to 5, the last frame from 99 to 54, and the duration becomes 54 - 5 + 1 =
        // 50.
        start = qr::clampTime(a, min, max);
        last = qr::clampTime(KW_CMTimeSaferSubtract(qr::extentEnd(extent), f), lastMin, lastMax);
    }
    const CMTime duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, start), f);
    // A limit that is infinite or invalid can reach the result; the object is then left as it is.
    if (!CMTIME_IS_NUMERIC(start) || !CMTIME_IS_NUMERIC(duration))
        return;
    // An extent already within its limits ends the work before any linked root or dependent is
    // touched.
    if (CMTimeCompare(start, a) == 0 && CMTimeCompare(duration, extent.duration) == 0)
        return;
    const KWTimeRange fixed(start, duration);
    RootSet set;
    // Gathered before the first extent is set, since the roots are chosen with SameTimeExtentPred.
    CollectRoots(root, SameTimeExtentPred, SameTimeExtentPred, set);
    qr::ChangedRoots done;
    for (const auto& [each, info] : set) {
        const bool bySpeed = qr::retimesBySpeed(each);
        // Read before the extent changes, because GetLoopOffset is worked out from the duration. A
        // barrier 30 frames after a start of 0 becomes 25 frames after a start of 5, which is the
        // same scene time.
        const CMTime loopOffset = bySpeed ? GetLoopOffset(each) : kCMTimeZero;
        qr::setExtentAndRecompute(each, fixed, false, true, true, true, true);
        // The loop barrier keeps its scene time.
        if (bySpeed)
            PreserveLoopOffset(each, KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(loopOffset, a), start), f);
        qr::setDependentsExtents(info.dependentRoots, fixed, f, done);
    }
}

void QVRetimingUtil::FixLoadedRetimingState(QVChannelObjectRoot* root, CMTime frameDuration)
{
    if (!root || !CanRetimeSimple(root))
        return;
    const bool remapped = GetTimeRemap(root) != 0;
    QVChannel* curve = GetRetimeFrameChannel(root);
    // A curve without keys was never given a retiming state (a clone read
    // before its document says whether it retimes): nothing to keep.
    const bool keyed = curve && curve->getCurve() && curve->getCurve()->getNumberOfKeyframes() > 0;
    if (!remapped && keyed) {
        if (qr::usableFrame(frameDuration))
            PreserveLoopOffset(root, GetLoopOffset(root), frameDuration);
        // Set even when the frame duration is unusable, since it does not depend on counting
        // frames.
        Paramlink::setUseRetimingExtrapolation(*curve, true);
    }
    QVChannel* cache = GetDurationCacheChannel(root);
    // A cache the file carried stays.
    if (!cache || cache->isModified(true))
        return;
    const CMTime fd = GetSceneFrameDuration(root);
    if (!qr::usableFrame(fd))
        return;
    const KWTimeRange extent = root->getTimeExtent();
    const int endCondition = GetEndCondition(root);
    // The extent's own length stands when there is neither a usable media length nor a remapped
    // loop.
    CMTime v = extent.duration;
    std::uint32_t flags = 0;
    const CMTime natural = qr::usableNaturalDuration(root, &flags);
    if (CMTIME_IS_NUMERIC(natural) && !(flags & 4u)) {
        // The media left after the start.
        const CMTime remaining =
            KW_CMTimeSaferSubtract(natural, KW_CMTimeSaferSubtract(extent.start, root->getTimeOffset()));
        if (!remapped) {
            v = remaining;
        } else {
            v = qr::later(GetRawMinDuration(extent, root, kLimitToSceneTime),
                          qr::roundToFrames(KW_CMTimeDivideByFloat64(remaining, GetTimeScale(root)), fd));
            if (endCondition != 0)
                v = KW_CMTimeSaferAdd(v, GetLoopDuration(root));
        }
    } else if (GetTimeRemap(root) == 1 && endCondition != 0) {
        // Leaves room for the tail and one frame before it: an extent of 30 frames with a loop
        // duration of 40 gives 41.
        v = qr::later(v, KW_CMTimeSaferAdd(GetLoopDuration(root), fd));
    }
    cache->setValue(kCMTimeZero, Chronalg::timeToFrames(v, fd), false);
}
