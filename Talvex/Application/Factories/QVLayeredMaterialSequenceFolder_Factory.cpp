#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>

QVLayeredMaterialSequenceFolder_Factory* QVLayeredMaterialSequenceFolder_Factory::_instance = nullptr;

QVLayeredMaterialSequenceFolder_Factory* QVLayeredMaterialSequenceFolder_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVLayeredMaterialSequenceFolder_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVLayeredMaterialSequenceFolder_Factory::QVLayeredMaterialSequenceFolder_Factory(const KWUUID& classID,
                                                                                 const KWUUID& parentID,
                                                                                 std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVLayeredMaterialSequenceFolder_Factory::~QVLayeredMaterialSequenceFolder_Factory() = default;

QVFactoryBase* QVLayeredMaterialSequenceFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVLayeredMaterialSequenceFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVLayeredMaterialSequenceFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVLayeredMaterialSequenceFolder(this, name, channelID);
}

QVChannelBase* QVLayeredMaterialSequenceFolder_Factory::createChannelCopy(QVChannelBase* source,
                                                                          std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVLayeredMaterialSequenceFolder*>(source);
    return typed ? new QVLayeredMaterialSequenceFolder(*typed, nullptr) : nullptr;
}
