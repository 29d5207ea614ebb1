#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                     std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(const QVMaterialEmitLayerSequenceFolder& other,
                                                                     QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialEmitLayerSequenceFolder::~QVMaterialEmitLayerSequenceFolder() = default;

QVChannelBase* QVMaterialEmitLayerSequenceFolder::clone() const
{
    return new QVMaterialEmitLayerSequenceFolder(*this, nullptr);
}
