/*
 * Adds an eased amount to the incoming value of one channel, worked out on each solve from five
 * settings channels under the behaviour's root folder. The constructor creates those channels; a
 * copy finds its own by ID through bindChannels. Both solveNode and curvedRampPoint turn the given
 * time into scene time, place the ramp inside the extent and measure how far along it that time
 * lies. solveNode returns the finished value, curvedRampPoint only the position and the two end
 * amounts.
 */
#include "QVRampBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>
#include <typeinfo>

QVRampBehavior::QVRampBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _startValue = new QVChannelDouble(0.0, QVLocalizedString("Ramp Behavior Start Value"), root, kStartValueID, 0);
    _endValue = new QVChannelDouble(0.0, QVLocalizedString("Ramp Behavior End Value"), root, kEndValueID, 0);
    _curvature = new QVChannelPercent(0.0, QVLocalizedString("Ramp Behavior Curvature"), root, kCurvatureID, 0);
    _startOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Ramp Behavior Start Frame Offset"), root, kStartOffsetID, 0);
    _endOffset = new QVChannelDouble(0.0, QVLocalizedString("Ramp Behavior End Frame Offset"), root, kEndOffsetID, 0);
    // None of the settings takes keyframes, so the solve can read each at kCMTimeZero and use that
    // value for the whole extent.
    for (QVChannel* channel : {static_cast<QVChannel*>(_startValue), static_cast<QVChannel*>(_endValue),
                               static_cast<QVChannel*>(_curvature), static_cast<QVChannel*>(_startOffset),
                               static_cast<QVChannel*>(_endOffset)})
        channel->setKeyframable(false, false);
    for (QVChannelDouble* offset : {_startOffset, _endOffset}) {
        offset->resetFlag(kQVChannelFlagInHUD, false);
        offset->saveStateAsDefault();
    }
}

QVRampBehavior::QVRampBehavior(const QVRampBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    // The pointers must lead to the channels in this copy's own root folder, not to those of
    // source, so they are looked up anew.
    bindChannels();
}

QVRampBehavior::~QVRampBehavior() = default;

void QVRampBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _startValue = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartValueID));
    _endValue = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndValueID));
    _curvature = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kCurvatureID));
    _startOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

QVRampBehavior& QVRampBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    // The cast follows the base assignment, so the base part has already changed when it throws.
    // Contents are assigned and the pointers stay, as each behaviour has its own channels.
    const auto& source = dynamic_cast<const QVRampBehavior&>(other);
    _startValue->assign(source._startValue);
    _endValue->assign(source._endValue);
    _curvature->assign(source._curvature);
    _startOffset->assign(source._startOffset);
    _endOffset->assign(source._endOffset);
    return *this;
}

double QVRampBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g) || !getOwnerScene())
        return value;
    const KWTimeRange extent = getTimeExtent();
    const CMTime frame = getFrameDuration();
    const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
    const CMTime rampStart =
        KW_CMTimeSaferAdd(extent.start, bhparam::sceneFrames(*this, _startOffset->getValueAsDouble(kCMTimeZero)));
    // The ramp ends one frame before the extent does, so that the last frame reaches End Value.
    // With 10 frames from 0, a start offset of 2 and an end offset of 3, it runs from frame 2 to
    // 10 - 1 - 3 = 6, and frame 4 has u = 2 / 4 = 0.5.
    const CMTime rampEnd = KW_CMTimeSaferSubtract(
        KW_CMTimeSaferSubtract(end, frame), bhparam::sceneFrames(*this, _endOffset->getValueAsDouble(kCMTimeZero)));
    const double s = _startValue->getValueAsDouble(kCMTimeZero);
    const double e = _endValue->getValueAsDouble(kCMTimeZero);
    if (g < rampStart)
        return value + s;
    if (rampEnd < g)
        return value + e;
    // After the two tests above g lies between both ends, so span can't be negative. It is zero
    // only when g and both ends coincide, which would make the division below one by zero.
    const CMTime span = KW_CMTimeSaferSubtract(rampEnd, rampStart);
    if (CMTimeCompare(span, kCMTimeZero) == 0)
        return value + s;
    const double u = KW_CMTimeDivideToFloat64(KW_CMTimeSaferSubtract(g, rampStart), span);
    return value + s + (e - s) * bhparam::ease(u, _curvature->getValueAsDouble(kCMTimeZero));
}

QVRampBehavior::CurvedRampPoint QVRampBehavior::curvedRampPoint(const CMTime& t) const
{
    CurvedRampPoint point;
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return point;
    const KWTimeRange extent = getTimeExtent();
    const CMTime rampStart =
        KW_CMTimeSaferAdd(extent.start, bhparam::scaledFrames(*this, _startOffset->getValueAsDouble(kCMTimeZero)));
    const CMTime rampEnd = KW_CMTimeSaferSubtract(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), getFrameDuration()),
        bhparam::scaledFrames(*this, _endOffset->getValueAsDouble(kCMTimeZero)));
    point.start = _startValue->getValueAsDouble(kCMTimeZero);
    point.end = _endValue->getValueAsDouble(kCMTimeZero);
    // start and end are filled in before the Flat returns, because a Flat point still needs its
    // Start Value.
    point.kind = CurvedRampPoint::Flat;
    if (std::fabs(point.end - point.start) < 0.0000001)
        return point;
    const double span = bhparam::secondsBetween(rampEnd, rampStart);
    if (std::fabs(span) < 0.0000001)
        return point;
    point.kind = CurvedRampPoint::Ramp;
    // A time before the ramp keeps the u of 0 that the point was made with.
    if (rampEnd < g)
        point.u = 1;
    else if (!(g < rampStart))
        point.u = bhparam::secondsBetween(g, rampStart) / span;
    return point;
}

void QVRampBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel)
{
    bhparam::adaptStartEnd(_startValue, _endValue, info, channel, getSliderRange());
}
