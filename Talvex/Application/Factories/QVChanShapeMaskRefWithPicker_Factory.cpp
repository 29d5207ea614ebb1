#include <Talvex/Application/Factories/QVChanShapeMaskRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanShapeMaskRefWithPicker.h>

QVChanShapeMaskRefWithPicker_Factory* QVChanShapeMaskRefWithPicker_Factory::_instance = nullptr;

QVChanShapeMaskRefWithPicker_Factory* QVChanShapeMaskRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanShapeMaskRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanShapeMaskRefWithPicker_Factory::QVChanShapeMaskRefWithPicker_Factory(const KWUUID& classID,
                                                                           const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanShapeMaskRefWithPicker_Factory::~QVChanShapeMaskRefWithPicker_Factory() = default;

QVFactoryBase* QVChanShapeMaskRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanShapeMaskRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanShapeMaskRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanShapeMaskRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanShapeMaskRefWithPicker_Factory::createChannelCopy(QVChannelBase* source,
                                                                       std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanShapeMaskRefWithPicker*>(source);
    return typed ? new QVChanShapeMaskRefWithPicker(*typed, nullptr) : nullptr;
}
