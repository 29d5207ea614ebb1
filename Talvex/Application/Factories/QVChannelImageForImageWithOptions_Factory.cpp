#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>

#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>

QVChannelImageForImageWithOptions_Factory* QVChannelImageForImageWithOptions_Factory::_instance = nullptr;

QVChannelImageForImageWithOptions_Factory* QVChannelImageForImageWithOptions_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelImageForImageWithOptions_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelImageForImageWithOptions_Factory::QVChannelImageForImageWithOptions_Factory(const KWUUID& classID,
                                                                                     const KWUUID& parentID,
                                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelImageForImageWithOptions_Factory::~QVChannelImageForImageWithOptions_Factory() = default;

QVFactoryBase* QVChannelImageForImageWithOptions_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelImageForImageWithOptions_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelImageForImageWithOptions_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelImageForImageWithOptions(this, name, channelID);
}

QVChannelBase* QVChannelImageForImageWithOptions_Factory::createChannelCopy(QVChannelBase* source,
                                                                            std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelImageForImageWithOptions*>(source);
    return typed ? new QVChannelImageForImageWithOptions(*typed, nullptr) : nullptr;
}
