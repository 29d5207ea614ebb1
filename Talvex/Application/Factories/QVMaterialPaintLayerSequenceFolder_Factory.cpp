#include <Talvex/Application/Factories/QVMaterialPaintLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>

QVMaterialPaintLayerSequenceFolder_Factory* QVMaterialPaintLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialPaintLayerSequenceFolder_Factory* QVMaterialPaintLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialPaintLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialPaintLayerSequenceFolder_Factory::QVMaterialPaintLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                       const KWUUID& parentID,
                                                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialPaintLayerSequenceFolder_Factory::~QVMaterialPaintLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialPaintLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialPaintLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialPaintLayerSequenceFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialPaintLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialPaintLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                             std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialPaintLayerSequenceFolder*>(source);
    return typed ? new QVMaterialPaintLayerSequenceFolder(*typed, nullptr) : nullptr;
}
