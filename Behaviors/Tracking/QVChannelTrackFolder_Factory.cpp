/*
 * Makes track folder channels for a factory registry, which holds one shared factory under
 * kClassID; the generic create and copy calls forward to the channel versions, and both instance
 * calls return null.
 */
#include "QVChannelTrackFolder_Factory.h"

#include "QVChannelTrackFolder.h"

#include <paramlink/QVFactories.h>

QVChannelTrackFolder_Factory::QVChannelTrackFolder_Factory() : QVChannelFactory(kClassID, kParentID, 1) {}

QVChannelTrackFolder_Factory::~QVChannelTrackFolder_Factory() = default;

QVChannelTrackFolder_Factory* QVChannelTrackFolder_Factory::getInstance()
{
    static QVChannelTrackFolder_Factory* const instance = [] {
        QVFactory* factory = QVFactories::getInstance().findOrAddFactory(
            kClassID, []() -> QVFactory* { return new QVChannelTrackFolder_Factory(); });
        // If another type of factory is already registered under kClassID, this cast gives null,
        // and the static keeps that null for later calls.
        return dynamic_cast<QVChannelTrackFolder_Factory*>(factory);
    }();
    return instance;
}

QVFactoryBase* QVChannelTrackFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelTrackFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVFactoryBase* QVChannelTrackFolder_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVChannelBase* QVChannelTrackFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelTrackFolder(this, name, channelID);
}

QVChannelBase* QVChannelTrackFolder_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t)
{
    const auto* folder = dynamic_cast<const QVChannelTrackFolder*>(source);
    // A null source, or a channel that is not a track folder, gives null here. The copy starts
    // with a null second argument.
    return folder ? new QVChannelTrackFolder(*folder, nullptr) : nullptr;
}

QVChannelBase* QVChannelTrackFolder_Factory::createChannelInstance(QVChannelBase*) { return nullptr; }
