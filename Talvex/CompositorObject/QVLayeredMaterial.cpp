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

#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxMaterial.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder_Factory.h>

#include <stdexcept>
#include <typeinfo>
#include <vector>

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

void QVLayeredMaterial::copyMaterial(const QVMaterialBase& other)
{
    if (&other == this)
        return;
    if (const auto* source = dynamic_cast<const QVLayeredMaterial*>(&other)) {
        const std::vector<QVChannelBase*>& mine = _layers->getChildren();
        const std::vector<QVChannelBase*>& theirs = source->_layers->getChildren();
        bool sameStack = mine.size() == theirs.size();
        for (std::size_t i = 0; sameStack && i < mine.size(); ++i) {
            const QVChannelBase* layer = mine[i];
            const QVChannelBase* theirLayer = theirs[i];
            sameStack = layer && theirLayer && layer->getID() == theirLayer->getID() &&
                        typeid(*layer) == typeid(*theirLayer);
        }
        if (!sameStack) {
            _layers->willBeModified(1);
            for (QVChannelBase* layer : std::vector<QVChannelBase*>(mine))
                if (auto* doomed = dynamic_cast<QVMaterialLayerBase*>(layer))
                    doomed->removeThisFromBehaviors();
            _layers->deleteAllDescendants();
            for (QVChannelBase* layer : theirs)
                if (QVChannelBase* copy = layer ? layer->clone() : nullptr)
                    _layers->push_back(copy);
        }
    }
    QVMaterialBase::copyMaterial(other);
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

KWPtr<VxMaterial> QVLayeredMaterial::makeVxMaterial(const QVRenderParams& params, const QVRenderGraphState& state,
                                                    const QVMaterialConstructionInfo& info,
                                                    QVMaterialStatistics& statistics) const
{
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    material->workingColorSpace = static_cast<int>(params.getWorkingGamut());
    material->setAlpha(info.alpha);
    material->useShadows = info.receivesShadows;

    // From the topmost enabled layer that hides the ones below (index 0 is
    // the top of the stack), else from the bottom, up to the top.
    const std::size_t count = getNumberOfLayers();
    std::size_t start = count;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* layer = dynamic_cast<const QVMaterialLayerBase*>(getLayer(i));
        if (layer && layer->isEnabled() && layer->blocksMaterialsBelow()) {
            start = i + 1;
            break;
        }
    }
    QVMaterialLayerBase::LayeredMaterialInfo request;
    request.layeredMaterial = material;
    request.renderParams = &params;
    request.graphState = &state;
    request.construction = &info;
    request.textureScale = QVMaterialLayerBase::calcTextureScale(params);
    request.statistics = &statistics;
    for (std::size_t i = start; i-- > 0;) {
        const auto* layer = dynamic_cast<const QVMaterialLayerBase*>(getLayer(i));
        if (layer && layer->isEnabled())
            layer->appendLayersToLayeredMaterial(request);
    }
    // A material without a shading layer shows as the default substance:
    // a light grey plastic.
    if (request.layersAppended == 0) {
        QVMaterialSubstanceLayer plain(nullptr, KWString("Material Substance Layer"), 0);
        plain.makeShadingChannels();
        plain.appendLayersToLayeredMaterial(request);
    }
    return KWPtr<VxMaterial>(material);
}
