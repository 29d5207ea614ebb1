#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXGrowShrinkBehavior1D;

/// The node through which a one-dimensional grow/shrink text behaviour
/// changes one channel: the incoming value plus the behaviour's amount at
/// the evaluation time. Single samples and ranges combine alike (both add),
/// so a range of n samples equals n single evaluations. Any thread.
class TX_EXPORT TXGrowShrinkCurveNode1D : public QVBehaviorCurveNode {
public:
    TXGrowShrinkCurveNode1D(TXGrowShrinkBehavior1D* behavior, QVChannel* channel);
    /// Takes over the source's behaviour.
    TXGrowShrinkCurveNode1D(const TXGrowShrinkCurveNode1D& other);
    ~TXGrowShrinkCurveNode1D() override;

    /// incoming + getMultiplier (t).
    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// Each output sample is its input plus getMultiplier at the sample's
    /// time; the time advances by the step (saturating) after each sample.
    void solveNode(QVCurveNodeParam& param) override;
    QVCurveNode* cloneNode() const override;
    /// 0 for any node.
    int compare(const QVCurveNode* other) const override;
    /// No input beyond the request's own times.
    void getNeededRange(QVCurveNodeParam* param) override;

    TXGrowShrinkBehavior1D* getGrowShrinkBehavior() const { return _behavior; }

private:
    TXGrowShrinkBehavior1D* _behavior;
};
