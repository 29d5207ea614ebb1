/*
 * Supplies the instance pointer, constructor and destructor of the factory for scene-node
 * references with a picker, leaving creation and copying to the base template.
 */
#include <Talvex/Application/Factories/QVChanSceneNodeRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

QVChanSceneNodeRefWithPicker_Factory* QVChanSceneNodeRefWithPicker_Factory::_instance = nullptr;

// Both ids and the flags are taken from the caller; kClassID, kParentID and kFlags aren't read
// here.
QVChanSceneNodeRefWithPicker_Factory::QVChanSceneNodeRefWithPicker_Factory(const KWUUID& classID,
                                                                           const KWUUID& parentID,
                                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanSceneNodeRefWithPicker_Factory::~QVChanSceneNodeRefWithPicker_Factory() = default;
