#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>

#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanSceneNodeRef_Factory* QVChanSceneNodeRef_Factory::_instance = nullptr;

QVChanSceneNodeRef_Factory* QVChanSceneNodeRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanSceneNodeRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanSceneNodeRef_Factory::QVChanSceneNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanSceneNodeRef_Factory::~QVChanSceneNodeRef_Factory() = default;

QVFactoryBase* QVChanSceneNodeRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanSceneNodeRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanSceneNodeRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanSceneNodeRef(this, name, channelID);
}

QVChannelBase* QVChanSceneNodeRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanSceneNodeRef(*typed, nullptr) : nullptr;
}
