#include <paramlink/QVChannelFactory.h>

QVChannelFactory::QVChannelFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags)
{
}

QVChannelFactory::~QVChannelFactory() = default;

// Channel objects convert to QVFactoryBase only where the channel classes
// are known; the base cannot forward create to createChannel and answers
// null for both, as QVFactoryBase's creators do.

QVFactoryBase* QVChannelFactory::create(const KWString&, std::uint32_t)
{
    return nullptr;
}

QVFactoryBase* QVChannelFactory::createCopy(QVFactoryBase*, std::uint32_t)
{
    return nullptr;
}

QVFactoryBase* QVChannelFactory::createInstance(QVFactoryBase*)
{
    return nullptr;
}

KWString QVChannelFactory::description() const
{
    // Not looked up in a string table: every channel type shows this word.
    return "Channel";
}

KWString QVChannelFactory::unlocalizedDescription() const
{
    return description();
}

KWString QVChannelFactory::manufacturer() const
{
    return "Orvane";
}

int QVChannelFactory::version() const
{
    return 1;
}

int QVChannelFactory::revision() const
{
    return 0;
}

KWString QVChannelFactory::getCategoryName() const
{
    return {};
}

KWString QVChannelFactory::getEnglishCategoryName() const
{
    return {};
}

const char* QVChannelFactory::getBundleID() const
{
    return "";
}

KWString QVChannelFactory::getIconNameInternal() const
{
    return {};
}

KWString QVChannelFactory::getIconNameBWInternal() const
{
    return {};
}

std::uint32_t QVChannelFactory::getIconIDInternal() const
{
    return 0xFFFFFFFFu;
}

KWString QVChannelFactory::getLibraryIconNameInternal() const
{
    return {};
}

QVChannelBase* QVChannelFactory::createChannel(const KWString&, std::uint32_t)
{
    return nullptr;
}

QVChannelBase* QVChannelFactory::createChannelCopy(QVChannelBase*, std::uint32_t)
{
    return nullptr;
}

QVChannelBase* QVChannelFactory::createChannelInstance(QVChannelBase*)
{
    return nullptr;
}
