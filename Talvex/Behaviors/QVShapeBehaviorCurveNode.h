#pragma once

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

/// The node a shape behaviour appends to each vertex channel of its shape:
/// it hands every evaluation to the behaviour's solveNode.
class QV_EXPORT QVShapeBehaviorCurveNode : public QVBehaviorCurveNode {
public:
    QVShapeBehaviorCurveNode(QVBehavior* behavior, QVChannel* channel);
    ~QVShapeBehaviorCurveNode() override;

    /// The behaviour's solveNode (channel, t, evalArg, input).
    double solveNode(const CMTime& t, double evalArg, double input) override;
    /// Sample by sample from the request's start by its step.
    void solveNode(QVCurveNodeParam& param) override;
    /// A new node bound to the same behaviour and channel.
    QVCurveNode* cloneNode() const override;
};
