#include "QVLogarithmicBehavior.h"

#include "BHParameterSupport.h"
#include "QVLogarithmicCurveNode.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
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
    double a;
    if (g < rampStart)
        a = 1;
    else if (rampEnd < g)
        a = 1000;
    else
        a = 1 + 999 * bhparam::secondsBetween(g, rampStart) / span;
    return value + s + (e - s) / kLn1000 * std::log(a);
}
