/*
 * Defines the behaviour-root factory's instance pointer and its forwarding constructor and
 * destructor.
 */
#include <Talvex/Application/Factories/QVChannelBehaviorRoot_Factory.h>

#include <Talvex/Channels/QVChannelBehaviorRoot.h>

QVChannelBehaviorRoot_Factory* QVChannelBehaviorRoot_Factory::_instance = nullptr;

// Class and parent ids share one type, so swapping them would still compile.
QVChannelBehaviorRoot_Factory::QVChannelBehaviorRoot_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelBehaviorRoot_Factory::~QVChannelBehaviorRoot_Factory() = default;
