#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXTypeOnBehavior;

/// The type-on behaviour's node on the layer's "Text Layout Type On Fade
/// In": 1 when the behaviour's Fade On is on, else 0, whatever the time and
/// the incoming value. Any thread.
class TX_EXPORT TXFadeOnCurveNode : public QVBehaviorCurveNode {
public:
    TXFadeOnCurveNode(TXTypeOnBehavior* behavior, QVChannel* channel);
    TXFadeOnCurveNode(const TXFadeOnCurveNode& other);
    ~TXFadeOnCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0 (false) for any node.
    int compare(const QVCurveNode* other) const override;

    TXTypeOnBehavior* getTypeOnBehavior() const { return _typeOn; }

private:
    TXTypeOnBehavior* _typeOn;
};
