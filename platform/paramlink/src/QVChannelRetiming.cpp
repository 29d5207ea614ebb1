/*
 * Supplies keyframe helpers for channels used in retiming: finding the end keyframes, smoothing
 * one keyframe and choosing linear or held extrapolation. Keyframes are named by handle, and 0 is
 * returned when there is none. Smoothing reads a copy of the key list, derives one slope from the
 * neighbours and writes it back to the curve as Bezier tangents.
 */
#include <paramlink/QVChannelRetiming.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTimeHelpers.h>

#include <vector>

namespace Paramlink {

namespace {

std::uint64_t endKey(const QVChannel& channel, bool last)
{
    const QVCurve* curve = channel.getCurve();
    if (!curve)
        return 0;
    const std::vector<QVKeyframe> keys = curve->getKeyframes();
    if (keys.empty())
        return 0;
    return last ? keys.back().handle : keys.front().handle;
}

double seconds(const CMTime& from, const CMTime& to)
{
    return CMTimeGetSeconds(KW_CMTimeSaferSubtract(to, from));
}

} // namespace

std::uint64_t getFirstKeyframe(const QVChannel& channel)
{
    return endKey(channel, false);
}

std::uint64_t getLastKeyframe(const QVChannel& channel)
{
    return endKey(channel, true);
}

// With neighbours on both sides the slope runs from the previous key to the next. For keys (0s,
// 0), (1s, 10) and (3s, 30), smoothing the middle one gives slope 30 / 3 = 10. Returns false when
// there is no curve or the handle is not found.
bool smoothKeyframe(QVChannel& channel, std::uint64_t handle, bool flattenEnds)
{
    QVCurve* curve = channel.getCurve();
    if (!curve)
        return false;
    const std::vector<QVKeyframe> keys = curve->getKeyframes();
    std::size_t i = 0;
    while (i < keys.size() && keys[i].handle != handle)
        ++i;
    if (i == keys.size())
        return false;
    const QVKeyframe& key = keys[i];
    const QVKeyframe* before = i > 0 ? &keys[i - 1] : nullptr;
    const QVKeyframe* after = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
    double slope = 0.0;
    if (before && after) {
        const double span = seconds(before->time, after->time);
        slope = span > 0 ? (after->value - before->value) / span : 0.0;
    } else if (!flattenEnds && (before || after)) {
        // An end key takes the slope of its one segment, unless flattenEnds asks for a level
        // tangent. A span of zero or less gives slope 0 and avoids dividing by zero.
        const QVKeyframe& other = before ? *before : *after;
        const double span = before ? seconds(other.time, key.time) : seconds(key.time, other.time);
        slope = span > 0 ? (before ? key.value - other.value : other.value - key.value) / span : 0.0;
    }
    // Tangents are offsets from the key, each reaching a third of the way to its neighbour. In the
    // example above, in is (-1/3, -3.33) and out is (2/3, 6.67).
    const double inTime = before ? -seconds(before->time, key.time) / 3.0 : 0.0;
    const double outTime = after ? seconds(key.time, after->time) / 3.0 : 0.0;
    curve->setKeyframeInterpolation(handle, kQVInterpolationBezier);
    return curve->setKeyframeTangents(handle, inTime, inTime * slope, outTime, outTime * slope);
}

void setUseRetimingExtrapolation(QVChannel& channel, bool on)
{
    channel.setExtrapolation(on ? kQVExtrapolationLinear : kQVExtrapolationHold, 0);
}

bool useRetimingExtrapolation(const QVChannel& channel)
{
    // Any mode other than linear reads as off, not just hold.
    return channel.getExtrapolation(0) == kQVExtrapolationLinear;
}

} // namespace Paramlink
