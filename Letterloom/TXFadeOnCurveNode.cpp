/*
 * Evaluates to a constant read from the behaviour's fade switch. The range form sends its samples
 * through the single-sample form, so the rule lives in one place.
 */
#include <Letterloom/TXFadeOnCurveNode.h>

#include <Letterloom/TXTypeOnBehavior.h>
#include <Letterloom/detail/TXCurveNodeRange.h>

TXFadeOnCurveNode::TXFadeOnCurveNode(TXTypeOnBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _typeOn(behavior)
{
}

// The copy points at the same behaviour and the destructor does not delete it, so the behaviour
// must outlive its nodes and their clones.
TXFadeOnCurveNode::TXFadeOnCurveNode(const TXFadeOnCurveNode& other)
    : QVBehaviorCurveNode(other._typeOn, other.getChannel()), _typeOn(other._typeOn)
{
}

TXFadeOnCurveNode::~TXFadeOnCurveNode() = default;

double TXFadeOnCurveNode::solveNode(const CMTime&, double, double incoming)
{
    // Without a behaviour the node is transparent.
    if (!_typeOn)
        return incoming;
    return _typeOn->getFadeOn() ? 1.0 : 0.0;
}

void TXFadeOnCurveNode::solveNode(QVCurveNodeParam& param)
{
    txSolveRangeBySample(param, [this](const CMTime& t, double arg, double in) { return solveNode(t, arg, in); });
}

void TXFadeOnCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* TXFadeOnCurveNode::cloneNode() const { return new TXFadeOnCurveNode(*this); }

int TXFadeOnCurveNode::compare(const QVCurveNode*) const { return 0; }
