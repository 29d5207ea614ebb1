#include <Talvex/CompositorObject/QVLayeredMaterial.h>

QVLayeredMaterial::QVLayeredMaterial(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVMaterialBase(factory, name, objectID)
{
}

QVLayeredMaterial::QVLayeredMaterial(const QVLayeredMaterial& source, std::uint32_t copyFlags)
    : QVMaterialBase(source, copyFlags)
{
}

QVLayeredMaterial::~QVLayeredMaterial() = default;
