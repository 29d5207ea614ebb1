#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>

QVMaterialBumpMapLayerSequenceFolder_Factory* QVMaterialBumpMapLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialBumpMapLayerSequenceFolder_Factory* QVMaterialBumpMapLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialBumpMapLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialBumpMapLayerSequenceFolder_Factory::QVMaterialBumpMapLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                           const KWUUID& parentID,
                                                                                           std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialBumpMapLayerSequenceFolder_Factory::~QVMaterialBumpMapLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialBumpMapLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialBumpMapLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialBumpMapLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                           std::uint32_t channelID)
{
    return new QVMaterialBumpMapLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialBumpMapLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                               std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialBumpMapLayerSequenceFolder*>(source);
    return typed ? new QVMaterialBumpMapLayerSequenceFolder(*typed, nullptr) : nullptr;
}
