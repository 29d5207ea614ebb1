#include <Talvex/Behaviors/QVTransitiveBehavior.h>

QVTransitiveBehavior::QVTransitiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
}

QVTransitiveBehavior::QVTransitiveBehavior(QVTransitiveBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags)
{
}

QVTransitiveBehavior::~QVTransitiveBehavior() = default;
