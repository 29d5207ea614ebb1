/*
 * Brakes rotation by adding a torque opposed to the angular velocity, scaled by one coefficient
 * channel. A new behaviour creates that channel under its root folder; a copied one looks it up
 * there by kCoefficientID, so the base copy constructor must have filled the folder first. Both
 * accumForces overloads use the same formula and only add to the torque, which keeps what other
 * behaviours have contributed.
 */
#include "QVRotationalDragBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <paramlink/QVChannelDouble.h>

#include <typeinfo>

QVRotationalDragBehavior::QVRotationalDragBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    _coefficient = new QVChannelDouble(0.5, QVLocalizedString("Rotational Drag Behavior Drag Coefficient"),
                                       getRootChannel(), kCoefficientID, 0);
    // The minimum of 0 keeps the torque a brake: a negative coefficient would push along the spin
    // and speed it up.
    _coefficient->setMin(0.0);
    _coefficient->setSliderMax(2.0);
}

QVRotationalDragBehavior::QVRotationalDragBehavior(QVRotationalDragBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    _coefficient = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(kCoefficientID));
    // accumForces uses the pointer unchecked, so a child that is absent or of another type has to
    // stop the copy here.
    if (!_coefficient)
        throw std::bad_cast();
}

QVRotationalDragBehavior::~QVRotationalDragBehavior() = default;

QVBehavior& QVRotationalDragBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVRotationalDragBehavior&>(other);
    if (&source != this)
        _coefficient->assign(source._coefficient);
    return *this;
}

// With d 0.5 and an angular velocity of 4 about z, torque.z drops by 2.
void QVRotationalDragBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    const double d = _coefficient->getValueAsDouble(state->time);
    state->torque.x -= d * state->angularVelocity.x;
    state->torque.y -= d * state->angularVelocity.y;
    state->torque.z -= d * state->angularVelocity.z;
}

void QVRotationalDragBehavior::accumForces(QVSimStateArray* array, QVTransformNode*)
{
    const double d = _coefficient->getValueAsDouble(array->time);
    for (QVSimStateElement& e : array->elements) {
        e.torque.x -= d * e.angularVelocity.x;
        e.torque.y -= d * e.angularVelocity.y;
        e.torque.z -= d * e.angularVelocity.z;
    }
}

bool QVRotationalDragBehavior::affectsX() const { return false; }
bool QVRotationalDragBehavior::affectsY() const { return false; }
bool QVRotationalDragBehavior::affectsZ() const { return false; }
bool QVRotationalDragBehavior::affectsRot() const { return true; }
