#include <Talvex/Behaviors/QVChannelBehavior.h>

QVChannelBehavior::QVChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

QVChannelBehavior::QVChannelBehavior(const QVChannelBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags)
{
}

QVChannelBehavior::~QVChannelBehavior() = default;
