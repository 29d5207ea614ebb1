/*
 * Freezes a channel by redirecting its reads to the extent's start. holdsAt decides for both forms
 * whether a time is held: getNeededTime answers for single samples, while getNeededRange and the
 * batch solveNode work as a pair. The first may shrink the input request, and the second
 * recognises a shrunken request by its count and start, so a change to one must be matched in the
 * other.
 */
#include "QVStopBehavior.h"

#include "BHParameterSupport.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmath>
#include <typeinfo>

QVStopBehavior::QVStopBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVStopBehavior::QVStopBehavior(const QVStopBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVStopBehavior::~QVStopBehavior() = default;

QVStopBehavior& QVStopBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    (void)dynamic_cast<const QVStopBehavior&>(other);
    return *this;
}

bool QVStopBehavior::isRemappingTime() { return true; }

bool QVStopBehavior::holdsAt(const CMTime& g) const
{
    // The start itself is not held, since its own input already is the value to hold.
    return bhparam::isActive(*this, g) && getTimeExtent().start < g;
}

CMTime QVStopBehavior::getNeededTime(const CMTime& t)
{
    const CMTime g = bhparam::globalTime(*this, t);
    if (holdsAt(g))
        return bhparam::localTime(*this, getTimeExtent().start);
    return t;
}

void QVStopBehavior::getNeededRange(unsigned, QVCurveNodeParam* param)
{
    // Every early return below leaves this full, unreduced request in force.
    setInPlaceRange(param);
    // The same test as the solve: the request is reduced only when every
    // sample after the start up to the last frame holds.
    if (!isEnabledAndUseBehaviors() || CMTimeCompare(param->outputStep, kCMTimeZero) <= 0 ||
        param->outputCount == 0)
        return;
    const KWTimeRange extent = getTimeExtent();
    if (CMTimeCompare(extent.duration, kCMTimeZero) <= 0)
        return;
    const CMTime frame = getFrameDuration();
    const CMTime localStart = bhparam::localTime(*this, extent.start);
    const CMTime localLast = bhparam::localTime(
        *this, KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame));
    const CMTime requestLast = KW_CMTimeSaferAdd(
        param->outputStart, CMTimeMultiplyByFloat64(param->outputStep, double(param->outputCount) - 1));
    // Samples after the last held frame need their own input again, so such a request stays whole.
    if (localLast < requestLast)
        return;
    // Reads from the request's start up to the extent's start. With outputStart 0, step and frame
    // 1 and localStart 4, m = ceil((4 + 1) / 1) = 5: inputs 0 to 4, the last being the value to
    // hold. If m isn't below the output count, nothing is saved.
    if (param->outputStart < localStart) {
        const double m = std::ceil(
            CMTimeGetSeconds(KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(localStart, param->outputStart), frame)) /
            CMTimeGetSeconds(param->outputStep));
        if (!(m < double(param->outputCount)) || !(m >= 1))
            return;
        param->inputCount = std::uint32_t(m);
    } else {
        // All samples lie at or after the start, so the one value there serves them all.
        param->inputStart = localStart;
        param->inputCount = 1;
    }
    param->inputStep = param->outputStep;
    param->input = new double[param->inputCount];
    param->ownsInput = true;
    param->inputOnOutputTimes = false;
}

// Needs at least one input sample, which solveNode checks before calling.
double QVStopBehavior::heldInput(unsigned index, const QVCurveNodeParam& param) const
{
    const CMTime localStart = bhparam::localTime(*this, getTimeExtent().start);
    QVChannel* channel = bhparam::channelFor(*this, index);
    if (!channel) {
        // Not attached: the input sample nearest the start, when the run
        // holds one.
        const double step = CMTimeGetSeconds(param.inputStep);
        // Adding 0.5 before floor rounds to the nearest sample: 3.6 steps give 4. The index is
        // then held to 0 and last.
        const double at = step > 0 ? std::floor(bhparam::secondsBetween(localStart, param.inputStart) / step + 0.5) : 0;
        const double last = double(param.inputCount) - 1;
        return param.input[std::size_t(at < 0 ? 0 : (at > last ? last : at))];
    }
    const QVCurveNode* node = bhparam::nodeOf(*this, channel, index);
    // Evaluates the chain only up to the node before this one, so the hold isn't applied to its
    // own source.
    return channel->getCurveValueForNode(localStart, channel->getCurveChain().previous(node));
}

void QVStopBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    const std::uint32_t count = param.outputCount;
    if (count == 0 || param.inputCount == 0)
        return;
    const std::uint32_t last = param.inputCount - 1;
    // The count alone isn't enough: a single sample after the start also has one input, but taken
    // at another time.
    const bool reduced = param.inputCount != count || CMTimeCompare(param.inputStart, param.outputStart) != 0;
    bool haveHeld = false;
    double held = 0;
    CMTime t = bhparam::globalTime(*this, param.outputStart);
    for (std::uint32_t i = 0; i < count; ++i) {
        double v;
        if (holdsAt(t)) {
            if (reduced) {
                // A reduced request ends at the extent's start, so its last sample is the held
                // value.
                v = param.input[last];
            } else {
                // The whole output range was asked for: the value at the
                // start comes from the chain before this node.
                if (!haveHeld) {
                    // Fetched at the first held sample and then kept, so the chain is evaluated at
                    // most once per call and not at all if no sample holds.
                    held = heldInput(index, param);
                    haveHeld = true;
                }
                v = held;
            }
        } else {
            v = param.input[i < last ? i : last];
        }
        param.output[i] = v;
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}
