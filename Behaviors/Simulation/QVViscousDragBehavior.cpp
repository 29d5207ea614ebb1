/*
 * Opposes motion with a force proportional to velocity, using a separate coefficient and on/off
 * switch for each axis. Both accumForces overloads subtract the same product, one for a single
 * state and one for an array of elements. The coefficient channel is built with two records, an
 * implementation and an info object, which are created once and shared by every new behaviour of
 * this type.
 */
#include "QVViscousDragBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVCurveDouble.h>

#include <limits>
#include <typeinfo>

namespace {
// Made when the bundle loads, before any behaviour of it exists.
const bool vdRecordsMade = (QVViscousDragBehavior::QVViscousDragBehavior_kChanImpl::instance(),
                            QVViscousDragBehavior::QVViscousDragBehavior_kChanInfo::instance(), true);
} // namespace

// The value 0.3 appears both in the curve and as the argument after it, so a change to one needs
// the same change to the other. The limits span the whole finite range of double, leaving negative
// coefficients possible.
QVViscousDragBehavior::QVViscousDragBehavior_kChanImpl::QVViscousDragBehavior_kChanImpl()
    : QVChannelImpl(new QVCurveDouble(0.3), 0.3, 0u, true, -std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()),
      KWSingleton(50)
{
}

// The local static is built on the first call, and later calls return the same object. It is held
// by a plain pointer and never deleted, so channels that refer to it can do so until the process
// ends.
const QVViscousDragBehavior::QVViscousDragBehavior_kChanImpl*
QVViscousDragBehavior::QVViscousDragBehavior_kChanImpl::instance()
{
    static const auto* const made = new QVViscousDragBehavior_kChanImpl();
    return made;
}

QVViscousDragBehavior::QVViscousDragBehavior_kChanInfo::QVViscousDragBehavior_kChanInfo()
    : QVChannelInfo(0.0, 5.0, 1.0, 0.01, 1.0, KWString()), KWSingleton(100)
{
}

// Created once and kept for the life of the process, in the same way as the implementation record.
const QVViscousDragBehavior::QVViscousDragBehavior_kChanInfo*
QVViscousDragBehavior::QVViscousDragBehavior_kChanInfo::instance()
{
    static const auto* const made = new QVViscousDragBehavior_kChanInfo();
    return made;
}

QVViscousDragBehavior::QVViscousDragBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    (void)vdRecordsMade;
    QVChannelFolder* root = getRootChannel();
    // Calling instance() here would also create the records if they did not exist yet, so the
    // constructor does not depend on the order of static initialisation.
    _coefficient = new QVChannel3D(QVLocalizedString("Viscous Drag Behavior Coefficient of Drag"), root,
                                   kCoefficientID, 0, 3, QVViscousDragBehavior_kChanImpl::instance(),
                                   QVViscousDragBehavior_kChanInfo::instance());
    // Drag starts out on x and y only; motion along z is not slowed until its axis is switched on.
    _activeAxes = new QVChannelBool3D(true, true, false, QVLocalizedString("Viscous Drag Behavior Active Axes"), root,
                                      kActiveAxesID, 0);
}

QVViscousDragBehavior::QVViscousDragBehavior(QVViscousDragBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    QVChannelFolder* root = getRootChannel();
    _coefficient = dynamic_cast<QVChannel3D*>(root->getChildWithID(kCoefficientID));
    _activeAxes = dynamic_cast<QVChannelBool3D*>(root->getChildWithID(kActiveAxesID));
    // Both accumForces overloads dereference these pointers unchecked, so a copy without either
    // channel cannot be allowed to exist.
    if (!_coefficient || !_activeAxes)
        throw std::bad_cast();
}

QVViscousDragBehavior::~QVViscousDragBehavior() = default;

QVBehavior& QVViscousDragBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVViscousDragBehavior&>(other);
    // Assigning a behaviour to itself leaves its channels alone.
    if (&source == this)
        return *this;
    _coefficient->assign(source._coefficient);
    _activeAxes->assign(source._activeAxes);
    return *this;
}

// With the coefficient at 0.3 and a velocity of 100 along x, force.x drops by 30. The force is
// linear, so twice the speed gives twice the drag. An axis that is off multiplies its term by 0
// and adds nothing.
void QVViscousDragBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    double cx = 0, cy = 0, cz = 0;
    _coefficient->getValue(state->time, cx, cy, cz);
    KWVector3<double> on;
    _activeAxes->getValue(state->time, on);
    state->force.x -= cx * state->velocity.x * on.x;
    state->force.y -= cy * state->velocity.y * on.y;
    state->force.z -= cz * state->velocity.z * on.z;
}

void QVViscousDragBehavior::accumForces(QVSimStateArray* array, QVTransformNode*)
{
    // The elements share the array's time, so the coefficients and axes are read once before the
    // loop. The arithmetic inside must stay the same as in the single-state overload, or objects
    // would slow differently depending on which one is called.
    double cx = 0, cy = 0, cz = 0;
    _coefficient->getValue(array->time, cx, cy, cz);
    KWVector3<double> on;
    _activeAxes->getValue(array->time, on);
    for (QVSimStateElement& e : array->elements) {
        e.force.x -= cx * e.velocity.x * on.x;
        e.force.y -= cy * e.velocity.y * on.y;
        e.force.z -= cz * e.velocity.z * on.z;
    }
}
