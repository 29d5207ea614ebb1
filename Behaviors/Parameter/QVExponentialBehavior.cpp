/*
 * Adds a ramp that grows exponentially to the incoming value. The base class works out the phase,
 * the progress and the end values for a time, and curveValue shapes them; the curve node made here
 * calls it for each sample.
 */
#include "QVExponentialBehavior.h"

#include "QVExponentialCurveNode.h"

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>

namespace {

constexpr double kMinusLnFloor = 9.210340371976182; // −ln 0.0001

} // namespace

QVExponentialBehavior::QVExponentialBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRampBehavior(factory, name, objectID)
{
    getCurvatureChannel()->setFlag(kQVChannelFlagHidden);
    // Saved after the flag is set, so that being hidden belongs to the channel's default state.
    getCurvatureChannel()->saveStateAsDefault();
}

QVExponentialBehavior::QVExponentialBehavior(const QVExponentialBehavior& source, std::uint32_t copyFlags)
    : QVRampBehavior(source, copyFlags)
{
}

QVExponentialBehavior::~QVExponentialBehavior() = default;

QVBehaviorCurveNode* QVExponentialBehavior::createCurveNode(QVChannel* channel)
{
    conformToChannel(channel, true);
    return new QVExponentialCurveNode(this, channel);
}

double QVExponentialBehavior::curveValue(const CMTime& t, double value) const
{
    const CurvedRampPoint p = curvedRampPoint(t);
    if (p.kind == CurvedRampPoint::Inactive)
        return value;
    if (p.kind == CurvedRampPoint::Flat)
        return value + p.start;
    const double w = p.start > p.end ? -1.0 : 1.0;
    // Chosen so that the curve meets both ends: at u = 0 the exponential is 0.0001, which the
    // subtraction cancels, and at u = 1 it is the distance plus 0.0001. From 0 to 100, u = 0.5
    // adds only about 0.1. The added 0.0001 also keeps the logarithm finite when both ends are
    // equal.
    const double k = std::log(std::fabs(p.end - p.start) + 0.0001) + kMinusLnFloor;
    return value + p.start + w * (std::exp(k * p.u - kMinusLnFloor) - 0.0001);
}
