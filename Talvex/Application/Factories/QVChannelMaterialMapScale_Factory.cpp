#include <Talvex/Application/Factories/QVChannelMaterialMapScale_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>

QVChannelMaterialMapScale_Factory* QVChannelMaterialMapScale_Factory::_instance = nullptr;

QVChannelMaterialMapScale_Factory* QVChannelMaterialMapScale_Factory::getInstance()
{
    if (!_instance)
        _instance = new QVChannelMaterialMapScale_Factory(kClassID, kParentID, QVFactory::kHidden);
    return _instance;
}

QVChannelMaterialMapScale_Factory::QVChannelMaterialMapScale_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVChannelFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVChannelMaterialMapScale_Factory::~QVChannelMaterialMapScale_Factory() = default;

QVFactoryBase* QVChannelMaterialMapScale_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelMaterialMapScale_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVChannelBase* QVChannelMaterialMapScale_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelMaterialMapScale(this, name, channelID);
}

QVChannelBase* QVChannelMaterialMapScale_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* typed = dynamic_cast<const QVChannelMaterialMapScale*>(source);
    return typed ? new QVChannelMaterialMapScale(*typed, nullptr) : nullptr;
}
