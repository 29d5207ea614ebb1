#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

QVSingleChannelBehavior::QVSingleChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

QVSingleChannelBehavior::QVSingleChannelBehavior(const QVSingleChannelBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

QVSingleChannelBehavior::~QVSingleChannelBehavior() = default;
