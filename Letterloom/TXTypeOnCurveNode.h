#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXTypeOnBehavior;

/// The type-on behaviour's node on the layer's "Text Layout Type On End":
/// replaces the incoming value by the behaviour's type-on end while the
/// behaviour is active. Any thread.
class TX_EXPORT TXTypeOnCurveNode : public QVBehaviorCurveNode {
public:
    TXTypeOnCurveNode(TXTypeOnBehavior* behavior, QVChannel* channel);
    TXTypeOnCurveNode(const TXTypeOnCurveNode& other);
    ~TXTypeOnCurveNode() override;

    /// TXTypeOnBehavior::getTypeOn (time, incoming).
    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// The one-sample form sample by sample (argument 0).
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0 (false) for any node.
    int compare(const QVCurveNode* other) const override;

    TXTypeOnBehavior* getTypeOnBehavior() const { return _typeOn; }

private:
    TXTypeOnBehavior* _typeOn;
};
