#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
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

void QVMaterialLayerBase::getImageNodeIDs(std::vector<std::uint32_t>&) const {}

void QVMaterialLayerBase::getImageAndFillChannelList(std::vector<QVFillSelectionPair>&) const {}

bool QVMaterialLayerBase::blocksMaterialsBelow() const
{
    return false;
}

QVMaterialLayerSequenceFolder* QVMaterialLayerBase::makeMaterialLayerSequenceChannelFolder() const
{
    auto* folder = new QVMaterialLayerSequenceFolder(getName(), nullptr, getID(), 0);
    folder->addPlaceholderChannel();
    return folder;
}

QVMaterialLayerSequenceFolder* QVMaterialLayerBase::getSequenceChannels() const
{
    auto* material = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
    return material ? material->getSequenceChannelsForMaterialLayer(this) : nullptr;
}

float QVMaterialLayerBase::calcTextureScale()
{
    // 0 automatic, 1 full, 2 half, 3 quarter; automatic keeps full resolution.
    const int resolution = QVPreferenceManager::Instance()->getTextureResolution();
    if (resolution == 3)
        return 0.25f;
    if (resolution == 2)
        return 0.5f;
    return 1.0f;
}

float QVMaterialLayerBase::calcTextureScale(const QVRenderParams&)
{
    return calcTextureScale();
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

namespace {

template <class T>
T* qvLayerOwning(QVChannelBase* channel)
{
    for (QVChannelBase* up = channel ? channel->getParent() : nullptr; up; up = up->getParent())
        if (auto* found = dynamic_cast<T*>(up))
            return found;
    return nullptr;
}

} // namespace

QVChannelMaterialLayerMap* OwningMaterialLayerMapChannel(QVChannelBase* channel)
{
    return qvLayerOwning<QVChannelMaterialLayerMap>(channel);
}

QVChannelMaterialMapTransform* OwningMaterialMapTransformChannel(QVChannelBase* channel)
{
    return qvLayerOwning<QVChannelMaterialMapTransform>(channel);
}
