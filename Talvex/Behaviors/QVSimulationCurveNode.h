#pragma once

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/TalvexExport.h>

#include <paramlink/QVCurveNode.h>

#include <cstdint>
#include <vector>

class QVObjectSimulator;

/// The link between an object simulator and one transform channel of its
/// node: while the node has something to simulate, the node replaces the
/// incoming value by the simulated value of its property (numbered as the
/// simulator numbers them); otherwise it passes the value through.
///
/// The motion-to-forces behaviour owns the simulator and makes the nodes;
/// the channels own the nodes. Evaluated on any thread; the node keeps no
/// state beyond its two members.
class QV_EXPORT QVSimulationCurveNode : public QVCurveNode {
public:
    QVSimulationCurveNode(QVObjectSimulator* simulator, std::uint32_t property);
    QVSimulationCurveNode(const QVSimulationCurveNode& other);
    ~QVSimulationCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    /// 0: the node cannot be inverted.
    double getUForValue(double value) override;
    /// The range asked of the node, in place.
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// Two simulation nodes always compare equal.
    int compare(const QVCurveNode* other) const override;
    /// Nothing to simulate, or disabled by the recursion guard.
    bool isPassThrough() const override;

    void getVisibleAffectingBehaviors(QVBehaviorPtrList& list) const;
    void getAllAffectingBehaviors(QVBehaviorPtrList& list) const;
    bool anyAffectingBehaviors() const;

    QVObjectSimulator* getSimulator() const { return _simulator; }
    std::uint32_t getProperty() const { return _property; }

private:
    QVObjectSimulator* _simulator;
    std::uint32_t _property;
};
