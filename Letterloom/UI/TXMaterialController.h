#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>

#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <ui/TextStyle.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVFolderGroupController;
class QVFolderLabelController;
class WGButton;
class WGPopUpButton;
class WGImageView;
class WGTextField;
class QVLayeredMaterial;
class QVLibraryPresetsMap;
class QVLibraryPresetsMapDatum;
class QVMaterialBase;
class QVViewCtlrDelegate;
class YNBuildContext;

/// The rows inside a material's folder: the notice, the add-new-layer row,
/// the material options and one folder per layer (layer k at k + 3).
class TXUI_EXPORT TXMaterialInnerGroupController : public QVViewControllerGroup {
public:
    using QVViewControllerGroup::QVViewControllerGroup;
    bool isKindOfClass(const std::string& name) const override;
    /// The layer folders stand on the layer background (marked by the
    /// editor's look for texts with layers).
    void setIsMaterialLayerBackground(bool on) { _isMaterialLayerBackground = on; }
    bool isMaterialLayerBackground() const { return _isMaterialLayerBackground; }
    /// The row whose own channel is `layer` (its layer folder), or null.
    QVViewController* controllerForMaterialLayer(const QVChannelBase* layer) const;
    /// The folder of layer `index` of the stack (row index + 3), or null.
    QVViewController* controllerForMaterialLayerAtIndex(std::size_t index) const;
    /// The layers of another material's layers folder edit with these
    /// folders only while the stacks match: adding needs as many layers as
    /// the group's own material holds; layer i then goes to the folder of
    /// layer i. False at the first folder missing or refusing (what came
    /// before it stays associated; the inspector then builds anew).
    bool addOrResetAssociatedMaterialLayersFolder(QVChannelBase* layers, bool isAdd, bool force, bool recursive);
    /// The folder of layer `index` edits `layer` (added to it, or in place
    /// of what it edited); the folder, or null when there is no such folder,
    /// when adding a layer of another kind (factory) than the folder's own,
    /// or when the folder refuses.
    QVViewController* addOrResetAssociatedLayeredMaterial(QVChannelBase* layer, std::size_t index, bool isAdd,
                                                          bool force, bool recursive);

private:
    bool _isMaterialLayerBackground = false;
};

/// A one-line notice row (a selection that cannot be edited together): its
/// text field, boxed.
class TXUI_EXPORT TXMultipleLayersNoticeController : public QVViewController {
public:
    /// The row's width, points: a row of the inspector's columns (the
    /// columns then size it).
    static constexpr double kRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

    TXMultipleLayersNoticeController(QVChannelBase* channel, const KWString& text, YNBuildContext* context);
    const KWString& text() const { return _text; }
    /// The field's text becomes text, in the field's present attributes.
    void setString(const KWString& text);
    /// The attributes the field's text is drawn in.
    ui::TextAttributes stringAttributes() const;
    WGTextField* textField() const { return _textField.get(); }
    bool isShown() const;
    void setShown(bool shown);

private:
    KWString _text;
    std::shared_ptr<WGTextField> _textField;
};

/// The row shown while a material has no layers: a button that adds one,
/// beside the kit's add image, boxed. The button draws its border while the
/// pointer is over it.
class TXUI_EXPORT TXAddNewLayerController : public QVViewController {
public:
    /// The row's width, points: a row of the inspector's columns.
    static constexpr double kRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

    TXAddNewLayerController(QVChannelBase* channel, YNBuildContext* context);
    ~TXAddNewLayerController() override;
    bool isShown() const;
    void setShown(bool shown);
    WGButton* addNewLayerButton() const { return _addNewLayerButton.get(); }
    WGImageView* addNewLayerImage() const { return _addNewLayerImage.get(); }
    /// The row's button: the add-layer menu of the editor holding the row
    /// pops up at sender (its layer goes to the top); the menu, or null
    /// when no editor holds the row.
    std::shared_ptr<ui::Menu> addNewLayer(ui::View& sender);

private:
    std::shared_ptr<WGButton> _addNewLayerButton;
    std::shared_ptr<WGImageView> _addNewLayerImage;
};

/// The editor of one layered material of 3D text: inside one folder the
/// notice for selections that cannot be edited together, the add-new-layer
/// row while the material has no layers, the material options, and one
/// folder per layer. It keeps the layers' rows shown or hidden as their
/// colour sources, types and anisotropy change, and follows the materials
/// of further selected text layers while their facets agree.
class TXUI_EXPORT TXMaterialController : public QVViewControllerGroup, public TXMaterialImagePreviewControllerIF {
public:
    /// Notification flag posted when a layer's type changes (channel 3 of a
    /// folder 7).
    static constexpr std::uint32_t kLayerTypeChangedFlags = 0x200000;

    TXMaterialController(QVMaterialBase* material, YNBuildContext* context);
    ~TXMaterialController() override;
    bool isKindOfClass(const std::string& name) const override;

    QVMaterialBase* material() const { return _material; }
    QVLayeredMaterial* layeredMaterial() const;
    /// The material's facets at time zero.
    std::uint32_t facetAssignment() const;
    QVFolderGroupController* outerGroupCtrl() const { return _outerGroupCtrl; }
    TXMaterialInnerGroupController* enclosedGroup() const { return _enclosedGroup; }
    TXMultipleLayersNoticeController* multipleLayersCtrl() const { return _multipleLayersCtrl; }
    TXAddNewLayerController* addNewLayerCtrl() const { return _addNewLayerCtrl; }
    QVViewController* materialOptionsCtrl() const { return _materialOptionsCtrl; }
    const std::vector<QVViewController*>& materialLayerCtrls() const { return _materialLayerCtrls; }

    // --- Visibility ---------------------------------------------------------------------------
    void showMultipleLayersController(bool show);
    /// Shown only while this and every associated material are layered
    /// materials without layers.
    void showHideAddNewLayerController();
    /// The options are hidden while the notice or the add-new-layer row shows.
    void showHideSharedTransformController();
    void showHideMaterialLayerControllers(bool show);
    bool areMaterialLayerControllersShown() const { return _layersShown; }

    // --- Layer channel state ---------------------------------------------------------------------
    /// The enable and show/hide state of the layer of every layer folder.
    void updateUIStateForMaterialLayerChannels();
    void updateUIStateForMaterialLayerChannel(QVChannelBase* layer);
    /// The layer's environment-dependent channels are on unless the owner
    /// style's "Material Environment Map Selection" is 0; its folder's rows
    /// follow.
    void updateEnableStateForMaterialLayerChannel(QVChannelBase* layer);
    /// The colour source, image source and anisotropy rules of one layer.
    void updateShowHideStateForMaterialLayerChannel(QVChannelBase* layer);
    /// v 0: colour shown, 1: gradient, 2: texture; the other two hidden.
    /// Other values change nothing.
    static void showHideColorSourceChannels(int value, QVChannelBase* color, QVChannelBase* gradient,
                                            QVChannelBase* texture);
    /// v 1 shows the image channel, 0 hides it.
    static void showHideImageSourceChannel(int value, QVChannelBase* texture);
    /// The anisotropy rows of a specular layer or finish of type 4.
    static void showHideAnisotropyChannels(QVChannelBase* layer);
    /// Inside the host only (where the image pickers are hidden): a fill
    /// choice whose image names no image node is hidden, and a distress
    /// layer's custom-bumps type is offered only while its image exists.
    void enableDisableTextureFillMenuItems();
    /// The type pop-up of every distress layer of material enables its
    /// custom-bumps item (8) only while the bump image names an existing
    /// image node.
    void hideDistressLayersCustomBumpMenuItem(QVLayeredMaterial* material);
    /// The folder row of the layer owning channel that shows channel (its
    /// folders' rows searched depth first), or null.
    QVViewController* getControllerForLayerSubchan(const QVChannelBase* channel) const;
    static QVViewController* getControllerForChan(const QVChannelBase* channel, QVViewController* group);

    // --- Options: the shared texture transform and the global placement ----------------------------
    /// Whether some layer of material places its texture by the shared
    /// transform.
    static bool doAnyLayersUseSharedTransform(const QVLayeredMaterial& material);
    /// The shared transform (channel 106 of the root) shown (flags 0x408000
    /// cleared) while some layer uses it, hidden and off otherwise; then
    /// every layer's own transform rows.
    static void updateSharedTransformUIState(QVLayeredMaterial& material);
    /// The shared-transform state of this and every associated material,
    /// then the rows and the transform row's enable state.
    void updateTransformVisibilityForMaterialLayerChannels();
    /// The global placement row's enable state (the materials keep no state
    /// of their own for it).
    void updateGlobalPlacementVisibility();
    QVViewController* transformCtrl() const { return _transformCtrl; }
    QVViewController* globalPlacementCtrl() const { return _globalPlacementCtrl; }
    QVViewController* materialJitterRandomizeSeedCtrl() const { return _materialJitterRandomizeSeedCtrl; }

    // --- Refresh ----------------------------------------------------------------------------------
    void update() override;
    /// Values changed (0x8): the layers' rows, the shared transform and the
    /// global placement follow (not inside the host).
    void notify(std::uint32_t flags) override;
    void updateHideShowState() override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;

    // --- Re-association -------------------------------------------------------------------------
    /// Adding takes a material of the same facets only; otherwise the layer
    /// folders hide and the notice shows (the first material is kept).
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    using QVViewController::addOrResetAssociatedChannel;
    /// The folder of layer layerControllerIndex edits layer (see the inner
    /// group's operation of this name).
    QVViewController* addOrResetAssociatedLayeredMaterial(QVChannelBase* layer, std::size_t layerControllerIndex,
                                                          bool isAdd, bool force, bool recursive);
    /// While a layer of the own material is selected: the heading of each
    /// selected layer's folder, and no other row; otherwise the kit's search.
    void getSelectedControllers(std::vector<QVViewController*>& selected, bool doShallowSearch) override;
    /// The selected layers (flag 0x1) of this and every associated material.
    std::vector<QVChannelBase*> getSelectedMaterialLayerChans() const;
    /// Appends the selected layers of material (nothing for null).
    static void getSelectedMaterialLayerChansForMaterial(const QVLayeredMaterial* material,
                                                         std::vector<QVChannelBase*>& selected);
    /// The layer folder that shows layer, or null.
    QVViewController* getControllerForLayerChan(const QVChannelBase* layer) const;
    QVViewController* getViewControllerForLayer(const QVChannelBase* layer) const
    {
        return getControllerForLayerChan(layer);
    }
    /// The heading of the first layer folder, or null without layers.
    QVFolderLabelController* firstLayerChanFolderController() const;
    /// An associated material's layers follow their rows' rules.
    void didAssociateChannel(QVLayeredMaterial* material);
    /// The editor may follow materials of other roots (other text layers).
    bool ignoreDifferingRootIDs() const { return true; }

    bool inhibitUpdates() const { return _inhibitUpdates; }
    void setInhibitUpdates(bool on) { _inhibitUpdates = on; }
    bool renderMaterialPreviewsOnNextUpdate() const { return _renderMaterialPreviewsOnNextUpdate; }
    void setRenderMaterialPreviewsOnNextUpdate(bool on) { _renderMaterialPreviewsOnNextUpdate = on; }
    QVViewController* materialAssignmentFolderController() const { return _materialAssignmentFolderController; }
    void setMaterialAssignmentFolderController(QVViewController* folder) { _materialAssignmentFolderController = folder; }
    /// The delegate of the editor and its rows (null: the inherited one).
    void setMaterialCtrlDelegate(QVViewCtlrDelegate* delegate)
    {
        _materialCtrlDelegate = delegate;
        setDelegate(delegate);
    }
    QVViewCtlrDelegate* materialCtrlDelegate() const { return _materialCtrlDelegate; }

    // --- Commands (each bracketed by the text inspector) ------------------------------------------
    /// A layer of the tag's kind and type (see MakeAddLayerMenu) at the
    /// position of source among the layer folders (past the end when source
    /// is not one; the top without a source), in the same material of every
    /// text layer shown. False, nothing added, for another tag.
    bool addLayer(long tag, QVViewController* source);
    /// The add-layer menu, its items adding at the position of source (null:
    /// the top), popped up at sender; the menu.
    std::shared_ptr<ui::Menu> addLayerButtonAction(ui::View& sender, QVViewController* source = nullptr);
    /// What the add-layer menu's items are sent to ("addLayer:" with the
    /// item's tag, at the position of the last menu's source).
    ui::Responder* addLayerTarget();
    /// The options heading's add-layer button (its menu adds at the top).
    WGPopUpButton* addLayerButton() const { return _addLayerButton.get(); }
    /// Makes the add-layer button, a pull-down whose face is "Material
    /// Inspector Controller Add Layer" and whose items are target's add-layer
    /// menu (adding at the top), and puts it on parameterController's row
    /// (its button slot, not redrawn at once); the button, or null without
    /// a row. The button of the editor's own options heading is kept as
    /// addLayerButton. A button kept past target adds nothing.
    std::shared_ptr<WGPopUpButton> addLayerButtonToParameterController(QVViewController* parameterController,
                                                                       TXMaterialController& target);
    /// The kit's items, then "Anim Menu Material Duplicate" (the editor's
    /// duplicateMaterial) and a separator.
    void addCustomItemsToParameterPulldown(ui::Menu& menu) override;
    /// The layer heading showing its add button (the first layer's while
    /// the pointer is over none).
    QVFolderLabelController* ctrlShowingAddLayerButton() const { return _ctrlShowingAddLayerButton; }
    void setCtrlShowingAddLayerButton(QVFolderLabelController* heading) { _ctrlShowingAddLayerButton = heading; }
    /// The pointer came over a layer folder's heading: its add button shows
    /// instead of the one shown.
    void mouseEnteredLayerController(QVViewController* folder);
    /// The pointer left it: on the next main-loop pass the first layer's
    /// add button shows again (delayedDisplayFirstCustomButton).
    void mouseExitedLayerController(QVViewController* folder);
    void delayedDisplayFirstCustomButton(QVViewController* folder);
    /// The look of an editor with layers (run once after building when the
    /// material has at least one layer): the editor 2 points taller, the
    /// layer folders 1 point lower on the layer background.
    void tweakForNewLook();
    /// Lays the heading of every layer folder and of the options out again
    /// for its own width (the assignment folder calls it after building).
    void fixLabelParamSizes();
    void setIsTextMaterialContainer(bool on) { _isTextMaterialContainer = on; }
    bool isTextMaterialContainer() const { return _isTextMaterialContainer; }
    /// The heading (folder label) of a layer or options folder, or null.
    static QVFolderLabelController* chanFolderControllerForLayerController(QVViewController* folder);
    /// A copy of the material (copy suffix, same facets) added to its text
    /// layer; the material is deselected.
    void duplicateMaterial();
    /// Deletes the selected layers of every shown text layer's materials;
    /// nothing (and no bracket) when none is selected.
    void deleteThis();
    /// The material back to its defaults; notification flags 0x880008.
    void resetChannel();

    // --- The swatch's controller ---------------------------------------------------------------
    /// "Save Material..." and a separator, then the library's material
    /// presets (folders first, 64-point icons).
    std::shared_ptr<ui::Menu> materialMenu(int tag) override;
    bool materialMenuCommand(const std::string& command, ui::MenuItem* item) override;
    /// Opens the save panel with the edited material (the associated
    /// channel without one); notification flags 12 after.
    void saveNotify();
    /// Loads the datum's preset (a menu item's): setPreset, then loadPreset;
    /// nothing for a preset without a paste list.
    void doDelayedLoad(const QVLibraryPresetsMapDatum* datum);
    /// A material the user has not named takes the preset's display name;
    /// nothing for a datum without a library entry.
    void setPreset(const QVLibraryPresetsMapDatum* datum);
    /// Loads the preset into the edited material of every text layer shown,
    /// as one material change: a name the user gave the material stays, the
    /// text selection and the scene's current object stay.
    void loadPreset(QVPasteList* list, TXMaterialImagePreview* sender) override;
    void materialImagePreviewViewDidMoveToWindow(TXMaterialImagePreview*) override {}

private:
    void build(YNBuildContext* context);
    static QVLayeredMaterial* layeredMaterialOf(QVChannelBase* channel);

    QVMaterialBase* _material = nullptr;
    QVFolderGroupController* _outerGroupCtrl = nullptr;
    /// The inner group stacks its shown rows again.
    void restackRows();
    TXMaterialInnerGroupController* _enclosedGroup = nullptr;
    TXMultipleLayersNoticeController* _multipleLayersCtrl = nullptr;
    TXAddNewLayerController* _addNewLayerCtrl = nullptr;
    QVViewController* _materialOptionsCtrl = nullptr;
    QVViewController* _transformCtrl = nullptr;
    QVViewController* _globalPlacementCtrl = nullptr;
    QVViewController* _materialJitterRandomizeSeedCtrl = nullptr;
    std::vector<QVViewController*> _materialLayerCtrls;
    std::unique_ptr<QVLibraryPresetsMap> _pPresets;
    std::unique_ptr<ui::Responder> _addLayerTarget;
    std::shared_ptr<WGPopUpButton> _addLayerButton;
    QVFolderLabelController* _ctrlShowingAddLayerButton = nullptr;
    /// Held while the editor lives: a deferred call checks it.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    QVViewController* _addLayerSource = nullptr;
    QVViewCtlrDelegate* _materialCtrlDelegate = nullptr;
    QVViewController* _materialAssignmentFolderController = nullptr;
    bool _inhibitUpdates = false;
    bool _isTextMaterialContainer = false;
    bool _renderMaterialPreviewsOnNextUpdate = false;
    bool _layersShown = true;
};
