#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

QVMaterialSubstanceLayer_Factory* QVMaterialSubstanceLayer_Factory::_instance = nullptr;

QVMaterialSubstanceLayer_Factory* QVMaterialSubstanceLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialSubstanceLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialSubstanceLayer_Factory::QVMaterialSubstanceLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                   std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialSubstanceLayer_Factory::~QVMaterialSubstanceLayer_Factory() = default;

QVFactoryBase* QVMaterialSubstanceLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialSubstanceLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialSubstanceLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialSubstanceLayer(this, name, channelID);
}

QVChannelBase* QVMaterialSubstanceLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialSubstanceLayer*>(source);
    return typed ? new QVMaterialSubstanceLayer(*typed, nullptr) : nullptr;
}
