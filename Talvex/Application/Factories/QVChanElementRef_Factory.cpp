/*
 * Defines the factory for element references; both channel headers are included because the base
 * template takes QVChanSceneNodeRef as its copy source type.
 */
#include <Talvex/Application/Factories/QVChanElementRef_Factory.h>

#include <Talvex/Channels/QVChanElementRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanElementRef_Factory* QVChanElementRef_Factory::_instance = nullptr;

QVChanElementRef_Factory::QVChanElementRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanElementRef_Factory::~QVChanElementRef_Factory() = default;
