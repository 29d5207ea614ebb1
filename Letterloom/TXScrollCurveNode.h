#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXScrollBehavior;

/// The scroll behaviours' node on the Y channel of a text layer's position: the
/// incoming value plus the behaviour's (virtual) getYOffset. Any thread.
class TX_EXPORT TXScrollCurveNode : public QVBehaviorCurveNode {
public:
    TXScrollCurveNode(TXScrollBehavior* behavior, QVChannel* channel);
    TXScrollCurveNode(const TXScrollCurveNode& other);
    ~TXScrollCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// The one-sample form sample by sample (argument 0).
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0 (false) for any node.
    int compare(const QVCurveNode* other) const override;

    TXScrollBehavior* getScrollBehavior() const { return _behavior; }

private:
    TXScrollBehavior* _behavior;
};
