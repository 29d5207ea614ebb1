#include <Talvex/Application/Factories/QVChanFootageRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanFootageRefWithPicker.h>

QVChanFootageRefWithPicker_Factory* QVChanFootageRefWithPicker_Factory::_instance = nullptr;

QVChanFootageRefWithPicker_Factory* QVChanFootageRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanFootageRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanFootageRefWithPicker_Factory::QVChanFootageRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanFootageRefWithPicker_Factory::~QVChanFootageRefWithPicker_Factory() = default;

QVFactoryBase* QVChanFootageRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanFootageRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanFootageRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanFootageRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanFootageRefWithPicker_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanFootageRefWithPicker*>(source);
    return typed ? new QVChanFootageRefWithPicker(*typed, nullptr) : nullptr;
}
