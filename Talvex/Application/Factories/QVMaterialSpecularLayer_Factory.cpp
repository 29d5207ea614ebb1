/*
 * Connects the specular layer type to the common channel factory by forwarding the identifiers and
 * flags unchanged.
 */
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>

QVMaterialSpecularLayer_Factory* QVMaterialSpecularLayer_Factory::_instance = nullptr;

// Nothing in this body stores the new object in _instance, so constructing a factory directly does
// not register it here.
QVMaterialSpecularLayer_Factory::QVMaterialSpecularLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialSpecularLayer_Factory::~QVMaterialSpecularLayer_Factory() = default;
