#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>

QVMaterialDistressLayer::QVMaterialDistressLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialDistressLayer::QVMaterialDistressLayer(const QVMaterialDistressLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialDistressLayer::~QVMaterialDistressLayer() = default;

QVChannelBase* QVMaterialDistressLayer::clone() const
{
    return new QVMaterialDistressLayer(*this, nullptr);
}
