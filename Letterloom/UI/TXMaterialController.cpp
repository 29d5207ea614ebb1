/*
 * Builds and runs the inspector's editor for one layered material: a notice, an add-layer row, the
 * options and a folder per layer, stacked in one inner group. The constructor builds the rows and
 * then settles what shows; later changes come in through channelChanged, notify and update, which
 * set flags on channels first and let the row groups follow them. addOrResetAssociatedChannel
 * points the same rows at another material, or adds one to be edited along with it. The commands
 * that add, duplicate, delete or load tell the delegate before and after the change, when there is
 * one. Row pointers kept in members are borrowed from the groups that own the rows, so they last
 * only as long as those rows.
 */
#include <Letterloom/UI/TXMaterialController.h>

#include <paramlink/QVFactory.h>

#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialSpecularFinishIF.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryPresetViewCtlr.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/Undo/QVPasteList.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>

#include <ui/Menu.h>
#include <ui/Responder.h>
#include <ui/View.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kHiddenForNow = kQVChannelFlagHiddenForNow;
// The selection of a layer is this flag on its channel, not a list in the editor. The headings'
// highlight, getSelectedControllers and deleteThis all read it, so they agree without being kept
// in step, and deleteThis can find selected layers in materials that no row here shows.
constexpr std::uint64_t kSelectedInInspector = 0x1;

// Only the channel's flag changes here. The row on screen follows when its group next runs
// updateHideShowState, so callers set all the flags of a layer first and refresh the rows once. A
// null channel is ignored, which lets callers hand over the result of a lookup without testing it.
void showChannel(QVChannelBase* channel, bool shown)
{
    if (channel)
        channel->setFlag(kHiddenForNow, !shown);
}

// Gives null for a null folder and for a channel that is not a folder, since dynamic_cast of
// either yields null. Optional parts of a material can therefore be looked up and passed straight
// on to showChannel or txmcValueAtZero.
QVChannelBase* childWithID(QVChannelBase* folder, std::uint32_t id)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    return f ? f->getChildWithID(id) : nullptr;
}

// Works on the view and leaves the channel's flag alone, so a later updateHideShowState pass of
// the group can show the row again; states set this way have to be applied again after such a
// pass. The rows below do not move until the group is restacked.
void setRowShown(QVViewController* row, bool shown)
{
    if (row && row->view())
        row->view()->setHidden(!shown);
}

/// The rows group holding row (the options' rows for the transform row).
QVViewControllerGroup* txmcRowsOf(QVViewController* row)
{
    return row ? dynamic_cast<QVViewControllerGroup*>(row->parentController()) : nullptr;
}

// A missing channel, or one that is not a QVChannel, reads as 0. For a colour source that is the
// plain colour, so a layer without a selection channel shows its colour row.
int txmcValueAtZero(QVChannelBase* channel)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value ? value->getValueAsInt(kCMTimeZero) : 0;
}

/// The layer's own texture placement lets the shared transform place it.
bool txmcUsesSharedTransform(QVChannelBase* layer)
{
    auto* kind = dynamic_cast<QVMaterialLayerBase*>(layer);
    return kind && kind->isAnySharedTransformEnabled();
}

/// The layer kind's own visibility rules (those kinds that have them).
void txmcLayerUIParameterChanged(QVChannelBase* layer)
{
    // The first kind that matches is the only one called, and a layer of another kind, or null,
    // passes through untouched. It runs ahead of the colour source rules in
    // updateShowHideStateForMaterialLayerChannel, which may then set some of the same channels
    // differently.
    if (auto* finish = dynamic_cast<QVMaterialFinishLayer*>(layer))
        finish->layerUIParameterChanged();
    else if (auto* distress = dynamic_cast<QVMaterialDistressLayer*>(layer))
        distress->layerUIParameterChanged();
    else if (auto* paint = dynamic_cast<QVMaterialPaintLayer*>(layer))
        paint->layerUIParameterChanged();
    else if (auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layer))
        substance->layerUIParameterChanged();
}

// A missing application object counts as not hosted. The answer decides three things here: whether
// image pickers show, whether notify refreshes the layers, and whether the texture fill rows are
// looked at after a change.
bool txmcHosted() { return theApp && theApp->hosted; }

/// A shown image channel's picker of elements and footage: hidden inside
/// the host (which brings its own media), shown otherwise.
void txmcShowImagePicker(QVChannelBase* texture)
{
    if (auto* image = dynamic_cast<QVChannelImageWithOptions*>(texture))
        showChannel(&image->getImage(), !txmcHosted());
}

} // namespace

// --- Rows ------------------------------------------------------------------------------------------

bool TXMaterialInnerGroupController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialInnerGroupController" || QVViewControllerGroup::isKindOfClass(name);
}

// Compares with channel(), whereas the editor's getControllerForLayerChan compares with
// associatedChannel(). The two can give different answers once the rows have been pointed at
// another material's layers.
QVViewController* TXMaterialInnerGroupController::controllerForMaterialLayer(const QVChannelBase* layer) const
{
    if (!layer)
        return nullptr;
    for (const auto& row : controllers())
        if (row->channel() == layer)
            return row.get();
    return nullptr;
}

QVViewController* TXMaterialInnerGroupController::controllerForMaterialLayerAtIndex(std::size_t index) const
{
    // The notice, the add-new-layer row and the options come first.
    constexpr std::size_t kFirstLayerRow = 3;
    // Layer 0 is row 3. With five rows in the group, index 1 gives row 4, and index 2 gives 5,
    // which is past the end and returns null. The offset is added to the index rather than taken
    // from size(), because an unsigned size() below 3 would wrap to a huge number.
    return index + kFirstLayerRow < controllers().size() ? controllers()[index + kFirstLayerRow].get() : nullptr;
}

// Pairs the layers of another material with the rows here by position: child 0 with the first
// layer row, child 1 with the next. It stops at the first layer that is refused and returns false;
// rows handled before that keep what they were given, so a false result does not mean that nothing
// changed.
bool TXMaterialInnerGroupController::addOrResetAssociatedMaterialLayersFolder(QVChannelBase* layers, bool isAdd,
                                                                              bool force, bool recursive)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(layers);
    if (!folder)
        return false;
    // Adding asks for the same number of layers on both sides: an own material with three layers
    // refuses a folder with two. Otherwise some rows would edit both materials and others only
    // one. A reset replaces the association, so the count is not compared; it still fails if a
    // child has no row at its place.
    if (isAdd) {
        auto* own = channel() ? dynamic_cast<QVLayeredMaterial*>(channel()->getObjectManipulator()) : nullptr;
        if (!own || own->getNumberOfLayers() != folder->getNumberOfChildren())
            return false;
    }
    const std::vector<QVChannelBase*>& children = folder->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (!addOrResetAssociatedLayeredMaterial(children[i], i, isAdd, force, recursive))
            return false;
    return true;
}

QVViewController* TXMaterialInnerGroupController::addOrResetAssociatedLayeredMaterial(QVChannelBase* layer,
                                                                                     std::size_t index, bool isAdd,
                                                                                     bool force, bool recursive)
{
    QVViewController* row = controllerForMaterialLayerAtIndex(index);
    if (!row || !layer)
        return nullptr;
    if (isAdd) {
        // Only a layer of the folder's own kind edits with it.
        const QVChannelBase* own = row->channel();
        const QVFactory* ownFactory = own ? own->getFactory() : nullptr;
        const QVFactory* factory = layer->getFactory();
        // Two factories are compared by class ID, so different factory objects for one class still
        // match. When either is missing, the pointers are compared instead, which is true only if
        // both are null: a layer with a factory never matches one without.
        const bool sameKind = ownFactory && factory ? ownFactory->getClassID() == factory->getClassID()
                                                    : ownFactory == factory;
        if (!own || !sameKind)
            return nullptr;
    }
    // The row itself is returned on success, so the result serves the folder loop as a yes or no
    // and gives other callers the controller that took the layer.
    return row->addOrResetAssociatedChannel(layer, isAdd, force, recursive) ? row : nullptr;
}

TXMultipleLayersNoticeController::TXMultipleLayersNoticeController(QVChannelBase* channel, const KWString& text,
                                                                   YNBuildContext* context)
    : QVViewController(channel, context)
{
    // Without a view there is no text field either, which is why the other methods test _textField
    // before using it. The constructor then also leaves _text unset.
    if (!view())
        return;
    // The notice: one wrapped, centred line of small grey text across the
    // row.
    view()->setFrame(ui::Rect(0, 0, kRowWidth, 36));
    _textField = std::make_shared<WGTextField>(ui::Rect(8, 4, kRowWidth - 16, 28));
    _textField->setEditable(false);
    _textField->setWraps(true);
    _textField->setAlignment(ui::TextAlignment::centre);
    _textField->setFont(WGFont::systemFontOfSize(WGFont::smallSystemFontSize()));
    view()->addSubview(_textField);
    encloseViewInBox();
    setString(text);
}

// The text is stored even when there is no field to show it, so _text holds the last string given
// to this method whether or not the row has a view.
void TXMultipleLayersNoticeController::setString(const KWString& text)
{
    _text = text;
    if (_textField)
        _textField->setStringValue(text.toUTF8());
}

// Font and alignment are read back from the field rather than repeated here, so text measured with
// these attributes matches what the field draws. Without a field the default attributes come back.
ui::TextAttributes TXMultipleLayersNoticeController::stringAttributes() const
{
    ui::TextAttributes attrs;
    if (_textField) {
        attrs.font = _textField->font();
        attrs.alignment = _textField->alignment();
    }
    return attrs;
}

bool TXMultipleLayersNoticeController::isShown() const { return view() && !view()->isHidden(); }
void TXMultipleLayersNoticeController::setShown(bool shown) { setRowShown(this, shown); }

TXAddNewLayerController::TXAddNewLayerController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    // The image, the button and its action exist only when the row has a view. The action captures
    // a bare this, so the button must not keep it beyond the controller's life.
    if (!view())
        return;
    // The row: the kit's add image, then the button that pops the add-layer
    // menu up; its layer goes to the top.
    view()->setFrame(ui::Rect(0, 0, kRowWidth, 24));
    _addNewLayerImage = std::make_shared<WGImageView>(ui::Rect(8, 2, 20, 20));
    _addNewLayerImage->setImage(KWImageForResource("M_General_Add"));
    view()->addSubview(_addNewLayerImage);
    _addNewLayerButton = std::make_shared<WGButton>(ui::Rect(30, 2, 120, 20));
    _addNewLayerButton->setTitle(QVLocalizedString(KWString("Material Inspector Controller Add Layer")).toUTF8());
    _addNewLayerButton->setToolTip(QVLocalizedString(KWString("Material Inspector Add Layer Tooltip")).toUTF8());
    _addNewLayerButton->setShowsBorderOnlyWhileMouseInside(true);
    _addNewLayerButton->setAction([this](WGButton& sender) { addNewLayer(sender); });
    view()->addSubview(_addNewLayerButton);
    encloseViewInBox();
}

TXAddNewLayerController::~TXAddNewLayerController()
{
    // The row's views can outlive the controller in a window's tree.
    if (_addNewLayerButton)
        _addNewLayerButton->setAction(nullptr);
}

bool TXAddNewLayerController::isShown() const { return view() && !view()->isHidden(); }
void TXAddNewLayerController::setShown(bool shown) { setRowShown(this, shown); }

std::shared_ptr<ui::Menu> TXAddNewLayerController::addNewLayer(ui::View& sender)
{
    // The row does not sit directly under the editor: its parent is the inner group, and the outer
    // folder group comes between as well. The search climbs until it meets a TXMaterialController,
    // so the depth of nesting can change without breaking the button. With no editor above,
    // nothing is popped up and the result is null.
    for (QVViewController* up = parentController(); up; up = up->parentController())
        if (auto* editor = dynamic_cast<TXMaterialController*>(up))
            return editor->addLayerButtonAction(sender);
    return nullptr;
}

// --- Building --------------------------------------------------------------------------------------

TXMaterialController::TXMaterialController(QVMaterialBase* material, YNBuildContext* context)
    : QVViewControllerGroup(material ? material->getRootChannel() : nullptr, context), _material(material)
{
    // Without a material the controller stays an empty group. The row pointers are then null and
    // the layer list is empty, and the methods below test for that.
    if (!material)
        return;
    // The fold state of the root is cleared before build so that the root's rows are made
    // unfolded.
    if (auto* root = dynamic_cast<QVChannelFolder*>(material->getRootChannel()))
        root->resetFoldFlag(kQVFoldFlagDisplayState);
    build(context);
    // The material's layers are walked here rather than the folders, and each gets its enabled
    // state before its visibility. This has to come after build, because both steps look up the
    // layer's folder in _materialLayerCtrls.
    if (QVLayeredMaterial* layered = layeredMaterial()) {
        for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i)
            updateUIStateForMaterialLayerChannel(layered->getLayer(i));
    }
    // The order matters from here to showHideSharedTransformController: the options show only
    // while neither the notice nor the add-layer row does, so those two must have their state
    // before the options are decided.
    showHideAddNewLayerController();
    showMultipleLayersController(false);
    if (QVViewControllerGroup* rows = txmcRowsOf(_transformCtrl))
        rows->updateHideShowState();
    if (auto* placement = dynamic_cast<QVViewControllerGroup*>(_globalPlacementCtrl))
        placement->updateHideShowState();
    updateTransformVisibilityForMaterialLayerChannels();
    updateGlobalPlacementVisibility();
    showHideSharedTransformController();
    if (!_materialLayerCtrls.empty())
        tweakForNewLook();
}

TXMaterialController::~TXMaterialController() = default;

bool TXMaterialController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialController" || QVViewControllerGroup::isKindOfClass(name);
}

QVLayeredMaterial* TXMaterialController::layeredMaterial() const { return dynamic_cast<QVLayeredMaterial*>(_material); }

QVLayeredMaterial* TXMaterialController::layeredMaterialOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator()) : nullptr;
}

namespace {

/// The controller's view as a flipped container (the kit's rows are plain
/// views): a plain one is replaced by a flipped one of the same frame that
/// takes over its subviews, in their order.
QVFlippedView* txmcFlippedViewOf(QVViewController& controller)
{
    ui::View* old = controller.view();
    if (!old)
        return nullptr;
    if (auto* flipped = dynamic_cast<QVFlippedView*>(old))
        return flipped;
    // The new view takes the old frame and hidden state, so the swap alone does not move or reveal
    // anything. Pointers to the old view taken earlier no longer refer to the controller's view,
    // so callers should go by the returned pointer or ask the controller again.
    auto flipped = std::make_shared<QVFlippedView>(old->frame());
    flipped->setHidden(old->isHidden());
    // The list is copied, and its shared pointers keep the rows alive, because giving a row to
    // another view may change the list of the old one while the loop is still running.
    const std::vector<std::shared_ptr<ui::View>> rows = old->subviews();
    for (const std::shared_ptr<ui::View>& row : rows)
        flipped->addSubview(row);
    // The bare pointer is taken before the move, since the shared pointer is empty after it. From
    // then on the controller's ownership keeps the view alive.
    QVFlippedView* made = flipped.get();
    controller.setView(std::move(flipped));
    return made;
}

/// A layer folder's heading shows whether its layer is selected.
void txmcShowLayerSelection(QVViewController* folder)
{
    // Nothing happens unless the heading's view is already a QVFlippedView, so in build this call
    // has to follow the one that swaps the heading's view. The flag is read from the folder's own
    // channel().
    auto* rows = dynamic_cast<QVFolderGroupController*>(folder);
    QVViewController* heading = rows ? rows->heading() : nullptr;
    auto* view = heading ? dynamic_cast<QVFlippedView*>(heading->view()) : nullptr;
    if (view)
        view->setIsSelected(folder->channel() && folder->channel()->testFlag(kSelectedInInspector));
}

} // namespace

void TXMaterialController::build(YNBuildContext* context)
{
    // Only a layered material gets rows; for another kind of material, or without a context, the
    // editor keeps its group with nothing inside.
    QVLayeredMaterial* layered = layeredMaterial();
    if (!layered || !context)
        return;
    // The editor's rows are built as rows of a folder, not as a pane's root.
    const bool wasRoot = context->isRoot();
    context->setIsRoot(false);
    QVChannelBase* root = layered->getRootChannel();
    auto inner = std::make_unique<TXMaterialInnerGroupController>(root, context);
    // The member is a second, non-owning pointer to the group. The unique_ptr is moved into the
    // outer folder group near the end of this method, and from then on the rows are reached
    // through _enclosedGroup.
    _enclosedGroup = inner.get();
    // The notice, the add-layer row and the options are added in this order, ahead of the layers.
    // controllerForMaterialLayerAtIndex counts on it: a row put in before the layers shifts the
    // layer positions and means changing its offset of 3.
    auto notice = std::make_unique<TXMultipleLayersNoticeController>(
        root, QVLocalizedString(KWString("Material Multiple Objects Selected Notice")), context);
    _multipleLayersCtrl = notice.get();
    inner->addController(std::move(notice), true);
    auto add = std::make_unique<TXAddNewLayerController>(root, context);
    _addNewLayerCtrl = add.get();
    inner->addController(std::move(add), true);

    // The options: the shared texture transform and the global placement.
    if (auto* options = dynamic_cast<QVChannelFolder*>(childWithID(root, QVLayeredMaterial::kOptionsFolderID))) {
        // The options' own rows carry no animation indicator.
        const bool indicator = context->shouldDisplayAnimIndicator();
        context->setShouldDisplayAnimIndicator(false);
        // The options are built from an unfolded channel, whatever state was saved. A group that
        // was folded is then toggled through twiddle(), and the flag is set again afterwards, so
        // that the saved state ends as it began.
        const bool folded = options->testFoldFlag(kQVFoldFlagDisplayState);
        options->resetFoldFlag(kQVFoldFlagDisplayState);
        inner->augmentUIWithChan(options, context);
        // augmentUIWithChan is followed at once by a look at back(), here and for the rows below,
        // to get hold of the row it has just appended. Nothing may be added to the same group
        // between the two calls, or the member would point at the wrong row.
        _materialOptionsCtrl = inner->controllers().back().get();
        context->setShouldDisplayAnimIndicator(indicator);
        // The options stand apart from the layers' folders: a brick of their
        // own, set off by the secondary separator along their top edge.
        if (QVFlippedView* optionsView = txmcFlippedViewOf(*_materialOptionsCtrl))
            optionsView->setIsSecondarySeparatorEnabled(true);
        if (auto* group = dynamic_cast<QVViewControllerGroup*>(_materialOptionsCtrl)) {
            group->setIsLevelOneBrick(true);
            if (folded)
                group->twiddle();
        }
        // Showing the options leaves the material as it was: its folded
        // state is part of what it saves.
        if (folded)
            options->setFoldFlag(kQVFoldFlagDisplayState);
        // Into the options: the shared texture transform (when the material
        // has one), then the global placement with the owner style's seed.
        if (auto* optionsRows = dynamic_cast<QVFolderGroupController*>(_materialOptionsCtrl);
            optionsRows && optionsRows->group()) {
            // The shared transform and the global placement are children of the material's root,
            // not of the options folder, so building the options does not bring them along. They
            // are looked up by ID and put into the options' rows by hand, and either one may be
            // absent, which leaves its member null.
            QVViewControllerGroup* rows = optionsRows->group();
            if (QVChannelBase* shared = childWithID(root, MaterialTextureTransformer::kSharedTransformID)) {
                rows->augmentUIWithChan(shared, context);
                _transformCtrl = rows->controllers().back().get();
            }
            if (QVChannelBase* placement = childWithID(root, QVLayeredMaterial::kGlobalPlacementFolderID)) {
                rows->augmentUIWithChan(placement, context);
                _globalPlacementCtrl = rows->controllers().back().get();
                auto* placementRows = dynamic_cast<QVFolderGroupController*>(_globalPlacementCtrl);
                // The seed belongs to the style that owns the material. Without a QVStyle as owner
                // there is no seed row, _materialJitterRandomizeSeedCtrl stays null, and
                // addOrResetAssociatedChannel skips its seed step.
                auto* style = dynamic_cast<QVStyle*>(layered->getOwner());
                if (placementRows && placementRows->group() && style) {
                    placementRows->group()->augmentUIWithChan(&style->getSeedChannel(), context);
                    _materialJitterRandomizeSeedCtrl = placementRows->group()->controllers().back().get();
                }
            }
            rows->restack();
        }
        // The options heading's add-layer button: its menu adds at the top.
        addLayerButtonToParameterController(chanFolderControllerForLayerController(_materialOptionsCtrl), *this);
    }
    // One folder per layer, in the layers folder's order.
    for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i) {
        // The layer settles which of its rows show before they are built.
        txmcLayerUIParameterChanged(layered->getLayer(i));
        inner->augmentUIWithChan(layered->getLayer(i), context);
        QVViewController* folder = inner->controllers().back().get();
        if (auto* group = dynamic_cast<QVViewControllerGroup*>(folder))
            group->setIsLevelOneBrick(true);
        // The position in this list is the layer's index in the material: addLayer turns a
        // folder's position into the place for a new layer, and the front entry is the folder
        // whose heading carries the add button when the pointer is elsewhere.
        _materialLayerCtrls.push_back(folder);
        // Its heading draws the selection highlight whatever has the
        // keyboard, and the folder is marked a layer of the stack (both
        // views become the kit's flipped rows before anything tracks them).
        if (auto* rows = dynamic_cast<QVFolderGroupController*>(folder); rows && rows->heading())
            if (QVFlippedView* headingView = txmcFlippedViewOf(*rows->heading()))
                headingView->setAlwaysDrawsSelectionHighlight(true);
        if (QVFlippedView* layerView = txmcFlippedViewOf(*folder))
            layerView->setIsMaterialLayer(true);
        txmcShowLayerSelection(folder);
        // Its heading's add button (shown while the pointer is over it)
        // adds at this layer's place.
        if (QVFolderLabelController* heading = chanFolderControllerForLayerController(folder)) {
            auto add = std::make_shared<WGButton>(ui::Rect(0, 0, 18, 16));
            add->setTitle("+");
            add->setToolTip(QVLocalizedString(KWString("Material Inspector Add Layer Tooltip")).toUTF8());
            add->setBordered(false);
            // A layer folder of the editor's own class handles the click itself; for other folders
            // the editor pops the menu up with the folder as its source. The action holds bare
            // pointers to the editor and the folder, so the button must not be pressed after
            // either is gone.
            add->setAction([this, folder](WGButton& sender) {
                if (auto* layerFolder = dynamic_cast<TXMaterialLayerFolderGroupController*>(folder))
                    layerFolder->addLayerButtonAction(sender);
                else
                    addLayerButtonAction(sender, folder);
            });
            heading->setCustomButton(add);
            heading->setDisplayCustomButton(false);
        }
        // The folder follows the pointer from here on.
        if (auto* layerFolder = dynamic_cast<TXMaterialLayerFolderGroupController*>(folder))
            layerFolder->didBuildUI();
    }
    // After building, the first layer's heading shows its add button.
    if (!_materialLayerCtrls.empty())
        delayedDisplayFirstCustomButton(nullptr);
    // The outer group needs a heading controller of its own, so a plain one is made for the root
    // channel. Once inner has been moved into the outer group the local pointer is empty and must
    // not be used.
    auto heading = std::make_unique<QVViewController>(root, context);
    auto outer = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(inner), context);
    _outerGroupCtrl = outer.get();
    addController(std::move(outer), true);
    context->setIsRoot(wasRoot);
}

// Makes room for the spacing of the layer stack: the editor grows by 2 points, the inner group by
// 1, and each folder moves down by 1. A view 300 high ends at 302, and an inner group 280 high at
// 281. The amounts are added to the present frames, so a second call would add them again; the
// constructor calls it once, after the rows have settled.
void TXMaterialController::tweakForNewLook()
{
    if (_materialLayerCtrls.empty())
        return;
    setIsTextMaterialContainer(true);
    if (ui::View* own = view()) {
        const ui::Rect f = own->frame();
        own->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + 2));
        _viewHeight = own->frame().height();
        // The parent is told exactly the number of points added, so that it can make the same room
        // around this view. The amount here and the one added to the frame have to be changed
        // together.
        if (QVViewController* up = parentController())
            up->resizedSubview(this, 2);
    }
    // The inner group (the first folder's parent) grows by the point its
    // folders move down.
    if (QVViewController* inner = _materialLayerCtrls.front()->parentController()) {
        if (ui::View* rows = inner->view()) {
            const ui::Rect f = rows->frame();
            rows->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + 1));
        }
        if (QVViewController* up = inner->parentController())
            up->resizedSubview(inner, 1);
    }
    for (QVViewController* folder : _materialLayerCtrls)
        folder->offsetY(1);
    if (_enclosedGroup)
        _enclosedGroup->setIsMaterialLayerBackground(true);
}

void TXMaterialController::fixLabelParamSizes()
{
    auto layOutHeading = [](QVViewController* folder) {
        auto* group = dynamic_cast<QVFolderGroupController*>(folder);
        QVViewController* heading = group ? group->heading() : nullptr;
        ui::View* row = heading ? heading->view() : nullptr;
        if (!row)
            return;
        const double width = row->frame().width();
        // The label gets the kit's label width and the value the rest. In a row narrower than
        // that, the label takes the whole width and the value column is 0, never negative.
        const double label = std::min(width, static_cast<double>(YNBuildContext::kLabelWidth));
        heading->resizeColumnsLabelWidth(label, width - label);
    };
    for (QVViewController* folder : _materialLayerCtrls)
        layOutHeading(folder);
    layOutHeading(_materialOptionsCtrl);
}

// The facets are read at time zero as one unsigned value, and 0 stands in when there is no
// material. addOrResetAssociatedChannel compares this value as a whole, so two materials can be
// edited together only if they cover exactly the same facets.
std::uint32_t TXMaterialController::facetAssignment() const
{
    return _material ? static_cast<std::uint32_t>(_material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) : 0;
}

// --- Visibility ------------------------------------------------------------------------------------

void TXMaterialController::restackRows()
{
    // A row shown or hidden takes or gives back its height at once.
    if (_enclosedGroup)
        _enclosedGroup->restack();
}

void TXMaterialController::showMultipleLayersController(bool show)
{
    // Restacking happens only when the state really changes, so calling this on every refresh does
    // not lay the rows out again each time.
    if (_multipleLayersCtrl && _multipleLayersCtrl->isShown() != show) {
        _multipleLayersCtrl->setShown(show);
        restackRows();
    }
}

void TXMaterialController::showHideAddNewLayerController()
{
    if (!_addNewLayerCtrl)
        return;
    QVLayeredMaterial* own = layeredMaterial();
    // The add-layer row shows only if the own material and every associated one have no layers.
    // One associated material with a layer, or an associated channel that is not a layered
    // material, is enough to hide it, and so is an own material that is not layered.
    bool empty = own && own->getNumberOfLayers() == 0;
    for (QVChannelBase* channel : associatedChannelList()) {
        QVLayeredMaterial* other = layeredMaterialOf(channel);
        empty = empty && other && other->getNumberOfLayers() == 0;
    }
    if (_addNewLayerCtrl->isShown() != empty) {
        _addNewLayerCtrl->setShown(empty);
        restackRows();
    }
}

void TXMaterialController::showHideSharedTransformController()
{
    const bool notice = _multipleLayersCtrl && _multipleLayersCtrl->isShown();
    const bool add = _addNewLayerCtrl && _addNewLayerCtrl->isShown();
    // The test asks whether the hidden state equals the wanted shown state, which means that the
    // row is in the wrong state: hidden while it should show, or the other way round. For example,
    // with the notice up the wanted state is false; a visible row has isHidden() false, the two
    // match, and the row is hidden and the stack laid out again.
    if (_materialOptionsCtrl && _materialOptionsCtrl->view() && _materialOptionsCtrl->view()->isHidden() == (!notice && !add)) {
        setRowShown(_materialOptionsCtrl, !notice && !add);
        restackRows();
    }
}

void TXMaterialController::showHideMaterialLayerControllers(bool show)
{
    // The choice is remembered because the group's own pass would show the folders again.
    // updateHideShowState reads it after each pass and hides them once more while it is false.
    _layersShown = show;
    bool changed = false;
    for (QVViewController* folder : _materialLayerCtrls) {
        // Has to be worked out before the row is set, since afterwards the old state is gone. One
        // folder that differs is enough to restack, and the stack is then laid out once, after the
        // loop.
        changed = changed || (folder->view() && folder->view()->isHidden() == show);
        setRowShown(folder, show);
    }
    if (changed)
        restackRows();
}

// --- Layer channel state ---------------------------------------------------------------------------

void TXMaterialController::showHideColorSourceChannels(int value, QVChannelBase* color, QVChannelBase* gradient,
                                                       QVChannelBase* texture)
{
    // A value outside 0 to 2 leaves all three channels as they are rather than hiding them all.
    // Within the range exactly one is shown: 0 the colour, 1 the gradient, 2 the texture. The
    // texture's picker is set only when the texture itself shows.
    if (value < 0 || value > 2)
        return;
    showChannel(color, value == 0);
    showChannel(gradient, value == 1);
    showChannel(texture, value == 2);
    if (value == 2)
        txmcShowImagePicker(texture);
}

void TXMaterialController::showHideImageSourceChannel(int value, QVChannelBase* texture)
{
    // Takes 1 as shown and 0 as hidden; another value changes nothing.
    if (value == 1) {
        showChannel(texture, true);
        txmcShowImagePicker(texture);
    } else if (value == 0)
        showChannel(texture, false);
}

void TXMaterialController::showHideAnisotropyChannels(QVChannelBase* layer)
{
    auto* specular = dynamic_cast<QVMaterialSpecularFinishIF*>(layer);
    if (!specular)
        return;
    // position, orientation, groove, angle image, transform source, mode.
    static const bool kShown[3][6] = {
        {false, true, true, false, true, true},
        {true, false, true, false, true, true},
        {false, false, true, true, false, false},
    };
    // The selection picks one line of the table, and each column is applied to its channel, shown
    // or hidden, so nothing of the previous selection stays behind. Selection 2, for example,
    // shows only the groove and the angle image. A new selection needs both a new line in the
    // table and a wider range check.
    const int selection = specular->anisotropicGeometrySelection();
    if (selection < 0 || selection > 2)
        return;
    const bool* row = kShown[selection];
    showChannel(specular->anisotropicPositionChannel(), row[0]);
    showChannel(specular->anisotropicOrientationChannel(), row[1]);
    showChannel(specular->anisotropicGroovinessChannel(), row[2]);
    showChannel(specular->anisotropicAngleImageChannel(), row[3]);
    if (row[3])
        txmcShowImagePicker(specular->anisotropicAngleImageChannel());
    showChannel(specular->anisotropicTransformSourceChannel(), row[4]);
    showChannel(specular->anisotropicTransformModeChannel(), row[5]);
}

void TXMaterialController::updateUIStateForMaterialLayerChannels()
{
    // The folders' layers: those of the material each folder shows now.
    const std::vector<QVViewController*> folders = _materialLayerCtrls;
    for (QVViewController* folder : folders)
        if (folder)
            updateUIStateForMaterialLayerChannel(folder->associatedChannel());
}

void TXMaterialController::updateUIStateForMaterialLayerChannel(QVChannelBase* layer)
{
    updateEnableStateForMaterialLayerChannel(layer);
    updateShowHideStateForMaterialLayerChannel(layer);
}

void TXMaterialController::updateEnableStateForMaterialLayerChannel(QVChannelBase* layer)
{
    QVLayeredMaterial* material = layeredMaterialOf(layer);
    if (!material)
        return;
    // The environment counts as present unless the material belongs to a TXTextStyle whose
    // environment map selection is 0. Finish and substance layers then set their own dependent
    // channels, and the folder is refreshed last so that it reads the new state.
    bool environment = true;
    if (auto* style = dynamic_cast<TXTextStyle*>(material->getOwner()))
        environment = style->getExtrusionProperties().getEnvironmentMapSelectionChannel().getValueAsInt(kCMTimeZero) != 0;
    if (auto* finish = dynamic_cast<QVMaterialFinishLayer*>(layer))
        finish->enableDisableEnvironmentDependentChannels(environment);
    else if (auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layer))
        substance->enableDisableEnvironmentDependentChannels(environment);
    if (QVViewController* folder = getControllerForLayerChan(layer))
        folder->updateEnableState();
}

// Works in two stages. The first sets the hidden flags of the layer's channels: the kind's own
// rules, then the colour source, then the extras of distress and specular layers. The second
// brings the rows into line: it builds rows for channels that have become visible and lets the
// group show or hide them. Swapping the stages would leave the rows one change behind.
void TXMaterialController::updateShowHideStateForMaterialLayerChannel(QVChannelBase* layer)
{
    if (!layer)
        return;
    if (layeredMaterialOf(layer)) {
        txmcLayerUIParameterChanged(layer);
        // The colour source of the layer's kind (later kinds override).
        bool hasSource = false;
        int source = 0;
        QVChannelBase* color = nullptr;
        QVChannelBase* gradient = nullptr;
        QVChannelBase* texture = nullptr;
        if (auto* diffuse = dynamic_cast<QVMaterialDiffuseLayer*>(layer)) {
            hasSource = true;
            source = txmcValueAtZero(diffuse->selectionChannel());
            color = diffuse->colorChannel();
            gradient = diffuse->gradientChannel();
            texture = diffuse->imageChannel();
        }
        if (auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layer)) {
            const std::int32_t type = substance->getSubstanceType();
            // Only these two types take part in the colour source choice. For other substance
            // types hasSource stays false, and the colour, gradient and texture keep what the
            // layer's own rules gave them.
            if (type == 6 || type == QVMaterialSubstanceLayer::kGeneric) {
                hasSource = true;
                source = static_cast<int>(substance->getGenericColorType());
                color = substance->colorChannel();
                gradient = childWithID(layer, QVMaterialSubstanceLayer::kPlasticGradientID);
                texture = childWithID(layer, QVMaterialSubstanceLayer::kGenericImageID);
            }
        }
        if (dynamic_cast<QVMaterialEmissiveLayer*>(layer)) {
            hasSource = true;
            source = txmcValueAtZero(childWithID(layer, QVMaterialEmissiveLayer::kSelectionID));
            color = childWithID(layer, QVMaterialEmissiveLayer::kColorID);
            gradient = childWithID(layer, QVMaterialEmissiveLayer::kGradientID);
            texture = childWithID(layer, QVMaterialEmissiveLayer::kImageID);
        }
        if (auto* flat = dynamic_cast<QVMaterialFlatLayer*>(layer)) {
            hasSource = true;
            source = flat->flatSelection();
            color = flat->colorChannel();
            gradient = flat->gradientChannel();
            texture = flat->imageChannel();
        }
        // One call serves all the kinds above. With a diffuse layer whose selection is 1, the
        // colour is hidden, the gradient shown and the image hidden.
        if (hasSource)
            showHideColorSourceChannels(source, color, gradient, texture);
        if (auto* distress = dynamic_cast<QVMaterialDistressLayer*>(layer))
            showHideImageSourceChannel(distress->getDistressType() == QVMaterialDistressLayer::kCustomBumps ? 1 : 0,
                                       distress->bumpMapImageChannel());
        auto* finish = dynamic_cast<QVMaterialFinishLayer*>(layer);
        // A finish layer is treated like a specular one only while its finish type is 4. With
        // another type its metallic and anisotropy channels are left as the layer's own rules set
        // them.
        if (dynamic_cast<QVMaterialSpecularLayer*>(layer) || (finish && finish->getFinishType() == 4)) {
            auto* specular = dynamic_cast<QVMaterialSpecularFinishIF*>(layer);
            showHideColorSourceChannels(specular->specularMetallicSelection(), specular->specularMetallicChannel(),
                                        specular->specularMetallicColorChannel(),
                                        specular->specularMetallicImageChannel());
            showHideAnisotropyChannels(layer);
        }
    }
    // A layer that no folder shows at present, such as one in an associated material, gives null
    // here. Its channel flags have been set by then, and only the refreshing of a row falls away.
    QVViewController* row = getControllerForLayerChan(layer);
    // The delegate is told only if rows were really made, and before the group shows or hides
    // them. A folder of another class has no step for building rows later, so it only gets the
    // visibility pass.
    auto* folder = dynamic_cast<TXMaterialLayerFolderGroupController*>(row);
    if (folder && folder->createNewlyVisibleControllers())
        if (TXMaterialControllerDelegate* root = TextInspectorController(this))
            root->didCreateNewMaterialLayerControllers();
    if (txmcHosted())
        enableDisableTextureFillMenuItems();
    if (folder && folder->group())
        folder->group()->updateHideShowState();
    else if (auto* group = dynamic_cast<QVViewControllerGroup*>(row))
        group->updateHideShowState();
}

// Looks through all direct children first and only then goes down into each of them, so a row at
// this level wins over a deeper one with the same channel. The group passed in is not itself
// compared, and a null group gives null.
QVViewController* TXMaterialController::getControllerForChan(const QVChannelBase* channel, QVViewController* group)
{
    if (!group)
        return nullptr;
    for (const auto& child : group->controllers())
        if (child && child->associatedChannel() == channel)
            return child.get();
    for (const auto& child : group->controllers())
        if (QVViewController* found = child ? getControllerForChan(channel, child.get()) : nullptr)
            return found;
    return nullptr;
}

QVViewController* TXMaterialController::getControllerForLayerSubchan(const QVChannelBase* channel) const
{
    // A channel outside any layer is turned away before the folders are searched. The const_cast
    // is needed only because layerThatOwnsChannel takes a non-const pointer.
    if (!channel || !QVLayeredMaterial::layerThatOwnsChannel(const_cast<QVChannelBase*>(channel)))
        return nullptr;
    for (QVViewController* folder : _materialLayerCtrls) {
        auto* rows = dynamic_cast<QVFolderGroupController*>(folder);
        if (QVViewController* found = rows ? getControllerForChan(channel, rows->group()) : nullptr)
            return found;
    }
    return nullptr;
}

// For each finish layer's pair of image and fill selection, the fill row shows only while the
// image channel holds an image. Pairs without a selection or an image, and selections that have no
// row, are passed over. Only the editor's own material is looked at, not the associated ones.
void TXMaterialController::enableDisableTextureFillMenuItems()
{
    QVLayeredMaterial* material = layeredMaterial();
    if (!material)
        return;
    std::vector<QVFillSelectionPair> pairs;
    for (std::size_t i = 0; i < material->getNumberOfLayers(); ++i)
        if (auto* finish = dynamic_cast<QVMaterialFinishLayer*>(material->getLayer(i)))
            finish->getImageAndFillChannelList(pairs);
    for (const QVFillSelectionPair& pair : pairs) {
        QVViewController* fill = pair.selection ? getControllerForLayerSubchan(pair.selection) : nullptr;
        if (!fill || !pair.image)
            continue;
        const bool hasImage = pair.image->getImage().getImageNode() != nullptr;
        // The kit's enum rows take no per-item enabling: the row goes.
        if (fill->view())
            fill->view()->setHidden(!hasImage);
    }
    hideDistressLayersCustomBumpMenuItem(material);
}

void TXMaterialController::hideDistressLayersCustomBumpMenuItem(QVLayeredMaterial* material)
{
    if (!material)
        return;
    for (std::size_t i = 0; i < material->getNumberOfLayers(); ++i) {
        auto* distress = dynamic_cast<QVMaterialDistressLayer*>(material->getLayer(i));
        if (!distress)
            continue;
        auto* folder = dynamic_cast<TXMaterialLayerFolderGroupController*>(getControllerForLayerChan(distress));
        TXMaterialLayerFolderLabelController* label = folder ? folder->labelController() : nullptr;
        if (!label)
            continue;
        QVChannelMaterialLayerMap* image = distress->bumpMapImageChannel();
        // The custom bumps item can be chosen only while the layer's bump image holds an image. A
        // missing image channel counts as no image. The item is disabled rather than removed, so
        // the others keep their places.
        const bool exists = image && image->getImage().getImageNode() != nullptr;
        label->enableItemForValue(QVMaterialDistressLayer::kCustomBumps, exists);
    }
}

// --- Options ---------------------------------------------------------------------------------------

bool TXMaterialController::doAnyLayersUseSharedTransform(const QVLayeredMaterial& material)
{
    for (std::size_t i = 0; i < material.getNumberOfLayers(); ++i)
        if (txmcUsesSharedTransform(material.getLayer(i)))
            return true;
    return false;
}

void TXMaterialController::updateSharedTransformUIState(QVLayeredMaterial& material)
{
    material.updateSharedTransformUIState();
}

// Each material settles the flags of its shared transform first, the own one and then the
// associated ones. Only after that do the rows follow, because their visibility and enabled state
// are read from those flags.
void TXMaterialController::updateTransformVisibilityForMaterialLayerChannels()
{
    if (QVLayeredMaterial* own = layeredMaterial())
        updateSharedTransformUIState(*own);
    for (QVChannelBase* channel : associatedChannelList())
        if (QVLayeredMaterial* other = layeredMaterialOf(channel))
            updateSharedTransformUIState(*other);
    updateHideShowState();
    if (QVViewControllerGroup* rows = txmcRowsOf(_transformCtrl))
        rows->updateHideShowState();
    if (_transformCtrl)
        _transformCtrl->updateEnableState();
}

void TXMaterialController::updateGlobalPlacementVisibility()
{
    if (_globalPlacementCtrl)
        _globalPlacementCtrl->updateEnableState();
}

// --- Refresh ---------------------------------------------------------------------------------------

void TXMaterialController::update()
{
    // deleteThis and loadPreset leave rows without a layer, or with one that has been replaced,
    // until the inspector is built again. Returning before anything is touched keeps an inhibited
    // editor from refreshing rows in that state.
    if (_inhibitUpdates)
        return;
    updateTransformVisibilityForMaterialLayerChannels();
    updateGlobalPlacementVisibility();
    updateHideShowState();
    if (_materialOptionsCtrl)
        _materialOptionsCtrl->update();
    QVViewControllerGroup::update();
    // Selection flags can change without passing through this class, so the highlight of every
    // heading is read again on each update.
    for (QVViewController* folder : _materialLayerCtrls)
        txmcShowLayerSelection(folder);
}

void TXMaterialController::notify(std::uint32_t flags)
{
    // The group handles the flags first; the layers' channels and the rows that depend on them are
    // then worked out again. Inside the host this second part is skipped.
    QVViewControllerGroup::notify(flags);
    if ((flags & 0x8) && !txmcHosted()) {
        updateUIStateForMaterialLayerChannels();
        updateTransformVisibilityForMaterialLayerChannels();
        updateGlobalPlacementVisibility();
    }
}

void TXMaterialController::updateHideShowState()
{
    QVViewControllerGroup::updateHideShowState();
    // The kit's pass shows every row whose channel is not hidden: the layer
    // folders stay hidden while the selection cannot be edited together.
    if (!_layersShown)
        showHideMaterialLayerControllers(false);
    // The options need the same correction as the folders. The group's pass goes by the channel,
    // but whether the options show also depends on the notice and the add-layer row.
    showHideSharedTransformController();
}

void TXMaterialController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    // Posted before the group handles the change and before this layer's visibility is worked out.
    // Both conditions must hold, the channel's own ID and its parent's, as the same ID can occur
    // under another parent.
    if (channel && channel->getID() == 3 && channel->getParent() && channel->getParent()->getID() == 7)
        postNotification(kLayerTypeChangedFlags);
    QVViewControllerGroup::channelChanged(channel, time, qualifiers);
    // Only the layer that owns the channel is worked out again. The shared transform and the
    // global placement are refreshed after every change, whether or not it lies in a layer.
    if (QVChannelBase* layer = QVLayeredMaterial::layerThatOwnsChannel(channel))
        updateShowHideStateForMaterialLayerChannel(layer);
    updateTransformVisibilityForMaterialLayerChannels();
    updateGlobalPlacementVisibility();
}

// --- Re-association --------------------------------------------------------------------------------

bool TXMaterialController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    QVLayeredMaterial* other = layeredMaterialOf(channel);
    if (!other)
        return false;
    _renderMaterialPreviewsOnNextUpdate = true;
    const auto otherFacets = static_cast<std::uint32_t>(other->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
    // Adding needs equal facet values, while a reset takes any. The comparison uses _material as
    // it is before this call, as it is replaced further down.
    bool ok = !isAdd || otherFacets == facetAssignment();
    // The seed row edits the owner style's seed, which lies outside the
    // material's tree: it follows the other material's style by hand (its
    // own style's seed, or one it already edits, is taken as it is).
    if (ok && _materialJitterRandomizeSeedCtrl) {
        // Three cases follow. A reset to the seed the row already has as its own clears what was
        // associated with it. Adding a seed that the row already edits does nothing and still
        // succeeds, as when two materials share a style. In the remaining cases the seed is handed
        // to the row, and a missing seed or a refusal by the row makes the whole association fail.
        auto* style = dynamic_cast<QVStyle*>(other->getOwner());
        QVChannelBase* seed = style ? &style->getSeedChannel() : nullptr;
        const std::vector<QVChannelBase*>& seeds = _materialJitterRandomizeSeedCtrl->associatedChannelList();
        const bool already = seed && (seed == _materialJitterRandomizeSeedCtrl->associatedChannel() ||
                                      std::find(seeds.begin(), seeds.end(), seed) != seeds.end());
        if (!isAdd && seed == _materialJitterRandomizeSeedCtrl->associatedChannel())
            _materialJitterRandomizeSeedCtrl->addOrResetAssociatedChannel(nullptr, false, false);
        else if (!already || !isAdd)
            ok = seed && _materialJitterRandomizeSeedCtrl->addOrResetAssociatedChannel(seed, isAdd, false);
    }
    if (ok) {
        // The base class is called by name to associate this controller alone; the outer group,
        // and through it the rows, follow in separate calls just below.
        ok = QVViewController::addOrResetAssociatedChannel(other->getRootChannel(), isAdd, force);
        if (ok && !isAdd) {
            // From here on layeredMaterial(), facetAssignment() and the commands work on the new
            // material. An added material does not replace the pointer: it is reached through
            // associatedChannelList().
            _material = other;
            if (_outerGroupCtrl)
                _outerGroupCtrl->addOrResetAssociatedChannel(other->getRootChannel(), false, force, true);
        } else if (ok && _outerGroupCtrl) {
            _outerGroupCtrl->addOrResetAssociatedChannel(other->getRootChannel(), true, force, true);
        }
    }
    // The folders come first, then the state of the channels, then the add-layer row and the
    // notice. The options are last, as they show only when neither of those two does.
    showHideMaterialLayerControllers(ok);
    if (ok) {
        didAssociateChannel(other);
        updateTransformVisibilityForMaterialLayerChannels();
        updateGlobalPlacementVisibility();
    }
    showHideAddNewLayerController();
    showMultipleLayersController(!ok);
    showHideSharedTransformController();
    return ok;
}

void TXMaterialController::didAssociateChannel(QVLayeredMaterial* material)
{
    if (!material)
        return;
    for (std::size_t i = 0; i < material->getNumberOfLayers(); ++i)
        updateShowHideStateForMaterialLayerChannel(material->getLayer(i));
}

// Appends to the list without emptying it, so several materials can be collected into one by
// calling it for each in turn. A null material adds nothing.
void TXMaterialController::getSelectedMaterialLayerChansForMaterial(const QVLayeredMaterial* material,
                                                                   std::vector<QVChannelBase*>& selected)
{
    if (!material)
        return;
    for (std::size_t i = 0; i < material->getNumberOfLayers(); ++i)
        if (QVChannelBase* layer = material->getLayer(i); layer && layer->testFlag(kSelectedInInspector))
            selected.push_back(layer);
}

std::vector<QVChannelBase*> TXMaterialController::getSelectedMaterialLayerChans() const
{
    std::vector<QVChannelBase*> selected;
    getSelectedMaterialLayerChansForMaterial(layeredMaterial(), selected);
    for (QVChannelBase* channel : associatedChannelList())
        getSelectedMaterialLayerChansForMaterial(layeredMaterialOf(channel), selected);
    return selected;
}

QVFolderLabelController* TXMaterialController::firstLayerChanFolderController() const
{
    return _materialLayerCtrls.empty() ? nullptr : chanFolderControllerForLayerController(_materialLayerCtrls.front());
}

QVViewController* TXMaterialController::getControllerForLayerChan(const QVChannelBase* layer) const
{
    // Searches by the layer each folder shows at present, so it goes on working after a reset to
    // another material. A null layer would match a folder that has let go of its layer.
    for (QVViewController* folder : _materialLayerCtrls)
        if (folder && folder->associatedChannel() == layer)
            return folder;
    return nullptr;
}

// --- Commands ------------------------------------------------------------------------------------

bool TXMaterialController::addLayer(long tag, QVViewController* source)
{
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    const std::uint32_t id = QVChannelBase::nextID();
    QVChannelBase* made = nullptr;
    auto text = [](const char* key) { return QVLocalizedString(KWString(key)); };
    // Each kind owns a span of 1000 tags, and the distance from its first tag is the type. A tag
    // of kTXAddPaintLayerTag + 3 makes a paint layer of paint type 3. Types have to stay below
    // 1000, or they would fall outside their own span.
    if (tag >= kTXAddPaintLayerTag && tag < kTXAddPaintLayerTag + 1000) {
        auto* paint = dynamic_cast<QVMaterialPaintLayer*>(
            QVMaterialPaintLayer_Factory::getInstance()->createChannel(text("Material Paint Layer"), id));
        if (paint)
            paint->setPaintType(static_cast<std::int32_t>(tag - kTXAddPaintLayerTag));
        made = paint;
    } else if (tag >= kTXAddSubstanceLayerTag && tag < kTXAddSubstanceLayerTag + 1000) {
        auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(
            QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(text("Material Substance Layer"), id));
        if (substance) {
            // The shading channels are made before the type is set, so that they exist by the time
            // setSubstanceType runs.
            substance->makeShadingChannels();
            substance->setSubstanceType(static_cast<std::int32_t>(tag - kTXAddSubstanceLayerTag));
        }
        made = substance;
    } else if (tag >= kTXAddFinishLayerTag && tag < kTXAddFinishLayerTag + 1000) {
        auto* finish = dynamic_cast<QVMaterialFinishLayer*>(
            QVMaterialFinishLayer_Factory::getInstance()->createChannel(text("Material Finish Layer"), id));
        if (finish)
            finish->setFinishType(static_cast<std::int32_t>(tag - kTXAddFinishLayerTag));
        made = finish;
    } else if (tag >= kTXAddDistressLayerTag && tag < kTXAddDistressLayerTag + 1000) {
        auto* distress = dynamic_cast<QVMaterialDistressLayer*>(
            QVMaterialDistressLayer_Factory::getInstance()->createChannel(text("Material Distress Layer"), id));
        if (distress)
            distress->setDistressType(static_cast<std::int32_t>(tag - kTXAddDistressLayerTag));
        made = distress;
    } else if (tag == kTXAddEmitLayerTag) {
        made = QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(text("Material Emit Layer"), id);
    }
    // Holds the new layer for the rest of the method and destroys it on every way out, the early
    // return included. The text layers below receive a plain pointer to it and must not rely on it
    // after this call.
    std::unique_ptr<QVChannelBase> owned(made);
    auto* layer = dynamic_cast<QVChannelFolder*>(made);
    auto* style = _material ? dynamic_cast<TXTextStyle*>(_material->getOwner()) : nullptr;
    // willChangeMaterial has been sent by now, so the failure path has to send didChangeMaterial
    // too; a return without it would leave the delegate inside a change.
    if (!layer || !style) {
        if (root)
            root->didChangeMaterial(true);
        return false;
    }
    // The index is looked up in the own style and then used for every text layer, so the materials
    // edited together are expected at the same index in their own styles.
    const std::uint32_t m = style->indexOfMaterial(_material);
    std::uint32_t k = 0;
    // The place of the folder whose button was pressed is the place of the new layer: with three
    // folders, the second gives 1. Without a source it is 0, the top. A source that is not in the
    // list gives the number of folders, here 3.
    if (source) {
        const auto at = std::find(_materialLayerCtrls.begin(), _materialLayerCtrls.end(), source);
        k = static_cast<std::uint32_t>(at - _materialLayerCtrls.begin());
    }
    TXTextLayoutSet layers;
    GetTextLayoutsFromMaterialChannels(layers, associatedChannel(), associatedChannelList());
    if (m != QVStyle::kNoMaterial) {
        for (TXTextLayout* text : layers)
            text->addNewMaterialLayer(layer, k, m);
    }
    if (root)
        root->didChangeMaterial(true);
    return m != QVStyle::kNoMaterial;
}

void TXMaterialController::duplicateMaterial()
{
    // Everything the copy needs is checked before the delegate hears of a change, so the early
    // return leaves nothing half open.
    auto* style = _material ? dynamic_cast<TXTextStyle*>(_material->getOwner()) : nullptr;
    TXTextLayout* text = style ? style->getTextLayer() : nullptr;
    auto* factory = _material ? dynamic_cast<QVMaterialFactory*>(_material->getFactory()) : nullptr;
    if (!text || !factory)
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    const std::uint32_t facets = facetAssignment();
    std::unique_ptr<QVMaterialBase> copy(factory->createMaterialCopy(_material, 2));
    if (copy) {
        // The facets were read from the original and are written to the copy explicitly, so the
        // copy covers the same ones whatever the copying itself does with them. The name is
        // extended before the copy is handed over, and the original is deselected only once that
        // is done.
        copy->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
        copy->appendCopyToName();
        text->addNewMaterial(copy.get());
        _material->deselect();
    }
    if (root)
        root->didChangeMaterial(true);
}

// Deletes every selected layer of the text layers involved, not only those of the material shown.
// It first collects all places as indexes, then lets the rows go, then deletes, so no layer
// pointer is needed once deleting has begun.
void TXMaterialController::deleteThis()
{
    TXTextLayoutSet layers;
    GetTextLayoutsFromMaterialChannels(layers, associatedChannel(), associatedChannelList());
    // (layer, material index, layer index) of every selected layer.
    struct Selected {
        TXTextLayout* text;
        std::uint32_t material;
        std::uint32_t layer;
    };
    std::vector<Selected> selected;
    for (TXTextLayout* text : layers) {
        // Each text layer is judged by the style at its first character; one without a style there
        // is passed over. All materials of that style are searched, since a selected layer may lie
        // in a material other than the one this editor shows.
        const std::shared_ptr<TXTextStyle> style = text->getStyleAtCharOffset(0);
        if (!style)
            continue;
        for (std::size_t m = 0; m < style->getNumberOfMaterials(); ++m) {
            auto* layered = dynamic_cast<QVLayeredMaterial*>(style->getMaterials()[m]);
            if (!layered)
                continue;
            for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i)
                if (QVChannelBase* layer = layered->getLayer(i); layer && layer->testFlag(kSelectedInInspector))
                    selected.push_back({text, static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(i)});
        }
    }
    // With nothing selected the method ends here, before the summary or the delegate hears
    // anything, so no empty change is reported.
    if (selected.empty())
        return;
    if (auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(_materialAssignmentFolderController))
        if (TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl())
            summary->aboutToChangeMaterialChannel(associatedChannel());
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    // The layer folders let go of their layers first: the text layers free
    // the deleted ones (in every style run), and the rows show nothing until
    // the inspector is built again for what is left.
    for (QVViewController* folder : _materialLayerCtrls)
        if (folder)
            folder->resetAssociatedChannel(nullptr);
    // The text layer deletes the layer in every style and its sequence
    // folders; the later layers of a material go first so that the earlier
    // indexes stay right.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        it->text->deleteMaterialLayer(it->material, it->layer);
    if (root) {
        // Updates are stopped before the delegate is told, so that a refresh set off by
        // didChangeMaterial does not reach rows that have no layer any more.
        root->setInhibitUpdates(true);
        root->didChangeMaterial(true);
    }
}

void TXMaterialController::resetChannel()
{
    // A folder's reset, told to the delegate around it (the material
    // delegate of 3D text then rebuilds the inspector).
    QVChannelBase* own = associatedChannel();
    // The delegate is asked for only when there is an own channel to name to it, so the two calls
    // around the reset always come as a pair. Associated channels are reset in either case, inside
    // that pair, so the delegate hears of one reset and not one for each.
    QVViewCtlrDelegate* d = own ? delegate() : nullptr;
    if (d)
        d->controllerWillResetChannelFolder(this, own, false);
    if (own)
        own->reset();
    for (QVChannelBase* channel : associatedChannelList())
        if (channel)
            channel->reset();
    postNotification(0x880008);
    if (d)
        d->controllerDidResetChannelFolder(this, own, false);
}

namespace {

/// Hands the add-layer menu's items to the editor.
class TxmcAddLayerTarget final : public ui::Responder {
public:
    // The source is held as a reference to the editor's own pointer, not as a copy. The target is
    // made once and reused, and by this reference it sees the folder stored by the latest
    // addLayerButtonAction rather than the one present when it was made.
    TxmcAddLayerTarget(TXMaterialController& editor, QVViewController*& source) : _editor(editor), _source(source) {}
    bool respondsToCommand(const std::string& name) const override
    {
        return name == kTXAddLayerCommand || name == kTXDuplicateMaterialCommand ||
               ui::Responder::respondsToCommand(name);
    }
    bool perform(const std::string& name, void* sender) override
    {
        if (name == kTXDuplicateMaterialCommand) {
            _editor.duplicateMaterial();
            return true;
        }
        if (name != kTXAddLayerCommand || !sender)
            return ui::Responder::perform(name, sender);
        // The sender arrives as a void pointer and is cast without a check, so whatever sends this
        // command must pass a ui::MenuItem. Its tag is what addLayer turns into a kind and a type.
        _editor.addLayer(static_cast<ui::MenuItem*>(sender)->tag(), _source);
        return true;
    }

private:
    TXMaterialController& _editor;
    QVViewController*& _source;
};

} // namespace

// Made on first use and kept by the editor, so menus can point at it without owning it.
ui::Responder* TXMaterialController::addLayerTarget()
{
    if (!_addLayerTarget)
        _addLayerTarget = std::make_unique<TxmcAddLayerTarget>(*this, _addLayerSource);
    return _addLayerTarget.get();
}

// The label is either the heading itself or one of the parts directly inside it, and both forms
// are accepted. Null, or a folder without such a label, gives null, and callers treat that as a
// heading without a button.
QVFolderLabelController* TXMaterialController::chanFolderControllerForLayerController(QVViewController* folder)
{
    auto* rows = dynamic_cast<QVFolderGroupController*>(folder);
    QVViewController* heading = rows ? rows->heading() : nullptr;
    if (auto* label = dynamic_cast<QVFolderLabelController*>(heading))
        return label;
    if (heading)
        for (const auto& part : heading->controllers())
            if (auto* label = dynamic_cast<QVFolderLabelController*>(part.get()))
                return label;
    return nullptr;
}

void TXMaterialController::mouseEnteredLayerController(QVViewController* folder)
{
    QVFolderLabelController* heading = chanFolderControllerForLayerController(folder);
    if (!heading)
        return;
    // At most one heading shows the add button at a time. The previous one is switched off here
    // rather than when the pointer leaves it, because the handling of that exit is put off until
    // later.
    if (_ctrlShowingAddLayerButton && _ctrlShowingAddLayerButton != heading)
        _ctrlShowingAddLayerButton->setDisplayCustomButton(false);
    heading->setDisplayCustomButton(true);
    _ctrlShowingAddLayerButton = heading;
}

void TXMaterialController::mouseExitedLayerController(QVViewController* folder)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    // Without a main loop there is nothing to put the work off with, so it is done at once.
    if (!loop) {
        delayedDisplayFirstCustomButton(folder);
        return;
    }
    // The pointer may be on its way to another heading: that one's entry
    // comes first, then the first layer's button, unless the pointer stays.
    std::weak_ptr<int> alive = _alive;
    // The weak pointer expires with the editor, so a call that arrives too late does nothing. The
    // folder is captured as a bare pointer and may be gone by then;
    // delayedDisplayFirstCustomButton looks it up in the list before using it.
    loop->post([this, alive, folder] {
        if (!alive.expired())
            delayedDisplayFirstCustomButton(folder);
    });
}

// Settles which heading shows the button after the pointer has left a folder. If it moved from A
// to B, B is already the one shown, so A is switched off and B stays. If it left the stack from A,
// A is still the one shown, so it is switched off and the first layer's heading takes over.
void TXMaterialController::delayedDisplayFirstCustomButton(QVViewController* folder)
{
    // The pointer is only compared here, never followed, so a folder that no longer exists is
    // harmless: it is not in the list and becomes null.
    if (folder && std::find(_materialLayerCtrls.begin(), _materialLayerCtrls.end(), folder) == _materialLayerCtrls.end())
        folder = nullptr;
    QVFolderLabelController* left = chanFolderControllerForLayerController(folder);
    // The pointer went on to another heading: that one keeps its button.
    if (left && _ctrlShowingAddLayerButton && _ctrlShowingAddLayerButton != left) {
        left->setDisplayCustomButton(false);
        return;
    }
    if (left)
        left->setDisplayCustomButton(false);
    if (_ctrlShowingAddLayerButton)
        _ctrlShowingAddLayerButton->setDisplayCustomButton(false);
    _ctrlShowingAddLayerButton =
        _materialLayerCtrls.empty() ? nullptr : chanFolderControllerForLayerController(_materialLayerCtrls.front());
    if (_ctrlShowingAddLayerButton)
        _ctrlShowingAddLayerButton->setDisplayCustomButton(true);
}

namespace {

/// The add-layer pull-down: its items are sent to a target it holds, which
/// adds at the top of the editor's material while the editor lives.
class TxmcAddLayerPullDown final : public WGPopUpButton {
public:
    TxmcAddLayerPullDown(std::weak_ptr<int> alive, TXMaterialController* editor)
        : WGPopUpButton(ui::Rect()), _target(std::move(alive), editor)
    {
    }
    ui::Responder* target() { return &_target; }

private:
    class Target final : public ui::Responder {
    public:
        Target(std::weak_ptr<int> alive, TXMaterialController* editor) : _alive(std::move(alive)), _editor(editor) {}
        bool respondsToCommand(const std::string& name) const override
        {
            return name == kTXAddLayerCommand || ui::Responder::respondsToCommand(name);
        }
        bool perform(const std::string& name, void* sender) override
        {
            if (name != kTXAddLayerCommand || !sender)
                return ui::Responder::perform(name, sender);
            // The button may stay in a window after the editor is gone, so the editor pointer is
            // used only while the weak pointer is alive. The command counts as handled in both
            // cases. No source is passed, which puts the new layer at place 0.
            if (!_alive.expired())
                _editor->addLayer(static_cast<ui::MenuItem*>(sender)->tag(), nullptr);
            return true;
        }

    private:
        std::weak_ptr<int> _alive;
        TXMaterialController* _editor;
    };
    Target _target;
};

} // namespace

std::shared_ptr<WGPopUpButton> TXMaterialController::addLayerButtonToParameterController(
    QVViewController* parameterController, TXMaterialController& target)
{
    if (!parameterController)
        return nullptr;
    // The button belongs to the editor given as target, which may differ from the one this method
    // is called on. Its menu items are sent to the responder inside the button itself, so both
    // have the same lifetime.
    auto button = std::make_shared<TxmcAddLayerPullDown>(target._alive, &target);
    WGPopUpButtonCell& cell = button->cell();
    // The kit's cells draw no focus ring.
    cell.setControlSize(WGControlSize::small);
    // The menu's first item is the pull-down's face.
    std::shared_ptr<ui::Menu> menu = MakeAddLayerMenu(button->target());
    menu->insertItem(std::make_shared<ui::MenuItem>(
                         QVLocalizedString(KWString("Material Inspector Controller Add Layer")).toUTF8(), std::string()),
                     0);
    button->setMenu(std::move(menu));
    button->setPullsDown(true);
    button->setAccessibilityHelp("Add Layer");
    button->setToolTip(QVLocalizedString(KWString("Material Inspector Add Layer Tooltip")).toUTF8());
    cell.setBordered(false);
    cell.setAlignment(ui::TextAlignment::right);
    cell.setFont(YNBuildContext::inspectorFont11Regular());
    button->sizeToFit();
    parameterController->addButton(button, false);
    // Remembered only when the button sits on this editor's own options heading and acts on this
    // editor. The comparison needs _materialOptionsCtrl, which build sets before it makes the
    // call.
    if (&target == this && parameterController == chanFolderControllerForLayerController(_materialOptionsCtrl))
        _addLayerButton = button;
    return button;
}

void TXMaterialController::addCustomItemsToParameterPulldown(ui::Menu& menu)
{
    QVViewControllerGroup::addCustomItemsToParameterPulldown(menu);
    auto duplicate = std::make_shared<ui::MenuItem>(
        QVLocalizedString(KWString("Anim Menu Material Duplicate")).toUTF8(), kTXDuplicateMaterialCommand);
    // The item shares its target with the add-layer menu; that target tells the two apart by the
    // name of the command.
    duplicate->setTarget(addLayerTarget());
    menu.addItem(std::move(duplicate));
    menu.addItem(ui::MenuItem::separator());
}

QVViewController* TXMaterialController::addOrResetAssociatedLayeredMaterial(QVChannelBase* layer,
                                                                           std::size_t layerControllerIndex,
                                                                           bool isAdd, bool force, bool recursive)
{
    return _enclosedGroup
               ? _enclosedGroup->addOrResetAssociatedLayeredMaterial(layer, layerControllerIndex, isAdd, force, recursive)
               : nullptr;
}

void TXMaterialController::getSelectedControllers(std::vector<QVViewController*>& selected, bool doShallowSearch)
{
    std::vector<QVChannelBase*> layers;
    // Selected layers take precedence: if the own material has some, only their headings are
    // reported and the group's search is not run. Associated materials are not asked, as the
    // folders are looked up by the layers they show.
    getSelectedMaterialLayerChansForMaterial(layeredMaterial(), layers);
    if (layers.empty()) {
        QVViewControllerGroup::getSelectedControllers(selected, doShallowSearch);
        return;
    }
    for (QVChannelBase* layer : layers)
        if (QVFolderLabelController* heading = chanFolderControllerForLayerController(getControllerForLayerChan(layer)))
            selected.push_back(heading);
}

std::shared_ptr<ui::Menu> TXMaterialController::addLayerButtonAction(ui::View& sender, QVViewController* source)
{
    // Stored before the menu pops up, because the target reads it when an item is chosen. Each
    // call overwrites it, a null source included, so a folder from an earlier press is not used
    // again.
    _addLayerSource = source;
    return AddLayerButtonAction(sender, addLayerTarget());
}

// --- The swatch's controller -----------------------------------------------------------------------

std::shared_ptr<ui::Menu> TXMaterialController::materialMenu(int)
{
    // The presets are kept in a member, so the map outlives this call while the menu is open;
    // materialMenuCommand later reads a preset pointer out of the chosen item.
    _pPresets = QVLibraryModule::getPresets(QVLibraryModule::kMaterialType, KWUUID());
    auto menu = std::make_shared<ui::Menu>();
    if (_pPresets)
        AddMaterialPresetsToMenu(*_pPresets, *menu, nullptr);
    auto save = std::make_shared<ui::MenuItem>("Save Material...", kTXSaveMaterialCommand);
    save->setState(ui::ControlState::off);
    // The presets are already in the menu, so both items are inserted at fixed places above them:
    // saving at 0, a separator at 1, then the presets. Without presets the menu consists of just
    // these two.
    menu->insertItem(save, 0);
    menu->insertItem(ui::MenuItem::separator(), 1);
    return menu;
}

bool TXMaterialController::materialMenuCommand(const std::string& command, ui::MenuItem* item)
{
    if (command == kTXSaveMaterialCommand) {
        saveNotify();
        return true;
    }
    // False tells the caller that the command was not handled here, either because it is another
    // one or because it came without an item to read the preset from.
    if (command != kTXLoadPresetCommand || !item)
        return false;
    // The menu has closed by the time its command is sent.
    doDelayedLoad(static_cast<const QVLibraryPresetsMapDatum*>(item->representedObject()));
    return true;
}

// A preset that gives no object ends the matter before the name is touched. Otherwise the name is
// set first: loadPreset then puts back a name the user gave, and for other materials the preset's
// name has been set by then.
void TXMaterialController::doDelayedLoad(const QVLibraryPresetsMapDatum* datum)
{
    std::unique_ptr<QVPasteList> list = datum ? QVLibraryModule::getObjectForPreset(datum) : nullptr;
    if (!list)
        return;
    setPreset(datum);
    loadPreset(list.get(), nullptr);
}

void TXMaterialController::setPreset(const QVLibraryPresetsMapDatum* datum)
{
    // The material's name string is its name: a name the user gave it is
    // left for loadPreset to keep.
    const QVLibraryEntry* entry = datum ? datum->entry() : nullptr;
    // The cast picks the setName declared in QVObjectManipulator. Without a preset entry the name
    // stays as it is.
    if (_material && entry && !_material->isUserNamed())
        static_cast<QVObjectManipulator*>(_material)->setName(KWString::fromUTF8(entry->getDisplayName()), false);
}

void TXMaterialController::saveNotify()
{
    // The material is saved if there is one; otherwise the associated channel takes its place, as
    // both can be used as a QVFactoryBase.
    QVFactoryBase* object = _material;
    if (!object)
        object = associatedChannel();
    TXMaterialLibraryPresetsSavePanel::openWithFactoryBase(object, QVLibraryModule::kMaterialType);
    postNotification(12);
}

// Loads the preset by way of the drag pasteboard: it is written there once, then read into the own
// channel and into each associated one. What the paste can disturb (the user's name, the current
// object, the text selection) is read beforehand and put back after the own channel is loaded. The
// second parameter is not used.
void TXMaterialController::loadPreset(QVPasteList* list, TXMaterialImagePreview*)
{
    rt::Pasteboard& board = rt::Pasteboard::drag();
    // Writing to the pasteboard is the last of the three tests, so without a list or a material
    // the pasteboard keeps its contents. All three come before the delegate is told of a change.
    if (!list || !_material || !list->writeToPasteboard(board))
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    auto* style = dynamic_cast<TXTextStyle*>(_material->getOwner());
    TXTextLayout* layout = style ? style->getTextLayer() : nullptr;
    // The material's place in its style; absent (−1), no name is put back.
    long index = -1;
    // The material's place is noted as an index, so that its name can be put back by position,
    // without asking _material again after the paste.
    if (style) {
        const std::vector<QVMaterialBase*>& materials = style->getMaterials();
        const auto at = std::find(materials.begin(), materials.end(), _material);
        if (at != materials.end())
            index = static_cast<long>(at - materials.begin());
    }
    const TXSelectionRange selection = layout ? layout->getSelectionRange() : TXSelectionRange();
    QVScene* scene = layout ? layout->getScene() : nullptr;
    QVSceneNode* current = scene ? scene->getCurrentObject() : nullptr;
    const KWString name = _material->getName();
    const bool named = _material->isUserNamed();

    QVChannelBase* own = associatedChannel();
    LoadPasteboardIntoChannel(board, own);
    // Only a name the user gave is put back, and only if the material was found in its style and
    // there is a text layer to do it; otherwise the name stays as the paste left it.
    if (named && index >= 0 && layout)
        layout->setNameOfMaterialAtIndex(name, static_cast<std::uint32_t>(index), false, false);
    // The canvas is told afterwards, so that it hears of the object put back rather than of one
    // the paste made current.
    if (scene)
        scene->setCurrentObject(current);
    // The canvas hears of the selection put back, keeping its tool (there
    // is no host inspector here to leave it alone).
    PostMaterialSelectionToMainCanvas(scene);
    // The media are opened before the selection goes back, and the selection is restored from the
    // anchor and moving ends read earlier, so its direction is kept as well.
    if (layout) {
        layout->openMedia();
        layout->setSelection(selection.anchor, selection.moving);
    }
    for (QVChannelBase* other : associatedChannelList()) {
        // The pasteboard still holds the preset, so it is read again for each associated channel.
        // For these only the media are opened afterwards: name and selection are restored for the
        // own material alone.
        LoadPasteboardIntoChannel(board, other);
        auto* material = other ? dynamic_cast<QVMaterialBase*>(other->getObjectManipulator()) : nullptr;
        auto* otherStyle = material ? dynamic_cast<TXTextStyle*>(material->getOwner()) : nullptr;
        if (TXTextLayout* otherLayout = otherStyle ? otherStyle->getTextLayer() : nullptr)
            otherLayout->openMedia();
    }
    // The paste may have replaced the layers whose rows this editor holds:
    // under an inspector the rows are made again (as after deleting a
    // layer) and must not be updated before that.
    if (root) {
        root->setInhibitUpdates(true);
        root->didChangeMaterial(true);
        return;
    }
    // Without an inspector nothing builds the rows again, so the editor tells itself of the
    // change, at the delegate's current time for the channel, or at time zero when the delegate or
    // the channel is missing.
    QVViewCtlrDelegate* d = delegate();
    channelChanged(own, d && own ? d->currentTimeForChannel(own) : kCMTimeZero, 0);
}
