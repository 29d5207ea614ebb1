#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>

#include <Vantrix/VxMaterial.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder_Factory.h>

#include <stdexcept>

namespace {

constexpr std::uint32_t kQvNoLayer = 0xFFFFFFFFu;
constexpr std::uint32_t kQvPlaceBefore = 2;
constexpr std::uint32_t kQvPlaceAfter = 3;
constexpr std::int32_t kQvRandomizeTags[] = {0, 1, 2, 3};

template <class T, class Make>
T* qvLayeredAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

QVLayeredMaterial::QVLayeredMaterial(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVMaterialBase(factory, name, objectID)
{
    bindChannels();
    _randomizeSelection->setTags(kQvRandomizeTags, std::size(kQvRandomizeTags));
}

QVLayeredMaterial::QVLayeredMaterial(const QVLayeredMaterial& source, std::uint32_t copyFlags)
    : QVMaterialBase(source, copyFlags)
{
    bindChannels();
}

QVLayeredMaterial::~QVLayeredMaterial() = default;

void QVLayeredMaterial::bindChannels()
{
    QVChannelFolder& root = *getRootChannel();
    _layers = qvLayeredAdopt<QVMaterialLayersFolder>(root, kLayersFolderID, [&] {
        auto* layers = new QVMaterialLayersFolder(QVMaterialLayersFolder_Factory::getInstance(),
                                                  QVLocalizedString("Material Layers Folder"), kLayersFolderID);
        root.push_back(layers);
        return layers;
    });
    auto folder = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name) {
        return qvLayeredAdopt<QVChannelFolder>(parent, id, [&] {
            return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), name, &parent, id, 0);
        });
    };
    _options = folder(root, kOptionsFolderID, KWString("Material Options"));
    _globalPlacement = folder(root, kGlobalPlacementFolderID, QVLocalizedString("Material Global Placement Folder"));
    _randomizeSelection = qvLayeredAdopt<QVChannelEnum>(*_globalPlacement, kRandomizeSelectionID, [&] {
        return new QVChannelEnum(1, QVLocalizedString("Material Randomize Selection Enum"),
                                 QVLocalizedString("Material Randomize Selection Channel"), _globalPlacement,
                                 kRandomizeSelectionID, 0);
    });
}

std::size_t QVLayeredMaterial::getNumberOfLayers() const { return _layers->getNumberOfChildren(); }

QVChannelFolder* QVLayeredMaterial::getLayer(std::size_t index) const
{
    return index < _layers->getNumberOfChildren() ? dynamic_cast<QVChannelFolder*>(_layers->getChild(index)) : nullptr;
}

std::uint32_t QVLayeredMaterial::indexOfLayer(const QVChannelBase* layer) const
{
    const auto& children = _layers->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == layer)
            return static_cast<std::uint32_t>(i);
    return kQvNoLayer;
}

void QVLayeredMaterial::pushLayer(QVChannelFolder* layer)
{
    _layers->willBeModified(1);
    _layers->push_front(layer);
}

void QVLayeredMaterial::appendLayer(QVChannelFolder* layer)
{
    _layers->willBeModified(1);
    _layers->push_back(layer);
}

void QVLayeredMaterial::insertLayer(QVChannelFolder* layer, std::uint32_t index)
{
    _layers->willBeModified(1);
    if (index < getNumberOfLayers())
        _layers->insertDescendantBefore(layer, _layers->getChild(index));
    else
        _layers->push_front(layer);
}

void QVLayeredMaterial::deleteLayer(std::uint32_t index)
{
    if (index >= getNumberOfLayers())
        throw std::out_of_range("QVLayeredMaterial::deleteLayer");
    _layers->deleteDescendant(_layers->getChild(index));
}

void QVLayeredMaterial::moveMaterialLayer(std::uint32_t from, std::uint32_t to, std::uint32_t placement)
{
    const std::size_t count = getNumberOfLayers();
    if (from >= count || to >= count)
        throw std::out_of_range("QVLayeredMaterial::moveMaterialLayer");
    if ((placement != kQvPlaceBefore && placement != kQvPlaceAfter) || from == to)
        return;
    QVChannelBase* moved = _layers->getChild(from);
    QVChannelBase* anchor = _layers->getChild(to);
    _layers->willBeModified(1);
    _layers->removeDescendant(moved);
    if (placement == kQvPlaceBefore)
        _layers->insertDescendantBefore(moved, anchor);
    else
        _layers->insertDescendantAfter(moved, anchor);
}

QVLayeredMaterialSequenceFolder* QVLayeredMaterial::makeSequenceChannelFolder(QVChannelFolder* parent,
                                                                              std::uint32_t id) const
{
    auto* folder = new QVLayeredMaterialSequenceFolder(QVLayeredMaterialSequenceFolder_Factory::getInstance(),
                                                       getRootChannel()->getName(), id);
    if (parent)
        parent->push_back(folder);
    for (QVChannelBase* layer : _layers->getChildren()) {
        auto* layerFolder = new QVMaterialLayerSequenceFolder(QVMaterialLayerSequenceFolder_Factory::getInstance(),
                                                              layer->getName(), layer->getID(), 0);
        folder->push_back(layerFolder);
        layerFolder->setFlag(kLayerSequenceFolderFlags);
    }
    return folder;
}

bool QVLayeredMaterial::shouldRenumberChannel(QVChannelBase*) { return false; }

KWPtr<VxMaterial> QVLayeredMaterial::makeVxMaterial(const QVRenderParams&, const QVRenderGraphState&,
                                                    const QVMaterialConstructionInfo&, QVMaterialStatistics&) const
{
    return KWPtr<VxMaterial>();
}
