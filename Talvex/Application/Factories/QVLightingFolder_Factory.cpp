/*
 * Defines the lighting folder factory's shared pointer and its constructor, which hands the
 * caller's identifiers and flags to the channel factory template unchanged.
 */
#include <Talvex/Application/Factories/QVLightingFolder_Factory.h>

#include <Talvex/CompositorObject/QVLightingFolder.h>

QVLightingFolder_Factory* QVLightingFolder_Factory::_instance = nullptr;

QVLightingFolder_Factory::QVLightingFolder_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                   std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVLightingFolder_Factory::~QVLightingFolder_Factory() = default;
