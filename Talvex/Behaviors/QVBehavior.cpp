#include <Talvex/Behaviors/QVBehavior.h>

QVBehavior::QVBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory, name, objectID)
{
}

QVBehavior::QVBehavior(const QVBehavior& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source, copyFlags), _initialized(source._initialized)
{
}

QVBehavior::~QVBehavior() = default;

void QVBehavior::finishInitializing()
{
    QVObjectManipulator::finishInitializing();
    _initialized = true;
}
