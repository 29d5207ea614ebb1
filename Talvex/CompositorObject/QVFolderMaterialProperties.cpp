#include <Talvex/CompositorObject/QVFolderMaterialProperties.h>

QVFolderMaterialProperties::QVFolderMaterialProperties(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVFolderMaterialProperties::QVFolderMaterialProperties(const QVFolderMaterialProperties& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVFolderMaterialProperties::~QVFolderMaterialProperties() = default;

QVChannelBase* QVFolderMaterialProperties::clone() const
{
    return new QVFolderMaterialProperties(*this, nullptr);
}
