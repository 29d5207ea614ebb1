#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>

QVMaterialSpecularLayer_Factory* QVMaterialSpecularLayer_Factory::_instance = nullptr;

QVMaterialSpecularLayer_Factory* QVMaterialSpecularLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialSpecularLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialSpecularLayer_Factory::QVMaterialSpecularLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialSpecularLayer_Factory::~QVMaterialSpecularLayer_Factory() = default;

QVFactoryBase* QVMaterialSpecularLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialSpecularLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialSpecularLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialSpecularLayer(this, name, channelID);
}

QVChannelBase* QVMaterialSpecularLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialSpecularLayer*>(source);
    return typed ? new QVMaterialSpecularLayer(*typed, nullptr) : nullptr;
}
