/*
 * Scales each value that passes through by the behaviour's X or Y multiplier for that value's
 * time, one at a time or in batches. Both evaluation paths share one helper, so they apply the
 * same rule.
 */
#include "QVGrowShrinkCurveNode.h"

#include "QVGrowShrinkBehavior.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVCurveNodeParam.h>

QVGrowShrinkCurveNode::QVGrowShrinkCurveNode(QVGrowShrinkBehavior* behavior, QVChannel* channel, bool isX)
    : QVBehaviorCurveNode(behavior, channel), _behavior(behavior), _isX(isX)
{
}

QVGrowShrinkCurveNode::QVGrowShrinkCurveNode(const QVGrowShrinkCurveNode& other)
    : QVBehaviorCurveNode(other._behavior, other.getChannel()), _behavior(other._behavior), _isX(other._isX)
{
}

QVGrowShrinkCurveNode::~QVGrowShrinkCurveNode() = default;

double QVGrowShrinkCurveNode::multiplier(const CMTime& t) const
{
    // A node without a behaviour has the factor 1 and leaves its input as it is.
    if (!_behavior)
        return 1.0;
    return _isX ? _behavior->getXMultiplier(t) : _behavior->getYMultiplier(t);
}

double QVGrowShrinkCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    return incoming * multiplier(t);
}

void QVGrowShrinkCurveNode::solveNode(QVCurveNodeParam& param)
{
    // Entry i is read before it is written, so input and output may be one array. The time
    // advances by outputStep per entry.
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = param.input[i] * multiplier(t);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

void QVGrowShrinkCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* QVGrowShrinkCurveNode::cloneNode() const { return new QVGrowShrinkCurveNode(*this); }

int QVGrowShrinkCurveNode::compare(const QVCurveNode*) const { return 0; }
