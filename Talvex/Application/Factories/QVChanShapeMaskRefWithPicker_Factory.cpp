/*
 * Holds the single definition of the shape-mask picker factory's instance pointer, plus the
 * constructor and destructor that tie the class to its base template.
 */
#include <Talvex/Application/Factories/QVChanShapeMaskRefWithPicker_Factory.h>

#include <Talvex/Channels/QVChanShapeMaskRefWithPicker.h>

// The header only declares this static member; without this definition, code using it would fail
// to link.
QVChanShapeMaskRefWithPicker_Factory* QVChanShapeMaskRefWithPicker_Factory::_instance = nullptr;

QVChanShapeMaskRefWithPicker_Factory::QVChanShapeMaskRefWithPicker_Factory(const KWUUID& classID,
                                                                           const KWUUID& parentID,
                                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChanShapeMaskRefWithPicker_Factory::~QVChanShapeMaskRefWithPicker_Factory() = default;
