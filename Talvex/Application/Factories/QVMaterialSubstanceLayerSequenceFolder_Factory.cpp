/*
 * Sets up the factory for substance layer sequence folders, with its behaviour inherited from the
 * base template.
 */
#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>

// Each factory class needs its own pointer: sharing one with the parent-ID factory would let one
// registration replace the other.
QVMaterialSubstanceLayerSequenceFolder_Factory* QVMaterialSubstanceLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialSubstanceLayerSequenceFolder_Factory::QVMaterialSubstanceLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                               const KWUUID& parentID,
                                                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialSubstanceLayerSequenceFolder_Factory::~QVMaterialSubstanceLayerSequenceFolder_Factory() = default;
