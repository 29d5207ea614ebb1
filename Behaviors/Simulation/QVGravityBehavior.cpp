/*
 * Pulls an object down by lowering the Y force in the simulation state, using one acceleration
 * channel read at the state's time.
 */
#include "QVGravityBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <paramlink/QVChannelDouble.h>

#include <typeinfo>

QVGravityBehavior::QVGravityBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    _acceleration = new QVChannelDouble(30.0, QVLocalizedString("Gravity Behavior Grav Acceleration"),
                                        getRootChannel(), kAccelerationID, 0);
    _acceleration->setSliderMin(0.0);
    _acceleration->setSliderMax(100.0);
}

QVGravityBehavior::QVGravityBehavior(QVGravityBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    // The channel normally arrives with the base copy. If it is not found under its ID, one is
    // made from the source's channel, so _acceleration is set either way.
    _acceleration = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(kAccelerationID));
    if (!_acceleration) {
        _acceleration = new QVChannelDouble(*source._acceleration, getRootChannel());
    }
}

QVGravityBehavior::~QVGravityBehavior() = default;

QVBehavior& QVGravityBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVGravityBehavior&>(other);
    _acceleration->assign(source._acceleration);
    return *this;
}

void QVGravityBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    // Subtracting keeps what other behaviours have added: a force of 10 with acceleration 30
    // becomes -20.
    state->force.y -= _acceleration->getValueAsDouble(state->time);
}

// Must stay in step with accumForces, which writes only Y.
bool QVGravityBehavior::affectsX() const { return false; }

bool QVGravityBehavior::affectsZ() const { return false; }
