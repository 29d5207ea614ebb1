/*
 * Defines the factory of layered material sequence folders by forwarding its construction to the
 * shared channel-factory template.
 */
#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>

#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>

// Constant initialisation puts the null in place before dynamic start-up code runs, so it cannot
// overwrite an instance made there.
QVLayeredMaterialSequenceFolder_Factory* QVLayeredMaterialSequenceFolder_Factory::_instance = nullptr;

QVLayeredMaterialSequenceFolder_Factory::QVLayeredMaterialSequenceFolder_Factory(const KWUUID& classID,
                                                                                 const KWUUID& parentID,
                                                                                 std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVLayeredMaterialSequenceFolder_Factory::~QVLayeredMaterialSequenceFolder_Factory() = default;
