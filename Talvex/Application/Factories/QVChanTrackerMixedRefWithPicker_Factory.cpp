#include <Talvex/Application/Factories/QVChanTrackerMixedRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

QVChanTrackerMixedRefWithPicker_Factory* QVChanTrackerMixedRefWithPicker_Factory::_instance = nullptr;

QVChanTrackerMixedRefWithPicker_Factory* QVChanTrackerMixedRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanTrackerMixedRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanTrackerMixedRefWithPicker_Factory::QVChanTrackerMixedRefWithPicker_Factory(const KWUUID& classID,
                                                                                 const KWUUID& parentID,
                                                                                 std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanTrackerMixedRefWithPicker_Factory::~QVChanTrackerMixedRefWithPicker_Factory() = default;

QVFactoryBase* QVChanTrackerMixedRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanTrackerMixedRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanTrackerMixedRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanTrackerMixedRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanTrackerMixedRefWithPicker_Factory::createChannelCopy(QVChannelBase* source,
                                                                          std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanTrackerMixedRefWithPicker*>(source);
    return typed ? new QVChanTrackerMixedRefWithPicker(*typed, nullptr) : nullptr;
}
