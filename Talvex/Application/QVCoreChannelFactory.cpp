#include <Talvex/Application/QVCoreChannelFactory.h>

#include <paramlink/QVChannelBase.h>

QVCoreChannelFactoryBase::QVCoreChannelFactoryBase(const KWUUID& classID, const KWUUID& parentID,
                                                   std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCoreChannelFactoryBase::~QVCoreChannelFactoryBase() = default;

QVFactoryBase* QVCoreChannelFactoryBase::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVCoreChannelFactoryBase::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}
