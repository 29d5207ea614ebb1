#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>

QVMaterialLayersFolder::QVMaterialLayersFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
    saveStateAsDefault();
}

QVMaterialLayersFolder::QVMaterialLayersFolder(const QVMaterialLayersFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialLayersFolder::~QVMaterialLayersFolder() = default;

QVChannelBase* QVMaterialLayersFolder::clone() const
{
    return new QVMaterialLayersFolder(*this, nullptr);
}
