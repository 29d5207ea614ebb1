/*
 * Writes and reads the retime curve, which maps time since the object's time offset to media
 * frames counted from 1. The builders stop rendering, then lay two keys on a straight line, for a
 * constant speed or for the one-to-one mapping. RemapTimeValue goes the other way and turns a
 * scene time into a media time through the curve. The loop methods split an extent into a first
 * pass, covered by the keys, and a tail, whose length sits in the loop duration channel and which
 * the curve's extrapolation fills.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Retiming/QVRetimingUtilPrivate.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelRetiming.h>
#include <paramlink/QVCurve.h>

#include <cmath>
#include <vector>

namespace {

// These numbers go to setExtrapolation as they are. Their order is not that of the end conditions:
// with a loop, conditions 0, 1, 2 and 3 give 1, 2, 3 and 0.
constexpr std::uint32_t kExtrapolationHold = 0;
constexpr std::uint32_t kExtrapolationLinear = 1;
constexpr std::uint32_t kExtrapolationRepeat = 2;
constexpr std::uint32_t kExtrapolationPingPong = 3;

bool usableFrame(CMTime frameDuration)
{
    return CMTIME_IS_NUMERIC(frameDuration) && frameDuration.value > 0 && frameDuration.timescale > 0;
}

/// Frames of the frame duration in t, as a double.
double timeToFrames(CMTime t, CMTime frameDuration)
{
    // Unusable input gives the same 0.0 as a real zero, so callers test the frame duration
    // beforehand.
    if (!usableFrame(frameDuration) || !CMTIME_IS_NUMERIC(t))
        return 0.0;
    return KW_CMTimeDivideToFloat64(t, frameDuration);
}

/// The time of f frames of the frame duration, exact where f is whole.
CMTime framesToTime(double frames, CMTime frameDuration)
{
    if (!usableFrame(frameDuration) || !std::isfinite(frames))
        return kCMTimeInvalid;
    const double whole = std::floor(frames);
    // Whole counts are multiplied as integers and keep the timescale: 5 frames of 1001/30000 are
    // exactly 5005/30000. The bound keeps the product within what a double holds exactly and far
    // from overflowing 64 bits.
    if (whole == frames && std::fabs(whole) < 9.0e15 / static_cast<double>(frameDuration.value))
        return CMTimeMake(static_cast<std::int64_t>(whole) * frameDuration.value, frameDuration.timescale);
    return CMTimeMultiplyByFloat64(frameDuration, frames);
}

void abortRendering(QVChannelObjectRoot* root)
{
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    if (scene && scene->getRenderManager())
        scene->getRenderManager()->abort(true);
}

/// Replaces the curve's keys by (k1, x1) and (k2, x2), both smoothed (two
/// smoothed keys lie on one straight line).
void setTwoKeys(QVChannel& channel, CMTime k1, double x1, CMTime k2, double x2)
{
    QVCurve* curve = channel.getCurve();
    if (!curve)
        return;
    curve->deleteAllKeyframes();
    const std::uint64_t first = curve->setKeyframe(k1, x1);
    // With both keys at one time only the first is set, and 0 then marks the second as absent.
    const std::uint64_t second = CMTimeCompare(k2, k1) != 0 ? curve->setKeyframe(k2, x2) : 0;
    // Smoothing waits until both keys exist, since each one's slope depends on the other.
    Paramlink::smoothKeyframe(channel, first, false);
    if (second)
        Paramlink::smoothKeyframe(channel, second, false);
    channel.setInitialValue(x1);
}

} // namespace

std::uint32_t QVRetimingUtil::ExtrapolationForEndCondition(int endCondition, bool hasLoop, std::uint32_t current)
{
    // A condition outside the table leaves the curve's mode alone and also protects the array
    // index below.
    if (endCondition < 0 || endCondition > 3)
        return current;
    // Without a loop tail the curve plays straight on whatever the condition: condition 3 gives
    // hold with a loop and linear without one.
    if (!hasLoop)
        return kExtrapolationLinear;
    // By meaning: none plays on, loop repeats, ping-pong goes forth and
    // back, hold keeps the last frame.
    static constexpr std::uint32_t kByCondition[] = {kExtrapolationLinear, kExtrapolationRepeat,
                                                     kExtrapolationPingPong, kExtrapolationHold};
    return kByCondition[endCondition];
}

void QVRetimingUtil::SetConstantRetimingCurveExtrapolation(QVChannelObjectRoot* root)
{
    QVChannel* curve = GetRetimeFrameChannel(root);
    if (!curve)
        return;
    // The mode depends on the loop duration, so that channel has to be up to date before this
    // runs. Side 1 is the one past the last key.
    const bool hasLoop = CMTimeCompare(GetLoopDuration(root), kCMTimeZero) != 0;
    const std::uint32_t mode = ExtrapolationForEndCondition(GetEndCondition(root), hasLoop, curve->getExtrapolation(1));
    curve->setExtrapolation(mode, 1);
}

void QVRetimingUtil::BuildConstantRetimingCurve(QVChannelObjectRoot* root, CMTime span, double timeScale,
                                                CMTime frameDuration)
{
    QVChannel* curve = GetRetimeFrameChannel(root);
    if (!curve || !usableFrame(frameDuration))
        return;
    abortRendering(root);
    const CMTime k1 = KW_CMTimeSaferSubtract(root->getTimeExtent().start, root->getTimeOffset());
    // The first value is rounded to a whole media frame. The tiny addend lifts products that fall
    // a hair below a half, so 5 frames at speed 0.5 make 2.5, then 3, then 4 counted from 1.
    const double x1 =
        static_cast<double>(static_cast<std::int32_t>(std::floor(timeToFrames(k1, frameDuration) * timeScale + 0.5 +
                                                                 0.0000001))) +
        1.0;
    const CMTime k2 = KW_CMTimeSaferAdd(k1, span);
    // The second value is not rounded, which keeps the slope equal to the speed. With offset 0,
    // start 10, speed 2 and a span of 20 frames, the keys are 21 at frame 10 and 61 at frame 30.
    const double x2 = timeToFrames(span, frameDuration) * timeScale + x1;
    setTwoKeys(*curve, k1, x1, k2, x2);
    SetConstantRetimingCurveExtrapolation(root);
}

void QVRetimingUtil::ResetRetimeFrame(QVChannelObjectRoot* root, CMTime frameDuration)
{
    QVChannel* curve = GetRetimeFrameChannel(root);
    if (!curve || !usableFrame(frameDuration))
        return;
    abortRendering(root);
    // To the media's end when it has one; else to the extent's end.
    const KWTimeRange extent = root->getTimeExtent();
    // The keys start at the time offset and not at the extent's start, so a trimmed head is
    // covered too. Media of 100 frames get the values 1 at frame 0 and 101 at frame 100. The
    // extrapolation stays as it was.
    CMTime end = qvretiming::usableNaturalDuration(root);
    if (!CMTIME_IS_NUMERIC(end))
        end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), root->getTimeOffset());
    setTwoKeys(*curve, kCMTimeZero, 1.0, end, timeToFrames(end, frameDuration) + 1.0);
}

void QVRetimingUtil::SetDefaultRetimingState(QVChannelObjectRoot* root)
{
    if (!root)
        return;
    const CMTime fd = GetSceneFrameDuration(root);
    const KWTimeRange extent = root->getTimeExtent();
    QVChannel* curve = GetRetimeFrameChannel(root);
    if (curve) {
        abortRendering(root);
        if (usableFrame(fd)) {
            // Maps the extent one to one: start 10, offset 4 and 20 frames give the value 7 at
            // frame 6 and 27 at frame 26.
            const CMTime k1 = KW_CMTimeSaferSubtract(extent.start, root->getTimeOffset());
            const double x1 = timeToFrames(k1, fd) + 1.0;
            const CMTime k2 = KW_CMTimeSaferAdd(k1, extent.duration);
            setTwoKeys(*curve, k1, x1, k2, timeToFrames(extent.duration, fd) + x1);
        } else {
            // Without a usable frame duration no frame numbers can be worked out, so the curve
            // only goes back to its own default.
            curve->reset();
        }
        // The identity mapping plays on at the scene's speed either side.
        curve->setExtrapolation(kExtrapolationLinear, 0);
        curve->setExtrapolation(kExtrapolationLinear, 1);
    }
    auto set = [](QVChannel* channel, double value) {
        if (channel)
            channel->setValue(kCMTimeZero, value, false);
    };
    set(GetTimeScaleChannel(root), 1.0);
    set(GetTimeReverseChannel(root), 0.0);
    set(GetTimeRemapChannel(root), 0.0);
    // Copied after the curve has its new keys, so the cache holds the same default mapping.
    if (QVChannel* cache = GetRetimeFrameCacheChannel(root)) {
        if (curve)
            CopyChannelKeyframes(curve, cache);
        else
            cache->reset();
    }
    set(GetEndConditionChannel(root), 0.0);
    set(GetLoopDurationChannel(root), 0.0);
    set(GetDurationCacheChannel(root), usableFrame(fd) ? timeToFrames(extent.duration, fd) : 0.0);
}

CMTime QVRetimingUtil::RemapTimeValue(QVChannelObjectRoot* root, CMTime time)
{
    // Without a root there is no offset to take off, so the time comes back unchanged.
    if (!root)
        return time;
    const CMTime offset = root->getTimeOffset();
    // Media time runs from the object's time offset: a head trimmed off
    // (extent start after the offset) skips the media's first frames.
    if (!CanRetimeFull(root))
        return KW_CMTimeSaferSubtract(time, offset);
    const CMTime fd = GetSceneFrameDuration(root);
    QVChannel* curve = GetRetimeFrameChannel(root);
    if (!usableFrame(fd) || !curve)
        return KW_CMTimeSaferSubtract(time, offset);
    const KWTimeRange extent = root->getTimeExtent();
    double f = timeToFrames(KW_CMTimeSaferSubtract(time, offset), fd);
    // Reversal mirrors the input only while time remap is off; with remap on the curve alone
    // decides. For an extent from frame 10 to 20 with offset 0, s is 10 and e is 20, so frame 10
    // reads 19 and frame 19 reads 10.
    if (GetTimeRemap(root) == 0 && IsReversed(root)) {
        const double s = timeToFrames(KW_CMTimeSaferSubtract(extent.start, offset), fd);
        const double e =
            timeToFrames(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), offset), fd);
        // The first frame of the extent shows its last and back.
        f = s + e - 1.0 - f;
    }
    // Curve values count frames from 1, while media time starts at 0.
    double v = curve->getValueAsDouble(framesToTime(f, fd), 0.0) - 1.0;
    // Snaps to the nearest half frame when v is within about 0.0005 of it, which removes curve
    // rounding noise: 4.9998 becomes 5, while 4.99 stays.
    const double n = std::nearbyint(2.0 * v);
    if (std::fabs(n - 2.0 * v) <= 0.0009765625)
        v = n / 2.0;
    if (!std::isfinite(v))
        return kCMTimeInvalid;
    // To the nearest tick of the frame duration's timescale, halves up.
    const double ticks = v * static_cast<double>(fd.value);
    // Ticks this large would not fit the 64-bit cast below. Otherwise, at 1001/30000 per frame,
    // 2.5 frames are 2502.5 ticks and become 2503/30000.
    if (std::fabs(ticks) > 9.0e18)
        return framesToTime(v, fd);
    return CMTimeMake(static_cast<std::int64_t>(std::floor(ticks + 0.5)), fd.timescale);
}

// ---- end condition and loop ----

namespace {

/// Simple retiming with time remap off and an end condition set: the
/// object loops, holds or ping-pongs after its barrier.
bool hasLoopBarrier(QVChannelObjectRoot* root)
{
    return QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetTimeRemap(root) == 0 &&
           QVRetimingUtil::GetEndCondition(root) != 0;
}

} // namespace

CMTime QVRetimingUtil::GetLoopOffset(QVChannelObjectRoot* root)
{
    if (!root)
        return kCMTimeZero;
    const CMTime duration = root->getTimeExtent().duration;
    if (!hasLoopBarrier(root))
        return duration;
    // The barrier's distance from the extent's start: 100 frames with a loop duration of 40 put it
    // at 60.
    return KW_CMTimeSaferSubtract(duration, GetLoopDuration(root));
}

CMTime QVRetimingUtil::GetMaxLoopOffset(QVChannelObjectRoot* root)
{
    if (!root)
        return kCMTimeZero;
    const KWTimeRange extent = root->getTimeExtent();
    if (!hasLoopBarrier(root))
        return extent.duration;
    const CMTime length = GetRetimedMediaLength(root, GetTimeScale(root));
    if (!CMTIME_IS_NUMERIC(length))
        return extent.duration;
    // The first pass cannot outlast the media left after the trimmed head. Media of 50 frames at
    // the current speed with 10 trimmed leave 40, so an extent of 60 frames is limited to 40.
    const CMTime left =
        KW_CMTimeSaferSubtract(length, KW_CMTimeSaferSubtract(extent.start, root->getTimeOffset()));
    return CMTimeCompare(left, extent.duration) < 0 ? left : extent.duration;
}

void QVRetimingUtil::SetLoopOffset(QVChannelObjectRoot* root, const CMTime& offset)
{
    if (!root)
        return;
    const CMTime fd = GetSceneFrameDuration(root);
    if (!usableFrame(fd))
        return;
    // The root and all its linked partners, in that order; no dependents:
    // the extents do not change.
    std::vector<QVChannelObjectRoot*> roots;
    CollectLinkedRoots(root, TruePred, roots);
    for (QVChannelObjectRoot* each : roots) {
        if (!hasLoopBarrier(each))
            continue;
        // Each root starts again from the requested offset, because linked partners can have
        // different limits.
        CMTime c = offset;
        const CMTime most = GetMaxLoopOffset(each);
        if (!CMTIME_IS_NUMERIC(c) || CMTimeCompare(c, fd) < 0)
            c = fd;
        if (CMTimeCompare(c, most) > 0)
            c = most;
        // Flooring, unlike rounding, cannot push the offset back above its maximum.
        c = KW_CMTimeFloorToSampleDuration(c, fd);
        // A root already at this offset is skipped, so its renders are not stopped for nothing.
        if (CMTimeCompare(c, GetLoopOffset(each)) == 0)
            continue;
        // The tail is written before the curve is built, because the builder picks its
        // extrapolation from the loop duration. A 100-frame extent with the barrier at 60 stores
        // 40 and gets keys 60 frames apart.
        const CMTime tail = KW_CMTimeSaferSubtract(each->getTimeExtent().duration, c);
        if (QVChannel* loop = GetLoopDurationChannel(each))
            loop->setValue(kCMTimeZero, timeToFrames(tail, fd), false);
        BuildConstantRetimingCurve(each, c, GetTimeScale(each), fd);
    }
}
