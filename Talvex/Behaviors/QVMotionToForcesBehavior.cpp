#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>

QVMotionToForcesBehavior::QVMotionToForcesBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
}

QVMotionToForcesBehavior::QVMotionToForcesBehavior(QVMotionToForcesBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags)
{
}

QVMotionToForcesBehavior::~QVMotionToForcesBehavior() = default;

void QVMotionToForcesBehavior::willBake()
{
    KWTimeRange range;
    QVBehavior::willBake(range);
}

void QVMotionToForcesBehavior::didBake() { QVBehavior::didBake(); }

void QVMotionToForcesBehavior::ignoreTransitiveBehaviorsBeforeNow() {}
