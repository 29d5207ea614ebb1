/*
 * Forwards the generic factory calls to the material ones, narrowing source objects to
 * QVMaterialBase.
 */
#include <Talvex/Application/QVMaterialFactory.h>

#include <Talvex/CompositorObject/QVMaterialBase.h>

QVMaterialFactory::~QVMaterialFactory() = default;

QVFactoryBase* QVMaterialFactory::create(const KWString& name, std::uint32_t objectID)
{
    return createMaterial(name, objectID);
}

QVFactoryBase* QVMaterialFactory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    // A source that is null or not a material arrives as null, so implementations must expect
    // that.
    return createMaterialCopy(dynamic_cast<QVMaterialBase*>(source), copyFlags);
}

QVFactoryBase* QVMaterialFactory::createInstance(QVFactoryBase* source)
{
    return createMaterialInstance(dynamic_cast<QVMaterialBase*>(source));
}
