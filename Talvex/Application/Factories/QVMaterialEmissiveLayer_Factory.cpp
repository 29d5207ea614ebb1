#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>

QVMaterialEmissiveLayer_Factory* QVMaterialEmissiveLayer_Factory::_instance = nullptr;

QVMaterialEmissiveLayer_Factory* QVMaterialEmissiveLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialEmissiveLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialEmissiveLayer_Factory::QVMaterialEmissiveLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialEmissiveLayer_Factory::~QVMaterialEmissiveLayer_Factory() = default;

QVFactoryBase* QVMaterialEmissiveLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialEmissiveLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialEmissiveLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialEmissiveLayer(this, name, channelID);
}

QVChannelBase* QVMaterialEmissiveLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialEmissiveLayer*>(source);
    return typed ? new QVMaterialEmissiveLayer(*typed, nullptr) : nullptr;
}
