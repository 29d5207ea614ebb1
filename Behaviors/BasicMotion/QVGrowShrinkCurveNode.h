#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVGrowShrinkBehavior;

/// The node of a grow/shrink behaviour in the X or Y component of a scale
/// channel: every incoming value is multiplied by that axis's multiplier at
/// the value's time. Works in place on batches.
class BH_EXPORT QVGrowShrinkCurveNode : public QVBehaviorCurveNode {
public:
    QVGrowShrinkCurveNode(QVGrowShrinkBehavior* behavior, QVChannel* channel, bool isX);
    QVGrowShrinkCurveNode(const QVGrowShrinkCurveNode& other);
    ~QVGrowShrinkCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    /// The same behaviour, channel and axis.
    QVCurveNode* cloneNode() const override;
    /// 0.
    int compare(const QVCurveNode* other) const override;

    QVGrowShrinkBehavior* getGrowShrinkBehavior() const { return _behavior; }
    bool isX() const { return _isX; }

private:
    double multiplier(const CMTime& t) const;

    QVGrowShrinkBehavior* _behavior;
    bool _isX;
};
