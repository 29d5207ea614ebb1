#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>

QVMaterialEmitLayerSequenceFolder_Factory* QVMaterialEmitLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialEmitLayerSequenceFolder_Factory* QVMaterialEmitLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialEmitLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialEmitLayerSequenceFolder_Factory::QVMaterialEmitLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                     const KWUUID& parentID,
                                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialEmitLayerSequenceFolder_Factory::~QVMaterialEmitLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialEmitLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialEmitLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialEmitLayerSequenceFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialEmitLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialEmitLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                            std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialEmitLayerSequenceFolder*>(source);
    return typed ? new QVMaterialEmitLayerSequenceFolder(*typed, nullptr) : nullptr;
}
