#include <Talvex/Application/Factories/QVChannelImageWithOptions_Factory.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>

QVChannelImageWithOptions_Factory* QVChannelImageWithOptions_Factory::_instance = nullptr;

QVChannelImageWithOptions_Factory::QVChannelImageWithOptions_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelImageWithOptions_Factory::~QVChannelImageWithOptions_Factory() = default;
