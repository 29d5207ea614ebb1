/*
 * Passes the IDs and flags for layers-folder channels on to the shared channel-factory base, which
 * does the rest.
 */
#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>

#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>

QVMaterialLayersFolder_Factory* QVMaterialLayersFolder_Factory::_instance = nullptr;

// The varying folder becomes the parent only if the caller passes kParentID.
QVMaterialLayersFolder_Factory::QVMaterialLayersFolder_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialLayersFolder_Factory::~QVMaterialLayersFolder_Factory() = default;
