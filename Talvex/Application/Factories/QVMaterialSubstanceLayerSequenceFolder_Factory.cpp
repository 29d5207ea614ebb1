#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>

QVMaterialSubstanceLayerSequenceFolder_Factory* QVMaterialSubstanceLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialSubstanceLayerSequenceFolder_Factory* QVMaterialSubstanceLayerSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialSubstanceLayerSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialSubstanceLayerSequenceFolder_Factory::QVMaterialSubstanceLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                               const KWUUID& parentID,
                                                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialSubstanceLayerSequenceFolder_Factory::~QVMaterialSubstanceLayerSequenceFolder_Factory() = default;

QVFactoryBase* QVMaterialSubstanceLayerSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialSubstanceLayerSequenceFolder_Factory::createCopy(QVFactoryBase* source,
                                                                          std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialSubstanceLayerSequenceFolder_Factory::createChannel(const KWString& name,
                                                                             std::uint32_t channelID)
{
    return new QVMaterialSubstanceLayerSequenceFolder(this, name, channelID, 0);
}

QVChannelBase* QVMaterialSubstanceLayerSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                                 std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialSubstanceLayerSequenceFolder*>(source);
    return typed ? new QVMaterialSubstanceLayerSequenceFolder(*typed, nullptr) : nullptr;
}
