/*
 * Connects the exponential behaviour to its target's chain by handing each sample to curveValue.
 * The batch form steps through the output times and calls the point form, so both give the same
 * curve.
 */
#include "QVExponentialCurveNode.h"

#include "QVExponentialBehavior.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>

// The cast is done once here. It yields null for a behaviour of another class, and the methods
// below then fall back to passing values through or to the base class.
QVExponentialCurveNode::QVExponentialCurveNode(QVBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _typed(dynamic_cast<QVExponentialBehavior*>(behavior))
{
}

QVExponentialCurveNode::~QVExponentialCurveNode() = default;

double QVExponentialCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    return _typed ? _typed->curveValue(t, incoming) : incoming;
}

void QVExponentialCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        // Samples beyond the input supplied take what already stands in the output buffer. Each
        // index is read before it is written, so input and output may be the same array.
        const double in = i < param.inputCount ? param.input[i] : param.output[i];
        param.output[i] = solveNode(t, 0, in);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

void QVExponentialCurveNode::getNeededRange(QVCurveNodeParam* param)
{
    // The behaviour tells its targets apart by number, for which the channel's ID is passed.
    if (_typed && getChannel())
        _typed->getNeededRange(getChannel()->getID(), param);
    else
        QVBehaviorCurveNode::getNeededRange(param);
}

// The clone refers to the same behaviour and channel and is not put into a chain here.
QVCurveNode* QVExponentialCurveNode::cloneNode() const { return new QVExponentialCurveNode(getBehavior(), getChannel()); }

int QVExponentialCurveNode::compare(const QVCurveNode*) const { return 0; }
