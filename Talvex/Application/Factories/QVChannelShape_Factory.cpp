#include <Talvex/Application/Factories/QVChannelShape_Factory.h>

#include <Talvex/Channels/QVChannelShape.h>

QVChannelShape_Factory* QVChannelShape_Factory::_instance = nullptr;

QVChannelShape_Factory* QVChannelShape_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelShape_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelShape_Factory::QVChannelShape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelShape_Factory::~QVChannelShape_Factory() = default;

QVFactoryBase* QVChannelShape_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelShape_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelShape_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelShape(this, name, channelID);
}

QVChannelBase* QVChannelShape_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelShape*>(source);
    return typed ? new QVChannelShape(*typed, nullptr, nullptr) : nullptr;
}
