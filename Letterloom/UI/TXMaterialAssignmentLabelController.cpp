#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>

#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <paramlink/QVChannelUint16.h>

#include <memory>

std::vector<std::string> TXMaterialAssignmentLabelController::menuTitles(const std::vector<std::string>& modeNames,
                                                                       bool allEqual)
{
    std::vector<std::string> titles;
    if (!allEqual) {
        titles.push_back(QVLocalizedString(KWString("Enum Unequal Multiselection")).toUTF8());
        titles.emplace_back("-");
    }
    titles.insert(titles.end(), modeNames.begin(), modeNames.end());
    return titles;
}

int TXMaterialAssignmentLabelController::valueForIndex(int index, bool allEqual)
{
    if (allEqual)
        return index;
    return index <= 0 ? -1 : index - 2;
}

void TXMaterialAssignmentLabelController::setChannelValue(std::uint32_t value)
{
    if (!_folder)
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(_folder);
    const TXTextLayoutSet layers = _folder->textLayers();
    if (root)
        root->willChangeMaterial();
    if (value != 0) {
        bool changed = false;
        for (TXTextLayout* layer : layers) {
            if (layer->getMaterialAssignmentModeValue() == 1)
                continue;
            layer->setMaterialAssignmentModeValue(value);
            changed = true;
            const std::shared_ptr<TXTextStyle> first = layer->getStyleAtCharOffset(0);
            QVMaterialBase* front = nullptr;
            if (first) {
                for (QVMaterialBase* material : first->getMaterials())
                    if (static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) &
                        kTXFacetFront) {
                        front = material;
                        break;
                    }
            }
            auto* factory = front ? dynamic_cast<QVMaterialFactory*>(front->getFactory()) : nullptr;
            if (!factory)
                continue;
            for (std::uint32_t facets : {kTXFacetFrontEdge, kTXFacetSide, kTXFacetBackEdge, kTXFacetBack}) {
                std::unique_ptr<QVMaterialBase> copy(factory->createMaterialCopy(front, 2));
                if (!copy)
                    continue;
                copy->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
                layer->addNewMaterial(copy.get());
            }
            layer->setFacetAssignmentForMaterialAtIndex(kTXFacetFront, 0);
            layer->selectMaterialAtIndex(0);
        }
        if (changed)
            _folder->didChangeMaterialAssignmentMode();
        if (root)
            root->didChangeMaterial(false);
        return;
    }
    for (TXTextLayout* layer : layers)
        layer->setMaterialAssignmentModeValue(0);
    TXTextStyle* own = _folder->style();
    QVMaterialBase* primary = nullptr;
    if (own) {
        for (QVMaterialBase* material : own->getMaterials())
            if (static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) &
                _folder->primaryFacetSelection()) {
                primary = material;
                break;
            }
    }
    const int n = IndexOfMaterialFromMaterialMenu(primary, layers, own);
    if (n >= 0) {
        for (TXTextLayout* layer : layers) {
            layer->setFacetAssignmentForMaterialAtIndex(kTXAllFacets, static_cast<std::uint32_t>(n));
            layer->selectMaterialAtIndex(static_cast<std::uint32_t>(n));
        }
    }
    finishSingleMaterialChange(root);
}

void TXMaterialAssignmentLabelController::setExistingMaterial(QVMaterialBase* material)
{
    if (!_folder || !material)
        return;
    const TXTextLayoutSet layers = _folder->textLayers();
    const int n = IndexOfMaterialFromMaterialMenu(material, layers, _folder->style());
    if (n < 0)
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(_folder);
    if (root)
        root->willChangeMaterial();
    for (TXTextLayout* layer : layers) {
        layer->setMaterialAssignmentModeValue(static_cast<std::uint32_t>(n) + 2);
        layer->setFacetAssignmentForMaterialAtIndex(kTXAllFacets, static_cast<std::uint32_t>(n));
        layer->selectMaterialAtIndex(static_cast<std::uint32_t>(n));
    }
    finishSingleMaterialChange(root);
}

void TXMaterialAssignmentLabelController::finishSingleMaterialChange(TXMaterialControllerDelegate* root)
{
    const bool deleted = _folder->deleteUnusedMaterials();
    _folder->didChangeMaterialAssignmentMode();
    if (deleted && root)
        root->setInhibitUpdates(true);
    if (root)
        root->didChangeMaterial(deleted);
}
