/*
 * Defines the finish layer factory's static pointer and special members, with the complete layer
 * type included for the base template.
 */
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>

QVMaterialFinishLayer_Factory* QVMaterialFinishLayer_Factory::_instance = nullptr;

QVMaterialFinishLayer_Factory::QVMaterialFinishLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialFinishLayer_Factory::~QVMaterialFinishLayer_Factory() = default;
