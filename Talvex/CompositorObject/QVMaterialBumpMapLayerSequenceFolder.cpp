#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>

QVMaterialBumpMapLayerSequenceFolder::QVMaterialBumpMapLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                           std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialBumpMapLayerSequenceFolder::QVMaterialBumpMapLayerSequenceFolder(
    const QVMaterialBumpMapLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialBumpMapLayerSequenceFolder::~QVMaterialBumpMapLayerSequenceFolder() = default;

QVChannelBase* QVMaterialBumpMapLayerSequenceFolder::clone() const
{
    return new QVMaterialBumpMapLayerSequenceFolder(*this, nullptr);
}
