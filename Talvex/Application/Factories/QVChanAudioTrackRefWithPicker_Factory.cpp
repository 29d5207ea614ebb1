#include <Talvex/Application/Factories/QVChanAudioTrackRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>

QVChanAudioTrackRefWithPicker_Factory* QVChanAudioTrackRefWithPicker_Factory::_instance = nullptr;

QVChanAudioTrackRefWithPicker_Factory* QVChanAudioTrackRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanAudioTrackRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanAudioTrackRefWithPicker_Factory::QVChanAudioTrackRefWithPicker_Factory(const KWUUID& classID,
                                                                             const KWUUID& parentID,
                                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanAudioTrackRefWithPicker_Factory::~QVChanAudioTrackRefWithPicker_Factory() = default;

QVFactoryBase* QVChanAudioTrackRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanAudioTrackRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanAudioTrackRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanAudioTrackRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanAudioTrackRefWithPicker_Factory::createChannelCopy(QVChannelBase* source,
                                                                        std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanAudioTrackRefWithPicker*>(source);
    return typed ? new QVChanAudioTrackRefWithPicker(*typed, nullptr) : nullptr;
}
