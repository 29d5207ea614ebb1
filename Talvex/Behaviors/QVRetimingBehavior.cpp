#include <Talvex/Behaviors/QVRetimingBehavior.h>

QVRetimingBehavior::QVRetimingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

QVRetimingBehavior::QVRetimingBehavior(const QVRetimingBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

QVRetimingBehavior::~QVRetimingBehavior() = default;
