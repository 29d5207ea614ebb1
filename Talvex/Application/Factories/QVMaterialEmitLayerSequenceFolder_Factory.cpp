/*
 * Backs the Emit sequence folder factory, which has its own class identifier and instance pointer,
 * shared with neither the Emissive sequence folder factory nor the template's other users.
 */
#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>

QVMaterialEmitLayerSequenceFolder_Factory* QVMaterialEmitLayerSequenceFolder_Factory::_instance = nullptr;

QVMaterialEmitLayerSequenceFolder_Factory::QVMaterialEmitLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                     const KWUUID& parentID,
                                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialEmitLayerSequenceFolder_Factory::~QVMaterialEmitLayerSequenceFolder_Factory() = default;
