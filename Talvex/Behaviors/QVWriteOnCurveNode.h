#pragma once

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

/// The node a write-on behaviour appends to each of the four shape channels
/// it drives; every evaluation goes to the behaviour's solveWriteOnNode.
class QV_EXPORT QVWriteOnCurveNode : public QVBehaviorCurveNode {
public:
    QVWriteOnCurveNode(QVBehavior* behavior, QVChannel* channel);
    ~QVWriteOnCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double input) override;
    void solveNode(QVCurveNodeParam& param) override;
    /// A new node bound to the same behaviour and channel.
    QVCurveNode* cloneNode() const override;
};
