#include <Talvex/Application/Factories/QVMaterialFinishLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>

QVMaterialFinishLayerSequenceFolder_Factory* QVMaterialFinishLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialFinishLayerSequenceFolder_Factory* QVMaterialFinishLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialFinishLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialFinishLayerSequenceFolder_Factory::QVMaterialFinishLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                         const KWUUID& parentID,
                                                                                         std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialFinishLayerSequenceFolder_Factory::~QVMaterialFinishLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialFinishLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialFinishLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialFinishLayerSequenceFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialFinishLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialFinishLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                              std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialFinishLayerSequenceFolder*>(source);
    return typed ? new QVMaterialFinishLayerSequenceFolder(*typed, nullptr) : nullptr;
}
