/*
 * Builds a picker reference whose accepted list contains the footage factory's identifier. Each
 * constructor first lets QVChanSceneNodeRefWithPicker set up the channel, then calls
 * acceptOwnTypes() in its body, because the list it appends to belongs to the base. A new
 * constructor has to make the same call, or its picker lacks the footage identifier.
 */
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanFootageRefWithPicker_Factory.h>

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                       std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanFootageRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(QVFactory* factory, const KWString& name,
                                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

// The parameter is left unnamed because the base is built through its form without a value;
// passing 5.0 or 0.0 gives the same channel.
QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(double /*value*/, const KWString& name, QVChannelFolder* parent,
                                                       std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(QVChanFootageRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(const QVChanFootageRefWithPicker& other, QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

// Taking the prototype's class in the signature selects this overload, but its contents are never
// read. Each call draws a new ID from nextID().
QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(QVFactory* factory,
                                                       const QVChanFootageRefWithPicker& /*prototype*/,
                                                       QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::~QVChanFootageRefWithPicker() = default;

// Appends without looking for an earlier entry: a picker built by name gets one, its clone holds
// two, and a clone of that clone three.
void QVChanFootageRefWithPicker::acceptOwnTypes() { addAcceptedFactoryUUID(kFootageFactoryID); }

QVChannelBase* QVChanFootageRefWithPicker::clone() const { return new QVChanFootageRefWithPicker(*this, nullptr); }
