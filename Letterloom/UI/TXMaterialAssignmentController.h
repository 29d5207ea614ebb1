#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewController.h>
#include <widgetry/WGButton.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVLibraryPresetsMap;
class QVLibraryPresetsMapDatum;
class QVMaterialBase;
class TXMaterialAssignmentController;
class TXMaterialAssignmentFolderController;
class TXMaterialRenderNode;
class TXTextLayout;
class TXTextStyle;
class WGTextField;

/// The facet summary's background: a click on it ends a name edit.
class TXUI_EXPORT TXMaterialAssignmentView : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event& e) override;
};

/// The clickable tab under a facet's swatch; drawn selected while its facet
/// is in the summary's selection.
class TXUI_EXPORT TXMaterialAssignmentMaterialView : public ui::View {
public:
    using ui::View::View;
    static ui::Color defaultColor() { return ui::Color::white(58.0 / 255.0); }
    static ui::Color defaultOutlineColor() { return ui::Color::white(73.0 / 255.0); }
    static ui::Color selectedColor() { return ui::Color::bytes(59, 77, 102); }
    static ui::Color selectedOutlineColor() { return ui::Color::bytes(82, 100, 124); }

    std::uint32_t facetAssignment() const { return _facetAssignment; }
    void setFacetAssignment(std::uint32_t facet) { _facetAssignment = facet; }
    TXMaterialAssignmentController* materialAssignmentController() const { return _materialAssignmentController; }
    void setMaterialAssignmentController(TXMaterialAssignmentController* c) { _materialAssignmentController = c; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Selects the tab's facet (Shift or Command extend the selection).
    void mouseDown(const ui::Event& e) override;

private:
    std::uint32_t _facetAssignment = 0;
    TXMaterialAssignmentController* _materialAssignmentController = nullptr;
};

/// A facet's link button: a switch that follows the pointer.
class TXUI_EXPORT TXButton : public WGButton {
public:
    explicit TXButton(const ui::Rect& frame = ui::Rect());
    ~TXButton() override;

    std::uint32_t facetAssignment() const { return _facetAssignment; }
    void setFacetAssignment(std::uint32_t facet) { _facetAssignment = facet; }
    TXMaterialAssignmentController* materialAssignmentController() const { return _materialAssignmentController; }
    void setMaterialAssignmentController(TXMaterialAssignmentController* c) { _materialAssignmentController = c; }
    bool isHovering() const { return _hovering; }
    bool isSharedSelection() const { return _isSharedSelection; }
    void setIsSharedSelection(bool on) { _isSharedSelection = on; }

    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;

private:
    /// The set-up every construction ends in: the tracking area over the
    /// bounds, not hovering, no shared selection, a borderless switch.
    void txButtonInit();

    int _trackingTag = 0;
    bool _hovering = false;
    bool _isSharedSelection = false;
    std::uint32_t _facetAssignment = 0;
    TXMaterialAssignmentController* _materialAssignmentController = nullptr;
};

/// A facet's material name: one click tells the summary, two start a
/// rename; the right button does nothing.
class TXUI_EXPORT TXMaterialAssignmentLabelText : public QVLabelText {
public:
    using QVLabelText::QVLabelText;
    void setSummary(TXMaterialAssignmentController* summary) { _summary = summary; }
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;

private:
    TXMaterialAssignmentController* _summary = nullptr;
};

/// The facet summary's views set up: captions in the 8-point and names in
/// the 10-point system font, tabs and link buttons told their controller
/// and facet (the link buttons the material editor's link images).
TXUI_EXPORT void InitMaterialViewLabel(WGTextField& caption);
TXUI_EXPORT void InitMaterialName(WGTextField& name);
TXUI_EXPORT void InitMaterialView(TXMaterialAssignmentMaterialView& tab, TXMaterialAssignmentController* controller,
                                  std::uint32_t facet);
TXUI_EXPORT void InitMaterialLinkButton(TXButton& button, TXMaterialAssignmentController* controller,
                                        std::uint32_t facet);
/// The captions' colours: light blue for a selected facet, grey otherwise.
TXUI_EXPORT ui::Color SelectedFacetNameColor();
TXUI_EXPORT ui::Color UnselectedFacetNameColor();

/// The facet summary of the material assignment folder: for each of the
/// five facets its swatch, caption, material name, tab and link button.
/// The selected facets decide which material editor shows; a facet can be
/// linked to the primary facet's material or given one of its own, its
/// material renamed, saved as a preset or replaced by a preset, a new or an
/// existing material. It acts on every text layer the inspector shows, each
/// change bracketed by the text inspector.
class TXUI_EXPORT TXMaterialAssignmentController : public QVViewController, public TXMaterialImagePreviewControllerIF {
public:
    static constexpr double kMinWidth = 363.0;
    /// The facets in the order every per-facet loop runs.
    static constexpr std::array<std::uint32_t, 5> kFacets{kTXFacetFront, kTXFacetFrontEdge, kTXFacetSide,
                                                          kTXFacetBackEdge, kTXFacetBack};

    TXMaterialAssignmentController(QVChannelBase* channel, YNBuildContext* context);
    ~TXMaterialAssignmentController() override;
    bool isKindOfClass(const std::string& name) const override;

    // --- Views ------------------------------------------------------------------------------------
    TXMaterialImagePreview* previewForFacet(std::uint32_t facet) const;
    TXMaterialAssignmentLabelText* previewLabelForFacet(std::uint32_t facet) const;
    WGTextField* captionForFacet(std::uint32_t facet) const;
    TXMaterialAssignmentMaterialView* materialViewForFacet(std::uint32_t facet) const;
    TXButton* linkButtonForFacet(std::uint32_t facet) const;
    /// The outlets of each facet by name (front, front edge, side, back edge,
    /// back): its swatch, caption, name field, tab and link button.
    TXMaterialImagePreview* front() const { return _facets[0].preview.get(); }
    WGTextField* frontLabel() const { return _facets[0].caption.get(); }
    TXMaterialAssignmentLabelText* frontName() const { return _facets[0].name.get(); }
    TXMaterialAssignmentMaterialView* frontMaterialView() const { return _facets[0].tab.get(); }
    TXButton* frontLink() const { return _facets[0].link.get(); }
    TXMaterialImagePreview* frontCorner() const { return _facets[1].preview.get(); }
    WGTextField* frontCornerLabel() const { return _facets[1].caption.get(); }
    TXMaterialAssignmentLabelText* frontCornerName() const { return _facets[1].name.get(); }
    TXMaterialAssignmentMaterialView* frontCornerMaterialView() const { return _facets[1].tab.get(); }
    TXButton* frontCornerLink() const { return _facets[1].link.get(); }
    TXMaterialImagePreview* side() const { return _facets[2].preview.get(); }
    WGTextField* sideLabel() const { return _facets[2].caption.get(); }
    TXMaterialAssignmentLabelText* sideName() const { return _facets[2].name.get(); }
    TXMaterialAssignmentMaterialView* sideMaterialView() const { return _facets[2].tab.get(); }
    TXButton* sideLink() const { return _facets[2].link.get(); }
    TXMaterialImagePreview* backCorner() const { return _facets[3].preview.get(); }
    WGTextField* backCornerLabel() const { return _facets[3].caption.get(); }
    TXMaterialAssignmentLabelText* backCornerName() const { return _facets[3].name.get(); }
    TXMaterialAssignmentMaterialView* backCornerMaterialView() const { return _facets[3].tab.get(); }
    TXButton* backCornerLink() const { return _facets[3].link.get(); }
    TXMaterialImagePreview* back() const { return _facets[4].preview.get(); }
    WGTextField* backLabel() const { return _facets[4].caption.get(); }
    TXMaterialAssignmentLabelText* backName() const { return _facets[4].name.get(); }
    TXMaterialAssignmentMaterialView* backMaterialView() const { return _facets[4].tab.get(); }
    TXButton* backLink() const { return _facets[4].link.get(); }
    /// The caption's colour: light blue while the facet is selected.
    ui::Color captionColorForFacet(std::uint32_t facet) const;
    /// The facet bit of a swatch or name field; 0 for any other view.
    std::uint32_t _getFacetFromPreview(const TXMaterialImagePreview* preview) const;
    std::uint32_t facetAssignmentFromTF(const WGTextField* field) const;

    // --- Model --------------------------------------------------------------------------------------
    /// The own style, its text layer, the styles of the own and every
    /// associated channel, and their text layers.
    TXTextStyle* style() const;
    TXTextLayout* text() const;
    std::vector<TXTextStyle*> styles() const;
    TXTextLayoutSet textLayers() const;
    /// The style's first material that shares a bit with facets, or null.
    static QVMaterialBase* materialForFacet(const TXTextStyle* style, std::uint32_t facets);
    static std::uint32_t facetsOfMaterial(const QVMaterialBase* material);
    /// The parent controller's parent: the assignment folder (both names
    /// answer it).
    TXMaterialAssignmentFolderController* materialAssignmentFolderController() const;
    TXMaterialAssignmentFolderController* folderGroupController() const { return materialAssignmentFolderController(); }

    // --- Selection --------------------------------------------------------------------------------
    std::uint32_t facetSelection() const { return _facetSelection; }
    void setFacetSelection(std::uint32_t facets) { _facetSelection = facets; }
    std::uint32_t primaryFacetSelection() const { return _primaryFacetSelection; }
    void setPrimaryFacetSelection(std::uint32_t facet) { _primaryFacetSelection = facet; }
    /// The style's own selection (its selected material's facets in
    /// multiple mode, else the front) and the primary facet from it.
    void initFacetSelection();
    /// Every style selects its material of the facets.
    void selectMaterial(std::uint32_t facets);
    /// A click on facet's tab with the event's modifiers.
    void selectFacet(std::uint32_t facet, ui::ModifierFlags modifiers);
    void doSelectFacet(std::uint32_t facets);
    /// 31 while the own or an associated style uses multiple materials, else
    /// the front alone.
    std::uint32_t facetsToDisplayInUI() const;
    void updateUIForFacetSelection();
    void updateUIForNewFacetAssignment(std::uint32_t facets);
    void updateUIAfterApplyingPreset(std::uint32_t facets);
    /// The style's assignment mode becomes existing material `index`
    /// (mode index + 2) through the folder; nothing without the folder or
    /// the style's assignment folder.
    void setNewMaterialAssignmentMode(TXTextStyle& style, std::uint32_t index);
    /// Whether an associated style's material of the facet differs (by
    /// static hash) from the own style's.
    bool areMultipleMaterialsSelectedForFacet(std::uint32_t facet) const;

    // --- Display ------------------------------------------------------------------------------------
    void updateMaterialPreviews();
    void updateMaterialLabelsAndLinkButtons();
    void updateMaterialButtons();
    void setNeedsMaterialUpdate(bool on) { _updateMaterialUIOnNextUpdate = on; }
    bool needsMaterialUpdate() const { return _updateMaterialUIOnNextUpdate; }
    void update() override;
    void notify(std::uint32_t flags) override;
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    using QVViewController::addOrResetAssociatedChannel;
    /// A material channel of the shown styles is about to change (a layer
    /// added or deleted, a material value edited): the summary keeps its
    /// selection and waits for the change's own refresh.
    void aboutToChangeMaterialChannel(QVChannelBase*) {}

    // --- Names and links ------------------------------------------------------------------------
    void didMouseDownOnTF(TXMaterialAssignmentLabelText*) {}
    /// Starts a rename, unless the facet's materials differ.
    void didDoubleMouseDownOnTF(TXMaterialAssignmentLabelText* field);
    /// The rename typed into a name field ends.
    void materialTFAction(WGTextField& field);
    void setName(const KWString& name, std::uint32_t facet);
    void linkFacetButtonAction(TXButton& button);
    /// The facet takes the primary facet's material.
    void doLinkFacet(std::uint32_t facet);
    /// The facet gets a copy of the primary facet's material of its own.
    void doUnlinkFacet(std::uint32_t facet);

    // --- New, existing and preset materials ---------------------------------------------------
    /// A new default material for the clicked facet (multiple mode) or all.
    void newLayeredMaterial();
    /// An existing material of the style for the clicked facet or all.
    void setExistingMaterial(QVMaterialBase* material);
    /// Whether a preset for facets makes a new material (rather than loading
    /// into the existing ones); the target facets come back in target.
    bool presetMakesNewMaterial(std::uint32_t& target) const;
    void applyPreset(const QVLibraryPresetsMapDatum* datum);
    void saveNotify();
    /// The facet of the swatch whose menu opened last (0: none).
    std::uint32_t clickedFacet() const { return _getFacetFromPreview(_menuPreview); }
    void setClickedPreview(TXMaterialImagePreview* preview) { _menuPreview = preview; }

    // --- The swatches' controller --------------------------------------------------------------
    std::shared_ptr<ui::Menu> materialMenu(int tag) override;
    bool materialMenuCommand(const std::string& command, ui::MenuItem* item) override;
    void loadPreset(QVPasteList*, TXMaterialImagePreview*) override {}
    void materialImagePreviewViewDidMoveToWindow(TXMaterialImagePreview*) override { updateMaterialPreviews(); }
    bool answersPreviewWasClicked() const override { return true; }
    void previewWasClicked(TXMaterialImagePreview* preview) override { _menuPreview = preview; }

private:
    struct FacetViews {
        std::shared_ptr<TXMaterialImagePreview> preview;
        std::shared_ptr<WGTextField> caption;
        std::shared_ptr<TXMaterialAssignmentLabelText> name;
        std::shared_ptr<TXMaterialAssignmentMaterialView> tab;
        std::shared_ptr<TXButton> link;
        std::unique_ptr<TXMaterialRenderNode> node;
        ui::Color captionColor;
    };
    static int slotOf(std::uint32_t facet);
    void buildViews();

    std::array<FacetViews, 5> _facets;
    TXMaterialImagePreview* _menuPreview = nullptr;
    std::unique_ptr<QVLibraryPresetsMap> _pPresets;
    std::uint32_t _facetSelection = kTXFacetFront;
    std::uint32_t _primaryFacetSelection = kTXFacetFront;
    bool _updateMaterialUIOnNextUpdate = false;
};
