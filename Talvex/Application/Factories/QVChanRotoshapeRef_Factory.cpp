/*
 * Anchors the shape reference factory's instance pointer, constructor and destructor, with both
 * channel types named in its template arguments included in full.
 */
#include <Talvex/Application/Factories/QVChanRotoshapeRef_Factory.h>

#include <Talvex/Channels/QVChanRotoshapeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanRotoshapeRef_Factory* QVChanRotoshapeRef_Factory::_instance = nullptr;

// The base's injected class name stands for all three template arguments.
QVChanRotoshapeRef_Factory::QVChanRotoshapeRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanRotoshapeRef_Factory::~QVChanRotoshapeRef_Factory() = default;
