/*
 * Defines the factory for footage references with a picker, whose parent chain runs through the
 * object picker and object manipulator factories to the channel base.
 */
#include <Talvex/Application/Factories/QVChanFootageRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanFootageRefWithPicker.h>

QVChanFootageRefWithPicker_Factory* QVChanFootageRefWithPicker_Factory::_instance = nullptr;

QVChanFootageRefWithPicker_Factory::QVChanFootageRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanFootageRefWithPicker_Factory::~QVChanFootageRefWithPicker_Factory() = default;
