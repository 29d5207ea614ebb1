/*
 * Holds the out-of-line members of the Fresnel sequence folder factory, which differs from its
 * siblings in the type made and the class identifier.
 */
#include <Talvex/Application/Factories/QVMaterialFresnelLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>

// The factory type is also a template argument of its own base, which lets shared code work with
// this pointer rather than a sibling's.
QVMaterialFresnelLayerSequenceFolder_Factory* QVMaterialFresnelLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialFresnelLayerSequenceFolder_Factory::QVMaterialFresnelLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                           const KWUUID& parentID,
                                                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialFresnelLayerSequenceFolder_Factory::~QVMaterialFresnelLayerSequenceFolder_Factory() = default;
