#include <Talvex/Application/Factories/QVChannelFont_Factory.h>

#include <Talvex/Channels/QVChannelFont.h>

QVChannelFont_Factory* QVChannelFont_Factory::_instance = nullptr;

QVChannelFont_Factory* QVChannelFont_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelFont_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelFont_Factory::QVChannelFont_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelFont_Factory::~QVChannelFont_Factory() = default;

QVFactoryBase* QVChannelFont_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelFont_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelFont_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelFont(this, name, channelID);
}

QVChannelBase* QVChannelFont_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelFont*>(source);
    return typed ? new QVChannelFont(*typed, nullptr) : nullptr;
}
