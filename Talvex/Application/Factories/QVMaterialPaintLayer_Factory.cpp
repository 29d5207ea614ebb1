/*
 * Supplies the constructor, destructor and instance pointer of the paint layer factory; creating
 * and copying are left to the base template.
 */
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>

// Constant-initialized, so no start-up code can find it unset.
QVMaterialPaintLayer_Factory* QVMaterialPaintLayer_Factory::_instance = nullptr;

QVMaterialPaintLayer_Factory::QVMaterialPaintLayer_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                           std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVMaterialPaintLayer_Factory::~QVMaterialPaintLayer_Factory() = default;
