/*
 * Defines the factory for footage references, which copies from any scene-node reference yet has
 * the channel base as its parent.
 */
#include <Talvex/Application/Factories/QVChanFootageRef_Factory.h>

#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanFootageRef_Factory* QVChanFootageRef_Factory::_instance = nullptr;

QVChanFootageRef_Factory::QVChanFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanFootageRef_Factory::~QVChanFootageRef_Factory() = default;
