#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>

QVMaterialPaintLayerSequenceFolder::QVMaterialPaintLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                       std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialPaintLayerSequenceFolder::QVMaterialPaintLayerSequenceFolder(const QVMaterialPaintLayerSequenceFolder& other,
                                                                       QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialPaintLayerSequenceFolder::~QVMaterialPaintLayerSequenceFolder() = default;

QVChannelBase* QVMaterialPaintLayerSequenceFolder::clone() const
{
    return new QVMaterialPaintLayerSequenceFolder(*this, nullptr);
}
