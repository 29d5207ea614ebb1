/*
 * Sets up the factory for specular layer sequence folders, leaving creation and copying to the
 * base template.
 */
#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>

// The null is set before any dynamic initializer runs, so a registration made from another file's
// static initializer is not overwritten by this line.
QVMaterialSpecularLayerSequenceFolder_Factory* QVMaterialSpecularLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialSpecularLayerSequenceFolder_Factory::QVMaterialSpecularLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                             const KWUUID& parentID,
                                                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialSpecularLayerSequenceFolder_Factory::~QVMaterialSpecularLayerSequenceFolder_Factory() = default;
