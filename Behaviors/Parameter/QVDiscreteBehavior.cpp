/*
 * Snaps a channel's value down to a regular grid given by a step and an offset. solveNode works on
 * one time point and needs no neighbouring samples; outside the activity, or with a step it cannot
 * divide by sensibly, it returns the value it was given.
 */
#include "QVDiscreteBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <cmath>
#include <typeinfo>

QVDiscreteBehavior::QVDiscreteBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _step = new QVChannelDouble(10.0, QVLocalizedString("Discrete Behavior Step Size"), root, kStepID, 0);
    // Zero is allowed here as a setting; solveNode treats it as no quantising.
    _step->setMin(0);
    _offset = new QVChannelDouble(0.0, QVLocalizedString("Discrete Behavior Offset"), root, kOffsetID, 0);
    _step->setKeyframable(false, false);
    _offset->setKeyframable(false, false);
}

QVDiscreteBehavior::QVDiscreteBehavior(const QVDiscreteBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    _step = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(kStepID));
    _offset = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(kOffsetID));
}

QVDiscreteBehavior::~QVDiscreteBehavior() = default;

QVDiscreteBehavior& QVDiscreteBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVDiscreteBehavior&>(other);
    _step->assign(source._step);
    _offset->assign(source._offset);
    return *this;
}

double QVDiscreteBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return value;
    const double step = _step->getValueAsDouble(g);
    // Written as a negated comparison so that a NaN step is caught too. An infinite step is
    // refused because multiplying it by a zero count of steps would give NaN.
    if (!(step >= 0.001) || !std::isfinite(step))
        return value;
    // Whole steps in the offset do not change the grid, so only the remainder is kept: with step
    // 10, an offset of 23 acts as 3. A value of 27 then gives floor(2.4) = 2 and the result 23.
    // Flooring also goes downwards below zero: −4 gives −7.
    const double offset = std::fmod(_offset->getValueAsDouble(g), step);
    return std::floor((value - offset) / step + 0.0000001) * step + offset;
}

void QVDiscreteBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel*) { bhparam::takeInfo(_step, info); }
