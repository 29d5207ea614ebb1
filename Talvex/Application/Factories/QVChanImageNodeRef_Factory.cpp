#include <Talvex/Application/Factories/QVChanImageNodeRef_Factory.h>

#include <Talvex/Channels/QVChanImageNodeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanImageNodeRef_Factory* QVChanImageNodeRef_Factory::_instance = nullptr;

QVChanImageNodeRef_Factory* QVChanImageNodeRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanImageNodeRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanImageNodeRef_Factory::QVChanImageNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanImageNodeRef_Factory::~QVChanImageNodeRef_Factory() = default;

QVFactoryBase* QVChanImageNodeRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanImageNodeRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanImageNodeRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanImageNodeRef(this, name, channelID);
}

QVChannelBase* QVChanImageNodeRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanImageNodeRef(*typed, nullptr) : nullptr;
}
