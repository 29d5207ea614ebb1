/*
 * Builds the factory whose class ID the paint, specular and substance sequence factories declare
 * as their parent.
 */
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

QVMaterialLayerSequenceFolder_Factory* QVMaterialLayerSequenceFolder_Factory::_instance = nullptr;

// Both IDs come from the caller; the header's kClassID, on which those three factories' kParentID
// depends, is not read here.
QVMaterialLayerSequenceFolder_Factory::QVMaterialLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                             const KWUUID& parentID,
                                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialLayerSequenceFolder_Factory::~QVMaterialLayerSequenceFolder_Factory() = default;
