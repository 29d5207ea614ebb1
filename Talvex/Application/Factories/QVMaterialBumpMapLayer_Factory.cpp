/*
 * Holds the bump map layer factory's shared pointer, constructor and destructor, and includes the
 * complete layer type that its base template creates and copies.
 */
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>

QVMaterialBumpMapLayer_Factory* QVMaterialBumpMapLayer_Factory::_instance = nullptr;

QVMaterialBumpMapLayer_Factory::QVMaterialBumpMapLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialBumpMapLayer_Factory::~QVMaterialBumpMapLayer_Factory() = default;
