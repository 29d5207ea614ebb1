#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id,
                                                             std::uint32_t /*flags*/)
    : QVChannelFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(const QVMaterialLayerSequenceFolder& other,
                                                             QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialLayerSequenceFolder::~QVMaterialLayerSequenceFolder() = default;

QVChannelBase* QVMaterialLayerSequenceFolder::clone() const
{
    return new QVMaterialLayerSequenceFolder(*this, nullptr);
}
