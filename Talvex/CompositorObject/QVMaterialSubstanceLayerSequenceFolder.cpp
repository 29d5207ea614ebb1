#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                               std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(
    const QVMaterialSubstanceLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialSubstanceLayerSequenceFolder::~QVMaterialSubstanceLayerSequenceFolder() = default;

QVChannelBase* QVMaterialSubstanceLayerSequenceFolder::clone() const
{
    return new QVMaterialSubstanceLayerSequenceFolder(*this, nullptr);
}
