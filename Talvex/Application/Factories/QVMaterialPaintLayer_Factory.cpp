#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>

QVMaterialPaintLayer_Factory* QVMaterialPaintLayer_Factory::_instance = nullptr;

QVMaterialPaintLayer_Factory* QVMaterialPaintLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialPaintLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialPaintLayer_Factory::QVMaterialPaintLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                           std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialPaintLayer_Factory::~QVMaterialPaintLayer_Factory() = default;

QVFactoryBase* QVMaterialPaintLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialPaintLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialPaintLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialPaintLayer(this, name, channelID);
}

QVChannelBase* QVMaterialPaintLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialPaintLayer*>(source);
    return typed ? new QVMaterialPaintLayer(*typed, nullptr) : nullptr;
}
