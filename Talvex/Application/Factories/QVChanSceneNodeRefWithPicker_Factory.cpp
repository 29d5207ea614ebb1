#include <Talvex/Application/Factories/QVChanSceneNodeRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

QVChanSceneNodeRefWithPicker_Factory* QVChanSceneNodeRefWithPicker_Factory::_instance = nullptr;

QVChanSceneNodeRefWithPicker_Factory* QVChanSceneNodeRefWithPicker_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChanSceneNodeRefWithPicker_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChanSceneNodeRefWithPicker_Factory::QVChanSceneNodeRefWithPicker_Factory(const KWUUID& classID,
                                                                           const KWUUID& parentID, std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChanSceneNodeRefWithPicker_Factory::~QVChanSceneNodeRefWithPicker_Factory() = default;

QVFactoryBase* QVChanSceneNodeRefWithPicker_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChanSceneNodeRefWithPicker_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChanSceneNodeRefWithPicker_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChanSceneNodeRefWithPicker(this, name, channelID);
}

QVChannelBase* QVChanSceneNodeRefWithPicker_Factory::createChannelCopy(QVChannelBase* source,
                                                                       std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChanSceneNodeRefWithPicker*>(source);
    return typed ? new QVChanSceneNodeRefWithPicker(*typed, nullptr) : nullptr;
}
