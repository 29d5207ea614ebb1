/*
 * Defines the light shadow folder factory as a thin layer over the shared channel-factory
 * template.
 */
#include <Talvex/Application/Factories/QVFolderLightShadow_Factory.h>

#include <Talvex/CompositorObject/QVFolderLightShadow.h>

// Constant initialisation: the null is in place before any start-up code runs.
QVFolderLightShadow_Factory* QVFolderLightShadow_Factory::_instance = nullptr;

QVFolderLightShadow_Factory::QVFolderLightShadow_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVFolderLightShadow_Factory::~QVFolderLightShadow_Factory() = default;
