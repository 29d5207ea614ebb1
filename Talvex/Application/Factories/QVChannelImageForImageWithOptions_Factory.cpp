/*
 * Defines the instance pointer, constructor and destructor of the factory for image channels with
 * options, built on the common channel-factory template.
 */
#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>

#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>

QVChannelImageForImageWithOptions_Factory* QVChannelImageForImageWithOptions_Factory::_instance = nullptr;

// Construction only initialises the base with the caller's ids and flags; storing the result in
// _instance is not done in this body.
QVChannelImageForImageWithOptions_Factory::QVChannelImageForImageWithOptions_Factory(const KWUUID& classID,
                                                                                     const KWUUID& parentID,
                                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelImageForImageWithOptions_Factory::~QVChannelImageForImageWithOptions_Factory() = default;
