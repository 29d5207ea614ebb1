/*
 * Ties the diffuse sequence folder type to the common channel factory template, which does the
 * creating and copying.
 */
#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>

QVMaterialDiffuseLayerSequenceFolder_Factory* QVMaterialDiffuseLayerSequenceFolder_Factory::_instance = nullptr;

// The identifiers come from the caller; kClassID and kParentID are not substituted here, so
// whoever constructs the factory must pass the right pair.
QVMaterialDiffuseLayerSequenceFolder_Factory::QVMaterialDiffuseLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                           const KWUUID& parentID,
                                                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialDiffuseLayerSequenceFolder_Factory::~QVMaterialDiffuseLayerSequenceFolder_Factory() = default;
