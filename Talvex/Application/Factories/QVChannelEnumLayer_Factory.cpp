#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>

#include <Talvex/Channels/QVChannelEnumLayer.h>

QVChannelEnumLayer_Factory* QVChannelEnumLayer_Factory::_instance = nullptr;

QVChannelEnumLayer_Factory* QVChannelEnumLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelEnumLayer_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelEnumLayer_Factory::QVChannelEnumLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelEnumLayer_Factory::~QVChannelEnumLayer_Factory() = default;

QVFactoryBase* QVChannelEnumLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelEnumLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelEnumLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelEnumLayer(this, name, channelID);
}

QVChannelBase* QVChannelEnumLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelEnumLayer*>(source);
    return typed ? new QVChannelEnumLayer(*typed, nullptr) : nullptr;
}
