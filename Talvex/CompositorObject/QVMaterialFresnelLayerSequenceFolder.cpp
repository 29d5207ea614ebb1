#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>

QVMaterialFresnelLayerSequenceFolder::QVMaterialFresnelLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                           std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialFresnelLayerSequenceFolder::QVMaterialFresnelLayerSequenceFolder(
    const QVMaterialFresnelLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialFresnelLayerSequenceFolder::~QVMaterialFresnelLayerSequenceFolder() = default;

QVChannelBase* QVMaterialFresnelLayerSequenceFolder::clone() const
{
    return new QVMaterialFresnelLayerSequenceFolder(*this, nullptr);
}
