#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>

QVSimSystemMoToFoBehavior::QVSimSystemMoToFoBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
}

QVSimSystemMoToFoBehavior::QVSimSystemMoToFoBehavior(QVSimSystemMoToFoBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags)
{
}

QVSimSystemMoToFoBehavior::~QVSimSystemMoToFoBehavior() = default;
