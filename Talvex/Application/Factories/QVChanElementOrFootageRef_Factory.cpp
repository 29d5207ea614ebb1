/*
 * Defines the factory for element-or-footage references, which names the scene-node reference
 * factory as its parent, unlike the element-only and footage-only ones.
 */
#include <Talvex/Application/Factories/QVChanElementOrFootageRef_Factory.h>

#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

// Null means not yet made, so test it before direct use.
QVChanElementOrFootageRef_Factory* QVChanElementOrFootageRef_Factory::_instance = nullptr;

QVChanElementOrFootageRef_Factory::QVChanElementOrFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanElementOrFootageRef_Factory::~QVChanElementOrFootageRef_Factory() = default;
