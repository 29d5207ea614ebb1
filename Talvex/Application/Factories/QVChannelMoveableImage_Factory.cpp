#include <Talvex/Application/Factories/QVChannelMoveableImage_Factory.h>

#include <Talvex/Channels/QVChannelMoveableImage.h>

QVChannelMoveableImage_Factory* QVChannelMoveableImage_Factory::_instance = nullptr;

QVChannelMoveableImage_Factory* QVChannelMoveableImage_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelMoveableImage_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelMoveableImage_Factory::QVChannelMoveableImage_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelMoveableImage_Factory::~QVChannelMoveableImage_Factory() = default;

QVFactoryBase* QVChannelMoveableImage_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelMoveableImage_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelMoveableImage_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelMoveableImage(this, name, channelID);
}

QVChannelBase* QVChannelMoveableImage_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelMoveableImage*>(source);
    return typed ? new QVChannelMoveableImage(*typed, nullptr) : nullptr;
}
