/*
 * Passes each sample request, single value or QVCurveNodeParam, on to the solveNode of the
 * tracking behaviour, together with the channel the node sits in.
 */
#include "QVMatchMoveCurveNode.h"

#include "QVTransformationTrackerBehavior.h"

#include <paramlink/QVCurveNodeParam.h>

QVMatchMoveCurveNode::QVMatchMoveCurveNode(QVTransformationTrackerBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _tracker(behavior)
{
}

// The copy shares the behaviour pointer and the channel with its model. No node owns the
// behaviour, so the behaviour has to outlive clones too.
QVMatchMoveCurveNode::QVMatchMoveCurveNode(const QVMatchMoveCurveNode& other)
    : QVBehaviorCurveNode(other._tracker, other.getChannel()), _tracker(other._tracker)
{
}

QVMatchMoveCurveNode::~QVMatchMoveCurveNode() = default;

double QVMatchMoveCurveNode::solveNode(const CMTime& t, double first, double value)
{
    return _tracker ? _tracker->solveNode(getChannel(), t, first, value) : value;
}

void QVMatchMoveCurveNode::solveNode(QVCurveNodeParam& param)
{
    if (_tracker)
        _tracker->solveNode(getChannel(), param);
}

void QVMatchMoveCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* QVMatchMoveCurveNode::cloneNode() const { return new QVMatchMoveCurveNode(*this); }

int QVMatchMoveCurveNode::compare(const QVCurveNode*) const { return 0; }
