/*
 * Provides the dimension enumeration factory's instance pointer, constructor and destructor on top
 * of the shared template.
 */
#include <Talvex/Application/Factories/QVChannelEnumDimension_Factory.h>

#include <Talvex/Channels/QVChannelEnumDimension.h>

// One definition serves the whole program, so it belongs outside the header.
QVChannelEnumDimension_Factory* QVChannelEnumDimension_Factory::_instance = nullptr;

QVChannelEnumDimension_Factory::QVChannelEnumDimension_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelEnumDimension_Factory::~QVChannelEnumDimension_Factory() = default;
