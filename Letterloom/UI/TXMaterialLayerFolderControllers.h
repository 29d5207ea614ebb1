#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVChannelEnum;
class QVViewControllerGroup;
class TXMaterialAssignmentController;
class TXMaterialController;
class WGPopUpButton;
class YNBuildContext;
namespace ui {
class Menu;
class Responder;
class View;
}

/// The heading of a material layer's folder: the folder label with, for a
/// layer whose type pop-up has items, a pop-up of the layer's types at its
/// right end. With several text layers selected whose layers differ in
/// type, the pop-up starts with a placeholder item and a separator.
class TXUI_EXPORT TXMaterialLayerFolderLabelController : public QVFolderLabelController {
public:
    TXMaterialLayerFolderLabelController(QVChannelBase* channel, YNBuildContext* context, bool hasDisclosureButton,
                                         bool hideEnableButton);
    ~TXMaterialLayerFolderLabelController() override;
    bool isKindOfClass(const std::string& name) const override;

    bool rejectsTwoColumnLayout() const { return true; }
    WGPopUpButton* typeButton() const { return _typeButton.get(); }
    /// The layer-type pop-up channel of the own layer, or null.
    QVChannelEnum* layerTypeChan() const;
    /// True without associated channels; false when the own channel is not
    /// a layer; else whether every associated layer has the own layer's type
    /// (time zero).
    bool areAllLayerTypeChannelsEqual() const;
    /// Rebuilds the pop-up's items: the placeholder and a separator when the
    /// types differ, then one item per type string ("-" a separator), tagged
    /// with the enumeration's tags when it has them.
    void populateLayerTypes();
    /// Rebuilds the items only when the type strings of a shown layer, the
    /// number of layers or the all-equal state changed.
    void updateLayerTypePopUpMenu(bool allEqual);
    /// Shows the layer's type (its display value) or the placeholder.
    void updateLayerTypeMenu();
    /// Fits the pop-up to its selected title at the row's right end.
    void sizePopupButtonToSelectedItemWidth();
    /// The heading's new width: the pop-up moves with the row's right end,
    /// then the name is fitted up to it.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    void update() override;

    /// The pop-up's action: sets the chosen type on the own layer and every
    /// associated one, bracketed as a value change; the placeholder does
    /// nothing.
    void setSubtype();
    /// Sets the layer's type through the layer, which starts the new type at
    /// its default subtype (channel and time are not used).
    void setValue(double value, QVChannelBase* channel, QVChannelBase* materialLayer, const CMTime& time);
    /// A value shown as another in the pop-up (equal values: no mapping).
    void mapValue(int value, int displayValue);
    /// Enables or disables the item of a value (the item tagged with it when
    /// the enumeration has tags).
    void enableItemForValue(int value, bool enabled);
    /// False for an item index that enableItemForValue disabled.
    bool validateMenuItem(int index) const;

    /// Compound layers show the inherited label text, other channels their
    /// name.
    KWString labelTextForChannel(QVChannelBase* channel) override;
    /// Puts the selected layer (and its view) into a drag, then the same
    /// layer of the other selected text layers, at most one per text layout.
    /// False, with nothing added, when the layer is not selected, the
    /// delegate refuses or the heading is not shown.
    bool doDrag(std::vector<QVChannelBase*>& channels, std::vector<ui::View*>& views) override;
    /// A layer dropped on the heading goes above it (the pointer over its
    /// upper half) or below it: the text layer moves it there.
    bool dropsBesideRow() const override { return true; }
    /// The editor's delete of the selected layers.
    void deleteThis();
    /// The edit menu's Delete on the layer's row.
    void deleteThisHelper() override { deleteThis(); }
    /// The nearest editor above, or null.
    TXMaterialController* materialController() const;

private:
    CMTime timeFor(QVChannelBase* channel) const;

    std::shared_ptr<WGPopUpButton> _typeButton;
    bool _areAllChansEqual = true;
    std::set<int> _pDisabledItemIndices;
    std::map<int, int> _pDisplayValueMap;
    std::vector<std::uint32_t> _pStringsTableChangeCounts;
};

/// The folder of one material layer: its heading (the label with the type
/// pop-up) and its channels' rows. A channel hidden for the moment (flag
/// 0x400000) gets its row only once it is shown, at its place among the
/// others; the layer's texture transform (the map transform channel, 200)
/// always comes last.
class TXUI_EXPORT TXMaterialLayerFolderGroupController : public QVChanFolderController {
public:
    TXMaterialLayerFolderGroupController(QVChannelBase* layer, YNBuildContext* context);
    ~TXMaterialLayerFolderGroupController() override;
    bool isKindOfClass(const std::string& name) const override;

    static bool channelIsCompoundLayerTransformChannel(const QVChannelBase* channel);
    /// Builds the folder's rows into the group; the last row built, or null.
    QVViewController* augmentEnclosedGroup(QVViewControllerGroup& group, QVChannelBase* folder,
                                           YNBuildContext* context);
    /// Builds the channel's row, defers it (hidden for the moment) or skips
    /// it (not shown here); the row built, or null.
    QVViewController* maybeAugmentEnclosedGroup(QVViewControllerGroup& group, QVChannelBase* channel,
                                                YNBuildContext* context);
    /// Builds the deferred rows whose channels are shown now; whether any was.
    bool createNewlyVisibleControllers();
    /// The channel's row at position `index` of the group.
    QVViewController* createControllerForChannel(QVChannelBase* channel, QVViewControllerGroup& group,
                                                 std::size_t index);
    /// Sizes a new row: the rows take the folder's width (keeping their
    /// height), the row the folder's label and value columns.
    void fixupFrames(QVViewController& controller, QVViewControllerGroup& rows) const;
    /// Every labelled row of the group lays its view out again in its own
    /// columns.
    static void fixupLabeledParamControllersInController(QVViewControllerGroup& group);
    bool isControllerBuiltForChannelID(std::uint32_t id) const;
    /// Another text layer's layer edits with this folder only while it has
    /// the same structure: a layer of the same kind (when adding) with as
    /// many channels; otherwise false and nothing changes (the inspector
    /// then builds anew).
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    using QVViewController::addOrResetAssociatedChannel;
    /// The rows of `rows` take the children of the layer `channel` in order:
    /// the folders must match in their number of children (when adding, or
    /// when not forcing); deferred channels are skipped, a shown channel (or
    /// one hidden for the moment) takes the next row, the texture transform
    /// comes last. True only when every row found its channel.
    bool addOrResetAssociatedChannelInEnclosedGroup(QVChannelBase* channel, QVViewControllerGroup& rows, bool isAdd,
                                                    bool force, bool recursive);
    /// The enclosed rows take the counterparts in every associated layer
    /// (adding, not forcing); whether all did.
    bool addAssociatedChannelsToEnclosedGroup(QVViewControllerGroup& rows);
    const std::vector<std::uint32_t>& missingCtrlChanIDs() const { return _missingCtrlChanIDs; }
    TXMaterialLayerFolderLabelController* labelController() const;
    /// The editor: folder → inner group → outer folder → editor.
    TXMaterialController* materialController() const;

    /// Built: the folder follows the pointer (enableViewTracking).
    void didBuildUI();
    /// The folder's view tells it when the pointer enters and leaves it, or
    /// stops.
    void enableViewTracking();
    void disableViewTracking();
    /// The pointer over the folder: the editor's hover add button follows
    /// it.
    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;

    /// A click on the heading's name selects the layer (the kit's click
    /// selection), so that Delete and a drag act on it.
    bool acceptsClickSelection() const override { return true; }
    /// Selects (or deselects) the layer through the delegate, then the same
    /// layer of every further selected text layer (the associated channels),
    /// so that a command on the selection reaches each of them; `exclude`
    /// is left as it is wherever it comes.
    void select(bool on, QVChannelBase* exclude) override;
    using QVChanFolderController::select;
    /// The heading's add button: the add-layer menu, its items sent to this
    /// folder, pops up at sender; the menu.
    std::shared_ptr<ui::Menu> addLayerButtonAction(ui::View& sender);
    /// An add-layer item chose `tag`: the facet summary hears that the
    /// folder's material is about to change, then the editor adds the layer
    /// at this folder's place. False when no editor holds the folder or the
    /// editor refuses the tag.
    bool addLayer(long tag);
    /// The facet summary of the assignment folder that holds the editor, or
    /// null.
    TXMaterialAssignmentController* materialAssignmentController() const;

private:
    std::vector<std::uint32_t> _missingCtrlChanIDs;
    /// What the add-layer menu's items are sent to.
    std::unique_ptr<ui::Responder> _addLayerTarget;
    /// The build context the deferred rows are made with.
    std::shared_ptr<YNBuildContext> _context;
};

/// The folder of a layered material's root channel; its reset is one
/// material change.
class TXUI_EXPORT TXLayeredMaterialRootFolderController : public QVChanFolderController {
public:
    using QVChanFolderController::QVChanFolderController;
    bool isKindOfClass(const std::string& name) const override;
    /// Resets the folder between the text inspector's willChangeMaterial and
    /// didChangeMaterial (updates inhibited).
    void resetChannel();
};

/// Registers the three classes by name and names them for material layers
/// and layered materials' root channels.
TXUI_EXPORT void TXRegisterMaterialLayerFolderControllers();
