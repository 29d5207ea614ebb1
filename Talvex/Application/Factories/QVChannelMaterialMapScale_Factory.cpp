#include <Talvex/Application/Factories/QVChannelMaterialMapScale_Factory.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>

QVChannelMaterialMapScale_Factory* QVChannelMaterialMapScale_Factory::_instance = nullptr;

QVChannelMaterialMapScale_Factory::QVChannelMaterialMapScale_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                     std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVChannelMaterialMapScale_Factory::~QVChannelMaterialMapScale_Factory() = default;
