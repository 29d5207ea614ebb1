/*
 * Defines the factory for camera reference channels with a picker, filed directly under the
 * channel base rather than under the object picker factory.
 */
#include <Talvex/Application/Factories/QVChanCameraRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanCameraRefWithPicker.h>

// Starts null by constant initialization, before any dynamic initializer runs.
QVChanCameraRefWithPicker_Factory* QVChanCameraRefWithPicker_Factory::_instance = nullptr;

QVChanCameraRefWithPicker_Factory::QVChanCameraRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanCameraRefWithPicker_Factory::~QVChanCameraRefWithPicker_Factory() = default;
