#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVAudioMultiChanBehavior;

/// The node of a multi-channel audio behaviour on one of the track's
/// channels: forwards its solves to the behaviour with its own channel and
/// works in place. Never equal to another node.
class BH_EXPORT QVAudioMultiChanCurveNode : public QVBehaviorCurveNode {
public:
    /// `behavior` is kept when it is a multi-channel audio behaviour (null
    /// otherwise; such a node must not be solved).
    QVAudioMultiChanCurveNode(QVBehavior* behavior, QVChannel* channel);
    QVAudioMultiChanCurveNode(const QVAudioMultiChanCurveNode& other);
    ~QVAudioMultiChanCurveNode() override;

    double solveNode(const CMTime& t, double extra, double input) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// Never equal (1).
    int compare(const QVCurveNode* other) const override;

    QVAudioMultiChanBehavior* getAudioBehavior() const { return _behavior; }

private:
    QVAudioMultiChanBehavior* _behavior;
};
