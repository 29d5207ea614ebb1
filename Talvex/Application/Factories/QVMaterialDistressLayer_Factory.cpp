#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>

QVMaterialDistressLayer_Factory* QVMaterialDistressLayer_Factory::_instance = nullptr;

QVMaterialDistressLayer_Factory* QVMaterialDistressLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialDistressLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialDistressLayer_Factory::QVMaterialDistressLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialDistressLayer_Factory::~QVMaterialDistressLayer_Factory() = default;

QVFactoryBase* QVMaterialDistressLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialDistressLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialDistressLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialDistressLayer(this, name, channelID);
}

QVChannelBase* QVMaterialDistressLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialDistressLayer*>(source);
    return typed ? new QVMaterialDistressLayer(*typed, nullptr) : nullptr;
}
