/*
 * Implements the font channel factory's instance pointer, constructor and destructor over the
 * shared template.
 */
#include <Talvex/Application/Factories/QVChannelFont_Factory.h>

#include <Talvex/Channels/QVChannelFont.h>

QVChannelFont_Factory* QVChannelFont_Factory::_instance = nullptr;

QVChannelFont_Factory::QVChannelFont_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

// Adds no cleanup and leaves _instance as it was.
QVChannelFont_Factory::~QVChannelFont_Factory() = default;
