#include <Talvex/Application/Factories/QVChanElementOrFootageRef_Factory.h>

#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanElementOrFootageRef_Factory* QVChanElementOrFootageRef_Factory::_instance = nullptr;

QVChanElementOrFootageRef_Factory* QVChanElementOrFootageRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanElementOrFootageRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanElementOrFootageRef_Factory::QVChanElementOrFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanElementOrFootageRef_Factory::~QVChanElementOrFootageRef_Factory() = default;

QVFactoryBase* QVChanElementOrFootageRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanElementOrFootageRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanElementOrFootageRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanElementOrFootageRef(this, name, channelID);
}

QVChannelBase* QVChanElementOrFootageRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanElementOrFootageRef(*typed, nullptr) : nullptr;
}
