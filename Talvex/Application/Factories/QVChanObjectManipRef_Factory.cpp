#include <Talvex/Application/Factories/QVChanObjectManipRef_Factory.h>

#include <Talvex/Channels/QVChanObjectManipRef.h>

QVChanObjectManipRef_Factory* QVChanObjectManipRef_Factory::_instance = nullptr;

QVChanObjectManipRef_Factory* QVChanObjectManipRef_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanObjectManipRef_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanObjectManipRef_Factory::QVChanObjectManipRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                           std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanObjectManipRef_Factory::~QVChanObjectManipRef_Factory() = default;

QVFactoryBase* QVChanObjectManipRef_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanObjectManipRef_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanObjectManipRef_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanObjectManipRef(this, name, channelID);
}

QVChannelBase* QVChanObjectManipRef_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanObjectManipRef*>(source);
    return typed ? new QVChanObjectManipRef(*typed, nullptr) : nullptr;
}
