#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

QVMaterialLayerBase::QVMaterialLayerBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialLayerBase::QVMaterialLayerBase(const QVMaterialLayerBase& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialLayerBase::~QVMaterialLayerBase() = default;

void QVMaterialLayerBase::appendLayersToLayeredMaterial(LayeredMaterialInfo&) const {}

bool QVMaterialLayerBase::blocksMaterialsBelow() const
{
    return false;
}

double QVMaterialLayerBase::calcTextureScale(const QVRenderParams&)
{
    return 1.0;
}
