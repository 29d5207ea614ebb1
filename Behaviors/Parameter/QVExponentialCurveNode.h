#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVExponentialBehavior;

/// The node of a QVExponentialBehavior in its target's chain (which owns it).
class BH_EXPORT QVExponentialCurveNode : public QVBehaviorCurveNode {
public:
    QVExponentialCurveNode(QVBehavior* behavior, QVChannel* channel);
    ~QVExponentialCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// Sample by sample through the point form.
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0: any two such nodes compare equal.
    int compare(const QVCurveNode* other) const override;

private:
    QVExponentialBehavior* _typed;
};
