/*
 * Provides the image-layer enumeration factory's static pointer and special members; its behaviour
 * comes from the base.
 */
#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>

#include <Talvex/Channels/QVChannelEnumLayer.h>

QVChannelEnumLayer_Factory* QVChannelEnumLayer_Factory::_instance = nullptr;

// The caller's flags are forwarded without adding kHidden.
QVChannelEnumLayer_Factory::QVChannelEnumLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelEnumLayer_Factory::~QVChannelEnumLayer_Factory() = default;
