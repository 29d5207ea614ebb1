#include <Talvex/Application/Factories/QVChannelObjectRoot_Factory.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

QVChannelObjectRoot_Factory* QVChannelObjectRoot_Factory::_instance = nullptr;

QVChannelObjectRoot_Factory::QVChannelObjectRoot_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelObjectRoot_Factory::~QVChannelObjectRoot_Factory() = default;
