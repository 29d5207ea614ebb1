#include <paramlink/QVChannelFolder_Factory.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <runtime/Log.h>

QVChannelFolder_Factory::QVChannelFolder_Factory()
    : QVChannelFactory(QVFactoryIDs::kChannelFolder, QVFactoryIDs::kChannelFolderParent, kHidden)
{
}

// Never called: the factory lives as long as the process (channels made
// anywhere keep pointing at it).
QVChannelFolder_Factory::~QVChannelFolder_Factory() = default;

QVChannelFolder_Factory* QVChannelFolder_Factory::getInstance()
{
    static QVChannelFolder_Factory* const instance = [] {
        QVFactory* registered = QVFactories::getInstance().findOrAddFactory(
            QVFactoryIDs::kChannelFolder, []() -> QVFactory* { return new QVChannelFolder_Factory(); });
        if (auto* factory = dynamic_cast<QVChannelFolder_Factory*>(registered))
            return factory;
        // Another component registered a different factory under the folder's
        // identifier first. Folders still need a factory that makes folders;
        // this one stays out of the registry, which keeps the first.
        rt::Log::warning("QVChannelFolder_Factory: the folder identifier is registered to another factory; "
                         "folders use an unregistered folder factory");
        return new QVChannelFolder_Factory();
    }();
    return instance;
}

QVChannelBase* QVChannelFolder_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelFolder(this, name, nullptr, channelID, 0);
}

QVChannelBase* QVChannelFolder_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/)
{
    const auto* folder = dynamic_cast<const QVChannelFolder*>(source);
    return folder ? new QVChannelFolder(*folder, nullptr) : nullptr;
}

QVChannelBase* QVChannelFolder_Factory::createChannelInstance(QVChannelBase* /*source*/)
{
    return nullptr;
}

QVFactoryBase* QVChannelFolder_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelFolder_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVFactoryBase* QVChannelFolder_Factory::createInstance(QVFactoryBase* source)
{
    return createChannelInstance(dynamic_cast<QVChannelBase*>(source));
}
