#include <Talvex/Behaviors/QVReflexiveBehavior.h>

QVReflexiveBehavior::QVReflexiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
}

QVReflexiveBehavior::QVReflexiveBehavior(QVReflexiveBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags)
{
}

QVReflexiveBehavior::~QVReflexiveBehavior() = default;
