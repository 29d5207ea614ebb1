#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>

#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelUint16.h>

#include <ui/View.h>

namespace {

std::uint32_t facetsOf(const QVMaterialBase* material)
{
    return material ? static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) : 0;
}

/// The style's first material that serves a facet of facets.
QVMaterialBase* materialForFacets(const TXTextStyle* style, std::uint32_t facets)
{
    if (!style)
        return nullptr;
    for (QVMaterialBase* material : style->getMaterials())
        if (facetsOf(material) & facets)
            return material;
    return nullptr;
}

TXTextStyle* styleOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextStyle*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

bool TXMaterialAssignmentFolderEnclosedGroupController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialAssignmentFolderEnclosedGroupController" || QVViewControllerGroup::isKindOfClass(name);
}

TXMaterialAssignmentFolderController::TXMaterialAssignmentFolderController(QVChannelBase* folder,
                                                                           YNBuildContext* context)
    : QVFolderGroupController(std::make_unique<QVViewController>(folder, context),
                              std::make_unique<TXMaterialAssignmentFolderEnclosedGroupController>(folder, context),
                              context),
      _pMyContext(context)
{
    _pEnclosedGroup = dynamic_cast<TXMaterialAssignmentFolderEnclosedGroupController*>(group());
    auto notice = std::make_unique<TXMultipleLayersNoticeController>(
        folder, QVLocalizedString(KWString("Material Multiple Materials Selected Notice")), context);
    _multipleLayersCtrl = notice.get();
    _pEnclosedGroup->addController(std::move(notice), true);
    showMultipleLayersController(false);
    updateUIForFacetSelection(_facetSelection);
}

TXMaterialAssignmentFolderController::~TXMaterialAssignmentFolderController() = default;

bool TXMaterialAssignmentFolderController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialAssignmentFolderController" || QVFolderGroupController::isKindOfClass(name);
}

TXTextStyle* TXMaterialAssignmentFolderController::style() const { return styleOf(associatedChannel()); }

TXTextLayoutSet TXMaterialAssignmentFolderController::textLayers() const
{
    TXTextLayoutSet layers;
    GetTextLayoutsFromChannels(layers, associatedChannel(), associatedChannelList());
    return layers;
}

// --- Editors ---------------------------------------------------------------------------------------

TXMaterialController* TXMaterialAssignmentFolderController::materialControllerForFacet(std::uint32_t facets) const
{
    for (TXMaterialController* controller : _materialCtrls)
        if (controller->facetAssignment() & facets)
            return controller;
    return nullptr;
}

void TXMaterialAssignmentFolderController::addMaterialController(std::unique_ptr<TXMaterialController> controller)
{
    controller->setMaterialAssignmentFolderController(this);
    _materialCtrls.push_back(controller.get());
    _pEnclosedGroup->addController(std::move(controller), true);
}

TXMaterialController* TXMaterialAssignmentFolderController::makeNewMaterialControllerForFacets(std::uint32_t facets)
{
    QVMaterialBase* material = materialForFacets(style(), facets);
    if (!material)
        return nullptr;
    auto controller = std::make_unique<TXMaterialController>(material, _pMyContext);
    TXMaterialController* made = controller.get();
    addMaterialController(std::move(controller));
    made->showHideMaterialLayerControllers(true);
    return made;
}

bool TXMaterialAssignmentFolderController::doesFacetSelectionRepresentMultipleMaterials(std::uint32_t facets) const
{
    const TXMaterialController* first = nullptr;
    for (std::uint32_t bit = kTXFacetFront; bit <= kTXFacetBack; bit <<= 1) {
        if (!(facets & bit))
            continue;
        const TXMaterialController* c = materialControllerForFacet(bit);
        if (first && c != first)
            return true;
        if (!first)
            first = c;
    }
    return false;
}

void TXMaterialAssignmentFolderController::updateUIForFacetSelection(std::uint32_t facets)
{
    _facetSelection = facets;
    // The editors of every facet must exist to tell whether they differ.
    for (std::uint32_t bit = kTXFacetFront; bit <= kTXFacetBack; bit <<= 1)
        if ((facets & bit) && !materialControllerForFacet(bit))
            makeNewMaterialControllerForFacets(bit);
    if (doesFacetSelectionRepresentMultipleMaterials(facets)) {
        showMaterialController(nullptr);
        showMultipleLayersController(true);
        return;
    }
    TXMaterialController* controller = materialControllerForFacet(facets);
    if (!controller)
        controller = makeNewMaterialControllerForFacets(facets);
    showMaterialController(controller);
    showMultipleLayersController(false);
}

void TXMaterialAssignmentFolderController::showMaterialController(TXMaterialController* shown)
{
    for (TXMaterialController* controller : _materialCtrls)
        if (controller->view())
            controller->view()->setHidden(controller != shown);
}

void TXMaterialAssignmentFolderController::showMultipleLayersController(bool show)
{
    if (_multipleLayersCtrl)
        _multipleLayersCtrl->setShown(show);
}

// --- Association -----------------------------------------------------------------------------------

bool TXMaterialAssignmentFolderController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    bool result = QVViewController::addOrResetAssociatedChannel(channel, isAdd, force);
    TXTextStyle* other = styleOf(channel);
    bool allEqual = result;
    for (std::size_t i = 0; i < _materialCtrls.size(); ++i) {
        TXMaterialController* controller = _materialCtrls[i];
        const std::uint32_t facets = controller->facetAssignment();
        QVMaterialBase* material = materialForFacets(other, facets);
        if (!material && isAdd && facets == 0 && other && i < other->getNumberOfMaterials())
            material = other->getMaterials()[i];
        if (!material && !isAdd)
            material = controller->material();
        if (!material) {
            controller->showHideMaterialLayerControllers(false);
            allEqual = false;
            continue;
        }
        if (!controller->addOrResetAssociatedChannel(material->getRootChannel(), isAdd, false))
            allEqual = false;
    }
    for (TXMaterialController* controller : _materialCtrls)
        controller->setInhibitUpdates(false);
    _differingMaterialsSelected = !allEqual;
    if (_differingMaterialsSelected) {
        for (TXMaterialController* controller : _materialCtrls)
            controller->setInhibitUpdates(true);
        return false;
    }
    return true;
}

// --- Mode and materials ----------------------------------------------------------------------------

void TXMaterialAssignmentFolderController::didChangeMaterialAssignmentMode()
{
    _facetSelection = kTXFacetFront;
    _primaryFacet = kTXFacetFront;
    updateUIForFacetSelection(kTXFacetFront);
    update();
}

void TXMaterialAssignmentFolderController::dropMaterialControllers(bool all)
{
    TXTextStyle* own = style();
    for (auto it = _materialCtrls.begin(); it != _materialCtrls.end();) {
        TXMaterialController* controller = *it;
        QVMaterialBase* material = controller->material();
        const bool going = all || !material || facetsOf(material) == 0 || !own ||
                           own->indexOfMaterial(material) == QVStyle::kNoMaterial;
        if (!going) {
            ++it;
            continue;
        }
        it = _materialCtrls.erase(it);
        _pEnclosedGroup->removeController(controller);
    }
}

bool TXMaterialAssignmentFolderController::deleteUnusedMaterials()
{
    // An editor never outlives its material: those of materials that serve
    // no facet (the ones about to go) go first.
    dropMaterialControllers(false);
    bool deleted = false;
    for (TXTextLayout* layer : textLayers())
        deleted = layer->deleteUnusedMaterials() || deleted;
    return deleted;
}

void TXMaterialAssignmentFolderController::resetChannel()
{
    dropMaterialControllers(true);
    ResetChannelWithTextLayoutUndo(TextInspectorController(this), textLayers());
    _inhibitUpdates = true;
}

void TXMaterialAssignmentFolderController::update()
{
    if (!_inhibitUpdates)
        QVFolderGroupController::update();
}
