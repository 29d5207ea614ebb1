#include "BHParameterSupport.h"

#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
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
    const QVScene* scene = behavior.getOwnerScene();
    return scene ? scene->getTimeForFrame(frames) : kCMTimeZero;
}

CMTime scaledFrames(const QVSingleChannelBehavior& behavior, double frames)
{
    return CMTimeMultiplyByFloat64(behavior.getFrameDuration(), frames);
}

double ease(double u, double curvature)
{
    return (1 - curvature) * u + curvature * (1 - std::cos(std::numbers::pi * u)) / 2;
}

double secondsBetween(const CMTime& a, const CMTime& b) { return CMTimeGetSeconds(KW_CMTimeSaferSubtract(a, b)); }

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
            const double factor = range / rememberedRange;
            for (QVChannelDouble* value : {start, end})
                value->setValue(kCMTimeZero, value->getValueAsDouble(kCMTimeZero) * factor);
        }
    } else {
        range = isAngle(start) ? kTwoPi : 100;
    }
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
    const double oldScale = amplitude->getDisplayScale();
    takeInfo(amplitude, info);
    const double newScale = info->getDisplayScale();
    double factor = (fromFile || newScale == 0) ? 1.0 : oldScale / newScale;
    double range;
    if (isBounded(*info)) {
        range = info->getSliderMax() - info->getSliderMin();
        if (rememberedRange < kFloatMax && rememberedRange != 0 && !fromFile)
            factor *= range / rememberedRange;
    } else {
        range = isAngle(amplitude) ? kTwoPi : 100;
    }
    if (std::isfinite(factor) && std::fabs(factor - 1) >= 1e-7)
        amplitude->scaleChannel(factor);
    amplitude->setSliderMin(0);
    amplitude->setSliderMax(range);
    if (range > amplitude->getMax())
        amplitude->setMax(range);
}

QVCurveNode* nodeOf(const QVSingleChannelBehavior& behavior, QVChannel* channel, unsigned index)
{
    if (!channel)
        return nullptr;
    for (QVCurveNode* node : channel->getCurveChain().enumerate()) {
        auto* mine = dynamic_cast<QVSingleChanCurveNode*>(node);
        if (mine && mine->getBehavior() == &behavior && mine->getIndex() == index)
            return node;
    }
    return nullptr;
}

namespace {

QVChannel* findIn(const QVSingleChannelBehavior& behavior, QVChannelBase* base, unsigned index, int depth)
{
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
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

bool isFileBeforeVersion5_7(const KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    return major < 5 || (major == 5 && minor <= 6);
}

bool isParameterElement(const KWSerializerReadStream& stream, const KWStreamElement& element, std::uint32_t id)
{
    if (element.getTag() != kQVChannelScopeParameter)
        return false;
    std::uint32_t found = 0;
    return stream.getAttributeAsUInt32(element, kQVParameterID, found) && found == id;
}

} // namespace bhparam
