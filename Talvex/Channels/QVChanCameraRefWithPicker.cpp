/*
 * Builds scene node pickers that accept cameras, through one extra entry in the base class's list
 * of accepted factories. Every constructor ends by adding that entry, whichever factory, arguments
 * or source picker the base was built from. Cloning runs through the copying constructor and so
 * adds it as well.
 */
#include <Talvex/Channels/QVChanCameraRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanCameraRefWithPicker_Factory.h>

QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                     std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanCameraRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

// The number is dropped, and the result matches the overload without it.
QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(double /*value*/, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanCameraRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                     QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

// Appending follows the base's copy, so the camera identifier is added even when the source's list
// already has it: 1 entry becomes 2, and cloning that copy gives 3.
QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(const QVChanCameraRefWithPicker& other, QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

// Serves as a fresh start, not a copy: the name is empty, the flags are 0 and the ID is newly
// drawn, whatever the prototype holds.
QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(QVFactory* factory, const QVChanCameraRefWithPicker& /*prototype*/,
                                                     QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0)
{
    acceptOwnTypes();
}

QVChanCameraRefWithPicker::~QVChanCameraRefWithPicker() = default;

// A new constructor must call this too, or its pickers lack the camera entry.
void QVChanCameraRefWithPicker::acceptOwnTypes() { addAcceptedFactoryUUID(kCameraFactoryID); }

QVChannelBase* QVChanCameraRefWithPicker::clone() const { return new QVChanCameraRefWithPicker(*this, nullptr); }
