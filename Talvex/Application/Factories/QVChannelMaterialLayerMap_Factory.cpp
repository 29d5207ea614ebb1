#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>

QVChannelMaterialLayerMap_Factory* QVChannelMaterialLayerMap_Factory::_instance = nullptr;

QVChannelMaterialLayerMap_Factory::QVChannelMaterialLayerMap_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelMaterialLayerMap_Factory::~QVChannelMaterialLayerMap_Factory() = default;
