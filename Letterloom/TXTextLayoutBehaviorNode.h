#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXTextScrollBehavior;

/// The scroll behaviour's node on a text layer's layout method: while the
/// behaviour is on and allows no glyph animation it holds the layer in the
/// scroll or crawl method its direction asks for; otherwise it answers the
/// channel's initial value (keyframes on the method do not apply while the
/// node is attached). Batches pass through unchanged.
class TX_EXPORT TXTextLayoutBehaviorNode : public QVBehaviorCurveNode {
public:
    TXTextLayoutBehaviorNode(TXTextScrollBehavior* behavior, QVChannel* channel);
    TXTextLayoutBehaviorNode(const TXTextLayoutBehaviorNode& other);
    ~TXTextLayoutBehaviorNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    QVCurveNode* cloneNode() const override;

    TXTextScrollBehavior* getScrollBehavior() const { return _scroll; }

private:
    TXTextScrollBehavior* _scroll;
};
