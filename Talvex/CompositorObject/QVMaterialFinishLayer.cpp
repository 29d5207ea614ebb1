#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>

QVMaterialFinishLayer::QVMaterialFinishLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialFinishLayer::QVMaterialFinishLayer(const QVMaterialFinishLayer& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialFinishLayer::~QVMaterialFinishLayer() = default;

QVChannelBase* QVMaterialFinishLayer::clone() const
{
    return new QVMaterialFinishLayer(*this, nullptr);
}
