#include <Talvex/Application/Factories/QVChannelImageWithOptions_Factory.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>

QVChannelImageWithOptions_Factory* QVChannelImageWithOptions_Factory::_instance = nullptr;

QVChannelImageWithOptions_Factory* QVChannelImageWithOptions_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelImageWithOptions_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelImageWithOptions_Factory::QVChannelImageWithOptions_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelImageWithOptions_Factory::~QVChannelImageWithOptions_Factory() = default;

QVFactoryBase* QVChannelImageWithOptions_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelImageWithOptions_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelImageWithOptions_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelImageWithOptions(this, name, channelID);
}

QVChannelBase* QVChannelImageWithOptions_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelImageWithOptions*>(source);
    return typed ? new QVChannelImageWithOptions(*typed, nullptr) : nullptr;
}
