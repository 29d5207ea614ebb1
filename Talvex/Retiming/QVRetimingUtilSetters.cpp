/*
 * Applies retiming edits to channel roots: start, end, duration, speed, time remap, end condition
 * and loop length. A typical edit clamps the request, writes the root's extent, restores or
 * rebuilds its loop barrier and then carries the change to the dependents recorded in the set.
 * Dependents that can be retimed go through the setters again, the others through
 * setDependentExtent. One done set per edit is shared along the way, so a root listed as a
 * dependent by several entries is followed only once. Recorded values serve as the base of a
 * change, while limits are read from the roots as they stand.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Retiming/QVRetimingUtilPrivate.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Effects/QVEffect.h>

#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelRetiming.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace qr = qvretiming;

namespace qvretiming {

/// The simple path of a dependent without retiming: its extent set and
/// refitted; an effect's or behaviour's keys scaled to the new length.
///
/// The refit goes up too. The entry whose edge moved was refitted to its
/// children before its dependents followed it, so a group whose layers show
/// stills (no retiming) would otherwise keep the extent of its layers as
/// they were: In 13 on a group at 1 would move the layer and leave the
/// group at 1. A dependent with retiming refits its parents the same way
/// (SetOffset and SetTimeOffsetAndExtentInteractive recompute upwards).
/// Effects and behaviours sit in plain folders, which end the walk up.
void setDependentExtent(QVChannelObjectRoot* dependent, const KWTimeRange& extent, bool scaleAboutOldStart)
{
    // Read before the extent is written, because the keys are scaled from the old start and
    // length, which the next call overwrites.
    const KWTimeRange old = dependent->getTimeExtent();
    setExtentAndRecompute(dependent, extent, false, true, true, true, true);
    QVObjectManipulator* object = dependent->getManipulator();
    const bool timedPart = dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object);
    const double before = CMTimeGetSeconds(old.duration);
    if (!timedPart || !QVRetimingUtil::EditableRoot(dependent) || !(before > 0))
        return;
    // Going from 40 frames to 20 gives 0.5. With a ratio of 1 and an unmoved start the keys
    // already fit, so rendering is not aborted for them.
    const double ratio = CMTimeGetSeconds(extent.duration) / before;
    if (ratio == 1.0 && CMTimeCompare(old.start, extent.start) == 0)
        return;
    abortRendering(dependent);
    QVRetimingUtil::ScaleKeyframesRecursive(dependent, old.start, scaleAboutOldStart ? old.start : extent.start,
                                            ratio);
}

void setDependentsExtents(const std::vector<QVChannelObjectRoot*>& dependents, const KWTimeRange& e, CMTime fd,
                          ChangedRoots& done)
{
    for (QVChannelObjectRoot* d : dependents) {
        // A locked dependent is skipped before it is recorded. Only the first insert of a root
        // succeeds, so the first entry that lists it decides its extent.
        if (d->isLocked(true) || !done.insert(d).second)
            continue;
        if (QVRetimingUtil::CanRetimeSimple(d))
            QVRetimingUtil::SetTimeOffsetAndExtentInteractive(d, d->getTimeOffset(), e, fd);
        else
            setDependentExtent(d, e, false);
    }
}

} // namespace qvretiming

namespace {

using Done = qr::ChangedRoots;

void setOffsetOnce(const QVRetimingUtil::RootSet& set, CMTime time, bool constrain, CMTime frameDuration, Done& done);
void setEndOnce(const QVRetimingUtil::RootSet& set, CMTime time, bool constrain, Done& done);
// Declared ahead because setEndOnce and moveDependentsEnds call each other. The recursion ends
// because each step down needs a dependent that is not yet in done.
void moveDependentsEnds(const std::vector<QVChannelObjectRoot*>& dependents, CMTime c, bool constrain, Done& done);

void setOffsetOnce(const QVRetimingUtil::RootSet& set, CMTime time, bool constrain, CMTime frameDuration, Done& done)
{
    using U = QVRetimingUtil;
    for (const auto& [root, info] : set) {
        const KWTimeRange extent = root->getTimeExtent();
        const bool bySpeed = qr::retimesBySpeed(root);
        CMTime min = U::GetRawMinOffset(root, root->getTimeOffset());
        CMTime max = U::GetRawMaxOffset(extent, root, root->getTimeOffset(), U::kLimitToSceneTime);
        // With constrain on, the start may go only as far as the tightest limit among the root and
        // its dependents. Otherwise only the root's own limits hold.
        if (constrain)
            for (QVChannelObjectRoot* d : info.dependentRoots) {
                min = qr::later(min, U::GetRawMinOffset(d, d->getTimeOffset()));
                max = qr::earlier(max, U::GetRawMaxOffset(d->getTimeExtent(), d, d->getTimeOffset(),
                                                          U::kLimitToSceneTime));
            }
        const CMTime c = qr::clampTime(KW_CMTimeFloorToSampleDuration(time, frameDuration), min, max);
        // The loop offset counts from the start, so it shrinks by as much as the start moves. With
        // a recorded start of 10 and loop offset of 30, moving to 15 gives 25 and the barrier
        // stays at 40. Using the recorded values keeps repeated calls with one set from adding up
        // their moves.
        const CMTime delta = KW_CMTimeSaferSubtract(c, info.timeExtent.start);
        const CMTime loopOffset = KW_CMTimeSaferSubtract(info.loopOffset, delta);
        const CMTime end = qr::extentEnd(extent);
        const CMTime duration = KW_CMTimeSaferSubtract(end, c);
        if (CMTimeCompare(c, extent.start) != 0 || CMTimeCompare(duration, extent.duration) != 0) {
            qr::setExtentAndRecompute(root, KWTimeRange(c, duration), false, true, true, true, true);
            if (bySpeed)
                U::PreserveLoopOffset(root, loopOffset, frameDuration);
        }
        for (QVChannelObjectRoot* d : info.dependentRoots) {
            if (d->isLocked(true) || !done.insert(d).second)
                continue;
            const KWTimeRange de = d->getTimeExtent();
            const CMTime dfd = U::GetSceneFrameDuration(d);
            const CMTime last = KW_CMTimeSaferSubtract(qr::extentEnd(de), dfd);
            // A dependent whose last frame lies before the new start is left alone, since trimming
            // it would leave no frame. If its last frame equals the new start, one frame remains.
            if (CMTimeCompare(last, c) < 0)
                continue;
            if (U::CanRetimeSimple(d)) {
                // A dependent that can be retimed becomes the root of a set of its own, so its
                // linked partners with the same start and its own dependents follow too.
                U::RootSet own;
                U::GetRootSetForSetOffset({d}, own, false);
                setOffsetOnce(own, c, constrain, dfd, done);
            } else {
                qr::setDependentExtent(d, KWTimeRange(c, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, c), dfd)),
                                       false);
            }
        }
    }
}

void setEndOnce(const QVRetimingUtil::RootSet& set, CMTime time, bool constrain, Done& done)
{
    using U = QVRetimingUtil;
    for (const auto& [root, info] : set) {
        const bool bySpeed = qr::retimesBySpeed(root);
        const CMTime fd = U::GetSceneFrameDuration(root);
        CMTime min = U::GetMinEnd(root, U::kLimitToSceneTime);
        CMTime max = U::GetMaxEnd(root);
        if (constrain)
            for (QVChannelObjectRoot* d : info.dependentRoots) {
                min = qr::later(min, U::GetMinEnd(d, U::kLimitToSceneTime));
                max = qr::earlier(max, U::GetMaxEnd(d));
            }
        const CMTime c = qr::clampTime(KW_CMTimeFloorToSampleDuration(time, fd), min, max);
        const KWTimeRange extent = root->getTimeExtent();
        // The end is the time of the last frame, not the time after it, so one frame is added: a
        // start of 10 and an end of 29 make 20 frames.
        const CMTime duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(c, extent.start), fd);
        if (CMTimeCompare(duration, extent.duration) != 0) {
            qr::setExtentAndRecompute(root, KWTimeRange(extent.start, duration), false, true, true, true, true);
            // The start has not moved, so the recorded loop offset is passed on unchanged.
            if (bySpeed)
                U::PreserveLoopOffset(root, info.loopOffset, fd);
        }
        moveDependentsEnds(info.dependentRoots, c, constrain, done);
    }
}

void moveDependentsEnds(const std::vector<QVChannelObjectRoot*>& dependents, CMTime c, bool constrain, Done& done)
{
    using U = QVRetimingUtil;
    for (QVChannelObjectRoot* d : dependents) {
        if (d->isLocked(true) || !done.insert(d).second)
            continue;
        const KWTimeRange de = d->getTimeExtent();
        // A dependent that begins after the new last frame keeps its extent; one that begins on it
        // is asked to shrink to a single frame.
        if (CMTimeCompare(de.start, c) > 0)
            continue;
        const CMTime dfd = U::GetSceneFrameDuration(d);
        if (U::CanRetimeSimple(d)) {
            U::RootSet own;
            U::GetRootSetForSetEnd({d}, own, false);
            setEndOnce(own, c, constrain, done);
        } else {
            qr::setDependentExtent(
                d, KWTimeRange(de.start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(c, de.start), dfd)), true);
        }
    }
}

} // namespace

void QVRetimingUtil::SetOffset(const RootSet& set, CMTime time, bool constrain, CMTime frameDuration)
{
    if (!CMTIME_IS_NUMERIC(time))
        return;
    Done done;
    setOffsetOnce(set, time, constrain, qr::usableFrame(frameDuration) ? frameDuration : kCMTimeZero, done);
}

// The frame duration argument is ignored: setEndOnce asks for the scene frame duration of each
// root.
void QVRetimingUtil::SetEnd(const RootSet& set, CMTime time, bool constrain, CMTime)
{
    if (!CMTIME_IS_NUMERIC(time))
        return;
    Done done;
    setEndOnce(set, time, constrain, done);
}

void QVRetimingUtil::SetDuration(const RootSet& set, CMTime duration, bool constrain)
{
    if (set.empty() || !CMTIME_IS_NUMERIC(duration))
        return;
    QVChannelObjectRoot* first = set.begin()->first;
    const CMTime fd = GetSceneFrameDuration(first);
    // The first entry turns the length into a common last frame: start 10 and 20 frames give 29.
    // The other entries get that same end, not the same length, so one starting at 15 becomes 15
    // frames long if its limits allow.
    const CMTime end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(first->getTimeExtent().start, duration), fd);
    SetEnd(set, end, constrain, fd);
}

namespace {

/// Steps 1 to 6 of both extent setters: false when nothing is to change
/// (or the empty extent case was handled); else the held start and
/// duration.
bool heldExtent(QVChannelObjectRoot* root, CMTime offset, const KWTimeRange& range, CMTime f, KWTimeRange& held)
{
    using U = QVRetimingUtil;
    const KWTimeRange current = root->getTimeExtent();
    if (CMTimeCompare(offset, root->getTimeOffset()) == 0 && range == current)
        return false;
    // An empty extent takes the requested offset and range without limits and gets the default
    // retiming state. False tells the caller that nothing is left to do.
    if (CMTimeCompare(current.duration, kCMTimeZero) == 0) {
        root->setTimeOffset(offset, false);
        root->setTimeExtent(range, false);
        U::SetDefaultRetimingState(root);
        return false;
    }
    const CMTime min = U::GetRawMinOffset(root, offset);
    const CMTime max = U::GetRawMaxOffset(range, root, offset, U::kIgnoreSceneTime);
    // A request for zero length is allowed as such; other requests must keep at least one scene
    // frame.
    const CMTime minDuration =
        CMTimeCompare(range.duration, kCMTimeZero) == 0 ? kCMTimeZero : U::GetSceneFrameDuration(root);
    // The longest the object may last from the requested start at the
    // requested offset (the raw maximum is measured from the current ones).
    CMTime maxDuration = U::GetRawMaxDuration(root);
    // If 100 frames fit from start 10, only 95 fit from start 15 at the same offset, since the
    // furthest end is still 110. Raising the offset by 5 as well gives the 5 frames back. A
    // maximum that is not numeric, such as infinity, is not shifted.
    if (CMTIME_IS_NUMERIC(maxDuration))
        maxDuration = KW_CMTimeSaferSubtract(
            KW_CMTimeSaferAdd(maxDuration, KW_CMTimeSaferSubtract(offset, root->getTimeOffset())),
            KW_CMTimeSaferSubtract(range.start, current.start));
    const CMTime lastMin = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, minDuration), f);
    const CMTime lastMax = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, maxDuration), f);
    const CMTime start = qr::clampTime(range.start, min, max);
    // Start and last frame are clamped separately, so a start pushed inwards shortens the object
    // instead of sliding it. A request for 5 to 25 with a minimum start of 10 and f of one frame
    // gives last frame 24 and a length of 15.
    const CMTime last = qr::clampTime(KW_CMTimeSaferSubtract(qr::extentEnd(range), f), lastMin, lastMax);
    held = KWTimeRange(start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, start), f));
    return !(CMTimeCompare(offset, root->getTimeOffset()) == 0 && held == current);
}

} // namespace

void QVRetimingUtil::SetTimeOffsetAndExtentInteractive(QVChannelObjectRoot* root, CMTime offset,
                                                       const KWTimeRange& range, CMTime frameDuration)
{
    KWTimeRange held;
    if (!root || !heldExtent(root, offset, range, frameDuration, held))
        return;
    const KWTimeRange current = root->getTimeExtent();
    if (qr::retimesBySpeed(root)) {
        // The barrier in media time.
        const CMTime barrier =
            KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(current.start, GetLoopOffset(root)), root->getTimeOffset());
        // The barrier has to be taken before this call, which replaces the offset it is measured
        // from.
        root->setTimeOffset(offset, false);
        qr::setExtentAndRecompute(root, held, false, true, true, true, true);
        // Held in media time, the barrier travels with the content. Start 10, offset 0 and loop
        // offset 30 put it at 40; sliding start and offset by 5 gives 40 less 10, so the loop
        // offset stays 30.
        PreserveLoopOffset(root, KW_CMTimeSaferSubtract(barrier, KW_CMTimeSaferSubtract(held.start, offset)),
                           frameDuration);
        return;
    }
    root->setTimeOffset(offset, false);
    qr::setExtentAndRecompute(root, held, false, true, true, true, true);
}

void QVRetimingUtil::SetTimeOffsetAndExtent(QVChannelObjectRoot* root, const CMTime& offset,
                                            const KWTimeRange& range, const CMTime& frameDuration)
{
    KWTimeRange held;
    if (!root || !heldExtent(root, offset, range, frameDuration, held))
        return;
    const bool bySpeed = qr::retimesBySpeed(root);
    // The barrier in scene time.
    const CMTime barrier = KW_CMTimeSaferAdd(root->getTimeExtent().start, GetLoopOffset(root));
    MoveTimeOffset(root, offset);
    qr::setExtentAndRecompute(root, held, true, true, false, true, true);
    // Held in scene time, the barrier does not travel. With start 10 and loop offset 30 it lies at
    // 40, and a new start of 15 leaves a loop offset of 25.
    if (bySpeed)
        PreserveLoopOffset(root, KW_CMTimeSaferSubtract(barrier, held.start), frameDuration);
}

void QVRetimingUtil::SetTimeExtent(QVChannelObjectRoot* root, const KWTimeRange& extent, CMTime frameDuration)
{
    if (root)
        SetTimeOffsetAndExtentInteractive(root, root->getTimeOffset(), extent, frameDuration);
}

// ---- Speed, time remap, reverse, loop duration ----

bool qvretiming::wholeInverse(double speed)
{
    const double inverse = 1.0 / speed;
    // The small margin added before rounding down lets an inverse just under a whole number count
    // as whole: 2.99999999 is taken as 3. Speed 0.5 gives 2 and passes, speed 2 gives 0.5 and
    // fails, and speed 0 gives infinity less infinity, which fails both comparisons.
    const double rest = inverse - std::floor(inverse + 0.0000001);
    return rest > -0.0000001 && rest < 0.0000001;
}

namespace {

/// Frames of fd in t (the unrounded count the frame channels store).
double framesIn(CMTime t, CMTime fd)
{
    return Chronalg::timeToFrames(t, fd);
}

/// t ÷ speed, rounded to frames when the speed's inverse is whole.
CMTime divideBySpeed(CMTime t, double speed, bool whole, CMTime fd)
{
    const CMTime q = KW_CMTimeDivideByFloat64(t, speed);
    return whole ? qr::roundToFrames(q, fd) : q;
}

/// The span of the retime curve: its last key's time less its first's.
CMTime curveSpan(QVChannelObjectRoot* root)
{
    QVChannel* curve = QVRetimingUtil::GetRetimeFrameChannel(root);
    QVCurve* keys = curve ? curve->getCurve() : nullptr;
    CMTime first = kCMTimeZero;
    CMTime last = kCMTimeZero;
    // A missing curve, or one that reports no key times, yields zero.
    if (!keys || !keys->getKeyframeMinTime(first) || !keys->getKeyframeMaxTime(last))
        return kCMTimeZero;
    return KW_CMTimeSaferSubtract(last, first);
}

} // namespace

void QVRetimingUtil::SetTimeScale(const RootSet& set, double speed)
{
    // A speed that is not a number has to be caught here, because the clamp would let it through.
    if (set.empty() || std::isnan(speed))
        return;
    const double s = std::clamp(speed, GetMinTimeScale(nullptr), GetMaxTimeScale(nullptr));
    const bool whole = qr::wholeInverse(s);
    Done done;
    for (const auto& [root, info] : set) {
        if (!CanRetimeSimple(root))
            continue;
        const CMTime fd = GetSceneFrameDuration(root);
        QVChannel* scale = GetTimeScaleChannel(root);
        if (scale->getValueAsDouble(kCMTimeZero, 0.0) != s)
            qr::setSetting(scale, s);
        // With time remap on, the speed is only stored; extent, offset and keys stay as they are.
        if (GetTimeRemap(root) != 0 || !qr::usableFrame(fd))
            continue;
        const CMTime recorded = info.timeExtent.duration;
        // The recorded length times the recorded speed is the media covered: 40 frames at speed 1
        // become 20 at speed 2. Starting from the record keeps the rounding of repeated calls with
        // one set from piling up.
        const CMTime duration = qr::later(
            fd, qr::roundToFrames(KW_CMTimeDivideByFloat64(CMTimeMultiplyByFloat64(recorded, info.timeScale), s), fd));
        // An empty extent has no loop share of its own: the barrier at the end.
        const double r = CMTimeCompare(recorded, kCMTimeZero) == 0
                             ? 1.0
                             : CMTimeGetSeconds(info.loopOffset) / CMTimeGetSeconds(recorded);
        // The loop barrier keeps its share of the length: 30 of 40 frames is 0.75, so a new length
        // of 20 puts it at 15 and leaves 5 frames of loop.
        const CMTime loopOffset = qr::later(fd, qr::roundToFrames(CMTimeMultiplyByFloat64(duration, r), fd));
        if (GetEndCondition(root) != 0)
            qr::setSetting(GetLoopDurationChannel(root), framesIn(KW_CMTimeSaferSubtract(duration, loopOffset), fd));
        const KWTimeRange current = root->getTimeExtent();
        // Finds the offset that keeps the same media at the start. From start 10, offset 0 and
        // speed 1, a change to speed 2 gives 10 divided by 2, so the offset becomes 5, and 5
        // frames at speed 2 again reach media frame 10.
        const CMTime t = divideBySpeed(
            CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(current.start, info.timeOffset), info.timeScale), s, whole, fd);
        root->setTimeExtent(KWTimeRange(current.start, duration), false);
        MoveTimeOffset(root, KW_CMTimeSaferSubtract(current.start, t));
        BuildConstantRetimingCurve(root, loopOffset, s, fd);
        // Unlike the new length, this ratio is based on the current one, because the keys already
        // carry any earlier scaling. If a first call took 40 frames to 20, a second one to 10 must
        // scale by 0.5, not 0.25.
        const double before = CMTimeGetSeconds(current.duration);
        if (before > 0)
            ScaleKeyframesRecursive(root, current.start, current.start, CMTimeGetSeconds(duration) / before);
        root->recomputeTimeRangeFromChildren(false, true, true, true, true);
        qr::setDependentsExtents(info.dependentRoots, KWTimeRange(current.start, duration), fd, done);
    }
}

void QVRetimingUtil::SetTimeRemap(QVChannelObjectRoot* root, int value)
{
    QVChannel* channel = GetTimeRemapChannel(root);
    if (!channel || channel->getValueAsInt(kCMTimeZero, 0.0) == value)
        return;
    // Stored first, since TimeRemapChanged reads the setting back to learn which way to switch.
    qr::setSetting(channel, value);
    TimeRemapChanged(root);
}

void QVRetimingUtil::TimeRemapChanged(QVChannelObjectRoot* root)
{
    if (!root)
        return;
    RootSet set;
    set.clear();
    CollectRoots(root, &TruePred, &SameTimeExtentPred, set);
    Done done;
    for (const auto& [each, info] : set) {
        QVChannel* frame = GetRetimeFrameChannel(each);
        QVChannel* cache = GetRetimeFrameCacheChannel(each);
        QVChannel* durationCache = GetDurationCacheChannel(each);
        const CMTime fd = GetSceneFrameDuration(each);
        if (!CanRetimeSimple(each) || !frame || !cache || !durationCache || !qr::usableFrame(fd))
            continue;
        // The cache holds a length in frames that trades places with the one in use: it is read
        // here and overwritten with the old length at the end. With 40 in use and 60 cached,
        // switching remap on sets 60 and caches 40.
        const CMTime cached = Chronalg::framesToTime(durationCache->getValueAsDouble(kCMTimeZero, 0.0), fd);
        const KWTimeRange current = each->getTimeExtent();
        const CMTime oldDuration = current.duration;
        const double s = GetTimeScale(each);
        const CMTime offset = each->getTimeOffset();
        if (GetTimeRemap(each) != 0) {
            // Converts the time since the offset into media time so that the start keeps its
            // frame. Start 10, offset 4 and speed 2 give 12, and the new offset is 10 less 12, or
            // minus 2.
            const CMTime m =
                qr::roundToFrames(CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(current.start, offset), s), fd);
            each->setTimeExtent(KWTimeRange(current.start, cached), false);
            MoveTimeOffset(each, KW_CMTimeSaferSubtract(current.start, m));
            qr::abortRendering(each);
            CopyChannelKeyframes(cache, frame);
            Paramlink::setUseRetimingExtrapolation(*frame, false);
        } else {
            CopyChannelKeyframes(frame, cache);
            const CMTime minStart = offset;
            CMTime maxStart = kCMTimePositiveInfinity;
            QVObjectManipulator* object = each->getManipulator();
            const CMTime natural = object && object->getScene() ? object->getNaturalDuration() : kCMTimeInvalid;
            const std::uint32_t flags = object ? object->getNaturalDurationFlags() : 0;
            // Only a natural duration that passes these tests limits the start, to the last media
            // frame at this speed: offset 0, 60 frames and speed 2 give 29. Otherwise the maximum
            // stays infinite.
            if ((flags & 1u) && (flags & 4u) == 0 && CMTIME_IS_NUMERIC(natural) && CMTimeCompare(natural, fd) > 0)
                maxStart = KW_CMTimeSaferSubtract(
                    KW_CMTimeSaferAdd(offset, qr::roundToFrames(KW_CMTimeDivideByFloat64(natural, s), fd)), fd);
            const CMTime mediaEnd = KW_CMTimeSaferAdd(maxStart, fd);
            const CMTime start = qr::clampTime(current.start, minStart, maxStart);
            CMTime end = KW_CMTimeSaferAdd(start, cached);
            // With end condition 0 the extent may not outlast the media: start 10 and a cached
            // length of 40 are cut at a media end of 30, leaving 20 frames.
            if (GetEndCondition(each) == 0)
                end = qr::earlier(end, mediaEnd);
            const CMTime duration = KW_CMTimeSaferSubtract(end, start);
            const CMTime loop = GetLoopDuration(each);
            // The barrier lies where the loop begins, but not beyond the media. With 40 frames, a
            // loop of 10, start 10 and media end 30, the first value of 30 would reach 40, so it
            // becomes 20 and the loop is stored as 20.
            CMTime lo = qr::later(fd, KW_CMTimeSaferSubtract(duration, loop));
            if (CMTimeCompare(KW_CMTimeSaferAdd(start, lo), mediaEnd) > 0)
                lo = KW_CMTimeSaferSubtract(mediaEnd, start);
            qr::setSetting(GetLoopDurationChannel(each), framesIn(KW_CMTimeSaferSubtract(duration, lo), fd));
            const CMTime t = divideBySpeed(KW_CMTimeSaferSubtract(start, offset), s, qr::wholeInverse(s), fd);
            each->setTimeExtent(KWTimeRange(start, duration), false);
            MoveTimeOffset(each, KW_CMTimeSaferSubtract(start, t));
            Paramlink::setUseRetimingExtrapolation(*frame, true);
            BuildConstantRetimingCurve(each, lo, s, fd);
        }
        each->recomputeTimeRangeFromChildren(false, true, true, true, true);
        qr::setSetting(durationCache, framesIn(oldDuration, fd));
        // The extent is read back because the recompute above may have changed it.
        qr::setDependentsExtents(info.dependentRoots, each->getTimeExtent(), fd, done);
    }
}

void QVRetimingUtil::SetReverse(QVChannelObjectRoot* root, bool reversed)
{
    QVChannel* channel = GetTimeReverseChannel(root);
    if (channel && (channel->getValueAsInt(kCMTimeZero, 0.0) != 0) != reversed)
        qr::setSetting(channel, reversed ? 1.0 : 0.0);
}

void QVRetimingUtil::TimeReverseChanged(QVChannelObjectRoot*) {}

void QVRetimingUtil::SetEndCondition(QVChannelObjectRoot* root, int endCondition)
{
    QVChannel* channel = GetEndConditionChannel(root);
    if (!channel || channel->getValueAsInt(kCMTimeZero, 0.0) == endCondition)
        return;
    // The object and its partners that end with it, with the parts that end
    // there too.
    RootSet set;
    // Gathered before any extent changes, since partners and dependents are chosen by sharing the
    // present end.
    CollectRoots(root, &SameEndPred, &SameEndPred, set);
    Done done;
    for (const auto& [each, info] : set) {
        if (!CanRetimeSimple(each))
            continue;
        qr::setSetting(GetEndConditionChannel(each), endCondition);
        const CMTime fd = GetSceneFrameDuration(each);
        if (GetTimeRemap(each) != 0 || !qr::usableFrame(fd))
            continue;
        const CMTime span = curveSpan(each);
        const KWTimeRange extent = each->getTimeExtent();
        // The curve's span is the length without looping. A span of 30 frames and a loop of 10
        // give 40 with an end condition and 30 with condition 0, but not less than the raw
        // minimum.
        CMTime d = qr::later(GetRawMinDuration(extent, each, kLimitToSceneTime), qr::roundToFrames(span, fd));
        if (endCondition != 0)
            d = KW_CMTimeSaferAdd(d, GetLoopDuration(each));
        qr::setExtentAndRecompute(each, KWTimeRange(extent.start, d), false, true, true, true, true);
        BuildConstantRetimingCurve(each, span, GetTimeScale(each), fd);
        moveDependentsEnds(info.dependentRoots, KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, d), fd), false,
                           done);
    }
}

void QVRetimingUtil::SetLoopDuration(const RootSet& set, CMTime loopDuration, bool constrain)
{
    if (!CMTIME_IS_NUMERIC(loopDuration))
        return;
    Done done;
    for (const auto& [root, info] : set) {
        QVChannel* channel = GetLoopDurationChannel(root);
        const CMTime fd = GetSceneFrameDuration(root);
        if (!channel || !qr::usableFrame(fd))
            continue;
        CMTime L = qr::later(kCMTimeZero, loopDuration);
        const KWTimeRange extent = root->getTimeExtent();
        if (constrain) {
            // Each dependent is to keep at least one frame. With the barrier at 40 and a dependent
            // starting at 45, the loop becomes at least 6 frames, so the last frame falls on 45
            // when the curve ends at the barrier.
            const CMTime barrier = KW_CMTimeSaferAdd(extent.start, GetLoopOffset(root));
            for (QVChannelObjectRoot* d : info.dependentRoots)
                L = qr::later(L, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(d->getTimeExtent().start, barrier), fd));
        }
        qr::setSetting(channel, framesIn(L, fd));
        if (GetTimeRemap(root) != 0)
            continue;
        const CMTime span = curveSpan(root);
        CMTime d = qr::later(GetRawMinDuration(extent, root, kLimitToSceneTime), qr::roundToFrames(span, fd));
        // With end condition 0 the new loop length is stored but adds nothing to the extent.
        if (GetEndCondition(root) != 0)
            d = KW_CMTimeSaferAdd(d, L);
        qr::setExtentAndRecompute(root, KWTimeRange(extent.start, d), false, true, true, true, true);
        SetConstantRetimingCurveExtrapolation(root);
        const CMTime end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, d), fd);
        moveDependentsEnds(info.dependentRoots, end, constrain, done);
    }
}
