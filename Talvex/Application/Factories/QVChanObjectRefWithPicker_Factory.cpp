/*
 * Defines the factory for object references with a picker; its class ID is repeated as the footage
 * picker factory's parent, so both must stay equal.
 */
#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

QVChanObjectRefWithPicker_Factory* QVChanObjectRefWithPicker_Factory::_instance = nullptr;

QVChanObjectRefWithPicker_Factory::QVChanObjectRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanObjectRefWithPicker_Factory::~QVChanObjectRefWithPicker_Factory() = default;
