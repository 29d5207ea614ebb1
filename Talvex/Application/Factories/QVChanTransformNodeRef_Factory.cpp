/*
 * Implements the transform-node reference factory, whose template arguments pair the channel it
 * makes with the wider scene-node type it copies from.
 */
#include <Talvex/Application/Factories/QVChanTransformNodeRef_Factory.h>

#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

QVChanTransformNodeRef_Factory* QVChanTransformNodeRef_Factory::_instance = nullptr;

// Arguments go to the base in the order class, parent, flags.
QVChanTransformNodeRef_Factory::QVChanTransformNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanTransformNodeRef_Factory::~QVChanTransformNodeRef_Factory() = default;
