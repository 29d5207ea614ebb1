/*
 * Edits keyframes so that animation and markers follow changes to an object's timing. Keys can be
 * copied between channels, shifted together with the object's time offset, or stretched about a
 * start time, and a loop offset can be turned into a loop length and a rebuilt retiming curve. The
 * shifting and stretching walks recurse through folders, pass over channels flagged as not
 * retimed, and announce a change on a channel before touching its curve.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Retiming/QVRetimingUtilPrivate.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <cmath>
#include <memory>

namespace qr = qvretiming;

namespace {

/// The display scale of a channel, 1 when it is not a usable factor.
double scaleOf(const QVChannel& channel)
{
    // The scale is used as a divisor when keys are copied, so zero, NaN and infinity are replaced
    // by 1.
    const double s = channel.getDisplayScale();
    return std::isfinite(s) && s != 0.0 ? s : 1.0;
}

/// The time offset of the object root that holds `channel`.
CMTime offsetOf(const QVChannelBase& channel)
{
    const QVChannelObjectRootBase* root = channel.getChannelRoot();
    return root ? root->getTimeOffset() : kCMTimeZero;
}

} // namespace

void QVRetimingUtil::CopyChannelKeyframes(QVChannel* source, QVChannel* destination)
{
    if (!source || !destination || source == destination || !source->getCurve() || !destination->getCurve())
        return;
    // Keeps value times display scale equal on both sides. With scales of 100 and 50, k is 2, so a
    // key of 0.5 becomes 1.0 and both display as 50.
    const double k = scaleOf(*source) / scaleOf(*destination);
    const std::vector<QVKeyframe> keys = source->getCurve()->getKeyframes();
    destination->willBeModified(1);
    QVCurve* curve = destination->getCurve();
    curve->deleteAllKeyframes();
    destination->setExtrapolation(source->getExtrapolation(0), 0);
    destination->setExtrapolation(source->getExtrapolation(1), 1);
    // A source without keys still has a constant value, which is carried over as the destination's
    // initial value.
    if (keys.empty()) {
        destination->setInitialValue(source->getValueAsDouble(kCMTimeZero, 0.0) * k);
        return;
    }
    for (const QVKeyframe& key : keys) {
        // The key is created first, then read back by its handle, so that the remaining fields can
        // be set on the destination's own key and written in a second step. Tangent values take
        // the factor k like the key value; tangent times do not, as only the value axis is
        // rescaled.
        const std::uint64_t handle = curve->setKeyframe(key.time, key.value * k);
        QVKeyframe copy;
        if (!curve->getKeyframe(handle, copy))
            continue;
        copy.interpolation = key.interpolation;
        copy.flags = key.flags;
        copy.enabled = key.enabled;
        copy.inTangentTime = key.inTangentTime;
        copy.inTangentValue = key.inTangentValue * k;
        copy.outTangentTime = key.outTangentTime;
        copy.outTangentValue = key.outTangentValue * k;
        curve->setKeyframe(copy);
    }
}

void QVRetimingUtil::MoveTimeOffset(QVChannelObjectRoot* root, CMTime offset)
{
    if (!root || !CMTIME_IS_NUMERIC(offset))
        return;
    const CMTime current = root->getTimeOffset();
    // An unchanged offset leaves before rendering is aborted or any channel is marked as modified.
    if (CMTimeCompare(offset, current) == 0)
        return;
    qr::abortRendering(root);
    // The delta comes from the old offset, so this has to run before setTimeOffset. Going from 2 s
    // to 5 s shifts keys and markers by 3 s.
    OffsetKeyframesAndMarkers(root, KW_CMTimeSaferSubtract(offset, current));
    root->setTimeOffset(offset, false);
}

void QVRetimingUtil::OffsetKeyframesAndMarkers(QVChannelFolder* folder, CMTime delta)
{
    if (!folder || !CMTIME_IS_NUMERIC(delta))
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child)) {
            if (channel->testFlag(kQVChannelFlagNotRetimed) || !channel->getCurve() ||
                channel->getCurve()->getNumberOfKeyframes() == 0)
                continue;
            channel->willBeModified(1);
            // A factor of 1.0 makes the warp a pure shift that keeps the spacing between keys.
            channel->getCurve()->linearTimeWarp(1.0, delta);
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child);
                   sub && !dynamic_cast<QVChannelObjectRoot*>(sub)) {
            // Nested object roots are not entered, so their keys and markers stay put. It also
            // means that just the folder of the outermost call can be a root with markers to move.
            OffsetKeyframesAndMarkers(sub, delta);
        }
    }
    auto* root = dynamic_cast<QVChannelObjectRoot*>(folder);
    const QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
    if (!markers)
        return;
    // Shifted copies go into a new set while the old one is being read. Only the start of a range
    // moves; its duration stays.
    auto moved = std::make_unique<QVTimeMarkerSet>();
    for (const QVTimeMarker& marker : *markers) {
        QVTimeMarker copy(marker);
        copy.range.start = KW_CMTimeSaferAdd(copy.range.start, delta);
        moved->insert(copy);
    }
    root->setTimeMarkers(moved.release());
}

void QVRetimingUtil::ScaleKeyframesRecursive(QVChannelFolder* folder, CMTime oldStart, CMTime newStart, double ratio)
{
    // A ratio of zero would collapse all keys onto one time and a negative one would reverse their
    // order, so both are refused, as are NaN and infinity.
    if (!folder || folder->isLocked(true) || folder->getChildren().empty() || !std::isfinite(ratio) || ratio <= 0)
        return;
    if (ratio == 1.0 && CMTimeCompare(oldStart, newStart) == 0)
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child)) {
            QVCurve* curve = channel->getCurve();
            // A channel without keys has nothing to move.
            if (!curve || curve->getNumberOfKeyframes() == 0 || channel->isLocked(true) ||
                channel->testFlag(kQVChannelFlagNotRetimed))
                continue;
            channel->willBeModified(1);
            // Local key time t: (t + o − a) · ratio + (b − o), in one warp.
            const CMTime o = offsetOf(*channel);
            // Offset o comes from the channel's own root, so keys under a nested root are
            // converted with that root's offset. With o = 1, a = 3, b = 10 and ratio 2, the shift
            // is 5 and a key at 4 lands on 13: it was 2 after the old start and is now 4 after the
            // new one.
            curve->linearTimeWarp(ratio,
                                  KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(o, oldStart), ratio),
                                                    KW_CMTimeSaferSubtract(newStart, o)));
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            const bool nestedRoot = dynamic_cast<QVChannelObjectRoot*>(sub) != nullptr;
            // A nested object root is entered only when it is flagged as a styles folder, and the
            // not-retimed flag stops the walk for either kind of folder.
            if ((!nestedRoot || sub->testFoldFlag(kQVFoldFlagStylesFolder)) && !sub->testFoldFlag(kQVFoldFlagNotRetimed))
                ScaleKeyframesRecursive(sub, oldStart, newStart, ratio);
        }
    }
}

void QVRetimingUtil::PreserveLoopOffset(QVChannelObjectRoot* root, CMTime loopOffset, CMTime frameDuration)
{
    if (!root || !qr::usableFrame(frameDuration))
        return;
    const CMTime max = GetMaxLoopOffset(root);
    // With end condition 0 the requested offset is ignored and the maximum is used.
    CMTime lo = max;
    if (GetEndCondition(root) != 0) {
        lo = CMTIME_IS_NUMERIC(loopOffset) ? loopOffset : max;
        if (CMTimeCompare(lo, frameDuration) < 0)
            lo = frameDuration;
        else if (CMTimeCompare(lo, max) > 0)
            lo = max;
        // Rounding down comes after the lower limit, so the result is still at least one frame.
        lo = KW_CMTimeFloorToSampleDuration(lo, frameDuration);
    }
    // What remains of the object's extent after the loop offset becomes the loop length, stored in
    // frames. With 0.04 s frames, a 4 s extent and a requested 1.03 s within the maximum, the
    // offset is floored to 1.00 s and the tail of 3 s is stored as 75.
    const CMTime tail = KW_CMTimeSaferSubtract(root->getTimeExtent().duration, lo);
    qr::setSetting(GetLoopDurationChannel(root), Chronalg::timeToFrames(tail, frameDuration));
    BuildConstantRetimingCurve(root, lo, GetTimeScale(root), frameDuration);
}
