/*
 * Defines the out-of-line parts of the picker-backed shape reference factory: its instance
 * pointer, a constructor that passes everything to the channel-factory template, and its
 * destructor.
 */
#include <Talvex/Application/Factories/QVChanRotoshapeRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>

// Constant initialisation sets this before dynamic initialisers run, so it can't overwrite a
// factory made during start-up.
QVChanRotoshapeRefWithPicker_Factory* QVChanRotoshapeRefWithPicker_Factory::_instance = nullptr;

QVChanRotoshapeRefWithPicker_Factory::QVChanRotoshapeRefWithPicker_Factory(const KWUUID& classID,
                                                                           const KWUUID& parentID,
                                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanRotoshapeRefWithPicker_Factory::~QVChanRotoshapeRefWithPicker_Factory() = default;
