#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVCurveNode.h>

class QVBehavior;
class QVChannel;

/// The node through which a behaviour acts on one channel: it sits in the
/// channel's curve-processing chain (which owns it) and names its behaviour
/// and channel (neither owned). This base passes values through unchanged
/// and works in place on batches.
///
/// A behaviour takes its nodes out of their chains (the chain's waiting
/// remove) before it is destroyed, so a node never calls a destroyed
/// behaviour.
class QV_EXPORT QVBehaviorCurveNode : public QVCurveNode {
public:
    QVBehaviorCurveNode(QVBehavior* behavior, QVChannel* channel);
    ~QVBehaviorCurveNode() override;

    /// The incoming value.
    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// Copies each input sample to the output (count from the request).
    void solveNode(QVCurveNodeParam& param) override;
    /// 0.
    double getUForValue(double value) override;
    /// Input at exactly the output times, delivered into the output buffer
    /// (in place); the default-request flag is cleared.
    void getNeededRange(QVCurveNodeParam* param) override;
    /// A new node of the same class bound to the same behaviour and channel.
    QVCurveNode* cloneNode() const override;
    /// Never equal: 1.
    int compare(const QVCurveNode* other) const override;

    QVBehavior* getBehavior() const { return _behavior; }
    QVChannel* getChannel() const { return _channel; }
    /// Rebinds a clone to the chain that received it.
    void setChannel(QVChannel* channel) { _channel = channel; }

private:
    QVBehavior* _behavior;
    QVChannel* _channel;
};
