/*
 * Defines the Fresnel layer factory's static pointer and special members, and brings in the full
 * layer type that the header only forward-declares.
 */
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>

QVMaterialFresnelLayer_Factory* QVMaterialFresnelLayer_Factory::_instance = nullptr;

QVMaterialFresnelLayer_Factory::QVMaterialFresnelLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialFresnelLayer_Factory::~QVMaterialFresnelLayer_Factory() = default;
