#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVChannelEnum;
class QVMixedLabeledParamController;
class QVPasteList;
class QVViewCtlrDelegate;
class TXMaterialAssignmentController;
class TXMaterialAssignmentLabelController;
class TXMaterialController;
class TXMultipleLayersNoticeController;
class TXTextStyle;

/// The rows of the material assignment folder: the notice and one material
/// editor per facet set in use.
class TXUI_EXPORT TXMaterialAssignmentFolderEnclosedGroupController : public QVViewControllerGroup {
public:
    using QVViewControllerGroup::QVViewControllerGroup;
    bool isKindOfClass(const std::string& name) const override;
    /// The rows are built: the folder shows the editor of the facet
    /// summary's selection (didBuildEnclosedGroup).
    void didBuildUI();
    /// The folder's reset, through its heading row.
    void reset();
    /// The folder shows and hides these rows itself (the editor of the
    /// selected facets, the notice while they differ; the materials' own
    /// channels are hidden from automatic rows): a pass over the channels'
    /// flags leaves them as they are.
    void updateHideShowState() override {}
};

/// The material assignment of a text style's 3D extrusion: the mode (one
/// material for all facets, or one per facet set), the material editors of
/// the facets in use (only that of the selected facets shows), the notice
/// when the selected text layers shade those facets differently, the reset
/// to one default material, and the removal of materials no facet uses.
/// It works on every text layer the inspector shows.
class TXUI_EXPORT TXMaterialAssignmentFolderController : public QVFolderGroupController {
public:
    /// For the style's "Extrusion Properties Material Assignment Folder".
    TXMaterialAssignmentFolderController(QVChannelBase* folder, YNBuildContext* context);
    ~TXMaterialAssignmentFolderController() override;
    bool isKindOfClass(const std::string& name) const override;

    /// The style the folder belongs to, and the text layers of the folder's
    /// channel and every associated channel.
    TXTextStyle* style() const;
    TXTextLayoutSet textLayers() const;

    /// The heading row: the mode label, and the folder's own value side.
    QVMixedLabeledParamController* materialAssignmentFolderHeadingCtrl() const
    {
        return _materialAssignmentFolderHeadingCtrl;
    }
    /// The heading's mode pop-up, and the facet summary above the editors.
    TXMaterialAssignmentLabelController* materialAssignmentLabelCtrl() const { return _materialAssignmentLabelCtrl; }
    TXMaterialAssignmentController* materialAssignmentCtrl() const { return _materialAssignmentCtrl; }
    /// The mode channel and the facet-summary channel of the folder of
    /// channel (the folder's own without one).
    static QVChannelEnum* modeChannelOf(QVChannelBase* folder);
    static QVChannelBase* summaryChannelOf(QVChannelBase* folder);

    /// The folder's enclosed group: the rows under its heading.
    static std::unique_ptr<TXMaterialAssignmentFolderEnclosedGroupController> newEnclosedGroup(QVChannelBase* folder,
                                                                                             YNBuildContext* context);

    /// The enclosed group has built its rows: the editor of the facet
    /// summary's selection shows (made when missing).
    void didBuildEnclosedGroup();

    // --- Editors --------------------------------------------------------------------------------
    const std::vector<TXMaterialController*>& materialCtrls() const { return _materialCtrls; }
    TXMultipleLayersNoticeController* multipleLayersCtrl() const { return _multipleLayersCtrl; }
    /// The first editor whose facets share a bit with facets, or null.
    TXMaterialController* materialControllerForFacet(std::uint32_t facets) const;
    /// A new editor for the style's material of facets (null without one).
    TXMaterialController* makeNewMaterialControllerForFacets(std::uint32_t facets);
    /// One editor for every material of the own style not yet edited, in
    /// the style's order.
    void makeMaterialControllers();
    /// The delegate every editor is given (the kit's delegate when null).
    void setMaterialControllerDelegate(QVViewCtlrDelegate* delegate);
    QVViewCtlrDelegate* materialControllerDelegate() const { return _materialCtrlDelegate; }
    /// Whether two facets of the set belong to different editors.
    bool doesFacetSelectionRepresentMultipleMaterials(std::uint32_t facets) const;
    /// The notice for a set of several materials; otherwise that set's
    /// editor (made when missing) alone.
    void updateUIForFacetSelection(std::uint32_t facets);
    void showMaterialController(TXMaterialController* controller);
    /// The editor of facets (made when missing and create is set) alone.
    void showMaterialControllerForFacet(std::uint32_t facets, bool create);
    /// The summary's selection changed: its editor shows when one editor
    /// serves the whole selection, otherwise none.
    void didChangeFacetSelection();
    void showMultipleLayersController(bool show);
    /// The selected and the primary facet of the facet summary (the front
    /// until it says otherwise).
    std::uint32_t facetSelection() const;
    void setFacetSelection(std::uint32_t facets);
    std::uint32_t primaryFacetSelection() const;
    void setPrimaryFacetSelection(std::uint32_t facet);
    /// Whether a layer of the material edited for the selection is selected.
    bool isSelected() const;
    /// The selected rows are those of the editor of the facet selection
    /// (none without one).
    void getSelectedControllers(std::vector<QVViewController*>& selected, bool doShallowSearch) override;

    /// Every editor is given, for the style of channel, the root of its
    /// material of the editor's facets; a refusal marks the selection as
    /// differing (editors held back, the result false).
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    using QVViewController::addOrResetAssociatedChannel;
    bool differingMaterialsSelected() const { return _differingMaterialsSelected; }
    /// The editor edits, for every style of every shown text layer's
    /// selected characters, that style's material of the editor's facets
    /// (the first resets its association, the others are added; styles
    /// without such a material are skipped).
    void manuallyAssociateChannelsToMaterialController(TXMaterialController& controller);

    // --- Mode and materials ------------------------------------------------------------------
    /// Sets the mode channel of the folder of channel (the own without one).
    void setMaterialAssignmentModeValue(std::uint32_t value, QVChannelBase* channel);
    /// The facet summary back to the front facet after a mode change.
    void didChangeMaterialAssignmentMode();
    /// A material preset for facets of every text layer shown, as one
    /// material change: a new material made from it (makeNew) or loaded
    /// into the facets' materials; then unused materials go. The folder
    /// owns the list from the call on.
    void applyPresetInPasteList(std::unique_ptr<QVPasteList> list, TXTextStyle* style, std::uint32_t facets,
                                bool makeNew);
    /// A new material from the list's first object (a material) for facets
    /// in every style of each layer; nothing when the object is none.
    void createNewMaterial(QVPasteList& list, std::uint32_t facets);
    /// The preset loaded into the facets' material of every style.
    void loadPreset(QVPasteList& list, std::uint32_t facets);
    /// Every text layer drops the materials no facet uses; true when any did.
    bool deleteUnusedMaterials();
    /// One default material per style, in one step of the inspector: the
    /// heading row's reset.
    void resetChannel();
    /// An undo or redo of a material change put other materials (or other
    /// layers of them) into the styles: the editors go at once, before
    /// anything reads what they edited, the folder stops updating and the
    /// inspector is built again.
    void materialsReplaced();

    YNBuildContext* buildContext() const { return _pMyContext; }
    bool inhibitUpdates() const { return _inhibitUpdates; }
    void setInhibitUpdates(bool on) { _inhibitUpdates = on; }
    void update() override;

private:
    void addMaterialController(std::unique_ptr<TXMaterialController> controller);
    /// The folder's view as tall as its heading and rows (the pane told).
    void fitToRows();
    /// Removes the editors of the materials that serve no facet (every
    /// editor with all).
    void dropMaterialControllers(bool all);

    /// What the heading row's reset does.
    void resetMaterials();

    QVMixedLabeledParamController* _materialAssignmentFolderHeadingCtrl = nullptr;
    TXMaterialAssignmentFolderEnclosedGroupController* _pEnclosedGroup = nullptr;
    TXMaterialAssignmentLabelController* _materialAssignmentLabelCtrl = nullptr;
    TXMaterialAssignmentController* _materialAssignmentCtrl = nullptr;
    TXMultipleLayersNoticeController* _multipleLayersCtrl = nullptr;
    std::vector<TXMaterialController*> _materialCtrls;
    YNBuildContext* _pMyContext = nullptr;
    QVViewCtlrDelegate* _materialCtrlDelegate = nullptr;
    std::uint64_t _materialsObserver = 0;
    std::uint32_t _facetSelection = kTXFacetFront;
    std::uint32_t _primaryFacet = kTXFacetFront;
    bool _inhibitUpdates = false;
    bool _differingMaterialsSelected = false;
};
