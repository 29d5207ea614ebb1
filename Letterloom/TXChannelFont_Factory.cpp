/*
 * Holds the single factory for font channels, made through the base class on the first getInstance
 * call and reached through _instance from then on.
 */
#include <Letterloom/TXChannelFont_Factory.h>

#include <Letterloom/TXChannelFont.h>

#include <mutex>

TXChannelFont_Factory* TXChannelFont_Factory::_instance = nullptr;

TXChannelFont_Factory* TXChannelFont_Factory::getInstance()
{
    static std::once_flag made;
    // The pointer is read after call_once returns, so a thread that lost the race still sees the
    // finished setup.
    std::call_once(made, [] { QVCoreChannelFactory::getInstance(); });
    return _instance;
}

TXChannelFont_Factory::TXChannelFont_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

TXChannelFont_Factory::~TXChannelFont_Factory()
{
    // The comparison keeps a second factory's destruction from clearing the pointer to the
    // registered one.
    if (_instance == this)
        _instance = nullptr;
}

QVFactoryBase* TXChannelFont_Factory::createInstance(QVFactoryBase* /*source*/)
{
    return nullptr;
}

QVChannelBase* TXChannelFont_Factory::createChannelInstance(QVChannelBase* /*source*/)
{
    return nullptr;
}
