#include <Talvex/Behaviors/QVCollisionBehavior.h>

QVCollisionBehavior::QVCollisionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
}

QVCollisionBehavior::QVCollisionBehavior(QVCollisionBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
}

QVCollisionBehavior::~QVCollisionBehavior() = default;

void QVCollisionBehavior::handleCollisions(QVTransformNode*, QVSimulationState*, QVSimulationState*, bool, bool*) {}
