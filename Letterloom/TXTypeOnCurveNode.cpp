/*
 * Passes each value solved on the channel through TXTypeOnBehavior::getTypeOn, whether it is asked
 * for singly or as a range.
 */
#include <Letterloom/TXTypeOnCurveNode.h>

#include <Letterloom/TXTypeOnBehavior.h>
#include <Letterloom/detail/TXCurveNodeRange.h>

TXTypeOnCurveNode::TXTypeOnCurveNode(TXTypeOnBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _typeOn(behavior)
{
}

TXTypeOnCurveNode::TXTypeOnCurveNode(const TXTypeOnCurveNode& other)
    : QVBehaviorCurveNode(other._typeOn, other.getChannel()), _typeOn(other._typeOn)
{
}

TXTypeOnCurveNode::~TXTypeOnCurveNode() = default;

double TXTypeOnCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    // With no behaviour the incoming value passes through unchanged.
    return _typeOn ? _typeOn->getTypeOn(t, incoming) : incoming;
}

void TXTypeOnCurveNode::solveNode(QVCurveNodeParam& param)
{
    txSolveRangeBySample(param, [this](const CMTime& t, double arg, double in) { return solveNode(t, arg, in); });
}

void TXTypeOnCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* TXTypeOnCurveNode::cloneNode() const { return new TXTypeOnCurveNode(*this); }

int TXTypeOnCurveNode::compare(const QVCurveNode*) const { return 0; }
