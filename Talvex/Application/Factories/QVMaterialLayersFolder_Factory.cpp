#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>

QVMaterialLayersFolder_Factory* QVMaterialLayersFolder_Factory::_instance = nullptr;

QVMaterialLayersFolder_Factory* QVMaterialLayersFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialLayersFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialLayersFolder_Factory::QVMaterialLayersFolder_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialLayersFolder_Factory::~QVMaterialLayersFolder_Factory() = default;

QVFactoryBase* QVMaterialLayersFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialLayersFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialLayersFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialLayersFolder(this, name, channelID);
}

QVChannelBase* QVMaterialLayersFolder_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialLayersFolder*>(source);
    return typed ? new QVMaterialLayersFolder(*typed, nullptr) : nullptr;
}
