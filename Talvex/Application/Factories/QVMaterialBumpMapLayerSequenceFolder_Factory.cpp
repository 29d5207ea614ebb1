/*
 * Holds the non-inline parts of the bump map sequence folder factory; creating and copying come
 * from the QVCoreChannelFactory base.
 */
#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>

// Null is a constant initialiser, set before dynamic initialisers run, so it can't overwrite a
// factory registered during start-up.
QVMaterialBumpMapLayerSequenceFolder_Factory* QVMaterialBumpMapLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialBumpMapLayerSequenceFolder_Factory::QVMaterialBumpMapLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                           const KWUUID& parentID,
                                                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialBumpMapLayerSequenceFolder_Factory::~QVMaterialBumpMapLayerSequenceFolder_Factory() = default;
