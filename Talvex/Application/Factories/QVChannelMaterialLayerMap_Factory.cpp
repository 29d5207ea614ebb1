#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>

QVChannelMaterialLayerMap_Factory* QVChannelMaterialLayerMap_Factory::_instance = nullptr;

QVChannelMaterialLayerMap_Factory* QVChannelMaterialLayerMap_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelMaterialLayerMap_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVChannelMaterialLayerMap_Factory::QVChannelMaterialLayerMap_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelMaterialLayerMap_Factory::~QVChannelMaterialLayerMap_Factory() = default;

QVFactoryBase* QVChannelMaterialLayerMap_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelMaterialLayerMap_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelMaterialLayerMap_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelMaterialLayerMap(this, name, channelID);
}

QVChannelBase* QVChannelMaterialLayerMap_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelMaterialLayerMap*>(source);
    return typed ? new QVChannelMaterialLayerMap(*typed, nullptr) : nullptr;
}
