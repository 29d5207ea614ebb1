/*
 * Supplies the emissive layer factory's single static pointer and a constructor that forwards its
 * arguments to the channel factory template.
 */
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>

QVMaterialEmissiveLayer_Factory* QVMaterialEmissiveLayer_Factory::_instance = nullptr;

QVMaterialEmissiveLayer_Factory::QVMaterialEmissiveLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialEmissiveLayer_Factory::~QVMaterialEmissiveLayer_Factory() = default;
