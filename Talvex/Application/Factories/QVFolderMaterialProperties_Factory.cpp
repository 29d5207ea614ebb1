#include <Talvex/Application/Factories/QVFolderMaterialProperties_Factory.h>

#include <Talvex/CompositorObject/QVFolderMaterialProperties.h>

QVFolderMaterialProperties_Factory* QVFolderMaterialProperties_Factory::_instance = nullptr;

QVFolderMaterialProperties_Factory* QVFolderMaterialProperties_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVFolderMaterialProperties_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVFolderMaterialProperties_Factory::QVFolderMaterialProperties_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                       std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVFolderMaterialProperties_Factory::~QVFolderMaterialProperties_Factory() = default;

QVFactoryBase* QVFolderMaterialProperties_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVFolderMaterialProperties_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVFolderMaterialProperties_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVFolderMaterialProperties(this, name, channelID);
}

QVChannelBase* QVFolderMaterialProperties_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVFolderMaterialProperties*>(source);
    return typed ? new QVFolderMaterialProperties(*typed, nullptr) : nullptr;
}
