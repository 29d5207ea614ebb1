/*
 * Holds the one definition of the distress sequence folder factory's static pointer, along with
 * its constructor and destructor.
 */
#include <Talvex/Application/Factories/QVMaterialDistressLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>

QVMaterialDistressLayerSequenceFolder_Factory* QVMaterialDistressLayerSequenceFolder_Factory::_instance = nullptr;

// Adds no state or steps of its own: both identifiers and the flags go straight to the base, so
// behaviour shared with the sibling factories is changed there.
QVMaterialDistressLayerSequenceFolder_Factory::QVMaterialDistressLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                             const KWUUID& parentID,
                                                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialDistressLayerSequenceFolder_Factory::~QVMaterialDistressLayerSequenceFolder_Factory() = default;
