#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>

QVMaterialFresnelLayer_Factory* QVMaterialFresnelLayer_Factory::_instance = nullptr;

QVMaterialFresnelLayer_Factory* QVMaterialFresnelLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialFresnelLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialFresnelLayer_Factory::QVMaterialFresnelLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialFresnelLayer_Factory::~QVMaterialFresnelLayer_Factory() = default;

QVFactoryBase* QVMaterialFresnelLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialFresnelLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialFresnelLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialFresnelLayer(this, name, channelID);
}

QVChannelBase* QVMaterialFresnelLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialFresnelLayer*>(source);
    return typed ? new QVMaterialFresnelLayer(*typed, nullptr) : nullptr;
}
