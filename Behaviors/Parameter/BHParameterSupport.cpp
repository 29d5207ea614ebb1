/*
 * Holds the arithmetic and lookups that parameter behaviours share: time conversion, wave shapes
 * and phase, fitting channels to a new target, and finding a behaviour's curve node. The functions
 * keep no state, so what must be remembered, such as the previous target's slider range, is passed
 * in. The adapt functions first copy the target's record into the channel and then derive ranges
 * from it, so that order matters. A missing channel, target or scene gives a neutral result
 * instead of a failure.
 */
#include "BHParameterSupport.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurveChain.h>

#include <cmath>
#include <numbers>

namespace bhparam {

CMTime globalTime(const QVSingleChannelBehavior& behavior, const CMTime& t)
{
    const QVChannelBase* target = behavior.getChanBase();
    return target ? target->localToGlobalTime(t) : t;
}

CMTime localTime(const QVSingleChannelBehavior& behavior, const CMTime& g)
{
    const QVChannelBase* target = behavior.getChanBase();
    return target ? target->globalToLocalTime(g) : g;
}

bool isActive(const QVSingleChannelBehavior& behavior, const CMTime& g)
{
    return behavior.isActiveAtTime(g, false, true, true);
}

CMTime sceneFrames(const QVSingleChannelBehavior& behavior, double frames)
{
    // The scene does the conversion from frames to time; without one the offset is zero.
    const QVScene* scene = behavior.getOwnerScene();
    return scene ? scene->getTimeForFrame(frames) : kCMTimeZero;
}

CMTime scaledFrames(const QVSingleChannelBehavior& behavior, double frames)
{
    // Uses the behaviour's own frame duration and needs no scene, unlike sceneFrames().
    return CMTimeMultiplyByFloat64(behavior.getFrameDuration(), frames);
}

double ease(double u, double curvature)
{
    // Blends a straight line with a half cosine; 0 and 1 stay fixed for every curvature. With u =
    // 0.25 and curvature 0.5 the result is 0.125 + 0.073, about 0.198.
    return (1 - curvature) * u + curvature * (1 - std::cos(std::numbers::pi * u)) / 2;
}

double secondsBetween(const CMTime& a, const CMTime& b) { return CMTimeGetSeconds(KW_CMTimeSaferSubtract(a, b)); }

void showChannel(QVChannelBase* channel, bool show)
{
    if (show)
        channel->resetFlag(kQVChannelFlagHiddenForNow, true);
    else
        channel->setFlag(kQVChannelFlagHiddenForNow, true);
}

// One cycle spans x from 0 to 1. Only the sine repeats by itself; the other shapes do not wrap x,
// so a caller must reduce the phase to that range first.
double waveValue(int shape, double x)
{
    switch (shape) {
    case 0:
        return std::sin(2 * std::numbers::pi * x);
    case 1:
        return x <= 0.5 ? 1.0 : -1.0;
    case 2: {
        const double y = 2 * x;
        // Rises from 0 to 1 over the first half, drops to −1 and climbs back to 0: x = 0.75 gives
        // −0.5.
        return y > 1 ? y - 2 : y;
    }
    case 3:
        if (x <= 0.25)
            return 4 * x;
        if (x >= 0.75)
            return 4 * x - 4;
        return -4 * (x - 0.5);
    default:
        return 0;
    }
}

// The number of equal parts wavePhase() splits a cycle into; the speed is sampled once for each
// part.
int rangesPerCycle(int shape) { return shape == 2 ? 2 : 4; }

double wavePhase(const QVChannelDouble& speed, int shape, const CMTime& waveStart, const CMTime& now,
                 const CMTime& p, double phase)
{
    // Steps of an animated speed are timed at this scale; a walk longer than
    // kMaxSteps goes the rest of the way at its last step's speed.
    constexpr std::int32_t kStepTimescale = 262144;
    constexpr std::uint32_t kMaxSteps = 1u << 20;
    const CMTime elapsed = KW_CMTimeSaferSubtract(now, waveStart);
    const double shift = phase / (2 * std::numbers::pi);
    // A constant speed needs no walk: the phase in cycles is minutes times speed. At 120 per
    // minute, 2 seconds give 4 cycles plus the shift.
    if (speed.getNumberOfKeyframes() <= 1 && !QVBehavior::IsChannelAffectedByBehaviors(&speed, false))
        return CMTimeGetSeconds(elapsed) / 60 * speed.getValueAsDouble(p) + shift;

    const int n = rangesPerCycle(shape);
    const CMTime tick = CMTimeMake(1, kStepTimescale);
    CMTime cursor = waveStart;
    std::uint64_t count = 0;
    double f = 0;
    double period = 0;
    // Walks from the wave's start in parts of a cycle, each as long as the speed at its own start
    // makes it. At a steady 60 per minute and n = 4 the steps are 0.25 s; for now = 1.1 s the
    // cursor stops at 1.0 s with count 4.
    for (std::uint32_t steps = 0;; ++steps) {
        f = speed.getValueAsDouble(cursor) / 60;
        // A speed of zero or less gets a very long period in place of a division by zero or a
        // negative step.
        period = f > 0 ? 1 / f : 100000000.0;
        if (steps >= kMaxSteps)
            break;
        CMTime step = CMTimeMakeWithSeconds(period / n, kStepTimescale);
        // A step too short for the timescale would leave the cursor in place, so it moves at least
        // one tick.
        if (CMTimeCompare(step, kCMTimeZero) <= 0)
            step = tick;
        const CMTime next = KW_CMTimeSaferAdd(cursor, step);
        if (!(next < now))
            break;
        cursor = next;
        ++count;
    }
    // Whole cycles do not change the wave and are dropped. For a positive speed f × period is 1,
    // so 6 steps with n = 4 leave half a cycle, to which the time since the cursor is added at the
    // last speed read.
    count %= std::uint64_t(n);
    const double remainder = secondsBetween(now, cursor);
    return shift + f * (period * double(count) / n + remainder);
}

void takeInfo(QVChannel* channel, const QVChannelInfo* info)
{
    if (!channel || !info)
        return;
    // The given record belongs to the behaviour and changes with the next
    // target: the channel keeps a copy of its own.
    channel->setInfo(info);
    channel->setSliderMin(info->getSliderMin());
}

bool isBounded(const QVChannelInfo& info)
{
    // Both slider ends must be set; a range open at one end counts as unbounded.
    return info.getSliderMin() != -kFloatMax && info.getSliderMax() != kFloatMax;
}

namespace {

bool isAngle(const QVChannel* channel) { return std::fabs(channel->getDisplayScale() - kDegreesScale) < 1e-7; }

} // namespace

void adaptStartEnd(QVChannelDouble* start, QVChannelDouble* end, const QVChannelInfo* info, QVChannel* target,
                   double rememberedRange)
{
    if (!start || !end || !info)
        return;
    takeInfo(start, info);
    takeInfo(end, info);
    double range;
    if (isBounded(*info)) {
        range = info->getSliderMax() - info->getSliderMin();
        // A previous target with a zero range gives no finite factor: the
        // values are then kept as they are.
        if (rememberedRange < kFloatMax && rememberedRange != 0) {
            // Keeps each value at the same share of the slider: going from a range of 100 to a
            // range of 2 turns 50 into 1.
            const double factor = range / rememberedRange;
            for (QVChannelDouble* value : {start, end})
                value->setValue(kCMTimeZero, value->getValueAsDouble(kCMTimeZero) * factor);
        }
    } else {
        range = isAngle(start) ? kTwoPi : 100;
    }
    // A difference between two values of the target can be as large as its full width in either
    // direction, so a target from −10 to 10 allows −20 to 20. An open or infinite limit leaves the
    // width at kFloatMax.
    double width = kFloatMax;
    if (target) {
        const double lo = target->getMin();
        const double hi = target->getMax();
        if (lo != -kFloatMax && hi != kFloatMax && std::isfinite(lo) && std::isfinite(hi))
            width = hi - lo;
    }
    for (QVChannelDouble* value : {start, end}) {
        value->setSliderMin(0);
        value->setSliderMax(range);
        value->setMin(-width);
        value->setMax(width);
    }
}

void adaptAmplitude(QVChannel* amplitude, const QVChannelInfo* info, bool fromFile, double rememberedRange)
{
    if (!amplitude || !info)
        return;
    // Read before takeInfo() replaces the channel's record, since the factor needs the old scale.
    const double oldScale = amplitude->getDisplayScale();
    takeInfo(amplitude, info);
    const double newScale = info->getDisplayScale();
    // Keeps the value times its display scale unchanged across targets. Values from a file are
    // left as stored, and a new scale of zero is not divided by.
    double factor = (fromFile || newScale == 0) ? 1.0 : oldScale / newScale;
    double range;
    if (isBounded(*info)) {
        range = info->getSliderMax() - info->getSliderMin();
        if (rememberedRange < kFloatMax && rememberedRange != 0 && !fromFile)
            factor *= range / rememberedRange;
    } else {
        range = isAngle(amplitude) ? kTwoPi : 100;
    }
    // A factor that is not finite, or is 1 within rounding, leaves the channel untouched.
    if (std::isfinite(factor) && std::fabs(factor - 1) >= 1e-7)
        amplitude->scaleChannel(factor);
    amplitude->setSliderMin(0);
    amplitude->setSliderMax(range);
    // The maximum is only raised to let the slider reach its end, never lowered.
    if (range > amplitude->getMax())
        amplitude->setMax(range);
}

QVCurveNode* nodeOf(const QVSingleChannelBehavior& behavior, QVChannel* channel, unsigned index)
{
    if (!channel)
        return nullptr;
    for (QVCurveNode* node : channel->getCurveChain().enumerate()) {
        auto* mine = dynamic_cast<QVSingleChanCurveNode*>(node);
        // Several behaviours can have nodes on one channel, and one behaviour can have several, so
        // both the owner and the index must match.
        if (mine && mine->getBehavior() == &behavior && mine->getIndex() == index)
            return node;
    }
    return nullptr;
}

namespace {

QVChannel* findIn(const QVSingleChannelBehavior& behavior, QVChannelBase* base, unsigned index, int depth)
{
    // Searches depth first and returns the first channel holding the node. The depth limit bounds
    // the recursion through nested folders.
    if (!base || depth > 16)
        return nullptr;
    if (auto* channel = dynamic_cast<QVChannel*>(base))
        return nodeOf(behavior, channel, index) ? channel : nullptr;
    if (auto* folder = dynamic_cast<QVChannelFolder*>(base))
        for (QVChannelBase* child : folder->getChildren())
            if (QVChannel* found = findIn(behavior, child, index, depth + 1))
                return found;
    return nullptr;
}

} // namespace

QVChannel* channelFor(const QVSingleChannelBehavior& behavior, unsigned index)
{
    return findIn(behavior, behavior.getChanBase(), index, 0);
}

double limited(double value, double low, double high)
{
    // Written as a negated comparison so that NaN also gives the low limit: limited(NaN, 0.01, 1)
    // is 0.01.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

bool isFileBeforeVersion5_7(const KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // True for 5.6 and for 4.9, false for 5.7 and 6.0.
    return major < 5 || (major == 5 && minor <= 6);
}

bool isParameterElement(const KWSerializerReadStream& stream, const KWStreamElement& element, std::uint32_t id)
{
    if (element.getTag() != kQVChannelScopeParameter)
        return false;
    std::uint32_t found = 0;
    // An element without a readable ID attribute does not match, even when the wanted id is 0.
    return stream.getAttributeAsUInt32(element, kQVParameterID, found) && found == id;
}

} // namespace bhparam
