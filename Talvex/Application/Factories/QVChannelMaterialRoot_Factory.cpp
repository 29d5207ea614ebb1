#include <Talvex/Application/Factories/QVChannelMaterialRoot_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>

QVChannelMaterialRoot_Factory* QVChannelMaterialRoot_Factory::_instance = nullptr;

QVChannelMaterialRoot_Factory::QVChannelMaterialRoot_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelMaterialRoot_Factory::~QVChannelMaterialRoot_Factory() = default;
