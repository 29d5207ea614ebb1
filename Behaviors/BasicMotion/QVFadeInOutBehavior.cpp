/*
 * Computes a fade factor over a behaviour's time span and installs the curve node that applies it
 * to an element's opacity. Four channels hold the fade lengths and the start and end offsets in
 * frames. Adding the behaviour to an element appends the node and records opacity as the affected
 * channel, whose time base the factor calculation then uses. The node calls back for the factor at
 * each time it evaluates.
 */
#include "QVFadeInOutBehavior.h"

#include "QVFadeInOutCurveNode.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVCurveDouble.h>

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace {

constexpr double kFadeMax = std::numeric_limits<double>::max();

// The shared records of the four channels, made once for the process.
const QVChannelImpl* fadeLengthImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveDouble(20), 20, 0, false, 0, kFadeMax);
    return impl;
}
const QVChannelImpl* fadeOffsetImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, false, -kFadeMax, kFadeMax);
    return impl;
}

} // namespace

QVFadeInOutBehavior::QVFadeInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _fadeInTime = new QVChannelDouble(20.0, QVLocalizedString("Fade In Out Behavior Fade In Time"), root,
                                      kFadeInTimeID, 0, fadeLengthImpl());
    _fadeOutTime = new QVChannelDouble(20.0, QVLocalizedString("Fade In Out Behavior Fade Out Time"), root,
                                       kFadeOutTimeID, 0, fadeLengthImpl());
    _startTimeOffset = new QVChannelDouble(0.0, QVLocalizedString("Fade In Out Behavior Start Frame Offset"), root,
                                       kStartOffsetID, 0, fadeOffsetImpl());
    _endTimeOffset = new QVChannelDouble(0.0, QVLocalizedString("Fade In Out Behavior End Frame Offset"), root,
                                     kEndOffsetID, 0, fadeOffsetImpl());
}

QVFadeInOutBehavior::QVFadeInOutBehavior(const QVFadeInOutBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
    // The copy has its own channels, so the members must be looked up by ID under its own root.
    // Copying the source's pointers would tie this object to channels it doesn't own.
    bindChannels();
}

QVFadeInOutBehavior::~QVFadeInOutBehavior() = default;

void QVFadeInOutBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _fadeInTime = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFadeInTimeID));
    _fadeOutTime = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFadeOutTimeID));
    _startTimeOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartOffsetID));
    _endTimeOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

QVFadeInOutBehavior& QVFadeInOutBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVFadeInOutBehavior&>(other);
    // Contents are assigned into the existing channels; the pointers stay, so both objects keep
    // separate channels.
    _fadeInTime->assign(source._fadeInTime);
    _fadeOutTime->assign(source._fadeOutTime);
    _startTimeOffset->assign(source._startTimeOffset);
    _endTimeOffset->assign(source._endTimeOffset);
    return *this;
}

void QVFadeInOutBehavior::didAddToNode(QVSceneNode* node)
{
    // Tested before the base class is told, so that a node without opacity leaves no trace in the
    // behaviour.
    auto* element = dynamic_cast<QVElement*>(node);
    if (!element)
        return;
    QVChannelBehavior::didAddToNode(node);
    QVChannel* opacity = &element->getOpacityChannel();
    auto* curveNode = new QVFadeInOutCurveNode(this, opacity);
    opacity->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(opacity);
}

// Example with offsets 0, both fades 20 and an extent of 100 frames from frame 0: S is frame 0, E
// is frame 99 and the fade out starts at 79. Frame 10 gives 10/20 = 0.5, frame 50 gives 1, frame
// 89 gives 1 - 10/20 = 0.5 and frame 99 gives 0.
double QVFadeInOutBehavior::getMultiplier(const CMTime& local) const
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    CMTime t = affected.empty() ? local : affected.front()->localToGlobalTime(local);
    if (!isActiveAtTime(t, false, true, true))
        return -1;
    const CMTime fd = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    const CMTime S = KW_CMTimeSaferAdd(extent.start, CMTimeMultiplyByFloat64(fd, _startTimeOffset->getValueAsDouble(kCMTimeZero)));
    const CMTime E = KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), fd),
                                            CMTimeMultiplyByFloat64(fd, _endTimeOffset->getValueAsDouble(kCMTimeZero)));
    // The range test uses the start of the frame, so a time such as 99.5 still belongs to last
    // frame 99.
    const CMTime tf = CMTimeCompare(fd, kCMTimeZero) > 0 ? KW_CMTimeFloorToSampleDuration(t, fd) : t;
    if (tf < S || E < tf)
        return 0;
    // Without this clamp, 99.5 in the example would give -0.025, which the curve node reads as
    // "does not act" and would show the full opacity.
    if (E < t)
        t = E;
    const double e = CMTimeGetSeconds(KW_CMTimeSaferSubtract(t, S));
    const double span = CMTimeGetSeconds(KW_CMTimeSaferSubtract(E, S));
    const double fi = CMTimeGetSeconds(fd) * _fadeInTime->getValueAsDouble(kCMTimeZero);
    const double fo = CMTimeGetSeconds(fd) * _fadeOutTime->getValueAsDouble(kCMTimeZero);
    const double outStart = span - fo;
    // With a fade-in length of 0 this is never true, which also avoids dividing by zero.
    if (e < fi) {
        const double a = e / fi;
        if (e < outStart || !(fo > 0))
            return a;
        // The fades overlap and the lower one wins. With a span of 25 and both lengths 20, frame
        // 19 gives min(0.3, 0.95) = 0.3.
        return std::min(1 - (e - outStart) / fo, a);
    }
    if (e < outStart || !(fo > 0))
        return 1;
    return 1 - (e - outStart) / fo;
}
