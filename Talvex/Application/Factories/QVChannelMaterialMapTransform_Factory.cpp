#include <Talvex/Application/Factories/QVChannelMaterialMapTransform_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

QVChannelMaterialMapTransform_Factory* QVChannelMaterialMapTransform_Factory::_instance = nullptr;

QVChannelMaterialMapTransform_Factory::QVChannelMaterialMapTransform_Factory(const KWUUID& classID,
                                                                             const KWUUID& parentID,
                                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelMaterialMapTransform_Factory::~QVChannelMaterialMapTransform_Factory() = default;
