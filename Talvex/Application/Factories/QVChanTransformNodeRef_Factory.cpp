#include <Talvex/Application/Factories/QVChanTransformNodeRef_Factory.h>

#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

QVChanTransformNodeRef_Factory* QVChanTransformNodeRef_Factory::_instance = nullptr;

QVChanTransformNodeRef_Factory* QVChanTransformNodeRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanTransformNodeRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanTransformNodeRef_Factory::QVChanTransformNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanTransformNodeRef_Factory::~QVChanTransformNodeRef_Factory() = default;

QVFactoryBase* QVChanTransformNodeRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanTransformNodeRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanTransformNodeRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanTransformNodeRef(this, name, channelID);
}

QVChannelBase* QVChanTransformNodeRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRef*>(source);
    return typed ? new QVChanTransformNodeRef(*typed, nullptr) : nullptr;
}
