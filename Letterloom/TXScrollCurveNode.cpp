/*
 * Adds a scroll behaviour's offset to the value that reaches the node on its channel; the range
 * form of solveNode sends its samples through the one-sample form, so both follow the same rule.
 */
#include <Letterloom/TXScrollCurveNode.h>

#include <Letterloom/TXScrollBehavior.h>
#include <Letterloom/detail/TXCurveNodeRange.h>

TXScrollCurveNode::TXScrollCurveNode(TXScrollBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _behavior(behavior)
{
}

TXScrollCurveNode::TXScrollCurveNode(const TXScrollCurveNode& other)
    : QVBehaviorCurveNode(other._behavior, other.getChannel()), _behavior(other._behavior)
{
}

TXScrollCurveNode::~TXScrollCurveNode() = default;

double TXScrollCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    // An incoming 100 with an offset of -20 gives 80; without a behaviour the 100 passes through.
    return _behavior ? incoming + _behavior->getYOffset(t) : incoming;
}

void TXScrollCurveNode::solveNode(QVCurveNodeParam& param)
{
    txSolveRangeBySample(param, [this](const CMTime& t, double arg, double in) { return solveNode(t, arg, in); });
}

void TXScrollCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* TXScrollCurveNode::cloneNode() const { return new TXScrollCurveNode(*this); }

int TXScrollCurveNode::compare(const QVCurveNode*) const { return 0; }
