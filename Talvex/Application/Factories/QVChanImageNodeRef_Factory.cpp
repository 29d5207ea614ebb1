/*
 * Defines the factory for image-node references; created channels are QVChanImageNodeRef, while
 * the copy source may be the wider QVChanSceneNodeRef.
 */
#include <Talvex/Application/Factories/QVChanImageNodeRef_Factory.h>

#include <Talvex/Channels/QVChanImageNodeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanImageNodeRef_Factory* QVChanImageNodeRef_Factory::_instance = nullptr;

QVChanImageNodeRef_Factory::QVChanImageNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanImageNodeRef_Factory::~QVChanImageNodeRef_Factory() = default;
