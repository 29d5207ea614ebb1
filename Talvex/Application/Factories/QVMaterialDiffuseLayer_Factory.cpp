#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>

QVMaterialDiffuseLayer_Factory* QVMaterialDiffuseLayer_Factory::_instance = nullptr;

QVMaterialDiffuseLayer_Factory* QVMaterialDiffuseLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialDiffuseLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialDiffuseLayer_Factory::QVMaterialDiffuseLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialDiffuseLayer_Factory::~QVMaterialDiffuseLayer_Factory() = default;

QVFactoryBase* QVMaterialDiffuseLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialDiffuseLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialDiffuseLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialDiffuseLayer(this, name, channelID);
}

QVChannelBase* QVMaterialDiffuseLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialDiffuseLayer*>(source);
    return typed ? new QVMaterialDiffuseLayer(*typed, nullptr) : nullptr;
}
