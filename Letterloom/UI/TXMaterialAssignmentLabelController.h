#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanLabelController.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVLibraryPresetsMapDatum;
class QVMaterialBase;
class TXMaterialAssignmentFolderController;
class TXMaterialControllerDelegate;
class WGPopUpButton;

/// The label of the assignment folder's heading with the mode pop-up: one
/// material, multiple materials, or an existing material for every facet.
class TXUI_EXPORT TXMaterialAssignmentLabelController : public QVFolderLabelController {
public:
    /// The label of the mode channel, its pop-up after the label text and
    /// then moved to the row's right end.
    TXMaterialAssignmentLabelController(QVChannelBase* modeChannel, YNBuildContext* context,
                                        TXMaterialAssignmentFolderController* folder);
    /// The label of the folder's own mode channel.
    explicit TXMaterialAssignmentLabelController(TXMaterialAssignmentFolderController* folder);
    ~TXMaterialAssignmentLabelController() override;
    bool isKindOfClass(const std::string& name) const override;
    bool rejectsTwoColumnLayout() const { return true; }

    TXMaterialAssignmentFolderController* materialAssignmentFolder() const { return _folder; }
    void setMaterialAssignmentFolder(TXMaterialAssignmentFolderController* folder) { _folder = folder; }
    WGPopUpButton* materialModePopUp() const { return _materialModePopUp.get(); }
    /// True without associated channels; otherwise every associated mode
    /// within 1e-7 of the own one (each at its current time).
    bool areAllChannelsEqual() override;
    /// The items: the mixed item and a separator while the modes differ,
    /// then one per mode name ("-" a separator), tagged by index when the
    /// enumeration has tags.
    void recreateMaterialModePopUpMenu();
    /// Rebuilds the items when the all-equal state changed.
    void populateMaterialModePopUp();
    /// Selects the item of the mode (the mixed item while they differ).
    void update() override;
    /// The label takes the whole row (it rejects the two-column layout); the
    /// pop-up stays at the row's right end.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// The pop-up's action: its selected index to a mode (the mixed item
    /// does nothing).
    void popUpAction();
    /// A material preset from the library for all facets: a new material
    /// in mode 0, else loaded; then the summary follows.
    void applyPreset(const QVLibraryPresetsMapDatum* datum);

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
    /// The mode of a pop-up index (the mixed item, while the channels
    /// differ, does nothing) set on every text layer of the folder as one
    /// value change of the mode channel; no material is made or deleted.
    void setMaterialAssignmentMode(int index);
    /// Multiple materials (mode 1, taken as a value) for every text layer of
    /// the folder, as setMaterialAssignmentMode sets it; when the own style's
    /// mode changes between 1 and another mode the pop-up's menu is made
    /// again and shown; the folder then follows the mode.
    void setUseMultipleMaterials();
    /// Every facet to an existing material of the style (mode n + 2).
    void setExistingMaterial(QVMaterialBase* material);

private:
    /// The mode value set on every text layer of the folder, bracketed as a
    /// value change of the own mode channel.
    void setModeValueOfAllLayers(std::uint32_t value);
    /// The pop-up fitted to its title at the row's right end.
    void placeMaterialModePopUp();
    /// After every facet went to one material: the unused materials are
    /// deleted, the folder follows the mode and the root hears of the change.
    void finishSingleMaterialChange(TXMaterialControllerDelegate* root);

    TXMaterialAssignmentFolderController* _folder;
    std::shared_ptr<WGPopUpButton> _materialModePopUp;
    bool _areAllChansEqual = true;
};
