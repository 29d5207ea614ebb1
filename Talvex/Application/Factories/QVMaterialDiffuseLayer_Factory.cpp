/*
 * Completes the diffuse layer factory, whose header only forward-declares the layer; the full type
 * is included here for the base template's use.
 */
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>

QVMaterialDiffuseLayer_Factory* QVMaterialDiffuseLayer_Factory::_instance = nullptr;

QVMaterialDiffuseLayer_Factory::QVMaterialDiffuseLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialDiffuseLayer_Factory::~QVMaterialDiffuseLayer_Factory() = default;
