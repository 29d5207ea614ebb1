#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>

QVMaterialEmissiveLayerSequenceFolder_Factory* QVMaterialEmissiveLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialEmissiveLayerSequenceFolder_Factory* QVMaterialEmissiveLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialEmissiveLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialEmissiveLayerSequenceFolder_Factory::QVMaterialEmissiveLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                             const KWUUID& parentID,
                                                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialEmissiveLayerSequenceFolder_Factory::~QVMaterialEmissiveLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialEmissiveLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialEmissiveLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialEmissiveLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                            std::uint32_t channelID)
{
    return new QVMaterialEmissiveLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialEmissiveLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                                std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialEmissiveLayerSequenceFolder*>(source);
    return typed ? new QVMaterialEmissiveLayerSequenceFolder(*typed, nullptr) : nullptr;
}
