#include <Talvex/Application/Factories/QVChannelSceneNode_Factory.h>

#include <Talvex/Channels/QVChannelSceneNode.h>

QVChannelSceneNode_Factory* QVChannelSceneNode_Factory::_instance = nullptr;

QVChannelSceneNode_Factory::QVChannelSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelSceneNode_Factory::~QVChannelSceneNode_Factory() = default;
