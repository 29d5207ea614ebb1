/*
 * Supplies the default collision handling: the one-body form reports no collision and changes
 * nothing, and the array form runs a many-body step through it. Each pair of elements becomes two
 * full states, goes to the virtual one-body form, and the corrected state is written back into
 * `next`. A subclass that overrides only the one-body form therefore handles both cases.
 */
#include <Talvex/Behaviors/QVCollisionBehavior.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <algorithm>

QVCollisionBehavior::QVCollisionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
}

QVCollisionBehavior::QVCollisionBehavior(QVCollisionBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
}

QVCollisionBehavior::~QVCollisionBehavior() = default;

QVBehavior& QVCollisionBehavior::operator=(const QVBehavior& other) { return QVReflexiveBehavior::operator=(other); }

void QVCollisionBehavior::handleCollisions(QVTransformNode*, QVSimulationState*, QVSimulationState*, bool,
                                           bool* collided)
{
    if (collided)
        *collided = false;
}

namespace {

QVSimulationState cbState(const QVSimStateElement& e, const CMTime& time)
{
    QVSimulationState s;
    s.position = e.position;
    s.orientation = e.orientation;
    s.velocity = e.velocity;
    s.rotationalVelocity = e.rotationalVelocity;
    s.angularVelocity = e.angularVelocity;
    s.force = e.force;
    s.torque = e.torque;
    s.localPosition = e.localPosition;
    s.time = time;
    return s;
}

} // namespace

void QVCollisionBehavior::handleCollisions(QVTransformNode* node, QVSimStateArray* previous, QVSimStateArray* next,
                                           bool flag, bool* collided)
{
    // With either array missing, *collided keeps the caller's value, as it does when there are no
    // elements.
    if (!previous || !next)
        return;
    // Bodies pair up by index: with 5 elements against 3, the first 3 are handled and the rest
    // stay as stepped.
    const std::size_t count = std::min(previous->elements.size(), next->elements.size());
    for (std::size_t i = 0; i < count; ++i) {
        QVSimulationState before = cbState(previous->elements[i], previous->time);
        QVSimulationState after = cbState(next->elements[i], next->time);
        handleCollisions(node, &before, &after, flag, collided);
        QVSimStateElement& e = next->elements[i];
        // `localPosition` and the time go in with the state but are not copied back.
        e.position = after.position;
        e.orientation = after.orientation;
        e.velocity = after.velocity;
        e.rotationalVelocity = after.rotationalVelocity;
        e.angularVelocity = after.angularVelocity;
        e.force = after.force;
        e.torque = after.torque;
    }
}
