#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>

QVMaterialSpecularLayer::QVMaterialSpecularLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialSpecularLayer::QVMaterialSpecularLayer(const QVMaterialSpecularLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialSpecularLayer::~QVMaterialSpecularLayer() = default;

QVChannelBase* QVMaterialSpecularLayer::clone() const
{
    return new QVMaterialSpecularLayer(*this, nullptr);
}
