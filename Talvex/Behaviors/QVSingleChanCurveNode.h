#pragma once

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVSingleChanBehaviorIF;

/// The curve node of a single-channel behaviour: it asks the behaviour,
/// through QVSingleChanBehaviorIF, for the channel's value, and passes the
/// incoming value through unchanged while the behaviour's evaluation is
/// cyclic. The index tells the behaviour which of its channels is asked
/// (the channel's identifier unless given).
class QV_EXPORT QVSingleChanCurveNode : public QVBehaviorCurveNode {
public:
    /// Index = the channel's identifier.
    QVSingleChanCurveNode(QVSingleChanBehaviorIF* behaviorIF, QVChannel* channel);
    QVSingleChanCurveNode(QVSingleChanBehaviorIF* behaviorIF, QVChannel* channel, unsigned index);
    ~QVSingleChanCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    /// A new node with the same behaviour, interface, channel and index.
    QVCurveNode* cloneNode() const override;
    int compare(const QVCurveNode* other) const override;
    bool isPointToPoint() const override;
    bool isRemappingTime() const override;

    QVSingleChanBehaviorIF* getInterface() const { return _interface; }
    unsigned getIndex() const { return _index; }

private:
    QVSingleChanBehaviorIF* _interface;
    unsigned _index;
};
