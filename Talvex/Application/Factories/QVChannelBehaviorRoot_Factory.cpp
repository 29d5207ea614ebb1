#include <Talvex/Application/Factories/QVChannelBehaviorRoot_Factory.h>

#include <Talvex/Channels/QVChannelBehaviorRoot.h>

QVChannelBehaviorRoot_Factory* QVChannelBehaviorRoot_Factory::_instance = nullptr;

QVChannelBehaviorRoot_Factory* QVChannelBehaviorRoot_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelBehaviorRoot_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelBehaviorRoot_Factory::QVChannelBehaviorRoot_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelBehaviorRoot_Factory::~QVChannelBehaviorRoot_Factory() = default;

QVFactoryBase* QVChannelBehaviorRoot_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelBehaviorRoot_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelBehaviorRoot_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelBehaviorRoot(this, name, channelID);
}

QVChannelBase* QVChannelBehaviorRoot_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelBehaviorRoot*>(source);
    return typed ? new QVChannelBehaviorRoot(*typed, nullptr) : nullptr;
}
