/*
 * Supplies the constructors and clone() of the general scene-node picker on which typed pickers
 * build. The constructor bodies are empty: the state comes from QVChanObjectRefWithPicker, and
 * nothing is added to the accepted list. A typed subclass such as QVChanRotoshapeRefWithPicker
 * passes in its own factory and extends the list after these constructors return.
 */
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRefWithPicker_Factory.h>

QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(const KWString& name, QVChannelFolder* parent,
                                                           std::uint32_t id, std::uint64_t flags)
    : QVChanObjectRefWithPicker(QVChanSceneNodeRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
}

// The form a subclass uses to pass its own factory, so that the channel is not tied to this
// class's one.
QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(QVFactory* factory, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanObjectRefWithPicker(factory, name, parent, id, flags)
{
}

QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(double /*value*/, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanObjectRefWithPicker(QVChanSceneNodeRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
}

// The value is dropped before the base is reached, so it sets neither a default nor a target.
QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanObjectRefWithPicker(factory, name, parent, id, flags)
{
}

QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectRefWithPicker(factory, name, id)
{
}

// Adds nothing to what the base copies; any repeated identifier in a typed copy comes from the
// subclass's own constructor body.
QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(const QVChanSceneNodeRefWithPicker& other,
                                                           QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(other, parent)
{
}

// Takes a newly drawn ID instead of the prototype's, so the two channels stay distinct.
QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(QVFactory* factory,
                                                           const QVChanSceneNodeRefWithPicker& /*prototype*/,
                                                           QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0)
{
}

QVChanSceneNodeRefWithPicker::~QVChanSceneNodeRefWithPicker() = default;

// Names this class outright, so each typed subclass needs its own override to keep its type when
// cloned.
QVChannelBase* QVChanSceneNodeRefWithPicker::clone() const { return new QVChanSceneNodeRefWithPicker(*this, nullptr); }
