/*
 * Defines the singleton pointer and hands the constructor's arguments unchanged to the shared
 * channel-factory template, with the folder type included because the header only forward-declares
 * it.
 */
#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>

#include <Talvex/CompositorObject/QVFolderElementShadows.h>

QVFolderElementShadows_Factory* QVFolderElementShadows_Factory::_instance = nullptr;

QVFolderElementShadows_Factory::QVFolderElementShadows_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVFolderElementShadows_Factory::~QVFolderElementShadows_Factory() = default;
