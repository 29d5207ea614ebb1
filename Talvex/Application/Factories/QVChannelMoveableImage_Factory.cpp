#include <Talvex/Application/Factories/QVChannelMoveableImage_Factory.h>

#include <Talvex/Channels/QVChannelMoveableImage.h>

QVChannelMoveableImage_Factory* QVChannelMoveableImage_Factory::_instance = nullptr;

QVChannelMoveableImage_Factory::QVChannelMoveableImage_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelMoveableImage_Factory::~QVChannelMoveableImage_Factory() = default;
