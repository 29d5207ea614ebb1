#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>

#include <Talvex/Channels/QVChannelEnumRetime.h>

QVChannelEnumRetime_Factory* QVChannelEnumRetime_Factory::_instance = nullptr;

QVChannelEnumRetime_Factory* QVChannelEnumRetime_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelEnumRetime_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelEnumRetime_Factory::QVChannelEnumRetime_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelEnumRetime_Factory::~QVChannelEnumRetime_Factory() = default;

QVFactoryBase* QVChannelEnumRetime_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelEnumRetime_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelEnumRetime_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelEnumRetime(this, name, channelID);
}

QVChannelBase* QVChannelEnumRetime_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelEnumRetime*>(source);
    return typed ? new QVChannelEnumRetime(*typed, nullptr) : nullptr;
}
