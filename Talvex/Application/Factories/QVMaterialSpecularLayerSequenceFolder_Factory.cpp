#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>

QVMaterialSpecularLayerSequenceFolder_Factory* QVMaterialSpecularLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialSpecularLayerSequenceFolder_Factory* QVMaterialSpecularLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialSpecularLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialSpecularLayerSequenceFolder_Factory::QVMaterialSpecularLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                             const KWUUID& parentID,
                                                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialSpecularLayerSequenceFolder_Factory::~QVMaterialSpecularLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialSpecularLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialSpecularLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialSpecularLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                            std::uint32_t channelID)
{
    return new QVMaterialSpecularLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialSpecularLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                                std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialSpecularLayerSequenceFolder*>(source);
    return typed ? new QVMaterialSpecularLayerSequenceFolder(*typed, nullptr) : nullptr;
}
