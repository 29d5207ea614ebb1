#include <Talvex/Application/Factories/QVChannelSceneNode_Factory.h>

#include <Talvex/Channels/QVChannelSceneNode.h>

QVChannelSceneNode_Factory* QVChannelSceneNode_Factory::_instance = nullptr;

QVChannelSceneNode_Factory* QVChannelSceneNode_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelSceneNode_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelSceneNode_Factory::QVChannelSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelSceneNode_Factory::~QVChannelSceneNode_Factory() = default;

QVFactoryBase* QVChannelSceneNode_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelSceneNode_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelSceneNode_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelSceneNode(this, name, channelID);
}

QVChannelBase* QVChannelSceneNode_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelSceneNode*>(source);
    return typed ? new QVChannelSceneNode(*typed, nullptr) : nullptr;
}
