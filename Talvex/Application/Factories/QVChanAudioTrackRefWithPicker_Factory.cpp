/*
 * Defines the factory for audio-track reference channels with a picker; QVCoreChannelFactory does
 * the creating and copying.
 */
#include <Talvex/Application/Factories/QVChanAudioTrackRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>

QVChanAudioTrackRefWithPicker_Factory* QVChanAudioTrackRefWithPicker_Factory::_instance = nullptr;

// Does not read kClassID, kParentID or kFlags itself: whoever makes the instance passes them in.
QVChanAudioTrackRefWithPicker_Factory::QVChanAudioTrackRefWithPicker_Factory(const KWUUID& classID,
                                                                             const KWUUID& parentID,
                                                                             std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanAudioTrackRefWithPicker_Factory::~QVChanAudioTrackRefWithPicker_Factory() = default;
