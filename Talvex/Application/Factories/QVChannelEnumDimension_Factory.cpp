#include <Talvex/Application/Factories/QVChannelEnumDimension_Factory.h>

#include <Talvex/Channels/QVChannelEnumDimension.h>

QVChannelEnumDimension_Factory* QVChannelEnumDimension_Factory::_instance = nullptr;

QVChannelEnumDimension_Factory* QVChannelEnumDimension_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelEnumDimension_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelEnumDimension_Factory::QVChannelEnumDimension_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelEnumDimension_Factory::~QVChannelEnumDimension_Factory() = default;

QVFactoryBase* QVChannelEnumDimension_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelEnumDimension_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelEnumDimension_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelEnumDimension(this, name, channelID);
}

QVChannelBase* QVChannelEnumDimension_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelEnumDimension*>(source);
    return typed ? new QVChannelEnumDimension(*typed, nullptr) : nullptr;
}
