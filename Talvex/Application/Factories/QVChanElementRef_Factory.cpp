#include <Talvex/Application/Factories/QVChanElementRef_Factory.h>

#include <Talvex/Channels/QVChanElementRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanElementRef_Factory* QVChanElementRef_Factory::_instance = nullptr;

QVChanElementRef_Factory* QVChanElementRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanElementRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanElementRef_Factory::QVChanElementRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanElementRef_Factory::~QVChanElementRef_Factory() = default;

QVFactoryBase* QVChanElementRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanElementRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanElementRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanElementRef(this, name, channelID);
}

QVChannelBase* QVChanElementRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanElementRef(*typed, nullptr) : nullptr;
}
