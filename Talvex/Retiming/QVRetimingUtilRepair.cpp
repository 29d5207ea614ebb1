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
    if (!sHead)
        return;
    QVChannel* from = GetRetimeFrameChannel(source);
    QVChannel* to = GetRetimeFrameChannel(destination);
    if (from && to) {
        qr::abortRendering(destination);
        CopyChannelKeyframes(from, to);
        Paramlink::setUseRetimingExtrapolation(*to, Paramlink::useRetimingExtrapolation(*from));
        if (QVChannel* cache = GetRetimeFrameCacheChannel(destination))
            CopyChannelKeyframes(to, cache);
    }
    auto copy = [](QVChannel* mine, QVChannel* theirs, double fallback) {
        if (mine)
            qr::setSetting(mine, theirs ? theirs->getValueAsDouble(kCMTimeZero, 0.0) : fallback);
    };
    copy(GetTimeScaleChannel(destination), GetTimeScaleChannel(source), 1.0);
    copy(GetTimeReverseChannel(destination), GetTimeReverseChannel(source), 0.0);
    copy(GetTimeRemapChannel(destination), GetTimeRemapChannel(source), 0.0);
    copy(GetEndConditionChannel(destination), GetEndConditionChannel(source), 0.0);
    copy(GetLoopDurationChannel(destination), GetLoopDurationChannel(source), 0.0);
    copy(GetDurationCacheChannel(destination), GetDurationCacheChannel(source),
         Chronalg::timeToFrames(source->getTimeExtent().duration, GetSceneFrameDuration(destination)));
}

void QVRetimingUtil::FixRetimingStateForTimeExtent(QVChannelObjectRoot* root, CMTime frameDuration)
{
    if (!qr::retimesBySpeed(root) || !qr::usableFrame(frameDuration))
        return;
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
    if (CMTimeCompare(L, KW_CMTimeSaferSubtract(duration, frameDuration)) <= 0)
        return;
    CMTime media = GetRetimedMediaLength(root, GetTimeScale(root));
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
    if (CMTimeCompare(duration, kCMTimeZero) <= 0)
        return 2;
    if (!qr::retimesBySpeed(root))
        return 0;
    const bool endCondition = GetEndCondition(root) != 0;
    const CMTime loop = GetLoopDuration(root);
    if (endCondition && CMTimeCompare(duration, loop) <= 0)
        return 1;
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
    if (CMTimeCompare(between, firstPass) != 0)
        return 6;
    return 0;
}
