#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>

QVMaterialDiffuseLayer::QVMaterialDiffuseLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialDiffuseLayer::QVMaterialDiffuseLayer(const QVMaterialDiffuseLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialDiffuseLayer::~QVMaterialDiffuseLayer() = default;

QVChannelBase* QVMaterialDiffuseLayer::clone() const
{
    return new QVMaterialDiffuseLayer(*this, nullptr);
}
