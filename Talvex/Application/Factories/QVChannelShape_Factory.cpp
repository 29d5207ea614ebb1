#include <Talvex/Application/Factories/QVChannelShape_Factory.h>

#include <Contourkit/QVChannelShape.h>

QVChannelShape_Factory* QVChannelShape_Factory::_instance = nullptr;

QVChannelShape_Factory::QVChannelShape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelShape_Factory::~QVChannelShape_Factory() = default;

QVChannelShape_Factory* getQVChannelShape_FactoryBase()
{
    return QVChannelShape_Factory::getInstance();
}
