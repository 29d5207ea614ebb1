/*
 * Computes an offset that ramps from a start value to an end value and then rings around the end
 * value, and adds it to the parameter's incoming value. The constructors create or look up the
 * seven channels that hold the settings, and solveNode reads them afresh at each evaluation, so no
 * state is carried from frame to frame. When the target parameter changes, didSetChannelInfo
 * rescales the start and end channels to fit it.
 */
#include "BHOvershootBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMath.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>
#include <numbers>
#include <typeinfo>

BHOvershootBehavior::BHOvershootBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _startValue = new QVChannelDouble(0.0, QVLocalizedString("Overshoot Behavior Start Value"), root, kStartValueID, 0);
    _endValue = new QVChannelDouble(0.0, QVLocalizedString("Overshoot Behavior End Value"), root, kEndValueID, 0);
    _rampFraction =
        new QVChannelPercent(0.35, QVLocalizedString("Overshoot Behavior Ramp Fraction"), root, kRampFractionID, 0);
    _rampFraction->setMin(kMinShare);
    _rampFraction->saveStateAsDefault();
    _ringCycles = new QVChannelDouble(3.0, QVLocalizedString("Overshoot Behavior Ring Cycles"), root, kRingCyclesID, 0);
    _ringCycles->setMin(kMinShare);
    _ringCycles->setMax(100);
    _ringCycles->setSliderMax(10);
    _ringCycles->saveStateAsDefault();
    _acceleration =
        new QVChannelPercent(0.0, QVLocalizedString("Overshoot Behavior Acceleration"), root, kAccelerationID, 0);
    _startOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Overshoot Behavior Start Frame Offset"), root, kStartOffsetID, 0);
    _endOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Overshoot Behavior End Frame Offset"), root, kEndOffsetID, 0);
    for (QVChannelDouble* offset : {_startOffset, _endOffset}) {
        offset->resetFlag(kQVChannelFlagInHUD, false);
        offset->saveStateAsDefault();
    }
    // solveNode reads these channels at time zero, so one value holds for the whole span and
    // keyframes would have no effect.
    for (QVChannel* channel :
         {static_cast<QVChannel*>(_startValue), static_cast<QVChannel*>(_endValue), static_cast<QVChannel*>(_rampFraction),
          static_cast<QVChannel*>(_ringCycles), static_cast<QVChannel*>(_acceleration),
          static_cast<QVChannel*>(_startOffset), static_cast<QVChannel*>(_endOffset)})
        channel->setKeyframable(false, false);
}

BHOvershootBehavior::BHOvershootBehavior(const BHOvershootBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    // The member pointers are null at this point. They are looked up by ID in this object's own
    // root folder, so they never point at the source's channels.
    bindChannels();
}

BHOvershootBehavior::~BHOvershootBehavior() = default;

void BHOvershootBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _startValue = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartValueID));
    _endValue = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndValueID));
    _rampFraction = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kRampFractionID));
    _ringCycles = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRingCyclesID));
    _acceleration = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kAccelerationID));
    _startOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

BHOvershootBehavior& BHOvershootBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    // Other must be a BHOvershootBehavior: for another class the reference cast throws
    // std::bad_cast. The contents are then assigned channel by channel, while the pointers stay as
    // they are.
    const auto& source = dynamic_cast<const BHOvershootBehavior&>(other);
    _startValue->assign(source._startValue);
    _endValue->assign(source._endValue);
    _rampFraction->assign(source._rampFraction);
    _ringCycles->assign(source._ringCycles);
    _acceleration->assign(source._acceleration);
    _startOffset->assign(source._startOffset);
    _endOffset->assign(source._endOffset);
    return *this;
}

double BHOvershootBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    // The extent and both offsets are compared on the global timeline, so the parameter's local
    // time is converted first.
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g) || !getOwnerScene())
        return value;
    const KWTimeRange extent = getTimeExtent();
    const CMTime frame = getFrameDuration();
    const CMTime rampStart =
        KW_CMTimeSaferAdd(extent.start, bhparam::sceneFrames(*this, _startOffset->getValueAsDouble(kCMTimeZero)));
    // The end is the last frame, not the end of the extent, so that the final value is reached on
    // a frame that is shown. With 100 frames from frame 0 and an end offset of 10, it is frame 89.
    const CMTime end = KW_CMTimeSaferSubtract(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame),
        bhparam::sceneFrames(*this, _endOffset->getValueAsDouble(kCMTimeZero)));
    const double s = _startValue->getValueAsDouble(kCMTimeZero);
    const double e = _endValue->getValueAsDouble(kCMTimeZero);
    // These two tests also cover offsets that cross: each time is then either before the ramp
    // start or after the end, so a negative span is never divided by. A zero span gets past them
    // only at the one instant where both meet, and gives the start value.
    if (g < rampStart)
        return value + s;
    if (end < g)
        return value + e;
    const CMTime span = KW_CMTimeSaferSubtract(end, rampStart);
    if (CMTimeCompare(span, kCMTimeZero) == 0)
        return value + s;
    const double u = KW_CMTimeDivideToFloat64(KW_CMTimeSaferSubtract(g, rampStart), span);
    const double d = e - s;
    // At least kMinShare, so the divisions by r below are finite.
    const double r = bhparam::limited(_rampFraction->getValueAsDouble(kCMTimeZero), kMinShare, 1);
    const double a = _acceleration->getValueAsDouble(kCMTimeZero);
    if (u <= r) {
        double p = u / r;
        // The ends are left out of the easing, so the ramp starts and arrives exactly. With s = 0,
        // e = 100, r = 0.35 and no acceleration, u = 0.175 gives p = 0.5 and adds 50.
        if (p > 0 && p < 1 && a > 0)
            KWMath::easeInOut(p, a, 0, 0, 1, &p, nullptr);
        return value + s + d * p;
    }
    // Not zero here: u is at most 1, so a ramp fraction of 1 has already returned from the ramp
    // branch.
    const double share = 1 - r;
    const double omega =
        bhparam::limited(_ringCycles->getValueAsDouble(kCMTimeZero), kMinShare, 1e9) * 2 * std::numbers::pi;
    double arrival = 1;
    KWMath::easeInOut(1, a, 0, 0, 1, nullptr, &arrival);
    // Chosen so that the ring starts with the ramp's final slope: the sine's slope omega ×
    // amplitude, divided by share, equals d × arrival / r per unit of u. With d = 100, r = 0.35, 3
    // cycles and an arrival of 1, the amplitude is about 9.85.
    const double amplitude = d * arrival * share / r / omega;
    const double ring = (u - r) / share;
    // Subtracting e^−3 before scaling brings the decay to zero at ring = 1, so the end value is
    // met even when the number of cycles is not whole.
    const double decay = (std::exp(-3 * ring) - 0.049787068367863944) * kDecayNorm;
    return value + e + decay * std::sin(omega * ring) * amplitude;
}

void BHOvershootBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel)
{
    bhparam::adaptStartEnd(_startValue, _endValue, info, channel, getSliderRange());
}
