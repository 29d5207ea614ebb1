// The materials of a text layer's styles: the substance layer that carries
// a style's face, the flat look carried over to 3D and back, and the
// operations that keep every style's material list in step.

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayoutUndo.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>

#include <utility>

namespace {

// Bit 32, so the flag needs a 64-bit constant and a 64-bit parameter on setFlag; cut down to 32
// bits it would become 0 and mark nothing.
constexpr std::uint64_t kCarriedFlag = 0x100000000ull;

// Works on the three component channels one by one and hands each whole channel to assign, not a
// value read at one time. The flag goes on the receiving channels only, after the assignment, and
// in both directions of the copy, since both copy functions come through here.
void carryColor(QVChannelColorNoAlpha& from, QVChannelColorNoAlpha& to)
{
    to.getRed().assign(&from.getRed());
    to.getGreen().assign(&from.getGreen());
    to.getBlue().assign(&from.getBlue());
    to.getRed().setFlag(kCarriedFlag);
    to.getGreen().setFlag(kCarriedFlag);
    to.getBlue().setFlag(kCarriedFlag);
}

} // namespace

// Layer 0 counts as the top. The result is null for an empty style, when no material serves the
// mask, when the first one that does is not layered, or when it holds no substance layer. The
// pointer is borrowed from the material, so callers must not delete it.
QVMaterialSubstanceLayer* GetTopmostSubstanceLayer(const std::shared_ptr<TXTextStyle>& style, std::uint32_t mask)
{
    if (!style)
        return nullptr;
    for (QVMaterialBase* material : style->getMaterials()) {
        if (!material)
            continue;
        // The facets are a bit set read at time zero, and one shared bit is enough. Facets 5
        // (binary 101) with mask 1 gives 1 and the material is taken; with mask 2 it gives 0 and
        // the search goes on.
        const std::uint32_t facets = static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
        if ((facets & mask) == 0)
            continue;
        // Only the first material serving the facets is looked at.
        auto* layered = dynamic_cast<QVLayeredMaterial*>(material);
        if (!layered)
            return nullptr;
        for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i)
            if (auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layered->getLayer(i)))
                return substance;
        return nullptr;
    }
    return nullptr;
}

// Acts only on a plastic or generic substance and only while the face's colour source is 0, the
// value Copy3DAppearanceTo2D writes for a plain colour. With another source, such as the 1 set by
// a gradient drop, the 3D material is left as it is.
void Copy2DAppearanceTo3D(const std::shared_ptr<TXTextStyle>& style)
{
    QVMaterialSubstanceLayer* substance = GetTopmostSubstanceLayer(style, 1);
    if (!substance)
        return;
    const std::int32_t type = substance->getSubstanceType();
    if (type != QVMaterialSubstanceLayer::kPlastic && type != QVMaterialSubstanceLayer::kGeneric)
        return;
    if (style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero) != 0)
        return;
    // Both colour types go to 0, whichever substance is in use, so the solid colour test in
    // Copy3DAppearanceTo2D passes for this layer afterwards and the colour can travel back.
    substance->setPlasticColorType(0);
    substance->setGenericColorType(0);
    auto* to = dynamic_cast<QVChannelColorNoAlpha*>(substance->colorChannel());
    QVChannelColorNoAlpha* from = style->getColorChannel(TXTextStyle::kFace);
    if (to && from)
        carryColor(*from, *to);
}

// The reverse of Copy2DAppearanceTo3D. Only colour type 0 of the substance in use counts as a
// solid colour; for example, a generic substance with generic type 1 is refused even if its
// plastic type is 0.
void Copy3DAppearanceTo2D(const std::shared_ptr<TXTextStyle>& style)
{
    QVMaterialSubstanceLayer* substance = GetTopmostSubstanceLayer(style, 1);
    if (!substance)
        return;
    const std::int32_t type = substance->getSubstanceType();
    const bool solidColor = (type == QVMaterialSubstanceLayer::kGeneric && substance->getGenericColorType() == 0) ||
                            (type == QVMaterialSubstanceLayer::kPlastic && substance->getPlasticColorType() == 0);
    if (!solidColor)
        return;
    auto* from = dynamic_cast<QVChannelColorNoAlpha*>(substance->colorChannel());
    QVChannelColorNoAlpha* to = style->getColorChannel(TXTextStyle::kFace);
    // Both channels are checked before the first write, so a missing one leaves the face's colour
    // source untouched too.
    if (!from || !to)
        return;
    // The source must be 0 for the face to use the plain colour that is carried over next; a face
    // that showed a gradient before would otherwise go on using it.
    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.0);
    carryColor(*from, *to);
}

// A linear search through the styles in list order, where the first match wins. Empty styles and
// empty material slots are skipped, and an ID that no style holds gives null.
QVMaterialBase* TXTextLayout::getMaterial(std::uint32_t materialID) const
{
    for (const auto& style : _styleList)
        if (style)
            for (QVMaterialBase* material : style->getMaterials())
                if (material && material->getObjectID() == materialID)
                    return material;
    return nullptr;
}

// Prefers a run that starts at offset 0 and has some length, so an empty run at the start is
// passed over. Failing that it takes the last run's style, and with no runs an empty pointer. The
// static stands behind that last case because the result is a reference, which a local could not
// outlive.
const std::shared_ptr<TXTextStyle>& TXTextLayout::getReferenceStyleForMaterials() const
{
    static const std::shared_ptr<TXTextStyle> none;
    for (const auto& run : _styleRuns)
        if (run && run->getOffset() == 0 && run->getLength() > 0)
            return run->getStyle();
    return _styleRuns.empty() || !_styleRuns.back() ? none : _styleRuns.back()->getStyle();
}

// Adds facets and never takes one away: a material with facets 1 given 4 ends up with 1 | 4 = 5.
// The index is checked once, against the reference style, which speaks for the other styles
// because their lists run parallel.
void TXTextLayout::setFacetAssignmentForMaterialAtIndex(std::uint32_t facets, std::uint32_t index)
{
    const std::shared_ptr<TXTextStyle>& reference = getReferenceStyleForMaterials();
    if (!reference || index >= reference->getNumberOfMaterials())
        return;
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        QVMaterialBase* material = style->getMaterials().at(index);
        QVChannelUint16& channel = material->facetAssignmentChannel();
        channel.setValue(kCMTimeZero,
                         static_cast<double>(static_cast<std::uint32_t>(channel.getValueAsInt(kCMTimeZero)) | facets));
        // The style is told after the channel holds the new value, so what it reads back from the
        // material already includes the added facets.
        style->didSetFacetAssignmentForMaterial(material);
    }
}

// The first style decides for the whole layer: a material whose facets are 0 there is removed from
// every style. Returns true if at least one went.
bool TXTextLayout::deleteUnusedMaterials()
{
    if (_styleList.empty() || !_styleList.front())
        return false;
    bool deleted = false;
    // The index moves on only past a material that is kept, because a deletion slides the next one
    // into its place. With facets 1, 0, 0, 4 the loop deletes at index 1 twice, keeps the 4 that
    // has arrived there, and stops at 2. The count is read again on each pass for the same reason.
    for (std::uint32_t i = 0; i < _styleList.front()->getNumberOfMaterials();) {
        if (_styleList.front()->getMaterials()[i]->facetAssignmentChannel().getValueAsInt(kCMTimeZero) == 0) {
            deleteMaterialAtIndex(i, true);
            deleted = true;
        } else {
            ++i;
        }
    }
    return deleted;
}

// Takes the same index out of the behaviours' channels, the layer's own channels and each style's
// list, so that an index goes on meaning one material in all of them.
void TXTextLayout::deleteMaterialAtIndex(std::uint32_t index, bool unregister)
{
    removeMaterialFromSequenceBehaviors(index);
    // The layer's own set may hold fewer folders than the styles hold materials, so the folder is
    // removed only if it is there.
    if (index < _sequenceChannels.getNumberOfMaterialFolders())
        RemoveMaterialFromSequenceChannels(_sequenceChannels, index);
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        // Must come before the removal: the material is looked up by index, and once it has left
        // the list that index names the next one or nothing.
        if (unregister)
            style->unregisterMaterial(style->getMaterials().at(index));
        style->removeMaterialAtIndex(index);
    }
}

void TXTextLayout::setMaterialAssignmentModeValue(std::uint32_t mode)
{
    for (const auto& style : _styleList)
        if (style)
            style->getExtrusionProperties().getAssignmentModeChannel().setValue(kCMTimeZero, static_cast<double>(mode));
}

// Reads one style for all, as setMaterialAssignmentModeValue writes the same mode to each. Without
// a reference style the answer is 0.
std::uint32_t TXTextLayout::getMaterialAssignmentModeValue() const
{
    const std::shared_ptr<TXTextStyle>& reference = getReferenceStyleForMaterials();
    return reference ? static_cast<std::uint32_t>(
                           reference->getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero))
                     : 0u;
}

// --- Adding, removing and moving materials and their layers --------------------------------------

namespace {

// Collects the behaviours first, so that callers can change sequences without walking the node's
// own list. An empty entry fails the cast and is dropped. The pointers are borrowed, and the order
// is that of the node's behaviours.
std::vector<TXSequenceBehavior*> sequenceBehaviorsOf(QVSceneNode& node)
{
    std::vector<TXSequenceBehavior*> sequences;
    for (QVBehavior* behavior : node.getBehaviors())
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
            sequences.push_back(sequence);
    return sequences;
}

/// A layer's folder in a sequence set, named and numbered like the layer.
QVChannelFolder* makeLayerSequenceFolder(const QVChannelFolder& layer)
{
    QVMaterialLayerSequenceFolder* folder = nullptr;
    // A shading layer builds its own folder, with whatever channels it has to sequence. Another
    // kind of folder gets a plain one that carries its name and ID and a placeholder channel. Both
    // then receive the same flags.
    if (auto* shading = dynamic_cast<const QVMaterialLayerBase*>(&layer)) {
        folder = shading->makeMaterialLayerSequenceChannelFolder();
    } else {
        folder = new QVMaterialLayerSequenceFolder(QVMaterialLayerSequenceFolder_Factory::getInstance(),
                                                   layer.getName(), layer.getID(), 0);
        folder->addPlaceholderChannel();
    }
    folder->setFlag(QVLayeredMaterial::kLayerSequenceFolderFlags);
    return folder;
}

// An empty slot fails the cast as well, so it throws just as a material of another kind does.
// Callers can use the reference without a check.
QVLayeredMaterial& layeredMaterialAt(const TXTextStyle& style, std::uint32_t index)
{
    auto* layered = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().at(index));
    if (!layered)
        throw std::invalid_argument("the material is not layered");
    return *layered;
}

// Does nothing when the scene is null, is not a QVScene or has no document, so callers may pass
// getScene() as it comes.
void postDocumentNotification(QVManipulatorScene* scene, std::uint32_t flags)
{
    if (auto* s = dynamic_cast<QVScene*>(scene))
        if (QVDocument* document = s->getDocument())
            document->postNotification(flags);
}

} // namespace

// The material passed in is a pattern: each style receives a copy of its own, while the sequence
// channels of the layer and its behaviours are built from the pattern itself.
void TXTextLayout::addNewMaterial(QVMaterialBase* material)
{
    if (!material)
        return;
    QVChannelUint32& id = material->sequenceIDChannel();
    // The number is given before the copies are made, so they are all taken from a material that
    // already has it. One number then stands for the same material across the styles and the
    // channel sets.
    id.setValueAndIgnoreRecordOption(kCMTimeZero,
                                     static_cast<double>(NextAvailableMaterialSequenceID(_sequenceChannels)));
    // Making the number the default as well means that a reset of this channel to its default
    // gives the number back instead of losing the link to the sequence channels.
    id.setDefaultToCurrentValue();
    auto* factory = dynamic_cast<QVMaterialFactory*>(material->getFactory());
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        QVMaterialBase* copy = factory ? factory->createMaterialCopy(material, 2) : nullptr;
        if (!copy)
            continue;
        // Joining the style gives the copy's root the style root's extent
        // and offset.
        style->addMaterial(copy);
        style->didSetFacetAssignmentForMaterial(copy);
        style->registerMaterial(copy);
    }
    // The folder count is taken before adding, which makes it the index of the new folder: with
    // two folders n is 2. The behaviours are given the same index so that their folders line up
    // with the layer's.
    const std::size_t n = _sequenceChannels.getNumberOfMaterialFolders();
    _sequenceChannels.addMaterialChannels(material, n);
    addMaterialToSequenceBehaviors(material, static_cast<std::uint32_t>(n));
}

void TXTextLayout::addMaterialToSequenceBehaviors(QVMaterialBase* material, std::uint32_t index)
{
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOf(*this))
        sequence->addMaterial(material, index);
}

// Adds only where the index is the next free one. For index 2, a behaviour with two folders gets
// the material, one with three already has it, and one with a single folder is left alone, since
// adding there would leave a gap.
void TXTextLayout::addMissingMaterialToSequenceBehaviors(QVMaterialBase* material, std::uint32_t index)
{
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOf(*this))
        if (sequence->getSequenceChannels().getNumberOfMaterialFolders() == index)
            sequence->addMaterial(material, index);
}

// Each run's style receives a copy at the same position, which keeps layer indices parallel, but
// the copy is left switched on only where the user is working: in runs under the selection or,
// with nothing selected, in the style at the insertion point.
void TXTextLayout::addNewMaterialLayer(QVChannelFolder* layer, std::uint32_t position, std::uint32_t materialIndex)
{
    if (!layer)
        return;
    const std::uint32_t lo = _selection.min();
    const std::uint32_t length = _selection.max() - lo;
    const std::shared_ptr<TXTextStyle> current = getStyleAtInsertionPoint(lo);
    QVFactory* factory = layer->getFactory();
    for (const auto& run : _styleRuns) {
        if (!run || !run->getStyle())
            continue;
        const std::shared_ptr<TXTextStyle>& style = run->getStyle();
        QVLayeredMaterial& material = layeredMaterialAt(*style, materialIndex);
        auto* copy = factory ? dynamic_cast<QVChannelFolder*>(factory->createCopy(layer, 2)) : nullptr;
        if (!copy)
            continue;
        bool active;
        if (length > 0) {
            const std::uint64_t first = run->getOffset();
            const std::uint64_t last = first + run->getLength(); // one past the run
            // An empty run counts as ending just before its offset, so one
            // strictly inside the selection takes the layer switched on.
            active = first < std::uint64_t(lo) + length && last > lo;
        } else {
            // Compares the pointers, not the contents: a different style that merely looks the
            // same does not count as the current one.
            active = style == current;
        }
        if (!active)
            copy->enable(false, false);
        material.insertLayer(copy, position);
    }
    // makeLayerSequenceFolder is called again for each set, so the layer and its behaviours never
    // share one folder object.
    _sequenceChannels.addMaterialLayerChannels(makeLayerSequenceFolder(*layer), position, materialIndex);
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOf(*this))
        sequence->getSequenceChannels().addMaterialLayerChannels(makeLayerSequenceFolder(*layer), position,
                                                                 materialIndex);
}

void TXTextLayout::deleteMaterialLayer(std::uint32_t materialIndex, std::uint32_t layerIndex)
{
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        QVLayeredMaterial& material = layeredMaterialAt(*style, materialIndex);
        // The index is checked for each style's own material just before use. Since a bad index
        // throws here, neither the sequence channels nor the document notification are reached.
        if (layerIndex >= material.getNumberOfLayers())
            throw std::out_of_range("no such material layer");
        // Behaviours acting on the layer let go of it before it goes.
        if (auto* doomed = dynamic_cast<QVMaterialLayerBase*>(material.getLayer(layerIndex)))
            doomed->removeThisFromBehaviors();
        material.deleteLayer(layerIndex);
    }
    // Mind the order: the sequence calls take the layer index first and the material index second,
    // the reverse of this method's own parameters. Both are plain integers, so the compiler would
    // not notice a swap.
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOf(*this))
        sequence->removeMaterialLayer(layerIndex, materialIndex);
    _sequenceChannels.removeMaterialLayerChannelsAtIndex(layerIndex, materialIndex);
    // Sent last, when the styles and every channel set have already lost the layer, so listeners
    // find them in step.
    postDocumentNotification(getScene(), 0x80000);
}

void TXTextLayout::moveMaterialLayer(std::uint32_t moved, std::uint32_t target, std::uint32_t materialIndex,
                                     std::uint32_t placement)
{
    for (const auto& style : _styleList)
        if (style)
            layeredMaterialAt(*style, materialIndex).moveMaterialLayer(moved, target, placement);
    // The channel sets take the placement before the material index, while this method takes it
    // last. The move must reach them with the same values as the styles' materials, or a layer
    // index would name different layers in the two.
    _sequenceChannels.moveMaterialLayerChannels(moved, target, placement, materialIndex);
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOf(*this))
        sequence->getSequenceChannels().moveMaterialLayerChannels(moved, target, placement, materialIndex);
}

// Each style holds its own copy of the material, so the selection has to be set on all of them for
// the layer to show one state.
void TXTextLayout::selectMaterialAtIndex(std::uint32_t index)
{
    for (const auto& style : _styleList)
        if (style)
            style->selectMaterialAtIndex(index);
}

void TXTextLayout::deselectMaterialAtIndex(std::uint32_t index)
{
    for (const auto& style : _styleList)
        if (style)
            style->deselectMaterialAtIndex(index);
}

// Leaves the layer's own channel set alone; deleteMaterialAtIndex and willResetMaterial remove
// that folder themselves.
void TXTextLayout::removeMaterialFromSequenceBehaviors(std::uint32_t index)
{
    for (QVBehavior* behavior : getBehaviors())
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
            sequence->removeMaterial(index);
}

// The first of three steps that belong together: here the channels for the index are removed,
// doResetMaterial resets the materials, and didResetMaterial builds the channels anew at the same
// index. Stopping after this one leaves the channel sets a folder short of the styles' lists.
void TXTextLayout::willResetMaterial(std::uint32_t index)
{
    removeMaterialFromSequenceBehaviors(index);
    _sequenceChannels.removeMaterialChannelsAtIndex(index);
}

void TXTextLayout::doResetMaterial(std::uint32_t index)
{
    for (const auto& style : _styleList)
        if (style)
            style->getMaterials().at(index)->getRootChannel()->resetToDefault();
}

void TXTextLayout::didResetMaterial(std::uint32_t index)
{
    // Without a run there is no reference style: the channel sets come back
    // from the first style instead, so that they stay parallel to the lists.
    std::shared_ptr<TXTextStyle> reference = getReferenceStyleForMaterials();
    if (!reference && !_styleList.empty())
        reference = _styleList.front();
    if (!reference)
        return;
    QVMaterialBase* material = reference->getMaterials().at(index);
    // The folders are built from the material as it stands after the reset and go back in at the
    // index they were taken from, so the folders behind them return to their old places.
    addMaterialToSequenceBehaviors(material, index);
    _sequenceChannels.addMaterialChannels(material, index);
}

void TXTextLayout::doReset3DExtrusionProperties()
{
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        QV3DExtrusionProperties& properties = style->getExtrusionProperties();
        for (QVChannelBase* channel : properties.getChildren()) {
            // These two children are passed over and keep their values through the reset; the
            // others go back one at a time for that reason, instead of the whole folder at once.
            if (!channel || channel->getID() == QV3DExtrusionProperties::kAssignmentFolderID ||
                channel->getID() == QV3DExtrusionProperties::kUsedID)
                continue;
            channel->reset();
        }
    }
}

QVChannelBase* TXTextLayout::getSequenceChannelsForMaterialLayer(std::uint32_t materialIndex,
                                                                 std::uint32_t layerIndex) const
{
    // The lookup takes the layer index first, the opposite of this method's parameter order.
    return _sequenceChannels.materialLayerSequenceFolder(layerIndex, materialIndex);
}

// Works in two ways. With onlyUnnamed, materials the user has named keep their names and the
// others take the new one without being marked. Without it, each material takes the name and is
// marked as user named, which shields it from later calls of the first kind.
void TXTextLayout::setNameOfMaterialAtIndex(const KWString& name, std::uint32_t index, bool notify,
                                            bool onlyUnnamed)
{
    if (_styleList.empty())
        return;
    bool renamed = false;
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        QVMaterialBase* material = style->getMaterials().at(index);
        if (onlyUnnamed && material->isUserNamed())
            continue;
        material->setName(name, notify);
        if (!onlyUnnamed)
            material->setUserNamed(true);
        renamed = true;
    }
    // If no style's material took the name, the sequence folders must keep theirs too, or they
    // would show a name the material does not have.
    if (!renamed)
        return;
    _sequenceChannels.renameMaterialAtIndex(name, index, notify);
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOf(*this))
        sequence->getSequenceChannels().renameMaterialAtIndex(name, index, notify);
}

// --- Drops ---------------------------------------------------------------------------------------

namespace {

/// The layered material a channel belongs to, or null.
QVLayeredMaterial* owningLayeredMaterial(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator()) : nullptr;
}

// A shading layer is known by its type, another folder by its place directly under a layers
// folder. An empty source, or one that is not a channel folder, gives false.
bool isMaterialLayer(QVFactoryBase* source)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(source);
    return folder && (dynamic_cast<QVMaterialLayerBase*>(folder) ||
                      dynamic_cast<QVMaterialLayersFolder*>(folder->getParent()));
}

} // namespace

bool TXTextLayout::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                             std::uint32_t* operation, std::uint32_t* position, std::uint32_t kind)
{
    // Cleared before the first test, so a refusal made here reports operation 0 and not a value
    // left over from an earlier call.
    if (operation)
        *operation = 0;
    if (!source)
        return QVLockingElement::allowDrag(source, target, allowed, operation, position, kind);
    if (dynamic_cast<QVStyle*>(source) && kind != 1)
        return false;
    // A gradient dropped on the layer as a whole needs a style to land in. A run counts if it
    // covers exactly the selection: 2 to 6 matches a run at offset 2 with length 4, but not one
    // from 0 to 6. Otherwise the style at the start of the selection is used.
    if (dynamic_cast<QVChannelGradient*>(source) && kind == 1 && target == getRootChannel()) {
        std::shared_ptr<TXTextStyle> style;
        if (!_selection.empty())
            for (const auto& run : _styleRuns)
                if (run && run->getOffset() == _selection.min() &&
                    run->getLength() == _selection.max() - _selection.min())
                    style = run->getStyle();
        if (!style)
            style = getStyleAtInsertionPoint(_selection.min());
        // Only the lowest bit of what the source allows is offered: allowed 3 gives 1 and the drop
        // is accepted, allowed 2 gives 0 and it is refused. A caller that passes no operation
        // pointer gets false as well.
        if (style && operation)
            *operation = allowed & 1u;
        return operation && *operation != 0;
    }
    if (dynamic_cast<QVMaterialBase*>(source) && kind == 1) {
        if (operation)
            *operation = allowed & 1u;
        return operation && *operation != 0;
    }
    if (isMaterialLayer(source)) {
        // The material that owns the target decides about its layers. A layer held over something
        // outside a layered material is refused here and does not reach the base class.
        if (QVLayeredMaterial* material = owningLayeredMaterial(target))
            return material->allowDrag(source, target, allowed, operation, position, kind);
        return false;
    }
    return QVLockingElement::allowDrag(source, target, allowed, operation, position, kind);
}

bool TXTextLayout::prepareForDragOperation(QVPasteList*, QVChannelBase*, std::uint32_t, std::uint32_t)
{
    return true;
}

// The branches go from the special to the general, and their order matters: a material over
// another material is settled first, so the later material branch sees only drops elsewhere. What
// no branch claims goes to the base class.
bool TXTextLayout::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                                        std::uint32_t position, std::uint32_t kind, std::uint32_t flags,
                                        const CMTime& time)
{
    auto* material = dynamic_cast<QVMaterialBase*>(source);
    if (material || dynamic_cast<TXTextStyle*>(source))
        postDocumentNotification(getScene(), 0x80000);
    QVMaterialBase* onto = target ? dynamic_cast<QVMaterialBase*>(target->getObjectManipulator()) : nullptr;
    if (material && kind == 1 && onto) {
        // Dropped on a material of this layer: that material takes the
        // dropped one's settings in every style, keeping its facets and its
        // place in the sequences.
        std::uint32_t index = QVStyle::kNoMaterial;
        // The target is one style's copy, so the styles are searched until one knows it; its index
        // then names the matching copy in the others. If none does, the index is kNoMaterial at
        // the end and the base class takes the drop.
        for (const auto& style : _styleList)
            if (style && (index = style->indexOfMaterial(onto)) != QVStyle::kNoMaterial)
                break;
        if (index != QVStyle::kNoMaterial && !_styleList.empty() && _styleList.front()) {
            std::vector<TXSequenceBehavior*> sequences = sequenceBehaviorsOf(*this);
            for (TXSequenceBehavior* sequence : sequences)
                sequence->removeMaterial(index);
            _sequenceChannels.removeMaterialChannelsAtIndex(index);
            QVChannelUint32& id = material->sequenceIDChannel();
            // The dropped material takes over the number of the one it lands on, because the
            // channel sets are rebuilt from the dropped one below and must still match the styles'
            // materials.
            id.setValueAndIgnoreRecordOption(
                kCMTimeZero,
                _styleList.front()->getMaterials().at(index)->sequenceIDChannel().getValueAsDouble(kCMTimeZero));
            id.setDefaultToCurrentValue();
            for (const auto& style : _styleList) {
                if (!style)
                    continue;
                QVMaterialBase* own = style->getMaterials().at(index);
                // Facets, time extent and offset are read before the preset is taken and written
                // back after it, so the values that belong to this layer survive whatever the
                // dropped material brings.
                const double facets = own->facetAssignmentChannel().getValueAsDouble(kCMTimeZero);
                // Taken as a preset: not edited, the seed the dropped one
                // read given to the style, its placements the defaults. The
                // material stays in the layer's time, as its style does.
                QVChannelObjectRoot* root = own->getRootChannel();
                const KWTimeRange extent = root->getTimeExtent();
                const CMTime offset = root->getTimeOffset();
                own->setPresetFromMaterial(*material);
                root->setTimeExtent(extent, true);
                root->setTimeOffset(offset, true);
                own->facetAssignmentChannel().setValue(kCMTimeZero, facets);
            }
            _sequenceChannels.addMaterialChannels(material, index);
            for (TXSequenceBehavior* sequence : sequences)
                sequence->addMaterial(material, index);
            // Passing onlyUnnamed as true lets the dropped name through only where the user has
            // not named the material.
            setNameOfMaterialAtIndex(material->getName(), index, false, true);
            return true;
        }
        return QVLockingElement::performDragOperation(source, target, operation, position, kind, flags, time);
    }
    if (isMaterialLayer(source)) {
        if (QVLayeredMaterial* into = owningLayeredMaterial(target)) {
            if (isMaterialLayer(target)) {
                // A layer of one of this layer's materials dropped on a layer
                // of the same material is moved there in every style; a layer
                // from anywhere else changes nothing.
                auto* dropped = dynamic_cast<QVChannelBase*>(source);
                QVLayeredMaterial* from = owningLayeredMaterial(dropped);
                std::uint32_t materialIndex = QVStyle::kNoMaterial;
                bool ours = false;
                for (const auto& style : _styleList) {
                    if (!style)
                        continue;
                    if (from && style->indexOfMaterial(from) != QVStyle::kNoMaterial)
                        ours = true;
                    if (materialIndex == QVStyle::kNoMaterial)
                        materialIndex = style->indexOfMaterial(into);
                }
                // Both positions are looked up in the target's own material, so a layer that
                // belongs to a different one has no position there and the move is skipped. The
                // drop still counts as handled.
                const std::uint32_t movedIndex = into->indexOfLayer(dropped);
                const std::uint32_t targetIndex = into->indexOfLayer(target);
                if (ours && materialIndex != QVStyle::kNoMaterial && movedIndex != 0xFFFFFFFFu &&
                    targetIndex != 0xFFFFFFFFu) {
                    auto* scene = dynamic_cast<QVScene*>(getScene());
                    QVDocument* document = scene ? scene->getDocument() : nullptr;
                    if (document)
                        document->startCaptureModifiedChannels(QVLocalizedString("Undo Material Change"));
                    // The capture is opened before the move and closed after it, so the changes in
                    // all styles form one undo step. Without a document the move still takes
                    // place, just without undo.
                    moveMaterialLayer(movedIndex, targetIndex, materialIndex, position);
                    if (document)
                        document->endCaptureModifiedChannels();
                }
                return true;
            }
            into->performDragOperation(source, target, operation, position, kind, flags, time);
        }
        return QVLockingElement::performDragOperation(source, target, operation, position, kind, flags, time);
    }
    if (material && kind == 1 && !owningLayeredMaterial(target)) {
        // The dropped material takes the place of every style's first one,
        // as one undo step unless an editing application hosts the scene.
        QVScene* scene = dynamic_cast<QVScene*>(getScene());
        if (!scene && theApp && theApp->getCurrentDoc())
            scene = theApp->getCurrentDoc()->getScene();
        if (scene && scene->getHost() == 0)
            if (QVDocument* document = scene->getDocument()) {
                const KWString name = QVLocalizedString("Undo Drop");
                // Recorded before the first change below, since the undo object is made from the
                // layer's state at this moment.
                document->addToUndo(new TXMaterialChangeUndo(this, kQVUndoState, name), name);
            }
        // Held until the branch returns, so the channel sets and the styles' materials change as a
        // unit for other threads that take the group's lock.
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        std::vector<TXSequenceBehavior*> sequences;
        for (QVBehavior* behavior : getBehaviors())
            if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
                sequences.push_back(sequence);
        for (TXSequenceBehavior* sequence : sequences)
            sequence->removeMaterial(0);
        if (_sequenceChannels.getNumberOfMaterialFolders() > 0)
            _sequenceChannels.removeMaterialChannelsAtIndex(0);
        for (const auto& style : _styleList) {
            if (!style)
                continue;
            QVMaterialBase* first = style->getMaterials().at(0);
            // The style keeps its material object and only the contents change, so the object's
            // place in the list stays as it was.
            first->copyMaterialAndParts(*material);
            // 31 is 1 + 2 + 4 + 8 + 16, the five lowest facet bits. The value replaces what the
            // copy brought along and is not merged with it, so the first material serves all five.
            first->facetAssignmentChannel().setValue(kCMTimeZero, 31.0);
            style->didSetFacetAssignmentForMaterial(first);
        }
        _sequenceChannels.addMaterialChannels(material, 0);
        for (TXSequenceBehavior* sequence : sequences)
            sequence->addMaterial(material, 0);
        return true;
    }
    if (auto* gradient = dynamic_cast<QVChannelGradient*>(source); gradient && kind == 1) {
        // One undo step on the scene's document (the layer's, else the
        // current document's); the gradients keep their own fold state.
        QVScene* scene = dynamic_cast<QVScene*>(getScene());
        if (!scene && theApp && theApp->getCurrentDoc())
            scene = theApp->getCurrentDoc()->getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        if (document)
            document->startCaptureModifiedChannels(QVLocalizedString("Undo Gradient Change"));
        // Closes the capture when the branch is left, on each of its returns and also if something
        // throws, so the document is not left recording.
        struct EndCapture {
            QVDocument* document;
            ~EndCapture()
            {
                if (document)
                    document->endCaptureModifiedChannels();
            }
        } endCapture{document};
        // The fold flags are read before assign and put back after it, because assign may bring
        // over those of the dropped gradient.
        const auto copyInto = [gradient](QVChannelBase& into) {
            auto* folder = dynamic_cast<QVChannelFolder*>(&into);
            const std::uint32_t fold = folder ? folder->getFoldFlags() : 0;
            into.assign(gradient);
            if (folder)
                folder->setFoldFlags(fold);
        };
        if (auto* into = dynamic_cast<QVChannelGradient*>(target)) {
            // A gradient dropped on itself changes nothing but still counts as handled.
            if (into != gradient)
                copyInto(*into);
            return true;
        }
        const std::uint32_t lo = _selection.min(), hi = _selection.max();
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        if (!_selection.empty()) {
            // Splitting first makes the run borders fall on the selection's ends, so the overlap
            // test picks whole runs. With 3 to 7 selected in a run from 0 to 10, the pieces are 0
            // to 3, 3 to 7 and 7 to 10, and only the middle one passes.
            splitStyleRunsInRange(KWRange{lo, hi - lo});
            for (const auto& run : _styleRuns)
                if (run && run->getOffset() < hi && run->getOffset() + run->getLength() > lo)
                    styles.push_back(run->getStyle());
        } else if (std::shared_ptr<TXTextStyle> style = getStyleAtInsertionPoint(lo)) {
            styles.push_back(style);
        }
        for (const auto& style : styles) {
            if (!style)
                continue;
            // The face must be switched to source 1 for the gradient to be used.
            // Copy2DAppearanceTo3D then leaves such a style alone, as it asks for source 0.
            style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 1.0);
            if (QVChannelBase* face = style->getGradientChannel(TXTextStyle::kFace); face && face != gradient)
                copyInto(*face);
        }
        return true;
    }
    if (auto* channel = dynamic_cast<QVChannelBase*>(source); channel && isGlyphOSCOn()) {
        bool handled = false;
        // There are two answers here: the return value says whether the glyph code took charge of
        // the drop, and handled is the result to pass on. If it did not take charge, the drop goes
        // on to the tests below.
        if (dropChannelOnGlyphStyles(channel, flags, time, &handled))
            return handled;
    }
    if (dynamic_cast<TXTextStyle*>(source)) {
        // The styles take the dropped one over in place: the drop's undo
        // step keeps what they held.
        const bool was = std::exchange(_styleDropping, true);
        const bool done = QVLockingElement::performDragOperation(source, target, operation, position, kind, flags, time);
        _styleDropping = was;
        return done;
    }
    return QVLockingElement::performDragOperation(source, target, operation, position, kind, flags, time);
}
