#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>

QVMaterialBumpMapLayer_Factory* QVMaterialBumpMapLayer_Factory::_instance = nullptr;

QVMaterialBumpMapLayer_Factory* QVMaterialBumpMapLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialBumpMapLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialBumpMapLayer_Factory::QVMaterialBumpMapLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialBumpMapLayer_Factory::~QVMaterialBumpMapLayer_Factory() = default;

QVFactoryBase* QVMaterialBumpMapLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialBumpMapLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialBumpMapLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialBumpMapLayer(this, name, channelID);
}

QVChannelBase* QVMaterialBumpMapLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialBumpMapLayer*>(source);
    return typed ? new QVMaterialBumpMapLayer(*typed, nullptr) : nullptr;
}
