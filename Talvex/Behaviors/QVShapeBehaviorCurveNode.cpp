/*
 * Connects a shape behaviour to one of its vertex channels. A request for a run of samples is
 * split into single evaluations, and each of those goes to the behaviour with the channel, the
 * time and the incoming value.
 */
#include <Talvex/Behaviors/QVShapeBehaviorCurveNode.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmtime/CMTimeHelpers.h>

QVShapeBehaviorCurveNode::QVShapeBehaviorCurveNode(QVBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel)
{
}

QVShapeBehaviorCurveNode::~QVShapeBehaviorCurveNode() = default;

double QVShapeBehaviorCurveNode::solveNode(const CMTime& t, double evalArg, double input)
{
    // The cast is unchecked, so the node must be built with a QVShapeBehavior. With no behaviour
    // the input passes through unchanged.
    auto* behavior = static_cast<QVShapeBehavior*>(getBehavior());
    return behavior ? behavior->solveNode(getChannel(), t, evalArg, input) : input;
}

void QVShapeBehaviorCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

QVCurveNode* QVShapeBehaviorCurveNode::cloneNode() const
{
    return new QVShapeBehaviorCurveNode(getBehavior(), getChannel());
}
