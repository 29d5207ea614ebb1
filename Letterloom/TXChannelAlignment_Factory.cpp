/*
 * Keeps the one factory pointer for alignment channels: getInstance has the base class set things
 * up once and then hands out _instance, and the destructor withdraws it.
 */
#include <Letterloom/TXChannelAlignment_Factory.h>

#include <Letterloom/TXChannelAlignment.h>

#include <mutex>

TXChannelAlignment_Factory* TXChannelAlignment_Factory::_instance = nullptr;

TXChannelAlignment_Factory* TXChannelAlignment_Factory::getInstance()
{
    static std::once_flag made;
    // Threads arriving together wait here until the first has finished, so none of them reads
    // _instance halfway through the setup.
    std::call_once(made, [] { QVCoreChannelFactory::getInstance(); });
    return _instance;
}

TXChannelAlignment_Factory::TXChannelAlignment_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

TXChannelAlignment_Factory::~TXChannelAlignment_Factory()
{
    // Only the registered factory clears the pointer; destroying another one leaves it in place.
    if (_instance == this)
        _instance = nullptr;
}

QVFactoryBase* TXChannelAlignment_Factory::createInstance(QVFactoryBase* /*source*/)
{
    return nullptr;
}

QVChannelBase* TXChannelAlignment_Factory::createChannelInstance(QVChannelBase* /*source*/)
{
    return nullptr;
}
