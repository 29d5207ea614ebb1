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

void QVSimulationBehavior::reserveBuiltInID(std::uint32_t id)
{
    if (id == 0)
        return;
    std::uint32_t next = _MTF_IDGenerator.load();
    while (next >= id && !_MTF_IDGenerator.compare_exchange_weak(next, id - 1)) {
    }
}
