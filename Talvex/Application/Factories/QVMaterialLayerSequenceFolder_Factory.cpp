#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

QVMaterialLayerSequenceFolder_Factory* QVMaterialLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialLayerSequenceFolder_Factory* QVMaterialLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialLayerSequenceFolder_Factory::QVMaterialLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                             const KWUUID& parentID,
                                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialLayerSequenceFolder_Factory::~QVMaterialLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialLayerSequenceFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                        std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialLayerSequenceFolder*>(source);
    return typed ? new QVMaterialLayerSequenceFolder(*typed, nullptr) : nullptr;
}
