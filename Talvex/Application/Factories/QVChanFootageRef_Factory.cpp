#include <Talvex/Application/Factories/QVChanFootageRef_Factory.h>

#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanFootageRef_Factory* QVChanFootageRef_Factory::_instance = nullptr;

QVChanFootageRef_Factory* QVChanFootageRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanFootageRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanFootageRef_Factory::QVChanFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanFootageRef_Factory::~QVChanFootageRef_Factory() = default;

QVFactoryBase* QVChanFootageRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanFootageRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanFootageRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanFootageRef(this, name, channelID);
}

QVChannelBase* QVChanFootageRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanFootageRef(*typed, nullptr) : nullptr;
}
