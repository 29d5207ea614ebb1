/*
 * Defines the affected-nodes factory and a free function that hands out its singleton.
 */
#include <Talvex/Application/Factories/QVChannelAffectedNodes_Factory.h>

#include <Talvex/Channels/QVChannelAffectedNodes.h>

QVChannelAffectedNodes_Factory* QVChannelAffectedNodes_Factory::_instance = nullptr;

QVChannelAffectedNodes_Factory::QVChannelAffectedNodes_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelAffectedNodes_Factory::~QVChannelAffectedNodes_Factory() = default;

QVChannelAffectedNodes_Factory* getQVChannelAffectedNodes_FactoryBase()
{
    // Goes through getInstance rather than reading _instance, which may still be null, so callers
    // needn't wait for start-up registration.
    return QVChannelAffectedNodes_Factory::getInstance();
}
