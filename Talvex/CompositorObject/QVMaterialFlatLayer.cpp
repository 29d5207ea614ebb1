#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>

QVMaterialFlatLayer::QVMaterialFlatLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialFlatLayer::QVMaterialFlatLayer(const QVMaterialFlatLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialFlatLayer::~QVMaterialFlatLayer() = default;

QVChannelBase* QVMaterialFlatLayer::clone() const
{
    return new QVMaterialFlatLayer(*this, nullptr);
}
