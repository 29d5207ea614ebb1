#include <Talvex/Application/Factories/QVChannelObjectRoot_Factory.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

QVChannelObjectRoot_Factory* QVChannelObjectRoot_Factory::_instance = nullptr;

QVChannelObjectRoot_Factory* QVChannelObjectRoot_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelObjectRoot_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelObjectRoot_Factory::QVChannelObjectRoot_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelObjectRoot_Factory::~QVChannelObjectRoot_Factory() = default;

QVFactoryBase* QVChannelObjectRoot_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelObjectRoot_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelObjectRoot_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelObjectRoot(this, name, channelID);
}

QVChannelBase* QVChannelObjectRoot_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelObjectRoot*>(source);
    return typed ? new QVChannelObjectRoot(*typed, nullptr) : nullptr;
}
