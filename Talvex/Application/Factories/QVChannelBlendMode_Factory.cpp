#include <Talvex/Application/Factories/QVChannelBlendMode_Factory.h>

#include <Talvex/Channels/QVChannelBlendMode.h>

QVChannelBlendMode_Factory* QVChannelBlendMode_Factory::_instance = nullptr;

QVChannelBlendMode_Factory* QVChannelBlendMode_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelBlendMode_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelBlendMode_Factory::QVChannelBlendMode_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelBlendMode_Factory::~QVChannelBlendMode_Factory() = default;

QVFactoryBase* QVChannelBlendMode_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelBlendMode_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelBlendMode_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelBlendMode(this, name, channelID);
}

QVChannelBase* QVChannelBlendMode_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelBlendMode*>(source);
    return typed ? new QVChannelBlendMode(*typed, nullptr) : nullptr;
}
