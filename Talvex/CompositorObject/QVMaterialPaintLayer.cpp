#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>

QVMaterialPaintLayer::QVMaterialPaintLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialPaintLayer::QVMaterialPaintLayer(const QVMaterialPaintLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialPaintLayer::~QVMaterialPaintLayer() = default;

QVChannelBase* QVMaterialPaintLayer::clone() const
{
    return new QVMaterialPaintLayer(*this, nullptr);
}
