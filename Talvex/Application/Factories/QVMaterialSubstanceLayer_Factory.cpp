/*
 * Forwards the substance layer factory's identity to the channel-factory base and holds its
 * instance pointer.
 */
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

QVMaterialSubstanceLayer_Factory* QVMaterialSubstanceLayer_Factory::_instance = nullptr;

QVMaterialSubstanceLayer_Factory::QVMaterialSubstanceLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                   std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

// Defaulted here rather than in the header, so the destructor is compiled where the layer type is
// complete.
QVMaterialSubstanceLayer_Factory::~QVMaterialSubstanceLayer_Factory() = default;
