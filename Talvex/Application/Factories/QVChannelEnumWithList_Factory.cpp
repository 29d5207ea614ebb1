/*
 * Defines the non-inline members of the factory for enumerations with an editable list.
 */
#include <Talvex/Application/Factories/QVChannelEnumWithList_Factory.h>

#include <Talvex/Channels/QVChannelEnumWithList.h>

QVChannelEnumWithList_Factory* QVChannelEnumWithList_Factory::_instance = nullptr;

// The values reach the base unaltered, and the factory adds no state of its own.
QVChannelEnumWithList_Factory::QVChannelEnumWithList_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelEnumWithList_Factory::~QVChannelEnumWithList_Factory() = default;
