/*
 * Gives the tracker reference factory its instance pointer, constructor and destructor; the
 * channel work itself sits in the base template.
 */
#include <Talvex/Application/Factories/QVChanTrackerMixedRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

QVChanTrackerMixedRefWithPicker_Factory* QVChanTrackerMixedRefWithPicker_Factory::_instance = nullptr;

// The body is empty and doesn't set _instance, so building a factory here doesn't by itself
// publish it.
QVChanTrackerMixedRefWithPicker_Factory::QVChanTrackerMixedRefWithPicker_Factory(const KWUUID& classID,
                                                                                 const KWUUID& parentID,
                                                                                 std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanTrackerMixedRefWithPicker_Factory::~QVChanTrackerMixedRefWithPicker_Factory() = default;
