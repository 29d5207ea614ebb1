#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(const QVMaterialSubstanceLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialSubstanceLayer::~QVMaterialSubstanceLayer() = default;

QVChannelBase* QVMaterialSubstanceLayer::clone() const
{
    return new QVMaterialSubstanceLayer(*this, nullptr);
}
