#include <Talvex/Application/QVChannelBehaviorFactory.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>

QVChannelBehaviorFactory::QVChannelBehaviorFactory(const KWUUID& classID, const KWUUID& parentID,
                                                   std::uint32_t flags)
    : QVBehaviorFactory(classID, parentID, flags, KWUUID())
{
}

QVChannelBehaviorFactory::~QVChannelBehaviorFactory() = default;

bool QVChannelBehaviorFactory::canApplyToChannel(QVChannelBase* channel) const
{
    return channel != nullptr && !channel->testFlag(kQVChannelFlagNoBehaviors);
}
