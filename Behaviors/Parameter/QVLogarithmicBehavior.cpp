/*
 * Hands out a curve node for a target channel and computes the logarithmic ramp that is added to
 * the channel's own value.
 */
#include "QVLogarithmicBehavior.h"

#include "QVLogarithmicCurveNode.h"

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>

namespace {

constexpr double kLn1000 = 6.907755278982137;

} // namespace

QVLogarithmicBehavior::QVLogarithmicBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRampBehavior(factory, name, objectID)
{
    getCurvatureChannel()->setFlag(kQVChannelFlagHidden);
    // Comes after the flag change, so the default state is saved with the channel already hidden.
    getCurvatureChannel()->saveStateAsDefault();
}

QVLogarithmicBehavior::QVLogarithmicBehavior(const QVLogarithmicBehavior& source, std::uint32_t copyFlags)
    : QVRampBehavior(source, copyFlags)
{
}

QVLogarithmicBehavior::~QVLogarithmicBehavior() = default;

QVBehaviorCurveNode* QVLogarithmicBehavior::createCurveNode(QVChannel* channel)
{
    conformToChannel(channel, true);
    return new QVLogarithmicCurveNode(this, channel);
}

double QVLogarithmicBehavior::curveValue(const CMTime& t, double value) const
{
    const CurvedRampPoint p = curvedRampPoint(t);
    if (p.kind == CurvedRampPoint::Inactive)
        return value;
    if (p.kind == CurvedRampPoint::Flat)
        return value + p.start;
    // At u = 0, a is 1 and its logarithm 0, giving Start; at u = 1, a is 1000, giving End. At u =
    // 0.5, ln(500.5) / ln(1000) is already about 0.9 of the way.
    const double a = 1 + 999 * p.u;
    return value + p.start + (p.end - p.start) / kLn1000 * std::log(a);
}
