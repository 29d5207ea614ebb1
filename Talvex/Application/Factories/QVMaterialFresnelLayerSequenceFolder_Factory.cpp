#include <Talvex/Application/Factories/QVMaterialFresnelLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>

QVMaterialFresnelLayerSequenceFolder_Factory* QVMaterialFresnelLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialFresnelLayerSequenceFolder_Factory* QVMaterialFresnelLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialFresnelLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialFresnelLayerSequenceFolder_Factory::QVMaterialFresnelLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                           const KWUUID& parentID,
                                                                                           std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialFresnelLayerSequenceFolder_Factory::~QVMaterialFresnelLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialFresnelLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialFresnelLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialFresnelLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                           std::uint32_t channelID)
{
    return new QVMaterialFresnelLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialFresnelLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                               std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialFresnelLayerSequenceFolder*>(source);
    return typed ? new QVMaterialFresnelLayerSequenceFolder(*typed, nullptr) : nullptr;
}
