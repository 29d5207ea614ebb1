#include "QVExponentialBehavior.h"

#include "BHParameterSupport.h"
#include "QVExponentialCurveNode.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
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
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return value;
    const KWTimeRange extent = getTimeExtent();
    const CMTime rampStart =
        KW_CMTimeSaferAdd(extent.start, bhparam::scaledFrames(*this, getStartOffsetChannel()->getValueAsDouble(kCMTimeZero)));
    const CMTime rampEnd = KW_CMTimeSaferSubtract(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), getFrameDuration()),
        bhparam::scaledFrames(*this, getEndOffsetChannel()->getValueAsDouble(kCMTimeZero)));
    const double s = getStartValueChannel()->getValueAsDouble(kCMTimeZero);
    const double e = getEndValueChannel()->getValueAsDouble(kCMTimeZero);
    if (std::fabs(e - s) < 0.0000001)
        return value + s;
    const double span = bhparam::secondsBetween(rampEnd, rampStart);
    if (std::fabs(span) < 0.0000001)
        return value + s;
    const double w = s > e ? -1.0 : 1.0;
    const double k = std::log(std::fabs(e - s) + 0.0001) + kMinusLnFloor;
    double u = g < rampStart ? 0.0 : bhparam::secondsBetween(g, rampStart) / span;
    if (rampEnd < g)
        u = 1;
    return value + s + w * (std::exp(k * u - kMinusLnFloor) - 0.0001);
}
