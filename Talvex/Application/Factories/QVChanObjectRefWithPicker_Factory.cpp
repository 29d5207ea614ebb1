#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

QVChanObjectRefWithPicker_Factory* QVChanObjectRefWithPicker_Factory::_instance = nullptr;

QVChanObjectRefWithPicker_Factory* QVChanObjectRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanObjectRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanObjectRefWithPicker_Factory::QVChanObjectRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanObjectRefWithPicker_Factory::~QVChanObjectRefWithPicker_Factory() = default;

QVFactoryBase* QVChanObjectRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanObjectRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanObjectRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanObjectRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanObjectRefWithPicker_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanObjectRefWithPicker*>(source);
    return typed ? new QVChanObjectRefWithPicker(*typed, nullptr) : nullptr;
}
