#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVFadeInOutBehavior;

/// The node of a fade behaviour: multiplies the incoming value (near 0
/// counting as 1) by the behaviour's factor at the value's time, and passes
/// it unchanged where the behaviour does not act. Works in place.
class BH_EXPORT QVFadeInOutCurveNode : public QVBehaviorCurveNode {
public:
    /// `behavior` is kept as the fade behaviour when it is one.
    QVFadeInOutCurveNode(QVBehavior* behavior, QVChannel* channel);
    QVFadeInOutCurveNode(const QVFadeInOutCurveNode& other);
    ~QVFadeInOutCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0.
    int compare(const QVCurveNode* other) const override;

    QVFadeInOutBehavior* getFadeBehavior() const { return _behavior; }

private:
    double apply(const CMTime& t, double incoming) const;

    QVFadeInOutBehavior* _behavior;
};
