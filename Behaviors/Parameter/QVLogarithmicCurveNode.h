#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVLogarithmicBehavior;

/// The node of a QVLogarithmicBehavior in its target's chain (which owns it).
class BH_EXPORT QVLogarithmicCurveNode : public QVBehaviorCurveNode {
public:
    QVLogarithmicCurveNode(QVBehavior* behavior, QVChannel* channel);
    ~QVLogarithmicCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// Sample by sample through the point form.
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0: any two such nodes compare equal.
    int compare(const QVCurveNode* other) const override;

private:
    QVLogarithmicBehavior* _typed;
};
