#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                             std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(
    const QVMaterialEmissiveLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialEmissiveLayerSequenceFolder::~QVMaterialEmissiveLayerSequenceFolder() = default;

QVChannelBase* QVMaterialEmissiveLayerSequenceFolder::clone() const
{
    return new QVMaterialEmissiveLayerSequenceFolder(*this, nullptr);
}
