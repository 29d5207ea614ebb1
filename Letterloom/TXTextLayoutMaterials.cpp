// The materials of a text layer's styles: the substance layer that carries
// a style's face, the flat look carried over to 3D and back, and the
// operations that keep every style's material list in step.

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint16.h>

namespace {

constexpr std::uint64_t kCarriedFlag = 0x100000000ull;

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

QVMaterialSubstanceLayer* GetTopmostSubstanceLayer(const std::shared_ptr<TXTextStyle>& style, std::uint32_t mask)
{
    if (!style)
        return nullptr;
    for (QVMaterialBase* material : style->getMaterials()) {
        if (!material)
            continue;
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
    substance->setPlasticColorType(0);
    substance->setGenericColorType(0);
    auto* to = dynamic_cast<QVChannelColorNoAlpha*>(substance->colorChannel());
    QVChannelColorNoAlpha* from = style->getColorChannel(TXTextStyle::kFace);
    if (to && from)
        carryColor(*from, *to);
}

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
    if (!from || !to)
        return;
    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.0);
    carryColor(*from, *to);
}

QVMaterialBase* TXTextLayout::getMaterial(std::uint32_t materialID) const
{
    for (const auto& style : _styleList)
        if (style)
            for (QVMaterialBase* material : style->getMaterials())
                if (material && material->getObjectID() == materialID)
                    return material;
    return nullptr;
}

const std::shared_ptr<TXTextStyle>& TXTextLayout::getReferenceStyleForMaterials() const
{
    static const std::shared_ptr<TXTextStyle> none;
    for (const auto& run : _styleRuns)
        if (run && run->getOffset() == 0 && run->getLength() > 0)
            return run->getStyle();
    return _styleRuns.empty() || !_styleRuns.back() ? none : _styleRuns.back()->getStyle();
}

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
        style->didSetFacetAssignmentForMaterial(material);
    }
}

bool TXTextLayout::deleteUnusedMaterials()
{
    if (_styleList.empty() || !_styleList.front())
        return false;
    bool deleted = false;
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

void TXTextLayout::deleteMaterialAtIndex(std::uint32_t index, bool unregister)
{
    for (QVBehavior* behavior : getBehaviors())
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
            sequence->removeMaterial(index);
    if (index < _sequenceChannels.getNumberOfMaterialFolders())
        _sequenceChannels.removeMaterialChannelsAtIndex(index);
    for (const auto& style : _styleList) {
        if (!style)
            continue;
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

std::uint32_t TXTextLayout::getMaterialAssignmentModeValue() const
{
    const std::shared_ptr<TXTextStyle>& reference = getReferenceStyleForMaterials();
    return reference ? static_cast<std::uint32_t>(
                           reference->getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero))
                     : 0u;
}

// --- Drops ---------------------------------------------------------------------------------------

namespace {

/// The layered material a channel belongs to, or null.
QVLayeredMaterial* owningLayeredMaterial(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator()) : nullptr;
}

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
    if (operation)
        *operation = 0;
    if (!source)
        return QVLockingElement::allowDrag(source, target, allowed, operation, position, kind);
    if (dynamic_cast<QVStyle*>(source) && kind != 1)
        return false;
    if (dynamic_cast<QVChannelGradient*>(source) && kind == 1 && target == getRootChannel()) {
        std::shared_ptr<TXTextStyle> style;
        if (!_selection.empty())
            for (const auto& run : _styleRuns)
                if (run && run->getOffset() == _selection.min() &&
                    run->getLength() == _selection.max() - _selection.min())
                    style = run->getStyle();
        if (!style)
            style = getStyleAtInsertionPoint(_selection.min());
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

bool TXTextLayout::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                                        std::uint32_t position, std::uint32_t kind, std::uint32_t flags,
                                        const CMTime& time)
{
    auto* material = dynamic_cast<QVMaterialBase*>(source);
    if (material && kind == 1 && !owningLayeredMaterial(target)) {
        // The dropped material takes the place of every style's first one.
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
            first->copyMaterial(*material);
            first->facetAssignmentChannel().setValue(kCMTimeZero, 31.0);
            style->didSetFacetAssignmentForMaterial(first);
        }
        _sequenceChannels.addMaterialChannels(material, 0);
        for (TXSequenceBehavior* sequence : sequences)
            sequence->addMaterial(material, 0);
        return true;
    }
    if (auto* gradient = dynamic_cast<QVChannelGradient*>(source); gradient && kind == 1) {
        if (auto* into = dynamic_cast<QVChannelGradient*>(target)) {
            if (into != gradient)
                into->assign(gradient);
            return true;
        }
        const std::uint32_t lo = _selection.min(), hi = _selection.max();
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        if (!_selection.empty()) {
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
            style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 1.0);
            if (QVChannelBase* face = style->getGradientChannel(TXTextStyle::kFace); face && face != gradient)
                face->assign(gradient);
        }
        return true;
    }
    return QVLockingElement::performDragOperation(source, target, operation, position, kind, flags, time);
}
