/*
 * Defines the distress layer factory's static pointer and special members; the layers themselves
 * are created and copied by the base template.
 */
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>

QVMaterialDistressLayer_Factory* QVMaterialDistressLayer_Factory::_instance = nullptr;

QVMaterialDistressLayer_Factory::QVMaterialDistressLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialDistressLayer_Factory::~QVMaterialDistressLayer_Factory() = default;
