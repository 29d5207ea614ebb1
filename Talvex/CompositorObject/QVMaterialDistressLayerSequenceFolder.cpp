#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>

QVMaterialDistressLayerSequenceFolder::QVMaterialDistressLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                             std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialDistressLayerSequenceFolder::QVMaterialDistressLayerSequenceFolder(
    const QVMaterialDistressLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialDistressLayerSequenceFolder::~QVMaterialDistressLayerSequenceFolder() = default;

QVChannelBase* QVMaterialDistressLayerSequenceFolder::clone() const
{
    return new QVMaterialDistressLayerSequenceFolder(*this, nullptr);
}
