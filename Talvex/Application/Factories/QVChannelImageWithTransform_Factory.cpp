#include <Talvex/Application/Factories/QVChannelImageWithTransform_Factory.h>

#include <Talvex/Channels/QVChannelImageWithTransform.h>

QVChannelImageWithTransform_Factory* QVChannelImageWithTransform_Factory::_instance = nullptr;

QVChannelImageWithTransform_Factory::QVChannelImageWithTransform_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                         std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelImageWithTransform_Factory::~QVChannelImageWithTransform_Factory() = default;
