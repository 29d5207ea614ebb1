#include <Talvex/Application/Factories/QVChannelShape_Factory.h>

#include <Contourkit/QVChannelShape.h>

QVChannelShape_Factory* QVChannelShape_Factory::_instance = nullptr;

namespace {

// Shape channels made before the start-up registration find this factory
// through the shapes framework, so that both share the one instance.
QVFactory* makeShapeChannelFactory()
{
    return QVChannelShape_Factory::getInstance();
}

[[maybe_unused]] const bool gFactoryMakerInstalled = (QVChannelShape::setFactoryMaker(&makeShapeChannelFactory), true);

} // namespace

QVChannelShape_Factory::QVChannelShape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelShape_Factory::~QVChannelShape_Factory() = default;

QVChannelShape_Factory* getQVChannelShape_FactoryBase()
{
    return QVChannelShape_Factory::getInstance();
}
