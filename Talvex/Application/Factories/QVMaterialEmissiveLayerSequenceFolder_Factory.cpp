/*
 * Backs the emissive sequence folder factory, which is separate from the Emit one: the two have
 * different class identifiers but the same parent identifier.
 */
#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>

// Starts null by constant initialisation, so the pointer can already be tested while other files'
// static objects are being constructed.
QVMaterialEmissiveLayerSequenceFolder_Factory* QVMaterialEmissiveLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialEmissiveLayerSequenceFolder_Factory::QVMaterialEmissiveLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                             const KWUUID& parentID,
                                                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialEmissiveLayerSequenceFolder_Factory::~QVMaterialEmissiveLayerSequenceFolder_Factory() = default;
