#include <Talvex/Application/Factories/QVChannelImageWithTransform_Factory.h>

#include <Talvex/Channels/QVChannelImageWithTransform.h>

QVChannelImageWithTransform_Factory* QVChannelImageWithTransform_Factory::_instance = nullptr;

QVChannelImageWithTransform_Factory* QVChannelImageWithTransform_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelImageWithTransform_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelImageWithTransform_Factory::QVChannelImageWithTransform_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                         std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelImageWithTransform_Factory::~QVChannelImageWithTransform_Factory() = default;

QVFactoryBase* QVChannelImageWithTransform_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelImageWithTransform_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelImageWithTransform_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelImageWithTransform(this, name, channelID);
}

QVChannelBase* QVChannelImageWithTransform_Factory::createChannelCopy(QVChannelBase* source,
                                                                      std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelImageWithTransform*>(source);
    return typed ? new QVChannelImageWithTransform(*typed, nullptr) : nullptr;
}
