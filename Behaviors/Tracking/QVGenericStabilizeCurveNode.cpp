/*
 * Passes every sample request for one channel on to the stabiliser behaviour, adding the channel
 * the node sits in. The behaviour does the arithmetic; the node keeps only the pointer to it,
 * which a clone shares.
 */
#include "QVGenericStabilizeCurveNode.h"

#include "QVGenericStabilizeBehavior.h"

#include <paramlink/QVCurveNodeParam.h>

QVGenericStabilizeCurveNode::QVGenericStabilizeCurveNode(QVGenericStabilizeBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _stabilizer(behavior)
{
}

QVGenericStabilizeCurveNode::QVGenericStabilizeCurveNode(const QVGenericStabilizeCurveNode& other)
    : QVBehaviorCurveNode(other._stabilizer, other.getChannel()), _stabilizer(other._stabilizer)
{
}

QVGenericStabilizeCurveNode::~QVGenericStabilizeCurveNode() = default;

double QVGenericStabilizeCurveNode::solveNode(const CMTime& t, double first, double value)
{
    // Without a behaviour the incoming value passes through unchanged.
    return _stabilizer ? _stabilizer->solveNode(getChannel(), t, first, value) : value;
}

void QVGenericStabilizeCurveNode::solveNode(QVCurveNodeParam& param)
{
    // Without a behaviour the output buffer stays as the caller supplied it.
    if (_stabilizer)
        _stabilizer->solveNode(getChannel(), param);
}

void QVGenericStabilizeCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* QVGenericStabilizeCurveNode::cloneNode() const { return new QVGenericStabilizeCurveNode(*this); }

int QVGenericStabilizeCurveNode::compare(const QVCurveNode*) const { return 0; }
