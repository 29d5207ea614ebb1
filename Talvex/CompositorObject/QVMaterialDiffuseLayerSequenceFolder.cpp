#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>

QVMaterialDiffuseLayerSequenceFolder::QVMaterialDiffuseLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                           std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialDiffuseLayerSequenceFolder::QVMaterialDiffuseLayerSequenceFolder(
    const QVMaterialDiffuseLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialDiffuseLayerSequenceFolder::~QVMaterialDiffuseLayerSequenceFolder() = default;

QVChannelBase* QVMaterialDiffuseLayerSequenceFolder::clone() const
{
    return new QVMaterialDiffuseLayerSequenceFolder(*this, nullptr);
}
