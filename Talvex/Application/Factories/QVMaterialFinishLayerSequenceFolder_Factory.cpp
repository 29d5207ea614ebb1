/*
 * Connects the finish sequence folder type to the channel factory template and defines the pointer
 * through which its one instance is reached.
 */
#include <Talvex/Application/Factories/QVMaterialFinishLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>

QVMaterialFinishLayerSequenceFolder_Factory* QVMaterialFinishLayerSequenceFolder_Factory::_instance = nullptr;

// Takes identifiers and flags as parameters, so the header's constants apply only if the caller
// passes them.
QVMaterialFinishLayerSequenceFolder_Factory::QVMaterialFinishLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                         const KWUUID& parentID,
                                                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialFinishLayerSequenceFolder_Factory::~QVMaterialFinishLayerSequenceFolder_Factory() = default;
