#include <Talvex/Behaviors/QVMotionPathBehavior.h>

QVMotionPathBehavior::QVMotionPathBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

QVMotionPathBehavior::QVMotionPathBehavior(const QVMotionPathBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

QVMotionPathBehavior::~QVMotionPathBehavior() = default;
