#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>

QVMaterialDiffuseLayerSequenceFolder_Factory* QVMaterialDiffuseLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialDiffuseLayerSequenceFolder_Factory* QVMaterialDiffuseLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialDiffuseLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialDiffuseLayerSequenceFolder_Factory::QVMaterialDiffuseLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                           const KWUUID& parentID,
                                                                                           std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialDiffuseLayerSequenceFolder_Factory::~QVMaterialDiffuseLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialDiffuseLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialDiffuseLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialDiffuseLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                           std::uint32_t channelID)
{
    return new QVMaterialDiffuseLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialDiffuseLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                               std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialDiffuseLayerSequenceFolder*>(source);
    return typed ? new QVMaterialDiffuseLayerSequenceFolder(*typed, nullptr) : nullptr;
}
