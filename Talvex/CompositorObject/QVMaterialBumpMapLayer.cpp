#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>

QVMaterialBumpMapLayer::QVMaterialBumpMapLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialBumpMapLayer::QVMaterialBumpMapLayer(const QVMaterialBumpMapLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialBumpMapLayer::~QVMaterialBumpMapLayer() = default;

QVChannelBase* QVMaterialBumpMapLayer::clone() const
{
    return new QVMaterialBumpMapLayer(*this, nullptr);
}
