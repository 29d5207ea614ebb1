/*
 * Implements the blend-mode factory by handing its identity to the channel-factory template.
 */
#include <Talvex/Application/Factories/QVChannelBlendMode_Factory.h>

#include <Talvex/Channels/QVChannelBlendMode.h>

// Stays null through static initialisation, so direct readers must allow for null.
QVChannelBlendMode_Factory* QVChannelBlendMode_Factory::_instance = nullptr;

QVChannelBlendMode_Factory::QVChannelBlendMode_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelBlendMode_Factory::~QVChannelBlendMode_Factory() = default;
