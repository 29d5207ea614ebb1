#include <Talvex/Application/Factories/QVMaterialDistressLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>

QVMaterialDistressLayerSequenceFolder_Factory* QVMaterialDistressLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialDistressLayerSequenceFolder_Factory* QVMaterialDistressLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialDistressLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialDistressLayerSequenceFolder_Factory::QVMaterialDistressLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                             const KWUUID& parentID,
                                                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialDistressLayerSequenceFolder_Factory::~QVMaterialDistressLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialDistressLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialDistressLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialDistressLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                            std::uint32_t channelID)
{
    return new QVMaterialDistressLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialDistressLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                                std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialDistressLayerSequenceFolder*>(source);
    return typed ? new QVMaterialDistressLayerSequenceFolder(*typed, nullptr) : nullptr;
}
