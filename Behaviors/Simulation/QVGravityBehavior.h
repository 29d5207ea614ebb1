#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

class QVChannelDouble;

/// Makes its object fall: subtracts a constant acceleration (channel 401,
/// default 30 units per second squared) from the Y force at every
/// evaluation. It changes only Y: an object moved by gravity alone keeps the
/// animation of its X and Z positions.
class BH_EXPORT QVGravityBehavior : public QVReflexiveBehavior {
public:
    QVGravityBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGravityBehavior(QVGravityBehavior& source, std::uint32_t copyFlags);
    ~QVGravityBehavior() override;

    /// std::bad_cast unless other is a gravity behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    /// force.y −= the acceleration at the state's time.
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    bool affectsX() const override;
    bool affectsZ() const override;

    QVChannelDouble* getAccelerationChannel() const { return _acceleration; }

    static constexpr std::uint32_t kAccelerationID = 401;

private:
    QVChannelDouble* _acceleration = nullptr;
};
