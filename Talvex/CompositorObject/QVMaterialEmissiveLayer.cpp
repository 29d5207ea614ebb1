#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>

QVMaterialEmissiveLayer::QVMaterialEmissiveLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialEmissiveLayer::QVMaterialEmissiveLayer(const QVMaterialEmissiveLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialEmissiveLayer::~QVMaterialEmissiveLayer() = default;

QVChannelBase* QVMaterialEmissiveLayer::clone() const
{
    return new QVMaterialEmissiveLayer(*this, nullptr);
}
