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

std::atomic<std::uint32_t> QVSimulationBehavior::_MTF_IDGenerator{0xFFFFFFFFu};

std::uint32_t QVSimulationBehavior::takeBuiltInID() { return _MTF_IDGenerator.fetch_sub(1); }

bool QVSimulationBehavior::isBuiltInID(std::uint32_t id) { return id > _MTF_IDGenerator.load(); }
