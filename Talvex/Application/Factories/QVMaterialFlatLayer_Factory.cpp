#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>

QVMaterialFlatLayer_Factory* QVMaterialFlatLayer_Factory::_instance = nullptr;

QVMaterialFlatLayer_Factory* QVMaterialFlatLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialFlatLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialFlatLayer_Factory::QVMaterialFlatLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialFlatLayer_Factory::~QVMaterialFlatLayer_Factory() = default;

QVFactoryBase* QVMaterialFlatLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialFlatLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialFlatLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialFlatLayer(this, name, channelID);
}

QVChannelBase* QVMaterialFlatLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialFlatLayer*>(source);
    return typed ? new QVMaterialFlatLayer(*typed, nullptr) : nullptr;
}
