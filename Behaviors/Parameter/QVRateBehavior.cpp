/*
 * Adds an amount that grows with the time since the extent's start and is computed directly from
 * that time, with no sum carried from frame to frame, so frames can be solved in any order. The
 * three settings channels live in the root folder and are found again by ID after a copy.
 */
#include "QVRateBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <typeinfo>

QVRateBehavior::QVRateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _rate = new QVChannelDouble(0.0, QVLocalizedString("Rate Behavior Rate"), root, kRateID, 0);
    _curvature = new QVChannelPercent(0.0, QVLocalizedString("Rate Behavior Curvature"), root, kCurvatureID, 0);
    _endOffset = new QVChannelDouble(0.0, QVLocalizedString("Rate Behavior End Frame Offset"), root, kEndOffsetID, 0);
    _rate->setKeyframable(false, false);
    _curvature->setKeyframable(false, false);
    _endOffset->setKeyframable(false, false);
    _endOffset->resetFlag(kQVChannelFlagInHUD, false);
    _endOffset->saveStateAsDefault();
}

QVRateBehavior::QVRateBehavior(const QVRateBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    bindChannels();
}

QVRateBehavior::~QVRateBehavior() = default;

void QVRateBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _rate = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRateID));
    _curvature = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kCurvatureID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

QVRateBehavior& QVRateBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVRateBehavior&>(other);
    _rate->assign(source._rate);
    _curvature->assign(source._curvature);
    _endOffset->assign(source._endOffset);
    return *this;
}

double QVRateBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return value;
    const KWTimeRange extent = getTimeExtent();
    const CMTime frame = getFrameDuration();
    CMTime elapsed = KW_CMTimeSaferSubtract(g, extent.start);
    const CMTime active = KW_CMTimeSaferSubtract(
        extent.duration, CMTimeMultiplyByFloat64(frame, _endOffset->getValueAsDouble(kCMTimeZero)));
    // The growth needs more than one frame: with 10 frames and an end offset of 9, active is one
    // frame and the value passes through unchanged.
    if (!(frame < active))
        return value;
    // Holds the amount during the offset frames: with 10 frames and an offset of 3, frames 8 and 9
    // both count as 7.
    if (active < elapsed)
        elapsed = active;
    // The last frame begins one frame before the end, so the span is a frame shorter. Without an
    // offset, frame 9 of 10 gives u = 9 / 9 = 1.
    const double span = CMTimeGetSeconds(KW_CMTimeSaferSubtract(active, frame));
    const double u = span != 0 ? CMTimeGetSeconds(elapsed) / span : 0;
    const double e = bhparam::ease(u, _curvature->getValueAsDouble(kCMTimeZero));
    // The amount is carried as a time whose seconds stand for the parameter's units: 2 seconds at
    // a Rate of 5 with e at 1 make 10 seconds, which adds 10.
    const CMTime grown = CMTimeMultiplyByFloat64(
        CMTimeMultiplyByFloat64(active, _rate->getValueAsDouble(kCMTimeZero)), e);
    return value + CMTimeGetSeconds(grown);
}

// Curvature is a percentage and the end offset a frame count, so neither follows the target's
// units.
void QVRateBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel*) { bhparam::takeInfo(_rate, info); }
