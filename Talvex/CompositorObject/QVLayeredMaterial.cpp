/*
 * Keeps a stack of material layers as channels under a root folder and turns it into the
 * renderer's VxLayeredMaterial. Index 0 is the top of the stack; makeVxMaterial works from the
 * lowest drawn layer up, lets each layer append its shading, then sets up the environment from the
 * owning style. Both constructors run bindChannels first, because the other methods use the folder
 * pointers it sets. Reading runs through parseBegin, parseElement and parseEnd, which drop the
 * default layer, keep the saved seed and move images of older files into the present map channels.
 */
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>

#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Undo/QVPasteEntry.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <Vantrix/CubeTextureImpl.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxGradientEnvCache.h>
#include <Vantrix/VxGradientEnvGenerator.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureFactory.h>
#include <Vantrix/VxTextureStore.h>

#include <kernwell/KWException.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>

#include <iostream>
#include <typeinfo>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWQuat.h>
#include <runtime/Bundle.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelRotation3D.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelScale.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// What indexOfLayer answers for a channel that is not in the stack; callers compare with the same
// 0xFFFFFFFF.
constexpr std::uint32_t kQvNoLayer = 0xFFFFFFFFu;
// The two placements moveMaterialLayer acts on; with other values it leaves the stack as it is.
constexpr std::uint32_t kQvPlaceBefore = 2;
constexpr std::uint32_t kQvPlaceAfter = 3;
// Element tag of the style's seed within QVLayeredMaterialScope. writeBody and parseElement share
// it, so a changed number would leave seeds in existing files unread.
constexpr std::uint32_t kQvJitterSeedElement = 300;
// These tags are the selection values that jitterForRandomizeSelection turns into axes, so the two
// have to change together.
constexpr std::int32_t kQvRandomizeTags[] = {0, 1, 2, 3};
constexpr std::uint32_t kQvLayersFoldFlags = 0x480000;
constexpr std::uint64_t kQvOptionsFlags = 0x2000000000ull;
constexpr std::uint32_t kQvOptionsFoldFlags = 0x4 | 0x800000;
constexpr std::uint32_t kQvGlobalPlacementFoldFlags = 0x400000;
constexpr std::uint32_t kQvSharedTransformFoldInspector = 0x400000;
// Set and cleared as one by updateSharedTransformUIState.
constexpr std::uint64_t kQvSharedTransformHiddenFlags = 0x408000;
constexpr std::uint32_t kQvLayerDragNotification = 0x8000C;

// Answers the child with this ID when it exists and has type T, and otherwise runs `make`. A root
// that already holds the channel therefore keeps it, with its values, instead of getting a second
// one. Nothing is attached here: `make` has to put the new channel into its folder itself.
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
    // First, because setUpFolders, the randomize tags and the default layer all go through the
    // pointers set here.
    bindChannels();
    setUpFolders();
    _randomizeSelection->setTags(kQvRandomizeTags, std::size(kQvRandomizeTags));
    // A new material holds the default substance layer; reading a file or
    // taking another material's layers replaces it.
    addDefaultLayer();
    // After the default layer is in place, since the shared placement is shown or hidden by what
    // the layers in the stack use.
    updateSharedTransformUIState();
}

// Needs the pointers from bindChannels. The copying constructor runs it too, so a copy gets these
// controllers and flags whatever its channels came with.
void QVLayeredMaterial::setUpFolders()
{
    getRootChannel()->setParameterCtlrClassName("TXLayeredMaterialRootFolderController");
    _layers->setFoldFlag(kQvLayersFoldFlags);
    _layers->setParameterCtlrClassName("QVFolderGroupController");
    // The shared placement is the one maps choose; it has no choice itself.
    _sharedTransform->getTransformSource().setFlag(kQVChannelFlagHidden);
    _options->setParameterCtlrClassName("QVMaterialOptionsFolderGroupController");
    _options->setFlag(kQvOptionsFlags);
    _options->setFoldFlag(kQvOptionsFoldFlags);
    _globalPlacement->setParameterCtlrClassName("QVNonTruncatingFolderGroupController");
    _globalPlacement->setFoldFlag(kQvGlobalPlacementFoldFlags);
}

// Children that are not QVMaterialLayerBase are passed over, and the first layer that uses the
// shared placement settles the answer. An empty stack answers false, which hides the shared
// placement.
bool QVLayeredMaterial::doAnyLayersUseSharedTransform() const
{
    for (QVChannelBase* child : _layers->getChildren())
        if (auto* layer = dynamic_cast<const QVMaterialLayerBase*>(child); layer && layer->isAnySharedTransformEnabled())
            return true;
    return false;
}

// Works the state out anew from the layers and remembers nothing, so it can be called after any
// change to the stack or to a map's choice of placement. Each layer then updates its local
// placement as well.
void QVLayeredMaterial::updateSharedTransformUIState()
{
    if (doAnyLayersUseSharedTransform())
        _sharedTransform->resetFlag(kQvSharedTransformHiddenFlags);
    else
        _sharedTransform->setFlag(kQvSharedTransformHiddenFlags);
    for (QVChannelBase* child : _layers->getChildren())
        if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(child))
            layer->updateLocalTransformVisibility();
}

void QVLayeredMaterial::fixupImageChannelsOffsetChannel()
{
    for (QVChannelBase* child : _layers->getChildren())
        if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(child))
            layer->fixupImageChannelsOffsetChannel(this);
}

// setPresetFromMaterial calls this after the copy, so the defaults come from the preset and not
// from the values the material had before.
void QVLayeredMaterial::setTransformValuesAsDefaults()
{
    _sharedTransform->setCurrentTransformValuesAsDefault();
    for (QVChannelBase* child : _layers->getChildren())
        if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(child))
            layer->setTransformValuesAsDefaults();
}

// Picks out one case: the placement choice of a map inside a layer, recognised by its parent being
// a map transform and its grandparent a map. The map is told of the coming value before the base
// class handles it. The shared transform's own choice has the root as grandparent, so it goes
// straight to the base class.
double QVLayeredMaterial::channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value)
{
    auto* transform = channel ? dynamic_cast<QVChannelMaterialMapTransform*>(channel->getParent()) : nullptr;
    if (transform && channel == &transform->getTransformSource())
        if (auto* map = dynamic_cast<QVChannelMaterialLayerMap*>(transform->getParent()))
            map->willSetSharedTransform(value, this);
    return QVMaterialBase::channelValueWillBeSet(channel, t, value);
}

// A layer answers 1, or 2 when `flag` is set; it is a sum, so 3 does not occur. The options folder
// answers 0, and other channels are left to the base class.
std::uint32_t QVLayeredMaterial::getSourceOperationMask(QVChannelBase* channel, bool flag)
{
    if (dynamic_cast<QVMaterialLayerBase*>(channel))
        return 1u + (flag ? 1u : 0u);
    if (channel && channel == _options)
        return 0;
    return QVMaterialBase::getSourceOperationMask(channel, flag);
}

// Only direct children of the layers folder get an entry of their own; a channel inside a layer is
// not found by indexOfLayer and goes to the base class. The entry is newly allocated and passes to
// the caller.
QVPasteEntry* QVLayeredMaterial::getPasteEntry(QVChannelBase* channel)
{
    if (!channel || indexOfLayer(channel) == 0xFFFFFFFFu)
        return QVMaterialBase::getPasteEntry(channel);
    const QVChannelRef ref(channel, getRootChannel());
    return new QVPasteEntry(channel, channel, &ref, KWString(), KWString(), 0);
}

void QVLayeredMaterial::addDefaultLayer()
{
    // While an assignment is under way the layers come from the other material, and a default
    // layer would end up among them.
    if (_assignDepth != 0)
        return;
    const std::uint32_t id = QVChannelBase::nextID();
    auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(
        QVLocalizedString("Material Substance Layer"), id));
    if (!layer)
        return;
    // The channels a substance layer shades with, as a layer made for a new
    // text has them: a light grey plastic.
    layer->makeShadingChannels();
    layer->setLayerType(QVMaterialSubstanceLayer::kPlastic);
    // The mark by which deleteDefaultLayers finds this layer when a file is read. Without it a
    // material read from a file would keep one layer too many.
    layer->setIsDefaultLayer(true);
    // The folder is told before it changes, the order that pushLayer, appendLayer, insertLayer and
    // moveMaterialLayer keep too.
    _layers->willBeModified(1);
    _layers->push_front(layer);
}

void QVLayeredMaterial::deleteDefaultLayers()
{
    // Collected first and deleted afterwards, because deleting a child while walking the children
    // list would change the list under the loop.
    std::vector<QVMaterialLayerBase*> doomed;
    for (QVChannelBase* child : _layers->getChildren())
        if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(child); layer && layer->isDefaultLayer())
            doomed.push_back(layer);
    for (QVMaterialLayerBase* layer : doomed)
        _layers->deleteDescendant(layer);
}

// No default layer is added here, so the copy of an empty stack stays empty.
QVLayeredMaterial::QVLayeredMaterial(const QVLayeredMaterial& source, std::uint32_t copyFlags)
    : QVMaterialBase(source, copyFlags)
{
    bindChannels();
    setUpFolders();
    // The seed read from a file travels with the copy, so that setPresetFromMaterial can still
    // hand it to a style when it is given a copy of the loaded material.
    _hasLoadedSeed = source._hasLoadedSeed;
    _loadedSeed = source._loadedSeed;
    // Maps that follow the shared placement follow this material's copy.
    fixupImageChannelsOffsetChannel();
}

QVLayeredMaterial::~QVLayeredMaterial() = default;

// Looks up each channel by its fixed ID and makes the ones that are absent, so the same code
// serves a root that is empty and one that is already filled. The global placement folder has to
// be bound before the randomize selection, which lives inside it.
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
    _sharedTransform = qvLayeredAdopt<QVChannelMaterialMapTransform>(root, kSharedTransformID, [&] {
        // Set up apart from the root, so that making it marks nothing edited.
        auto* shared = new QVChannelMaterialMapTransform(QVLocalizedString("Material Layer Shared Transform Channel"),
                                                         nullptr, kSharedTransformID, 0, 0);
        root.push_back(shared);
        return shared;
    });
    _globalPlacement = folder(root, kGlobalPlacementFolderID, QVLocalizedString("Material Global Placement Folder"));
    _randomizeSelection = qvLayeredAdopt<QVChannelEnum>(*_globalPlacement, kRandomizeSelectionID, [&] {
        return new QVChannelEnum(1, QVLocalizedString("Material Randomize Selection Enum"),
                                 QVLocalizedString("Material Randomize Selection Channel"), _globalPlacement,
                                 kRandomizeSelectionID, 0);
    });
}

// Copies values layer by layer, matched by position, and keeps this material's layer objects.
// Nothing happens when the other material is not layered, is this one, has a different number of
// layers, or when both stacks are empty.
void QVLayeredMaterial::copyMaterial(const QVMaterialBase& other)
{
    const auto* source = dynamic_cast<const QVLayeredMaterial*>(&other);
    if (!source || source == this || source->getNumberOfLayers() != getNumberOfLayers() || getNumberOfLayers() == 0)
        return;
    for (std::size_t i = 0; i < getNumberOfLayers(); ++i) {
        QVChannelFolder* layer = getLayer(i);
        QVChannelFolder* theirs = source->getLayer(i);
        if (!layer || !theirs)
            continue;
        // The layer's own ID is put back after the assignment, so that whatever refers to the
        // layer by ID still finds it.
        const std::uint32_t id = layer->getID();
        layer->assign(theirs);
        layer->setID(id);
    }
}

// Takes over the other material's layers and root channels, choosing between two ways for the
// layers. When the stacks match, the existing layer objects stay and only take new values;
// otherwise they are replaced by copies, and pointers to the old layers must not be used
// afterwards. A material that is not layered is left to the base class.
void QVLayeredMaterial::copyMaterialAndParts(const QVMaterialBase& other)
{
    if (&other == this)
        return;
    if (const auto* source = dynamic_cast<const QVLayeredMaterial*>(&other)) {
        const std::vector<QVChannelBase*>& mine = _layers->getChildren();
        const std::vector<QVChannelBase*>& theirs = source->_layers->getChildren();
        // Stacks match when they have the same length and, at each position, the same ID and the
        // same dynamic type. Layers with IDs 5, 6 against 6, 5 do not match, although both stacks
        // hold the same IDs.
        bool sameStack = mine.size() == theirs.size();
        for (std::size_t i = 0; sameStack && i < mine.size(); ++i) {
            const QVChannelBase* layer = mine[i];
            const QVChannelBase* theirLayer = theirs[i];
            sameStack = layer && theirLayer && layer->getID() == theirLayer->getID() &&
                        typeid(*layer) == typeid(*theirLayer);
        }
        // The qualified name skips virtual dispatch: it runs the plain folder assignment and not
        // the one of QVMaterialLayersFolder, which the other branch uses.
        if (sameStack)
            _layers->QVChannelFolder::assign(source->_layers); // each layer takes its counterpart's values
        else
            _layers->assign(source->_layers); // copies of the other's layers
        assignRootChannels(other, _layers);
        return;
    }
    QVMaterialBase::copyMaterialAndParts(other);
}

std::size_t QVLayeredMaterial::getNumberOfLayers() const { return _layers->getNumberOfChildren(); }

// Null for an index past the end and also for a child that is not a folder, so callers have to
// test the result even within the count.
QVChannelFolder* QVLayeredMaterial::getLayer(std::size_t index) const
{
    return index < _layers->getNumberOfChildren() ? dynamic_cast<QVChannelFolder*>(_layers->getChild(index)) : nullptr;
}

// Compares pointers with the direct children only. Null, a channel inside a layer, or a layer of
// another material gives kQvNoLayer.
std::uint32_t QVLayeredMaterial::indexOfLayer(const QVChannelBase* layer) const
{
    const auto& children = _layers->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == layer)
            return static_cast<std::uint32_t>(i);
    return kQvNoLayer;
}

// Puts the layer at index 0, the top of the stack; appendLayer puts it at the bottom.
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

// Index 2 in a stack of four places the layer between the present layers 1 and 2. An index without
// a layer, kQvNoLayer among them, puts it on top of the stack.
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
    // Thrown before anything changes, so the stack is intact when the caller catches it.
    if (index >= getNumberOfLayers())
        throw std::out_of_range("QVLayeredMaterial::deleteLayer");
    _layers->deleteDescendant(_layers->getChild(index));
}

// Moves a layer next to another one, both named by their index before the move. With A B C D, from
// 0, to 2 and placement 3, A is taken out and put after C: B C A D.
void QVLayeredMaterial::moveMaterialLayer(std::uint32_t from, std::uint32_t to, std::uint32_t placement)
{
    const std::size_t count = getNumberOfLayers();
    // Checked before the placement, so a bad index throws even when the placement would have made
    // the call do nothing.
    if (from >= count || to >= count)
        throw std::out_of_range("QVLayeredMaterial::moveMaterialLayer");
    if ((placement != kQvPlaceBefore && placement != kQvPlaceAfter) || from == to)
        return;
    // Both pointers are fetched before the removal, because removing a layer shifts the indexes
    // behind it; in A B C D index 2 means C before A is taken out and D afterwards.
    QVChannelBase* moved = _layers->getChild(from);
    QVChannelBase* anchor = _layers->getChild(to);
    _layers->willBeModified(1);
    // Takes the layer out without destroying it, unlike the deleteDescendant used by deleteLayer;
    // the same object goes back in below.
    _layers->removeDescendant(moved);
    if (placement == kQvPlaceBefore)
        _layers->insertDescendantBefore(moved, anchor);
    else
        _layers->insertDescendantAfter(moved, anchor);
}

// Makes one folder for each child of the stack and in the same order, so an entry's position
// matches the layer's index.
QVLayeredMaterialSequenceFolder* QVLayeredMaterial::makeSequenceChannelFolder(QVChannelFolder* parent,
                                                                              std::uint32_t id) const
{
    auto* folder = new QVLayeredMaterialSequenceFolder(getRootChannel()->getName(), parent, id, 0);
    for (QVChannelBase* layer : _layers->getChildren()) {
        QVMaterialLayerSequenceFolder* layerFolder = nullptr;
        if (auto* shading = dynamic_cast<const QVMaterialLayerBase*>(layer)) {
            layerFolder = shading->makeMaterialLayerSequenceChannelFolder();
        } else {
            // A child that is not a shading layer still gets a folder, with a placeholder channel;
            // leaving it out would shift the entries after it.
            layerFolder = new QVMaterialLayerSequenceFolder(layer->getName(), nullptr, layer->getID(), 0);
            layerFolder->addPlaceholderChannel();
        }
        folder->push_back(layerFolder);
        layerFolder->setFlag(kLayerSequenceFolderFlags);
    }
    return folder;
}

// The style looks these folders up by two indexes, the layer's place in the stack and the
// material's place among the style's materials, so both are worked out here. Null comes back when
// the owner is not a style, the layer is not directly in this stack, or the style does not list
// this material.
QVMaterialLayerSequenceFolder* QVLayeredMaterial::getSequenceChannelsForMaterialLayer(const QVChannelBase* layer) const
{
    auto* style = dynamic_cast<QVStyle*>(getOwner());
    if (!style || !layer)
        return nullptr;
    const std::uint32_t layerIndex = indexOfLayer(layer);
    if (layerIndex == 0xFFFFFFFFu)
        return nullptr;
    const std::vector<QVMaterialBase*>& materials = style->getMaterials();
    for (std::size_t m = 0; m < materials.size(); ++m)
        if (materials[m] == this)
            return dynamic_cast<QVMaterialLayerSequenceFolder*>(style->getSequenceChannelsForMaterialLayer(
                static_cast<int>(layerIndex), static_cast<int>(m)));
    return nullptr;
}

// Refuses for each channel. IDs matter here: bindChannels finds channels by them, and
// copyMaterialAndParts compares them to tell whether two stacks match.
bool QVLayeredMaterial::shouldRenumberChannel(QVChannelBase*) { return false; }

// When undo puts back a layer's type pop-up, the layer's subtype is brought in line with it. Only
// the pop-up directly inside a layer counts; other channels get the base class's handling alone.
void QVLayeredMaterial::undoDidReplaceChannel(QVChannelBase& channel)
{
    QVMaterialBase::undoDidReplaceChannel(channel);
    auto* layer = dynamic_cast<QVMaterialLayerBase*>(channel.getParent());
    if (layer && &channel == layer->getChildWithID(QVMaterialLayerBase::kLayerTypePopUpID))
        layer->syncLayerSubtypeWithType();
}

void QVLayeredMaterial::assignMaterial(const QVMaterialBase& other)
{
    // A cast to a reference: a material that is not layered throws std::bad_cast here, before
    // anything has changed.
    const auto& layered = dynamic_cast<const QVLayeredMaterial&>(other);
    if (&layered == this)
        return;
    // Lasts over both the copying and the base class's part. setPresetFromMaterial already holds
    // such a scope when it calls this method, so the scopes have to nest.
    const AssignScope assigning(*this);
    copyMaterialAndParts(layered);
    QVMaterialBase::assignMaterial(layered);
}

void QVLayeredMaterial::calcStaticHash(KWSerializerWriteStream& stream)
{
    // Only hash streams are taken. An ordinary write stream throws before the first byte is
    // written to it.
    if (!stream.asHashWriteStream() && !dynamic_cast<KWHashWriteStream*>(&stream))
        throw std::bad_cast();
    // The first flag is false, so writeBody leaves out the style's seed, and two materials that
    // differ only in their styles' seeds are not told apart by it.
    writeBody(stream, false, false, true);
    // Part of the hash because makeVxMaterial chooses texture sizes by this scale: the same
    // channels at another scale give another result.
    stream.writeValue(QVMaterialLayerBase::calcTextureScale());
}

void QVLayeredMaterial::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList&)
{
    calcStaticHash(stream);
}

// Hashes the channels at the render time, so animated channels give each frame its own hash. The
// texture scale is added for the same reason as in the static hash.
void QVLayeredMaterial::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                         QVObjectList&)
{
    getRootChannel()->calcHashForState(stream, params.getTime());
    stream.writeValue(QVMaterialLayerBase::calcTextureScale());
}

// The seed lives in the style but is written along with the material, so that a material read back
// by itself can bring it along. It is written only when `a` is set and the owner is a style.
void QVLayeredMaterial::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    QVMaterialBase::writeBody(stream, a, b, c);
    auto* style = dynamic_cast<QVStyle*>(getOwner());
    if (!a || !style)
        return;
    // The seed's tag belongs to this scope, so the scope is pushed before the element starts and
    // popped after it ends.
    stream.pushScope(QVLayeredMaterialScope);
    stream.startElement(kQvJitterSeedElement);
    // The seed is unsigned 32-bit: seeds above the signed range are written
    // as they are.
    const double seed = std::clamp(style->getSeedChannel().getValueAsDouble(kCMTimeZero), 0.0, 4294967295.0);
    // The value is clamped first because converting a double outside the target's range is
    // undefined: −5 is written as 0 and 5000000000 as 4294967295.
    stream.writeValue(static_cast<std::uint32_t>(seed));
    stream.endElement();
    stream.popScope();
}

void QVLayeredMaterial::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVMaterialBase::markFactoriesForSerialization(stream, flag);
    _layers->markFactoriesForSerialization(stream, flag);
}

// Prepares the material for the file's layers. Only layers marked as default go, so a new material
// reading a file with two layers ends with two, not three.
bool QVLayeredMaterial::parseBegin(KWSerializerReadStream& stream)
{
    deleteDefaultLayers();
    // Otherwise a file without a seed would seem to have brought the one from an earlier read.
    _hasLoadedSeed = false;
    stream.pushScope(QVLayeredMaterialScope);
    return QVMaterialBase::parseBegin(stream);
}

bool QVLayeredMaterial::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Both the scope and the tag have to match, since the number may mean something else in
    // another scope.
    if (element.getScopeTable() == QVLayeredMaterialScope && element.getTag() == kQvJitterSeedElement) {
        // Unsigned; a seed written as a signed number is read as its 32 bits.
        std::uint32_t seed = 0;
        std::int32_t signedSeed = 0;
        if (stream.getAsUInt32(element, seed)) {
            _loadedSeed = seed;
            _hasLoadedSeed = true;
        } else if (stream.getAsInt32(element, signedSeed)) {
            // A signed −1 becomes 4294967295, the same 32 bits.
            _loadedSeed = static_cast<std::uint32_t>(signedSeed);
            _hasLoadedSeed = true;
        }
        // The element counts as handled even when neither reading works; _hasLoadedSeed then stays
        // as it was.
        return true;
    }
    return QVMaterialBase::parseElement(stream, element);
}

bool QVLayeredMaterial::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                                  std::uint32_t* result, std::uint32_t* allowedOps, std::uint32_t flags)
{
    // A move onto one of the stack's layers, whatever stack the dragged
    // layer is in: the same layer of another selected text takes part in
    // the drag, and the text that owns the stack decides what moves.
    auto* dragged = dynamic_cast<QVChannelBase*>(source);
    // Only the target has to be in this stack. A null source or target, or a layer dropped on
    // itself, goes on to the base class.
    const bool layers = dragged && target && dragged != target && indexOfLayer(target) != 0xFFFFFFFFu;
    // A caller that allows operation 1 and nothing else is left to the base class; without
    // `allowedOps` the move is accepted.
    if (layers && !(allowedOps && *allowedOps == 1)) {
        if (result)
            *result = 2;
        return true;
    }
    return QVMaterialBase::allowDrag(source, target, operation, result, allowedOps, flags);
}

// Handles only a drag in which both layers are direct children of this stack, and reports success
// even when nothing has to move. Other drags go to the base class.
bool QVLayeredMaterial::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t flags,
                                             std::uint32_t position, std::uint32_t operation,
                                             std::uint32_t dragFlags, const CMTime& t)
{
    auto* dragged = dynamic_cast<QVChannelBase*>(source);
    const std::uint32_t from = dragged ? indexOfLayer(dragged) : 0xFFFFFFFFu;
    const std::uint32_t to = target ? indexOfLayer(target) : 0xFFFFFFFFu;
    if (from == 0xFFFFFFFFu || to == 0xFFFFFFFFu)
        return QVMaterialBase::performDragOperation(source, target, flags, position, operation, dragFlags, t);
    std::cerr << "WARNING: QVLayeredMaterial::performDragOperation: performing layer drag operation on a single "
                 "material "
              << getRootChannel()->getName().toUTF8()
              << ". Manipulation of Material Layers should be done by TXTextLayout so it's performed across all "
                 "style runs. Please check that the UI action that triggered this console spew meant to modify "
                 "this Material's Layers."
              << std::endl;
    // The scene's document comes first and the application's current one second. With neither, the
    // layer still moves, but no change is captured and no notification is posted.
    auto* scene = dynamic_cast<QVScene*>(getScene());
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document && theApp)
        document = theApp->getCurrentDoc();
    // Capturing starts before the move and ends after it, so that the document sees the changes
    // made in between.
    if (document)
        document->startCaptureModifiedChannels(QVLocalizedString("Undo Material Change"));
    // Both indexes come from indexOfLayer and are in range, so moveMaterialLayer does not throw
    // between the start and the end of the capture.
    if (from != to && (position == kQvPlaceBefore || position == kQvPlaceAfter))
        moveMaterialLayer(from, to, position);
    if (document) {
        document->endCaptureModifiedChannels();
        document->postNotification(kQvLayerDragNotification);
    }
    return true;
}

namespace {

// A set's name, used to find its image files, and the factor passed to the shader as the
// environment's normalization.
struct QvEnvironmentSet {
    const char* name;
    double normalization;
};

// The position in this table is the value of the environment selection channel, so moving or
// inserting entries would make existing selections point to other sets. The "-" entry takes up
// index 1, which puts Colorful at 2 and Woods at 10.
constexpr QvEnvironmentSet kQvEnvironmentSets[] = {
    {"Gradient", 1.0}, {"-", 1.0},       {"Colorful", 1.0},      {"Field", 1.0},       {"Light_Box", 0.02}, {"Parking", 1.0},
    {"Rooftop", 1.0},  {"Softbox_Above", 1.0}, {"Spot_Lights", 1.0}, {"Squares", 1.0}, {"Woods", 0.2},
};

/// The six environment samplers whose attributes the set-up keeps.
enum QvEnvSampler { kQvSpec, kQvSpecLow, kQvSpecHigh, kQvSpecGradient, kQvDiff, kQvDiffGradient, kQvEnvSamplers };

// Maps the enum to the renderer's samplers; kQvDiffGradient is the default case. The two blurred
// gradient samplers are not among the six, so their attributes are neither kept nor put back.
const Tintwork::Sampler& qvEnvSampler(int which)
{
    switch (which) {
    case kQvSpec:
        return VxLayeredMaterial::textureSpecEnvCubeMap();
    case kQvSpecLow:
        return VxLayeredMaterial::textureSpecEnvCubeMapBlurLow();
    case kQvSpecHigh:
        return VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh();
    case kQvSpecGradient:
        return VxLayeredMaterial::textureSpecEnvGradient();
    case kQvDiff:
        return VxLayeredMaterial::textureDiffEnvCubeMap();
    default:
        return VxLayeredMaterial::textureDiffEnvGradient();
    }
}

/// The core bundle's environment maps, found by the renderer's cube maps
/// once the application has not said where its resources are.
void qvEnsureEnvironmentFolder()
{
    static std::once_flag once;
    // Builds of different materials can overlap, since each holds only its own lock; call_once
    // lets one of them set the folder while the others wait. A folder set before that is left
    // alone.
    std::call_once(once, [] {
        if (!CubeTextureImpl::resourcesFolder().empty())
            return;
        if (std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle())
            CubeTextureImpl::setResourcesFolder(bundle->resourcesPath());
    });
}

/// Says once per set and process that its cube maps are not there.
void qvReportMissingEnvironment(const std::string& name)
{
    // The set of names is shared by all materials, so it needs a lock of its own. insert() answers
    // true in `second` only for a name not seen before, which is when the message is printed.
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> hold(lock);
    if (reported.insert(name).second)
        std::cerr << "plexa: environment images \"" << name << "\" not found; the environment is off" << std::endl;
}

// The fallback covers both a missing child and one that is not a value channel.
double qvEnvValue(QVChannelFolder& folder, std::uint32_t id, const CMTime& time, double fallback)
{
    auto* channel = dynamic_cast<QVChannel*>(folder.getChildWithID(id));
    return channel ? channel->getValueAsDouble(time) : fallback;
}

/// Binds one gradient texture to an environment sampler, clamped.
void setupGradientEnvironment(const VxTextureStoreToken& texture, VxLayeredMaterial& material,
                              const Tintwork::Sampler2DBias& sampler)
{
    material.setTexture(sampler, texture, false, KWMatrix44Tmpl<double>());
    // The rectangle from 0, 0 to 1, 1 covers the whole texture.
    material.addUniformValue(sampler.textureRect, 0.0, 0.0, 1.0, 1.0);
    VxMaterialSamplerInfo* info = material.obtainSamplerInfo(sampler.get());
    info->attributes.used = true;
    info->attributes.triplanar = false;
    info->attributes.invert = false;
    // Clamping keeps a sample beyond an edge at that edge's colour instead of taking it from the
    // opposite end of the gradient.
    info->attributes.wrapMode = Tintwork::WrapClamp;
    info->hasAttributes = true;
}

} // namespace

// Null for an index outside the table, negative ones included. The environment set-up takes that
// null as an environment without textures.
const char* QVLayeredMaterial::environmentSetName(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(kQvEnvironmentSets)))
        return nullptr;
    return kQvEnvironmentSets[index].name;
}

double QVLayeredMaterial::environmentNormalization(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(kQvEnvironmentSets)))
        return 1.0;
    return kQvEnvironmentSets[index].normalization;
}

// Quality 0 takes a quarter, 2 a half and other values the full size. Scale 1 gives faces of 128,
// 256 and 512. The product does not go below 0.25, so scale 0.1 at full quality still gives 128
// and not 51.
std::int32_t QVLayeredMaterial::specularEnvironmentFaceSize(float textureScale, std::int32_t renderQuality)
{
    const float quality = renderQuality == 0 ? 0.25f : renderQuality == 2 ? 0.5f : 1.0f;
    return static_cast<std::int32_t>(std::max(textureScale * quality, 0.25f) * 512.0f);
}

// 1 picks x and y, 2 picks z, 3 all three; 0 and other values pick none. x and y go together in
// each case.
void QVLayeredMaterial::jitterForRandomizeSelection(std::int32_t selection, bool& x, bool& y, bool& z)
{
    x = selection == 1 || selection == 3;
    y = x;
    z = selection == 2 || selection == 3;
}

// An empty token means not found. The caller holds _textureTokensLock, as neither this method nor
// addToken takes it.
VxTextureStoreToken QVLayeredMaterial::findToken(const KWHash128& key) const
{
    const auto it = _textureTokens.find(key);
    return it == _textureTokens.end() ? VxTextureStoreToken() : it->second;
}

void QVLayeredMaterial::addToken(const KWHash128& key, const VxTextureStoreToken& token) const
{
    // emplace leaves an entry that already exists for the key untouched.
    _textureTokens.emplace(key, token);
}

// Builds a new renderer material for one render state: finds which layers can be seen, appends
// them from the bottom up, then adds the environment and the jitter axes.
KWPtr<VxMaterial> QVLayeredMaterial::makeVxMaterial(const QVRenderParams& params, const QVRenderGraphState& state,
                                                    const QVMaterialConstructionInfo& info,
                                                    QVMaterialStatistics& statistics) const
{
    // One build of this material at a time; released however the build ends.
    std::lock_guard<KWMutex> build(getBuildLock());

    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    material->setParts(0);
    material->workingColorSpace = static_cast<int>(params.getWorkingGamut());
    material->useShadows = info.receivesShadows;

    // The layers drawn: above the topmost enabled layer that hides the ones
    // below it (index 0 is the top of the stack), else all.
    const std::size_t count = getNumberOfLayers();
    std::size_t end = count;
    // Walks from the bottom to the top, so the last hit, the topmost blocking layer, decides. If
    // layers 2 and 4 of five both block, `end` becomes 5 and then 3, and layers 0 to 2 are drawn.
    // The blocking layer itself is included.
    for (std::size_t i = count; i-- > 0;) {
        const auto* layer = dynamic_cast<const QVMaterialLayerBase*>(getLayer(i));
        if (layer && layer->blocksMaterialsBelow() && layer->isEnabled(true, true))
            end = i + 1;
    }

    // One request is reused for all layers, with only layerCount changing. It holds pointers to
    // this call's arguments, so it is of use only during the call.
    QVMaterialLayerBase::LayeredMaterialInfo request;
    request.layeredMaterial = material;
    request.renderParams = &params;
    request.renderGraphState = &state;
    request.construction = &info;
    request.shadowsOnly = info.shadowsOnly;
    request.textSize = info.fontSize;
    request.firstMatrix = &info.matrixA;
    request.secondMatrix = &info.matrixB;
    request.translation = &info.position;
    request.bounds = info.bounds;
    request.sequenceIndex = info.sequenceIndex;
    request.depth = info.extrusionDepth;
    request.forPreview = info.preview;
    request.textureScale = QVMaterialLayerBase::calcTextureScale();
    request.statistics = &statistics;
    std::int32_t appended = 0;
    // Lowest layer first, so that each one is appended over those beneath it.
    for (std::size_t i = end; i-- > 0;) {
        const auto* layer = dynamic_cast<const QVMaterialLayerBase*>(getLayer(i));
        if (!layer || !layer->isEnabled(false, true))
            continue;
        // The number of layers appended so far, not the index in the stack; a layer that is
        // switched off leaves no gap. With three layers and the middle one off, layer 2 gets 0 and
        // layer 0 gets 1.
        request.layerCount = appended;
        layer->appendLayersToLayeredMaterial(request);
        ++appended;
    }
    // A material without any layer (a file may hold one, and the editor lets
    // the last layer go) would give the renderer nothing to shade with, and
    // its faces would come out transparent: it shows as a new material does,
    // with the default substance, a light grey plastic. Layers that are all
    // switched off still draw nothing.
    if (count == 0) {
        // Its layer type channel starts at plastic.
        QVMaterialSubstanceLayer plain(nullptr, KWString("Material Substance Layer"), 0);
        plain.makeShadingChannels();
        request.layerCount = 0;
        plain.appendLayersToLayeredMaterial(request);
    }

    material->setAlpha(info.alpha);
    material->shadowsOnly = info.shadowsOnly;
    // After the layers, because it notes the sampler attributes the material has by then and puts
    // them back at its end.
    setupLayeredMaterialEnvironmentMap(params, material, statistics);

    bool x = false, y = false, z = false;
    // Read at time zero, so the choice is the same for each frame.
    jitterForRandomizeSelection(_randomizeSelection->getValueAsInt(kCMTimeZero), x, y, z);
    material->jitterAxes = KWVector3<bool>{x, y, z};
    return KWPtr<VxMaterial>(material);
}

// Sets the environment's textures and values on the material. It works in three steps: note the
// attributes of six samplers, bind the textures of an image set or a gradient, then write the
// values and put the attributes back with a new in-use flag. Cases without a usable environment
// leave early with it switched off.
void QVLayeredMaterial::setupLayeredMaterialEnvironmentMap(const QVRenderParams& params,
                                                           const KWPtr<VxLayeredMaterial>& material,
                                                           QVMaterialStatistics&) const
{
    if (!material)
        throw KWNullPointerException();
    VxLayeredMaterial& vx = *material;

    // The six samplers' attributes, the in-use flag aside, come back at
    // the end.
    std::array<SamplerAttributes, kQvEnvSamplers> kept;
    // A sampler the material has no info for is kept with default attributes, and restore() writes
    // those.
    for (int s = 0; s < kQvEnvSamplers; ++s)
        if (const VxMaterialSamplerInfo* sampler = vx.getSamplerInfo(qvEnvSampler(s).get()))
            kept[static_cast<std::size_t>(s)] = sampler->attributes;
    bool cubeMapsInUse = false;
    bool gradientInUse = false;
    // Takes the two in-use flags by reference, so it goes by their values at the time of the call.
    // They are set only after the textures are bound, which is why an early return marks all six
    // samplers as unused.
    auto restore = [&] {
        for (int s = 0; s < kQvEnvSamplers; ++s) {
            VxMaterialSamplerInfo* sampler = vx.obtainSamplerInfo(qvEnvSampler(s).get());
            sampler->attributes = kept[static_cast<std::size_t>(s)];
            sampler->attributes.used = s == kQvSpecGradient || s == kQvDiffGradient ? gradientInUse : cubeMapsInUse;
            sampler->hasAttributes = true;
        }
    };

    // Off until the style's environment says otherwise.
    vx.setUseEnvironmentMap(false);
    auto* style = dynamic_cast<QVStyle*>(getOwner());
    QV3DExtrusionProperties* extrusion = style ? style->getQV3DExtrusionProperties() : nullptr;
    // Three things switch the environment off here: an owner that supplies no extrusion
    // properties, lighting not shown in this render, or the environment folder being disabled.
    if (!extrusion || !params.getShowLighting() || !extrusion->getEnvironmentFolder().isEnabled()) {
        restore();
        return;
    }
    QVChannelFolder& environment = extrusion->getEnvironmentFolder();
    const CMTime time = params.getTime();
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    const std::int32_t quality = params.getRenderQuality();
    double normalization = 1.0;

    const int type = extrusion->environmentType();
    if (type == 2) {
        // An image set of the list (any of its entries): its four cube maps.
        // A set whose images are missing leaves the environment off:
        // sampling unbound environment samplers shows nothing sound.
        const std::int32_t index = extrusion->getEnvironmentMapSelectionChannel().getValueAsInt(kCMTimeZero);
        const char* name = environmentSetName(index);
        if (!name) {
            // Outside the list: the environment stays on, with no textures
            // and no values; the samplers keep what they have.
            vx.setUseEnvironmentMap(true);
            return;
        }
        qvEnsureEnvironmentFolder();
        const std::int32_t faceSize = specularEnvironmentFaceSize(QVMaterialLayerBase::calcTextureScale(), quality);
        struct Kind {
            const char* variant;
            std::int32_t size;
            const Tintwork::Sampler* sampler;
        };
        // Only the sharp specular map follows the texture scale and the render quality; the
        // blurred and diffuse maps have fixed sizes.
        const Kind kinds[] = {
            {"spec", faceSize, &VxLayeredMaterial::textureSpecEnvCubeMap()},
            {"spec_blurlow", 128, &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow()},
            {"spec_blurhigh", 128, &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh()},
            {"diff", 64, &VxLayeredMaterial::textureDiffEnvCubeMap()},
        };
        // A first pass that only looks for the files. All four maps have to be there before the
        // environment is switched on, so the material does not end with some of its cube samplers
        // bound and others not.
        for (const Kind& kind : kinds) {
            std::array<std::string, 6> files;
            if (!CubeTextureImpl::getFilenames(name, kind.size, kind.variant, files)) {
                qvReportMissingEnvironment(name);
                restore();
                return;
            }
        }
        vx.setUseEnvironmentMap(true);
        normalization = environmentNormalization(index);
        for (const Kind& kind : kinds) {
            VxCubeTextureInfo cube;
            cube.name = name;
            cube.variant = kind.variant;
            cube.quality = kind.size;
            const VxTextureFactory factory = VxMakeCubeMapTextureFactory(cube, space);
            const KWHash128 key = factory.getKey();
            VxTextureStoreToken token;
            {
                // Looking up and adding happen under one lock, so that no other thread can add the
                // same key in between. The token stays in _textureTokens and serves later builds
                // of this material.
                std::lock_guard<KWSpinLock> hold(_textureTokensLock);
                token = findToken(key);
                if (token.empty()) {
                    token = VxTextureStore::getToken(factory);
                    addToken(key, token);
                }
            }
            vx.setTexture(*kind.sampler, token, false, KWMatrix44Tmpl<double>());
        }
        cubeMapsInUse = true;
    } else if (type == 1) {
        // A gradient: keyed by its samples at the render time, so that an
        // animated gradient shows each frame's colours.
        auto* gradient = dynamic_cast<QVChannelGradient*>(environment.getChildWithID(
            QV3DExtrusionProperties::kEnvironmentGradientID));
        if (!gradient) {
            restore();
            return;
        }
        vx.setUseEnvironmentMap(true);
        // Four floats for each texel of the gradient.
        std::vector<float> samples(static_cast<std::size_t>(VxGradientEnvGenerator::kTexels) * 4, 0.0f);
        gradient->getGradient(time, 1, space, samples.data(), VxGradientEnvGenerator::kTexels);
        KWHashWriteStream stream;
        // A leading word in the hash keeps these keys apart from hashes made of the samples' bytes
        // alone.
        stream.writeValue("environmentGradient");
        stream.writeData(samples.data(), samples.size() * sizeof(float));
        const KWHash128 key = stream.getHash();
        VxGradientEnvCache& cache = VxGradientEnvCache::instance();
        VxGradientEnvCache::Value textures;
        // The textures are made only when no gradient with the same samples is in the cache.
        // Materials with equal gradients therefore share them, and a gradient that does not change
        // keeps its key from frame to frame.
        if (!cache.get(key, textures))
            cache.add(key, samples.data(), textures);
        setupGradientEnvironment(textures.specular, vx, VxLayeredMaterial::textureSpecEnvGradient());
        setupGradientEnvironment(textures.specularBlurLow, vx, VxLayeredMaterial::textureSpecEnvGradientBlurLow());
        setupGradientEnvironment(textures.specularBlurHigh, vx,
                                   VxLayeredMaterial::textureSpecEnvGradientBlurHigh());
        setupGradientEnvironment(textures.diffuse, vx, VxLayeredMaterial::textureDiffEnvGradient());
        gradientInUse = true;
    } else {
        // Types other than 1 and 2 leave the environment off.
        restore();
        return;
    }

    // The environment's values.
    vx.addUniformValue(VxLayeredMaterial::environmentQuality(), quality == 0 ? 0.01 : quality == 2 ? 0.1 : 1.0);
    vx.addUniformValue(VxLayeredMaterial::environmentNormalization(), normalization);
    vx.addUniformValue(VxLayeredMaterial::environmentIntensity(),
                       qvEnvValue(environment, QV3DExtrusionProperties::kEnvironmentIntensityID, time, 1.0));
    // Stays the identity when the folder has no rotation channel.
    KWMatrix44Tmpl<double> rotation;
    if (auto* r = dynamic_cast<QVChannelRotation3D*>(
            environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentRotationID)))
        r->getValueAsQuatd(time).getRotationMatrix(rotation);
    vx.addUniformValue(VxLayeredMaterial::environmentMatrix(), rotation);
    // The channel holds a percentage: 150 becomes 1.5, and a missing channel counts as 100 and
    // gives 1.0.
    vx.addUniformValue(VxLayeredMaterial::environmentGamma(),
                       qvEnvValue(environment, QV3DExtrusionProperties::kEnvironmentContrastID, time, 100.0) / 100.0);
    const double saturation = qvEnvValue(environment, QV3DExtrusionProperties::kEnvironmentSaturationID, time, 100.0);
    vx.addUniformValue(VxLayeredMaterial::environmentSaturation(), saturation / 100.0);
    // Colour correction is switched on only when the saturation really differs from 100; the small
    // tolerance keeps a rounding error from turning it on.
    vx.environmentColorCorrection = std::fabs(saturation - 100.0) >= 1e-7;
    // This channel is looked up in the extrusion properties themselves, not in the environment
    // folder. When it is missing, anisotropy is off.
    auto* anisotropy = dynamic_cast<QVChannel*>(extrusion->getChildWithID(QV3DExtrusionProperties::kAnisotropyEnableID));
    vx.environmentAnisotropy = anisotropy && anisotropy->getValueAsDouble(time) != 0.0;

    // The samplers' attributes back, in use as their kind is.
    restore();
}

// Walks up from the channel itself, so a layer is its own owner and the nearest enclosing layer
// wins. Null, or a channel outside the layers, gives null.
QVMaterialLayerBase* QVLayeredMaterial::layerThatOwnsChannel(QVChannelBase* channel)
{
    for (QVChannelBase* c = channel; c; c = c->getParent())
        if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(c))
            return layer;
    return nullptr;
}

// Images of older files ------------------------------------------------------

namespace {

using QvConvMatrix = KWMatrix44Tmpl<double>;

// The hidden flag also marks an image that has been moved: copyTransformDeprecatedImageChannels
// sets it, so a second conversion passes the image over and does not overwrite the map again.
bool qvConvShown(const QVChannelImageWithTransform* image)
{
    return image && !image->testFlag(kQVChannelFlagHidden);
}

/// Takes the other channel's value (and keyframes) but keeps this one's
/// flags: the map's channels stay shown or hidden as the map has them.
void qvConvAssign(QVChannelBase& target, const QVChannelBase& source)
{
    // Read before the assignment and put back after it, since assigning may bring the source's
    // flags along.
    const std::uint64_t flags = target.getFlags();
    target.assign(&source);
    target.setFlags(flags);
}

bool qvConvInherits(const QVChannelEnum& inherit) { return inherit.getValueAsInt(kCMTimeZero) != 0; }

/// One image that moves: its old channel, its map and the channels that
/// place it.
struct QvConvImage {
    // Both point to channels that belong to the layer; nothing here frees them.
    QVChannelImageWithTransform* deprecated;
    QVChannelMaterialLayerMap* map;
};

/// Moves an image that carries its own transform: M becomes T × M when it
/// inherits, the identity otherwise.
void qvConvOwnTransform(QVChannelImageWithTransform* deprecated, QVChannelMaterialLayerMap* map, QvConvMatrix& m)
{
    // Leaving here keeps `m` as it is, so an image that is not shown has no effect on the layers
    // above it.
    if (!qvConvShown(deprecated) || !map || !deprecated->getOffset())
        return;
    QVChannelPosition& offset = *deprecated->getOffset();
    const QvConvMatrix t = MaterialTextureTransformer::composeTextureTransform(
        kCMTimeZero, offset, deprecated->getRotation(), deprecated->getScale());
    const bool inherits = qvConvInherits(deprecated->getInheritTransform());
    // Starting from the identity, a lowest image with T1 that inherits leaves T1, and one above it
    // with T2 leaves T2 × T1. An image that does not inherit resets the product, so images above
    // it do not take over its placement or any from below.
    m = inherits ? t * m : QvConvMatrix();
    QVLayeredMaterial::copyTransformDeprecatedImageChannels(*deprecated, *map, inherits, m, offset,
                                                            deprecated->getRotation(), deprecated->getScale());
}

// Moves up to four images of a specular layer, each only if its own selection says that an image
// is in use and the old channel is still shown.
void qvConvSpecular(QVMaterialSpecularLayer& layer, QvConvMatrix& m)
{
    std::vector<QvConvImage> images;
    auto add = [&](QVChannelBase* deprecated, QVChannelMaterialLayerMap* map, bool shown) {
        auto* image = dynamic_cast<QVChannelImageWithTransform*>(deprecated);
        if (shown && map && qvConvShown(image))
            images.push_back({image, map});
    };
    add(layer.specularIntensityImageDeprecatedChannel(), layer.specularIntensityImageChannel(),
        layer.specularIntensitySelection() == 1);
    add(layer.specularShininessImageDeprecatedChannel(), layer.specularShininessImageChannel(),
        layer.specularShininessSelection() == 1);
    add(layer.specularMetallicImageDeprecatedChannel(), layer.specularMetallicImageChannel(),
        layer.specularMetallicSelection() == 2);
    add(layer.anisotropicAngleImageDeprecatedChannel(), layer.anisotropicAngleImageChannel(),
        layer.anisotropicGeometrySelection() == 2);
    // A layer with no image to move leaves the product untouched for the layers above.
    if (images.empty())
        return;
    // The layer's one transform places all of its images: the product takes
    // it once, and every image gets the same placement.
    QVChannelPosition& offset = layer.imageTransformPositionChannel();
    QVChannelRotation3D& rotation = layer.imageTransformRotationChannel();
    QVChannelScale& scale = layer.imageTransformScaleChannel();
    const bool inherits = qvConvInherits(layer.imageTransformInheritChannel());
    const QvConvMatrix t = MaterialTextureTransformer::composeTextureTransform(kCMTimeZero, offset, rotation, scale);
    m = inherits ? t * m : QvConvMatrix();
    for (const QvConvImage& image : images)
        QVLayeredMaterial::copyTransformDeprecatedImageChannels(*image.deprecated, *image.map, inherits, m, offset,
                                                                rotation, scale);
}

} // namespace

void QVLayeredMaterial::copyTransformDeprecatedImageChannels(QVChannelImageWithTransform& deprecated,
                                                             QVChannelMaterialLayerMap& map, bool useMatrix,
                                                             const KWMatrix44Tmpl<double>& matrix,
                                                             QVChannel2D& offset, QVChannelRotation3D& rotation,
                                                             QVChannelScale& scale)
{
    // Marks the old channel as moved; qvConvShown answers false for it from here on.
    deprecated.setFlag(kQVChannelFlagHidden);
    QVChannelMaterialMapTransform& transform = map.getTransform();
    // With a matrix, the combined placement is worked out at time zero and split into offset,
    // rotation and scale. Without one, the channels are copied singly, which keeps their
    // keyframes.
    if (useMatrix) {
        MaterialTextureTransformer::setTextureTransformChannels(kCMTimeZero, matrix, transform.getOffset(),
                                                                transform.getRotation(), transform.getScale());
    } else {
        qvConvAssign(transform.getOffset().getX(), offset.getX());
        qvConvAssign(transform.getOffset().getY(), offset.getY());
        qvConvAssign(transform.getRotation().getX(), rotation.getX());
        qvConvAssign(transform.getRotation().getY(), rotation.getY());
        qvConvAssign(transform.getRotation().getZ(), rotation.getZ());
        qvConvAssign(transform.getScale().getX(), scale.getX());
        qvConvAssign(transform.getScale().getY(), scale.getY());
    }
    // The image and its levels are copied in both cases, keyframes included; only the placement
    // depends on useMatrix.
    qvConvAssign(map.getImage(), deprecated.getImage());
    qvConvAssign(map.getInvert(), deprecated.getInvert());
    qvConvAssign(map.getWhiteLevel(), deprecated.getWhiteLevel());
    qvConvAssign(map.getBlackLevel(), deprecated.getBlackLevel());
    transform.getTransformSource().setValue(kCMTimeZero, 0.0);
    qvConvAssign(transform.getPlacement(), deprecated.getPlacementMode());
    transform.getTransformMode().setValue(kCMTimeZero, 0.0);
}

// Goes from the bottom of the stack to the top because an image may inherit the placement of those
// beneath it, and `m` carries that product upwards. A layer whose selection shows no image is
// skipped and does not change `m`. Running this again is harmless to images already moved, as
// their old channels are hidden.
void QVLayeredMaterial::convertDeprecatedImages()
{
    QvConvMatrix m;
    for (std::size_t i = getNumberOfLayers(); i-- > 0;) {
        QVChannelFolder* layer = getLayer(i);
        if (auto* diffuse = dynamic_cast<QVMaterialDiffuseLayer*>(layer)) {
            if (diffuse->selection() == 2)
                qvConvOwnTransform(dynamic_cast<QVChannelImageWithTransform*>(diffuse->imageDeprecatedChannel()),
                                   diffuse->imageChannel(), m);
        } else if (auto* bump = dynamic_cast<QVMaterialBumpMapLayer*>(layer)) {
            // A bump map has no selection to ask, so only the old channel's hidden flag decides.
            qvConvOwnTransform(bump->imageDeprecatedChannel(), bump->bumpMapImageChannel(), m);
        } else if (auto* emissive = dynamic_cast<QVMaterialEmissiveLayer*>(layer)) {
            if (emissive->selectionChannel().getValueAsInt(kCMTimeZero) == 2)
                qvConvOwnTransform(&emissive->imageDeprecatedChannel(), &emissive->imageChannel(), m);
        } else if (auto* flat = dynamic_cast<QVMaterialFlatLayer*>(layer)) {
            if (flat->flatSelection() == 2)
                qvConvOwnTransform(flat->deprecatedImageChannel(), flat->imageChannel(), m);
        } else if (auto* specular = dynamic_cast<QVMaterialSpecularLayer*>(layer)) {
            qvConvSpecular(*specular, m);
        }
    }
}

// Finishes a read. The base class goes first, and the steps after it run whatever it answers; its
// result is returned at the end.
bool QVLayeredMaterial::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVMaterialBase::parseEnd(stream);
    // Set again after reading, so that the state does not depend on flags that came with the file.
    _sharedTransform->getTransformSource().setFlag(kQVChannelFlagHidden);
    _sharedTransform->resetFoldFlag(kQvSharedTransformFoldInspector);
    _layers->setFoldFlag(0x80000);
    updateSharedTransformUIState();
    // Only now are all layers and their images read; the product of inherited placements needs the
    // whole stack.
    convertDeprecatedImages();
    return result;
}

// Compares structure, not values: the same number of layers and, pair by pair, the same factory
// class. Two layers of one class with different colours still count as similar. A layer that is
// not a compound layer, or has no factory, makes the answer false.
bool QVLayeredMaterial::isSimilarToMaterial(const QVMaterialBase& other) const
{
    if (!QVMaterialBase::isSimilarToMaterial(other))
        return false;
    const auto* layered = dynamic_cast<const QVLayeredMaterial*>(&other);
    if (!layered || layered->getNumberOfLayers() != getNumberOfLayers())
        return false;
    for (std::size_t i = 0; i < getNumberOfLayers(); ++i) {
        auto* mine = dynamic_cast<const QVMaterialCompoundLayer*>(getLayer(i));
        auto* theirs = dynamic_cast<const QVMaterialCompoundLayer*>(layered->getLayer(i));
        if (!mine || !theirs || !mine->getFactory() || !theirs->getFactory() ||
            mine->getFactory()->getClassID() != theirs->getFactory()->getClassID())
            return false;
    }
    return true;
}

void QVLayeredMaterial::setPresetFromMaterial(const QVMaterialBase& other)
{
    QVChannelFolder& root = *getRootChannel();
    const std::uint32_t rootID = root.getID();
    // Spans the whole method, so the seed and the defaults set below still fall within the
    // assignment.
    const AssignScope assigning(*this);
    // Throws std::bad_cast when `other` is not a layered material; nothing has been changed by
    // then.
    assignMaterial(other);
    root.setID(rootID);
    // The root takes its own ID back and, whatever either root held, stays
    // out of the file as a root.
    root.setFlag(kQVChannelFlagNotSaved);
    const auto* layered = dynamic_cast<const QVLayeredMaterial*>(&other);
    // The seed belongs to the style, so it is handed over there. hasLoadedSeed() is asked because
    // 0 is a valid seed and cannot stand for a missing one.
    if (auto* style = dynamic_cast<QVStyle*>(getOwner()); style && layered && layered->hasLoadedSeed())
        style->getSeedChannel().setValue(kCMTimeZero, static_cast<double>(layered->loadedSeed()));
    setTransformValuesAsDefaults();
    // Last, so that the values the preset set do not count as edits.
    QVMaterialBase::setPresetFromMaterial(other);
}

// Asks the layers from the top of the stack down; the list is not cleared here first, and children
// that are not shading layers are passed over.
void QVLayeredMaterial::getImageNodeIDList(std::vector<std::uint32_t>& list) const
{
    for (QVChannelBase* layer : _layers->getChildren())
        if (auto* shading = dynamic_cast<const QVMaterialLayerBase*>(layer))
            shading->getImageNodeIDs(list);
}

// Hands the one list to each shading layer in stack order, so pairs from upper layers are gathered
// first.
void QVLayeredMaterial::getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const
{
    for (QVChannelBase* layer : _layers->getChildren())
        if (auto* shading = dynamic_cast<const QVMaterialLayerBase*>(layer))
            shading->getImageAndFillChannelList(list);
}
