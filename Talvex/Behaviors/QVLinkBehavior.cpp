#include <Talvex/Behaviors/QVLinkBehavior.h>

QVLinkBehavior::QVLinkBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVLinkBehavior::QVLinkBehavior(const QVLinkBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVLinkBehavior::~QVLinkBehavior() = default;
