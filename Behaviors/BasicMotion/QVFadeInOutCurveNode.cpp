/*
 * Multiplies channel values by the factor its fade behaviour reports, one at a time or over a run
 * of evenly spaced samples, both through the same helper so that they agree.
 */
#include "QVFadeInOutCurveNode.h"

#include "QVFadeInOutBehavior.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVCurveNodeParam.h>

QVFadeInOutCurveNode::QVFadeInOutCurveNode(QVBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _behavior(dynamic_cast<QVFadeInOutBehavior*>(behavior))
{
}

QVFadeInOutCurveNode::QVFadeInOutCurveNode(const QVFadeInOutCurveNode& other)
    : QVBehaviorCurveNode(other.getBehavior(), other.getChannel()), _behavior(other._behavior)
{
}

QVFadeInOutCurveNode::~QVFadeInOutCurveNode() = default;

double QVFadeInOutCurveNode::apply(const CMTime& t, double incoming) const
{
    // A behaviour of another type leaves the pointer null, and the node then passes values
    // through.
    const double m = _behavior ? _behavior->getMultiplier(t) : -1.0;
    if (m < 0)
        return incoming;
    return m * ((incoming > -0.0000001 && incoming < 0.0000001) ? 1.0 : incoming);
}

double QVFadeInOutCurveNode::solveNode(const CMTime& t, double, double incoming) { return apply(t, incoming); }

void QVFadeInOutCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        // Reads each input before writing the same index, so both arrays may be one buffer.
        param.output[i] = apply(t, param.input[i]);
        // Time is advanced by exact CMTime addition, not by a floating-point product.
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

void QVFadeInOutCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* QVFadeInOutCurveNode::cloneNode() const { return new QVFadeInOutCurveNode(*this); }

int QVFadeInOutCurveNode::compare(const QVCurveNode*) const { return 0; }
