#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVGenericStabilizeBehavior;

/// The node of a stabiliser in one of its element's transform channels:
/// hands every sample to the behaviour (Stabilize or Unstabilize answers),
/// in place and on exactly the requested range.
class BH_EXPORT QVGenericStabilizeCurveNode : public QVBehaviorCurveNode {
public:
    QVGenericStabilizeCurveNode(QVGenericStabilizeBehavior* behavior, QVChannel* channel);
    QVGenericStabilizeCurveNode(const QVGenericStabilizeCurveNode& other);
    ~QVGenericStabilizeCurveNode() override;

    double solveNode(const CMTime& t, double first, double value) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0 (never different).
    int compare(const QVCurveNode* other) const override;

private:
    QVGenericStabilizeBehavior* _stabilizer;
};
