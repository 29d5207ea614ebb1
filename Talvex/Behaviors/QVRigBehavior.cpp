#include <Talvex/Behaviors/QVRigBehavior.h>

QVRigBehavior::QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVRigBehavior::QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVRigBehavior::~QVRigBehavior() = default;
