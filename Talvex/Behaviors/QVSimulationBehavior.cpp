#include <Talvex/Behaviors/QVSimulationBehavior.h>

QVSimulationBehavior::QVSimulationBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

QVSimulationBehavior::QVSimulationBehavior(QVSimulationBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags)
{
}

QVSimulationBehavior::~QVSimulationBehavior() = default;
