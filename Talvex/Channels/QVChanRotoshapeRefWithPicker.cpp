/*
 * Builds picker channels that list the shape factory's identifier among those they accept. Each
 * constructor lets the base finish first and then calls acceptOwnTypes() in its body, so whatever
 * list the base made or copied is kept and extended. No candidate test is overridden here; the
 * class steers the choice through that list entry alone.
 */
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanRotoshapeRefWithPicker_Factory.h>

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(const KWString& name, QVChannelFolder* parent,
                                                           std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanRotoshapeRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(QVFactory* factory, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(double /*value*/, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanRotoshapeRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

// The value is unnamed and goes nowhere: passing 5.0 gives the same channel as the form without a
// value.
QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(const QVChanRotoshapeRefWithPicker& other,
                                                           QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    // The base has already copied the list, so this adds to it: a source holding the identifier
    // once gives a copy holding it twice, and a copy of that copy holds it three times.
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(QVFactory* factory,
                                                           const QVChanRotoshapeRefWithPicker& /*prototype*/,
                                                           QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0)
{
    // Nothing was taken from the prototype, so the identifier has to be added here as for any new
    // channel.
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::~QVChanRotoshapeRefWithPicker() = default;

void QVChanRotoshapeRefWithPicker::acceptOwnTypes() { addAcceptedFactoryUUID(kRotoshapeFactoryID); }

// A subclass that does not override this would be cloned as this class and lose its own type.
QVChannelBase* QVChanRotoshapeRefWithPicker::clone() const { return new QVChanRotoshapeRefWithPicker(*this, nullptr); }
