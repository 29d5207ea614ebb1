/*
 * Defines the flat layer factory's static pointer and special members; its creating and copying
 * behaviour is inherited from the channel factory template.
 */
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>

QVMaterialFlatLayer_Factory* QVMaterialFlatLayer_Factory::_instance = nullptr;

QVMaterialFlatLayer_Factory::QVMaterialFlatLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialFlatLayer_Factory::~QVMaterialFlatLayer_Factory() = default;
