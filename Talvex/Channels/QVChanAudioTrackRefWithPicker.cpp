/*
 * Builds scene node pickers that accept two kinds of audio track. The base class sets up the list
 * of accepted factories, and acceptOwnTypes then extends it, so the call sits in each
 * constructor's body, after the base is complete. The constructors differ in whether the factory
 * is the class's own or the caller's, and in whether the base starts from plain arguments or from
 * another picker.
 */
#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanAudioTrackRefWithPicker_Factory.h>

QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(const KWString& name, QVChannelFolder* parent,
                                                             std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanAudioTrackRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(QVFactory* factory, const KWString& name,
                                                             QVChannelFolder* parent, std::uint32_t id,
                                                             std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

// The leading double only selects this overload: 0.0 and 5.0 build the same picker.
QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(double /*value*/, const KWString& name,
                                                             QVChannelFolder* parent, std::uint32_t id,
                                                             std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanAudioTrackRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                             QVChannelFolder* parent, std::uint32_t id,
                                                             std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

// The base copies the source's list before the two identifiers are appended. A fresh picker's 2
// entries become 4 in its copy and 6 in a copy of that copy, so code reading the list must not
// count on unique entries.
QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(const QVChanAudioTrackRefWithPicker& other,
                                                             QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

// The prototype is never read; the new ID comes from nextID, not from it.
QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(QVFactory* factory,
                                                             const QVChanAudioTrackRefWithPicker& /*prototype*/,
                                                             QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0)
{
    acceptOwnTypes();
}

QVChanAudioTrackRefWithPicker::~QVChanAudioTrackRefWithPicker() = default;

void QVChanAudioTrackRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kAudioMasterTrackFactoryID);
    addAcceptedFactoryUUID(kAudioTrackFactoryID);
}

// The null parent leaves the copy outside any folder, so placing it is up to the caller.
QVChannelBase* QVChanAudioTrackRefWithPicker::clone() const { return new QVChanAudioTrackRefWithPicker(*this, nullptr); }
