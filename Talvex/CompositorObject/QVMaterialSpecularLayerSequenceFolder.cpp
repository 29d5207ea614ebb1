#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>

QVMaterialSpecularLayerSequenceFolder::QVMaterialSpecularLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                             std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialSpecularLayerSequenceFolder::QVMaterialSpecularLayerSequenceFolder(
    const QVMaterialSpecularLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialSpecularLayerSequenceFolder::~QVMaterialSpecularLayerSequenceFolder() = default;

QVChannelBase* QVMaterialSpecularLayerSequenceFolder::clone() const
{
    return new QVMaterialSpecularLayerSequenceFolder(*this, nullptr);
}
