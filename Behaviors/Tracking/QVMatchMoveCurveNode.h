#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVTransformationTrackerBehavior;

/// The node of a Match Move in one of its object's transform or corner
/// channels: every sample goes to the behaviour's solve. Needs exactly the
/// requested range.
class BH_EXPORT QVMatchMoveCurveNode : public QVBehaviorCurveNode {
public:
    QVMatchMoveCurveNode(QVTransformationTrackerBehavior* behavior, QVChannel* channel);
    QVMatchMoveCurveNode(const QVMatchMoveCurveNode& other);
    ~QVMatchMoveCurveNode() override;

    double solveNode(const CMTime& t, double first, double value) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0.
    int compare(const QVCurveNode* other) const override;

private:
    QVTransformationTrackerBehavior* _tracker;
};
