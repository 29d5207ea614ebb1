#include <Talvex/Application/Factories/QVChanRotoshapeRef_Factory.h>

#include <Talvex/Channels/QVChanRotoshapeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanRotoshapeRef_Factory* QVChanRotoshapeRef_Factory::_instance = nullptr;

QVChanRotoshapeRef_Factory* QVChanRotoshapeRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanRotoshapeRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanRotoshapeRef_Factory::QVChanRotoshapeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanRotoshapeRef_Factory::~QVChanRotoshapeRef_Factory() = default;

QVFactoryBase* QVChanRotoshapeRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanRotoshapeRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanRotoshapeRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanRotoshapeRef(this, name, channelID);
}

QVChannelBase* QVChanRotoshapeRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanRotoshapeRef(*typed, nullptr) : nullptr;
}
