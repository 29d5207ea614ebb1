#include <Talvex/Application/Factories/QVChannelEnumWithList_Factory.h>

#include <Talvex/Channels/QVChannelEnumWithList.h>

QVChannelEnumWithList_Factory* QVChannelEnumWithList_Factory::_instance = nullptr;

QVChannelEnumWithList_Factory* QVChannelEnumWithList_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelEnumWithList_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelEnumWithList_Factory::QVChannelEnumWithList_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelEnumWithList_Factory::~QVChannelEnumWithList_Factory() = default;

QVFactoryBase* QVChannelEnumWithList_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelEnumWithList_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelEnumWithList_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelEnumWithList(this, name, channelID);
}

QVChannelBase* QVChannelEnumWithList_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelEnumWithList*>(source);
    return typed ? new QVChannelEnumWithList(*typed, nullptr) : nullptr;
}
