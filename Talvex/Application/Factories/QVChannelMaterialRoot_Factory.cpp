#include <Talvex/Application/Factories/QVChannelMaterialRoot_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>

QVChannelMaterialRoot_Factory* QVChannelMaterialRoot_Factory::_instance = nullptr;

QVChannelMaterialRoot_Factory* QVChannelMaterialRoot_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelMaterialRoot_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVChannelMaterialRoot_Factory::QVChannelMaterialRoot_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelMaterialRoot_Factory::~QVChannelMaterialRoot_Factory() = default;

QVFactoryBase* QVChannelMaterialRoot_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelMaterialRoot_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelMaterialRoot_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelMaterialRoot(this, name, channelID);
}

QVChannelBase* QVChannelMaterialRoot_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelMaterialRoot*>(source);
    return typed ? new QVChannelMaterialRoot(*typed, nullptr) : nullptr;
}
