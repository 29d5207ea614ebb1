#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>

QVMaterialFresnelLayer::QVMaterialFresnelLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialFresnelLayer::QVMaterialFresnelLayer(const QVMaterialFresnelLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialFresnelLayer::~QVMaterialFresnelLayer() = default;

QVChannelBase* QVMaterialFresnelLayer::clone() const
{
    return new QVMaterialFresnelLayer(*this, nullptr);
}
