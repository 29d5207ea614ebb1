#include <Talvex/Application/Factories/QVChannelAffectedNodes_Factory.h>

#include <Talvex/Channels/QVChannelAffectedNodes.h>

QVChannelAffectedNodes_Factory* QVChannelAffectedNodes_Factory::_instance = nullptr;

QVChannelAffectedNodes_Factory* QVChannelAffectedNodes_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelAffectedNodes_Factory(kClassID, kParentID, kFlags);
    return _instance;
}

QVChannelAffectedNodes_Factory::QVChannelAffectedNodes_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelAffectedNodes_Factory::~QVChannelAffectedNodes_Factory() = default;

QVFactoryBase* QVChannelAffectedNodes_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelAffectedNodes_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelAffectedNodes_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelAffectedNodes(this, name, channelID);
}

QVChannelBase* QVChannelAffectedNodes_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelAffectedNodes*>(source);
    return typed ? new QVChannelAffectedNodes(*typed, nullptr) : nullptr;
}

QVChannelAffectedNodes_Factory* getQVChannelAffectedNodes_FactoryBase()
{
    return QVChannelAffectedNodes_Factory::getInstance();
}
