/*
 * Adds a behaviour's amount to a channel's incoming value. The range form passes the single-sample
 * form to a helper as a lambda, so both use one formula. The node holds a plain pointer it does
 * not delete, and clones share it, so the behaviour must outlive them while they are evaluated.
 */
#include <Letterloom/TXGrowShrinkCurveNode1D.h>

#include <Letterloom/TXGrowShrinkBehavior1D.h>
#include <Letterloom/detail/TXCurveNodeRange.h>

TXGrowShrinkCurveNode1D::TXGrowShrinkCurveNode1D(TXGrowShrinkBehavior1D* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _behavior(behavior)
{
}

TXGrowShrinkCurveNode1D::TXGrowShrinkCurveNode1D(const TXGrowShrinkCurveNode1D& other)
    : QVBehaviorCurveNode(other._behavior, other.getChannel()), _behavior(other._behavior)
{
}

TXGrowShrinkCurveNode1D::~TXGrowShrinkCurveNode1D() = default;

double TXGrowShrinkCurveNode1D::solveNode(const CMTime& t, double, double incoming)
{
    // Without a behaviour the value passes through; with an amount of 2.5, an incoming 10 becomes
    // 12.5.
    return _behavior ? incoming + _behavior->getMultiplier(t) : incoming;
}

void TXGrowShrinkCurveNode1D::solveNode(QVCurveNodeParam& param)
{
    txSolveRangeBySample(param, [this](const CMTime& t, double arg, double in) { return solveNode(t, arg, in); });
}

QVCurveNode* TXGrowShrinkCurveNode1D::cloneNode() const { return new TXGrowShrinkCurveNode1D(*this); }

int TXGrowShrinkCurveNode1D::compare(const QVCurveNode*) const { return 0; }

void TXGrowShrinkCurveNode1D::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }
