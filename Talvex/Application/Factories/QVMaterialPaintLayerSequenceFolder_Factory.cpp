/*
 * Sets up the factory for paint layer sequence folders, which sits below the general layer
 * sequence folder factory through its declared parent ID.
 */
#include <Talvex/Application/Factories/QVMaterialPaintLayerSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>

QVMaterialPaintLayerSequenceFolder_Factory* QVMaterialPaintLayerSequenceFolder_Factory::_instance = nullptr;

// That link is an ID only: the C++ base is QVCoreChannelFactory, so a cast to
// QVMaterialLayerSequenceFolder_Factory would not work.
QVMaterialPaintLayerSequenceFolder_Factory::QVMaterialPaintLayerSequenceFolder_Factory(const KWUUID& classID,
                                                                                       const KWUUID& parentID,
                                                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialPaintLayerSequenceFolder_Factory::~QVMaterialPaintLayerSequenceFolder_Factory() = default;
