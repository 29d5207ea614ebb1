/*
 * Implements the scene-node reference factory as a thin shell over the channel-factory template,
 * which gets the ids and flags unchanged.
 */
#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>

#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanSceneNodeRef_Factory* QVChanSceneNodeRef_Factory::_instance = nullptr;

QVChanSceneNodeRef_Factory::QVChanSceneNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

// Defaulted out of line, so including the header doesn't define it.
QVChanSceneNodeRef_Factory::~QVChanSceneNodeRef_Factory() = default;
