#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>

QVMaterialFinishLayerSequenceFolder::QVMaterialFinishLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                                         std::uint32_t id, std::uint32_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, id, flags)
{
}

QVMaterialFinishLayerSequenceFolder::QVMaterialFinishLayerSequenceFolder(
    const QVMaterialFinishLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent)
{
}

QVMaterialFinishLayerSequenceFolder::~QVMaterialFinishLayerSequenceFolder() = default;

QVChannelBase* QVMaterialFinishLayerSequenceFolder::clone() const
{
    return new QVMaterialFinishLayerSequenceFolder(*this, nullptr);
}
