#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <vector>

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

void QVMaterialLayerBase::removeThisFromBehaviors()
{
    auto* material = dynamic_cast<QVMaterialBase*>(getObjectManipulator());
    QVSceneNode* node = material ? material->getOwnerSceneNode() : nullptr;
    if (!node)
        return;
    const std::vector<QVBehavior*> behaviors(node->getBehaviors().begin(), node->getBehaviors().end());
    for (QVBehavior* behavior : behaviors)
        if (behavior)
            behavior->willDeleteMaterialLayer(this);
}
