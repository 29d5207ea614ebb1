/*
 * Answers how far an object can be moved, trimmed, slowed or looped, working from its time extent,
 * its time offset, the length of its media and the scene's frame duration. The GetRaw... methods
 * do the arithmetic. The methods without Raw in their name handle a null root first, and the end
 * variants turn a duration into the position of the last frame, which lies inside the extent. An
 * infinite time stands for no limit, so callers have to expect one. The qvretiming helpers at the
 * top are shared with the other retiming sources.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Retiming/QVRetimingUtilPrivate.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>

#include <cmath>

namespace qvretiming {

bool usableFrame(CMTime frameDuration)
{
    return CMTIME_IS_NUMERIC(frameDuration) && frameDuration.value > 0 && frameDuration.timescale > 0;
}

CMTime earlier(CMTime a, CMTime b)
{
    return CMTimeCompare(b, a) < 0 ? b : a;
}

CMTime later(CMTime a, CMTime b)
{
    return CMTimeCompare(b, a) > 0 ? b : a;
}

CMTime clampTime(CMTime t, CMTime lo, CMTime hi)
{
    // The reversed range has to be tested first: with lo 10, hi 5 and t 12 the last test would
    // otherwise give 5 instead of lo.
    if (CMTimeCompare(hi, lo) < 0)
        return lo;
    if (CMTimeCompare(t, lo) < 0)
        return lo;
    if (CMTimeCompare(t, hi) > 0)
        return hi;
    return t;
}

CMTime roundToFrames(CMTime t, CMTime fd)
{
    // Adding half a frame before flooring gives the nearest frame: 2.4 frames become 2.9 and then
    // 2, while 2.5 become 3.0 and stay 3.
    return KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(t, KW_CMTimeHalve(fd)), fd);
}

CMTime extentEnd(const KWTimeRange& extent)
{
    return KW_CMTimeSaferAdd(extent.start, extent.duration);
}

QVScene* sceneOf(QVChannelObjectRoot* root)
{
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    // The cast also gives null when the object's scene is not a QVScene, so callers need only one
    // test.
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

void abortRendering(QVChannelObjectRoot* root)
{
    QVScene* scene = sceneOf(root);
    if (scene && scene->getRenderManager())
        scene->getRenderManager()->abort(true);
}

void setSetting(QVChannel* channel, double value)
{
    if (channel)
        channel->setValue(kCMTimeZero, value, false);
}

bool retimesBySpeed(QVChannelObjectRoot* root)
{
    return QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetTimeRemap(root) == 0;
}

void setExtentAndRecompute(QVChannelObjectRoot* root, const KWTimeRange& extent, bool down, bool up,
                           bool moveOffset, bool fit, bool fromStarts)
{
    root->setTimeExtent(extent, false);
    root->recomputeTimeRangeFromChildren(down, up, moveOffset, fit, fromStarts);
}

/// The natural duration when it is usable: the object is in a scene, has
/// media (flag 1) and the media last longer than one frame. Invalid
/// otherwise. `flags` receives the natural-duration flags.
CMTime usableNaturalDuration(QVChannelObjectRoot* root, std::uint32_t* flags)
{
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    if (!object || !object->getScene())
        return kCMTimeInvalid;
    const std::uint32_t f = object->getNaturalDurationFlags();
    // The flags are handed out before the media is judged, so a caller gets them even with an
    // invalid duration. Without an object or a scene they are left untouched, which is why callers
    // start them at 0.
    if (flags)
        *flags = f;
    const CMTime natural = object->getNaturalDuration();
    const CMTime fd = QVRetimingUtil::GetSceneFrameDuration(root);
    // Media of exactly one frame count as unusable too, so the limits below treat such an object
    // as having no media length.
    if ((f & 1u) == 0 || !CMTIME_IS_NUMERIC(natural) || CMTimeCompare(natural, fd) <= 0)
        return kCMTimeInvalid;
    return natural;
}

} // namespace qvretiming


namespace {

/// The root's scene when it has a time range to keep objects in (a scene
/// whose range is still empty limits nothing).
QVScene* sceneWithRange(QVChannelObjectRoot* root)
{
    QVScene* scene = qvretiming::sceneOf(root);
    return scene && CMTimeCompare(scene->getTimeRange().duration, kCMTimeZero) > 0 ? scene : nullptr;
}

bool hasEndConditionTail(QVChannelObjectRoot* root)
{
    // With an end condition the extent can run on after the media, so its end alone no longer
    // tells where the media stop.
    return qvretiming::retimesBySpeed(root) && QVRetimingUtil::GetEndCondition(root) != 0;
}

} // namespace

CMTime QVRetimingUtil::GetRetimedMediaLength(QVChannelObjectRoot* root, double timeScale)
{
    const CMTime natural = qvretiming::usableNaturalDuration(root);
    const CMTime fd = GetSceneFrameDuration(root);
    // Zero, negative and non-finite speeds are refused here, before the division.
    if (!CMTIME_IS_NUMERIC(natural) || !qvretiming::usableFrame(fd) || !std::isfinite(timeScale) || !(timeScale > 0))
        return kCMTimeInvalid;
    // Natural length divided by speed, in whole frames: 100 frames last 50 at speed 2, 200 at 0.5
    // and 33 at 3. The result is never shorter than one frame.
    return qvretiming::later(fd, qvretiming::roundToFrames(KW_CMTimeDivideByFloat64(natural, timeScale), fd));
}

CMTime QVRetimingUtil::GetOffset(QVChannelObjectRoot* root)
{
    return root ? root->getTimeExtent().start : kCMTimeZero;
}

CMTime QVRetimingUtil::GetDuration(QVChannelObjectRoot* root)
{
    return root ? root->getTimeExtent().duration : kCMTimeZero;
}

CMTime QVRetimingUtil::GetEnd(QVChannelObjectRoot* root)
{
    if (!root)
        return kCMTimeZero;
    // The end is the last frame inside the extent: start 10 with 5 frames gives 14, not 15.
    return KW_CMTimeSaferSubtract(qvretiming::extentEnd(root->getTimeExtent()), GetSceneFrameDuration(root));
}

CMTime QVRetimingUtil::GetRawMinOffset(QVChannelObjectRoot* root, CMTime timeOffset)
{
    std::uint32_t flags = 0;
    const CMTime natural = qvretiming::usableNaturalDuration(root, &flags);
    // Media cannot start before the time offset, where their first frame lies. Rounding up keeps
    // the start from landing ahead of it: an offset of 10.4 frames gives 11. Flag 2 lifts this
    // limit.
    if (CMTIME_IS_NUMERIC(natural) && (flags & 2u) == 0)
        return KW_CMTimeCeilingToSampleDuration(timeOffset, GetSceneFrameDuration(root));
    return kCMTimeNegativeInfinity;
}

CMTime QVRetimingUtil::GetRawMaxOffset(const KWTimeRange& extent, QVChannelObjectRoot* root, CMTime timeOffset,
                                       SceneTimeOption option)
{
    const CMTime fd = GetSceneFrameDuration(root);
    CMTime result = qvretiming::extentEnd(extent);
    // At least one frame of media has to stay in the extent. With an extent of 0 to 100, offset 0
    // and 60 frames of retimed media under an end condition, the end is cut to 60 and the latest
    // start is 59. A scene ending at 50 lowers that to 49.
    if (hasEndConditionTail(root)) {
        const CMTime length = GetRetimedMediaLength(root, GetTimeScale(root));
        if (CMTIME_IS_NUMERIC(length))
            result = qvretiming::earlier(result, KW_CMTimeSaferAdd(timeOffset, length));
    }
    result = KW_CMTimeSaferSubtract(result, fd);
    if (option == kLimitToSceneTime)
        if (QVScene* scene = sceneWithRange(root))
            result = qvretiming::earlier(result,
                                         KW_CMTimeSaferSubtract(qvretiming::extentEnd(scene->getTimeRange()), fd));
    return result;
}

CMTime QVRetimingUtil::GetRawMinDuration(const KWTimeRange& extent, QVChannelObjectRoot* root,
                                         SceneTimeOption option)
{
    const CMTime fd = GetSceneFrameDuration(root);
    // An empty extent may stay empty as far as this line goes; the scene limit below can still
    // raise the result.
    CMTime result = CMTimeCompare(extent.duration, kCMTimeZero) == 0 ? kCMTimeZero : fd;
    if (option == kLimitToSceneTime)
        if (QVScene* scene = sceneWithRange(root))
            result = qvretiming::later(result,
                           KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(scene->getTimeRange().start, extent.start), fd));
    return result;
}

CMTime QVRetimingUtil::GetRawMaxDuration(QVChannelObjectRoot* root)
{
    std::uint32_t flags = 0;
    const CMTime natural = qvretiming::usableNaturalDuration(root, &flags);
    // No usable media, or flag 4, means the object can be as long as wanted.
    if (!CMTIME_IS_NUMERIC(natural) || (flags & 4u) != 0)
        return kCMTimePositiveInfinity;
    const double ts = qvretiming::retimesBySpeed(root) ? GetTimeScale(root) : 1.0;
    const CMTime length = GetRetimedMediaLength(root, ts);
    if (!CMTIME_IS_NUMERIC(length))
        return kCMTimePositiveInfinity;
    // The distance from the extent's start to the media's end: offset 10, length 100 and start 15
    // leave 95 frames. It is zero or negative for a start at or past the media's end. The root
    // cannot be null here, because the natural duration is numeric only for a root with an object.
    return KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(root->getTimeOffset(), length), root->getTimeExtent().start);
}

CMTime QVRetimingUtil::GetMinOffset(QVChannelObjectRoot* root)
{
    return root ? GetRawMinOffset(root, root->getTimeOffset()) : kCMTimeNegativeInfinity;
}

CMTime QVRetimingUtil::GetMaxOffset(QVChannelObjectRoot* root, SceneTimeOption option)
{
    if (!root)
        return kCMTimePositiveInfinity;
    const CMTime max = GetRawMaxOffset(root->getTimeExtent(), root, root->getTimeOffset(), option);
    // Media shorter than a frame at the speed, or an offset past the media:
    // the object cannot move, its minimum stands for both.
    return qvretiming::later(max, GetMinOffset(root));
}

CMTime QVRetimingUtil::GetMinDuration(QVChannelObjectRoot* root, SceneTimeOption option)
{
    return root ? GetRawMinDuration(root->getTimeExtent(), root, option) : kCMTimeZero;
}

CMTime QVRetimingUtil::GetMaxDuration(QVChannelObjectRoot* root)
{
    return root ? GetRawMaxDuration(root) : kCMTimePositiveInfinity;
}

CMTime QVRetimingUtil::GetMinEnd(QVChannelObjectRoot* root, SceneTimeOption option)
{
    if (!root)
        return kCMTimeZero;
    const KWTimeRange extent = root->getTimeExtent();
    // For an empty extent without a scene limit this is the frame before the start: start 10 gives
    // 9.
    return KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, GetRawMinDuration(extent, root, option)),
                                  GetSceneFrameDuration(root));
}

CMTime QVRetimingUtil::GetMaxEnd(QVChannelObjectRoot* root)
{
    if (!root)
        return kCMTimePositiveInfinity;
    const CMTime max = GetRawMaxDuration(root);
    if (CMTIME_IS_POSITIVE_INFINITY(max))
        return kCMTimePositiveInfinity;
    // Start 15 with at most 95 frames ends on frame 109.
    return KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(root->getTimeExtent().start, GetSceneFrameDuration(root)), max);
}

double QVRetimingUtil::GetMinTimeScale(QVChannelObjectRoot*)
{
    return 0.001;
}

double QVRetimingUtil::GetMaxTimeScale(QVChannelObjectRoot*)
{
    return 8.0;
}

CMTime QVRetimingUtil::GetMinLoopOffset(QVChannelObjectRoot* root)
{
    return GetSceneFrameDuration(root);
}

CMTime QVRetimingUtil::SafeGetLoopOffset(QVChannelObjectRoot* root)
{
    if (!root)
        return kCMTimeZero;
    // An object not retimed by speed has no loop barrier, so its first pass is the whole extent.
    return qvretiming::retimesBySpeed(root) ? GetLoopOffset(root) : root->getTimeExtent().duration;
}
