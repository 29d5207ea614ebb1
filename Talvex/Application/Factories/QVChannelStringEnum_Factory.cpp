#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>

#include <Talvex/Channels/QVChannelStringEnum.h>

QVChannelStringEnum_Factory* QVChannelStringEnum_Factory::_instance = nullptr;

QVChannelStringEnum_Factory* QVChannelStringEnum_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelStringEnum_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelStringEnum_Factory::QVChannelStringEnum_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelStringEnum_Factory::~QVChannelStringEnum_Factory() = default;

QVFactoryBase* QVChannelStringEnum_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelStringEnum_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelStringEnum_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelStringEnum(this, name, channelID);
}

QVChannelBase* QVChannelStringEnum_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelStringEnum*>(source);
    return typed ? new QVChannelStringEnum(*typed, nullptr) : nullptr;
}
