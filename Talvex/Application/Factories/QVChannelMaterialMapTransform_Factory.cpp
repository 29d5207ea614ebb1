#include <Talvex/Application/Factories/QVChannelMaterialMapTransform_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

QVChannelMaterialMapTransform_Factory* QVChannelMaterialMapTransform_Factory::_instance = nullptr;

QVChannelMaterialMapTransform_Factory* QVChannelMaterialMapTransform_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelMaterialMapTransform_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVChannelMaterialMapTransform_Factory::QVChannelMaterialMapTransform_Factory(const KWUUID& classID,
                                                                             const KWUUID& parentID,
                                                                             std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelMaterialMapTransform_Factory::~QVChannelMaterialMapTransform_Factory() = default;

QVFactoryBase* QVChannelMaterialMapTransform_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelMaterialMapTransform_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelMaterialMapTransform_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelMaterialMapTransform(this, name, channelID, 0);
}

QVChannelBase* QVChannelMaterialMapTransform_Factory::createChannelCopy(QVChannelBase* source,
                                                                        std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelMaterialMapTransform*>(source);
    return typed ? new QVChannelMaterialMapTransform(*typed, nullptr) : nullptr;
}
