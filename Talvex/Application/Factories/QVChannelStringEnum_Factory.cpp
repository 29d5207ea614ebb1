#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>

#include <Talvex/Channels/QVChannelStringEnum.h>

QVChannelStringEnum_Factory* QVChannelStringEnum_Factory::_instance = nullptr;

QVChannelStringEnum_Factory::QVChannelStringEnum_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelStringEnum_Factory::~QVChannelStringEnum_Factory() = default;
