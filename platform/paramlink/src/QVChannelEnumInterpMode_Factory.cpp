#include <paramlink/QVChannelEnumInterpMode_Factory.h>

#include <paramlink/QVChannelEnumInterpMode.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <runtime/Log.h>

QVChannelEnumInterpMode_Factory::QVChannelEnumInterpMode_Factory()
    : QVChannelFactory(QVFactoryIDs::kChannelEnumInterpMode, QVFactoryIDs::kChannelEnum, kHidden)
{
}

// Never called: the factory lives as long as the process (channels made
// anywhere keep pointing at it).
QVChannelEnumInterpMode_Factory::~QVChannelEnumInterpMode_Factory() = default;

QVChannelEnumInterpMode_Factory* QVChannelEnumInterpMode_Factory::getInstance()
{
    static QVChannelEnumInterpMode_Factory* const instance = [] {
        QVFactory* registered = QVFactories::getInstance().findOrAddFactory(
            QVFactoryIDs::kChannelEnumInterpMode, []() -> QVFactory* { return new QVChannelEnumInterpMode_Factory(); });
        if (auto* factory = dynamic_cast<QVChannelEnumInterpMode_Factory*>(registered))
            return factory;
        // Another component registered a different factory under the channel's
        // identifier first. These channels still need a factory that makes them;
        // this one stays out of the registry, which keeps the first.
        rt::Log::warning(
            "QVChannelEnumInterpMode_Factory: the interpolation-mode identifier is registered to another factory; "
            "the channels use an unregistered factory");
        return new QVChannelEnumInterpMode_Factory();
    }();
    return instance;
}

QVChannelBase* QVChannelEnumInterpMode_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelEnumInterpMode(this, name, channelID);
}

QVChannelBase* QVChannelEnumInterpMode_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* channel = dynamic_cast<const QVChannelEnumInterpMode*>(source);
    return channel ? new QVChannelEnumInterpMode(*channel, nullptr) : nullptr;
}

QVChannelBase* QVChannelEnumInterpMode_Factory::createChannelInstance(QVChannelBase* /*source*/)
{
    return nullptr;
}

QVFactoryBase* QVChannelEnumInterpMode_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelEnumInterpMode_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVFactoryBase* QVChannelEnumInterpMode_Factory::createInstance(QVFactoryBase* source)
{
    return createChannelInstance(dynamic_cast<QVChannelBase*>(source));
}
