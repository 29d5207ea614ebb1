/*
 * Defines the factory for references to any object, whose class ID the object picker factory names
 * as its parent; change the two together.
 */
#include <Talvex/Application/Factories/QVChanObjectManipRef_Factory.h>

#include <Talvex/Channels/QVChanObjectManipRef.h>

QVChanObjectManipRef_Factory* QVChanObjectManipRef_Factory::_instance = nullptr;

QVChanObjectManipRef_Factory::QVChanObjectManipRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanObjectManipRef_Factory::~QVChanObjectManipRef_Factory() = default;
