#include <Talvex/Application/Factories/QVChanRotoshapeRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>

QVChanRotoshapeRefWithPicker_Factory* QVChanRotoshapeRefWithPicker_Factory::_instance = nullptr;

QVChanRotoshapeRefWithPicker_Factory* QVChanRotoshapeRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanRotoshapeRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanRotoshapeRefWithPicker_Factory::QVChanRotoshapeRefWithPicker_Factory(const KWUUID& classID,
                                                                           const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanRotoshapeRefWithPicker_Factory::~QVChanRotoshapeRefWithPicker_Factory() = default;

QVFactoryBase* QVChanRotoshapeRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanRotoshapeRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanRotoshapeRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanRotoshapeRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanRotoshapeRefWithPicker_Factory::createChannelCopy(QVChannelBase* source,
                                                                       std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanRotoshapeRefWithPicker*>(source);
    return typed ? new QVChanRotoshapeRefWithPicker(*typed, nullptr) : nullptr;
}
