/*
 * Completes the retime enumeration factory with its instance pointer, constructor and destructor.
 */
#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>

#include <Talvex/Channels/QVChannelEnumRetime.h>

QVChannelEnumRetime_Factory* QVChannelEnumRetime_Factory::_instance = nullptr;

// Nothing is checked or changed before the ids and flags reach the base.
QVChannelEnumRetime_Factory::QVChannelEnumRetime_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelEnumRetime_Factory::~QVChannelEnumRetime_Factory() = default;
