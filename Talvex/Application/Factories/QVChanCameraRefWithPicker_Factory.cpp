#include <Talvex/Application/Factories/QVChanCameraRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanCameraRefWithPicker.h>

QVChanCameraRefWithPicker_Factory* QVChanCameraRefWithPicker_Factory::_instance = nullptr;

QVChanCameraRefWithPicker_Factory* QVChanCameraRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanCameraRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanCameraRefWithPicker_Factory::QVChanCameraRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanCameraRefWithPicker_Factory::~QVChanCameraRefWithPicker_Factory() = default;

QVFactoryBase* QVChanCameraRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanCameraRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanCameraRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanCameraRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanCameraRefWithPicker_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanCameraRefWithPicker*>(source);
    return typed ? new QVChanCameraRefWithPicker(*typed, nullptr) : nullptr;
}
