#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>

QVMaterialFinishLayer_Factory* QVMaterialFinishLayer_Factory::_instance = nullptr;

QVMaterialFinishLayer_Factory* QVMaterialFinishLayer_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVMaterialFinishLayer_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVMaterialFinishLayer_Factory::QVMaterialFinishLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterialFinishLayer_Factory::~QVMaterialFinishLayer_Factory() = default;

QVFactoryBase* QVMaterialFinishLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVMaterialFinishLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVMaterialFinishLayer_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVMaterialFinishLayer(this, name, channelID);
}

QVChannelBase* QVMaterialFinishLayer_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVMaterialFinishLayer*>(source);
    return typed ? new QVMaterialFinishLayer(*typed, nullptr) : nullptr;
}
