#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <cstdint>
#include <string>
#include <vector>

class QVMaterialBase;
class TXMaterialAssignmentFolderController;
class TXMaterialControllerDelegate;

/// The mode pop-up's logic of the assignment folder's heading: one material,
/// multiple materials, or an existing material for every facet.
class TXUI_EXPORT TXMaterialAssignmentLabelController {
public:
    explicit TXMaterialAssignmentLabelController(TXMaterialAssignmentFolderController* folder) : _folder(folder) {}

    /// The pop-up's items: with differing channels the mixed item and a
    /// separator first; then one per mode name ("-" a separator).
    static std::vector<std::string> menuTitles(const std::vector<std::string>& modeNames, bool allEqual);
    /// A pop-up index to a mode value: the mixed item (index 0 while the
    /// channels differ) gives none; otherwise 2 fewer while they differ.
    static int valueForIndex(int index, bool allEqual);

    /// The mode chosen: 0 one material for all facets (the primary facet's
    /// material takes them, unused ones go), anything else multiple (a layer
    /// not in multiple mode gets four copies of its front material for
    /// facets 2, 4, 8 and 16).
    void setChannelValue(std::uint32_t value);
    /// Every facet to an existing material of the style (mode n + 2).
    void setExistingMaterial(QVMaterialBase* material);

private:
    /// After every facet went to one material: the unused materials are
    /// deleted, the folder follows the mode and the root hears of the change.
    void finishSingleMaterialChange(TXMaterialControllerDelegate* root);

    TXMaterialAssignmentFolderController* _folder;
};
