#include <Talvex/Application/Factories/QVChannelRetimeFrame_Factory.h>

#include <Talvex/Channels/QVChannelRetimeFrame.h>

QVChannelRetimeFrame_Factory* QVChannelRetimeFrame_Factory::_instance = nullptr;

QVChannelRetimeFrame_Factory::QVChannelRetimeFrame_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelRetimeFrame_Factory::~QVChannelRetimeFrame_Factory() = default;
