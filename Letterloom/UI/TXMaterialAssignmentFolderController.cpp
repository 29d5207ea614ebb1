/*
 * Builds the inspector section that shows a text style's material editors below a heading and a
 * facet summary, and keeps the visible editor in step with the selected facets. A selection goes
 * through updateUIForFacetSelection, which finds or makes the editors it needs and then shows
 * either a single editor or the multiple-materials notice. Presets go the other way, from a paste
 * list into the materials of the shown text layers. The editors are owned by the enclosed group
 * and only borrowed in _materialCtrls, and they point at materials of the style, so they must be
 * dropped before those materials go.
 */
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>

#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVLibraryPresetViewCtlr.h>
#include <Talvex/UI/QVMixedLabeledParamController.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>

#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelUint16.h>

#include <ui/View.h>

#include <algorithm>

namespace {

// A null material gives 0, the same answer as a material that serves no facet, so callers can test
// the mask without a null check.
std::uint32_t facetsOf(const QVMaterialBase* material)
{
    return material ? static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) : 0;
}

/// The style's first material that serves a facet of facets.
QVMaterialBase* materialForFacets(const TXTextStyle* style, std::uint32_t facets)
{
    if (!style)
        return nullptr;
    // One shared bit is enough and list order decides: for a mask of 3 and materials holding 2 and
    // 1 in that order, the one holding 2 is returned. A mask of 0 matches nothing.
    for (QVMaterialBase* material : style->getMaterials())
        if (facetsOf(material) & facets)
            return material;
    return nullptr;
}

/// The heading: the mode channel's label with its pop-up (told its folder
/// once the folder is made) and the folder's own value side.
std::unique_ptr<QVViewController> txmafHeading(QVChannelBase* folder, YNBuildContext* context)
{
    // Stays null when the folder has no mode channel; the heading is then made without a label
    // side, and the constructor's cast of that side has to allow for null.
    std::unique_ptr<QVViewController> label;
    if (QVChannelEnum* mode = TXMaterialAssignmentFolderController::modeChannelOf(folder))
        label = std::make_unique<TXMaterialAssignmentLabelController>(mode, context, nullptr);
    return std::make_unique<QVMixedLabeledParamController>(folder, std::move(label),
                                                           std::make_unique<QVViewController>(folder, context), context);
}

// The style is reached as the object behind the channel. A null channel, or one that belongs to
// another kind of object, gives null, which callers have to check.
TXTextStyle* styleOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextStyle*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

bool TXMaterialAssignmentFolderEnclosedGroupController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialAssignmentFolderEnclosedGroupController" || QVViewControllerGroup::isKindOfClass(name);
}

// Passes control to the folder once the group has its first rows. Nothing happens while the parent
// is not a material assignment folder.
void TXMaterialAssignmentFolderEnclosedGroupController::didBuildUI()
{
    if (auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(parentController()))
        folder->didBuildEnclosedGroup();
}

// The group resets by way of the folder's heading, which carries the folder's resetMaterials as
// its reset handler.
void TXMaterialAssignmentFolderEnclosedGroupController::reset()
{
    auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(parentController());
    // The empty check has to come before front() below, which is undefined on an empty vector.
    if (!folder || folder->controllers().empty())
        return;
    if (auto* heading = dynamic_cast<QVMixedLabeledParamController*>(folder->controllers().front().get()))
        heading->reset();
}

// Runs inside the folder's base initialiser, before the folder's own members exist, so it may work
// only from its arguments.
std::unique_ptr<TXMaterialAssignmentFolderEnclosedGroupController>
TXMaterialAssignmentFolderController::newEnclosedGroup(QVChannelBase* folder, YNBuildContext* context)
{
    return std::make_unique<TXMaterialAssignmentFolderEnclosedGroupController>(folder, context);
}

// Heading and group are handed to the base class first; the body then fetches them back as typed,
// borrowed pointers and fills the group in display order.
TXMaterialAssignmentFolderController::TXMaterialAssignmentFolderController(QVChannelBase* folder,
                                                                           YNBuildContext* context)
    : QVFolderGroupController(txmafHeading(folder, context),
                              newEnclosedGroup(folder, context), context),
      _pMyContext(context)
{
    _pEnclosedGroup = dynamic_cast<TXMaterialAssignmentFolderEnclosedGroupController*>(group());
    _materialAssignmentFolderHeadingCtrl = dynamic_cast<QVMixedLabeledParamController*>(heading());
    if (_materialAssignmentFolderHeadingCtrl) {
        _materialAssignmentLabelCtrl =
            dynamic_cast<TXMaterialAssignmentLabelController*>(_materialAssignmentFolderHeadingCtrl->labelSide());
        // The handler holds a plain pointer to this folder, so the heading must not call it after
        // the folder is gone.
        _materialAssignmentFolderHeadingCtrl->setResetHandler([this] { resetMaterials(); });
    }
    if (_materialAssignmentLabelCtrl)
        _materialAssignmentLabelCtrl->setMaterialAssignmentFolder(this);
    // The facet summary, then the notice, then the editors.
    if (QVChannelBase* summaryChannel = summaryChannelOf(folder)) {
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. A
        // folder without a summary channel leaves _materialAssignmentCtrl null, and the selection
        // accessors then use the folder's own fields.
        auto summary = std::make_unique<TXMaterialAssignmentController>(summaryChannel, context);
        _materialAssignmentCtrl = summary.get();
        _pEnclosedGroup->addController(std::move(summary), true);
    }
    auto notice = std::make_unique<TXMultipleLayersNoticeController>(
        folder, QVLocalizedString(KWString("Material Multiple Materials Selected Notice")), context);
    _multipleLayersCtrl = notice.get();
    _pEnclosedGroup->addController(std::move(notice), true);
    // The notice starts hidden; it appears only when a selection turns out to span several
    // editors.
    showMultipleLayersController(false);
    // Must follow the summary and the notice: it leads to didBuildEnclosedGroup, which reads the
    // selection from the summary, makes the first editors and may switch the notice on.
    _pEnclosedGroup->didBuildUI();
    _pEnclosedGroup->restack();
    // The callback captures this folder, so the returned token is kept for the destructor to
    // remove.
    _materialsObserver = rt::NotificationCenter::defaultCenter().addObserver(
        QVMaterialAddRemoveNotification, nullptr, [this](const rt::Notification&) { materialsReplaced(); });
    fitToRows();
}

// Stacks the group directly under the heading, grows or shrinks the folder to their joint height
// and reports the difference to the parent. Call it after anything that adds, removes, shows or
// hides a row.
void TXMaterialAssignmentFolderController::fitToRows()
{
    // Rows come and go in the group after it went into the folder (which the
    // kit's stacking does not report upwards): the folder is its heading
    // and the group, and the pane hears of any change.
    ui::View* own = view();
    ui::View* top = heading() ? heading()->view() : nullptr;
    ui::View* rows = _pEnclosedGroup ? _pEnclosedGroup->view() : nullptr;
    if (!own || !top || !rows)
        return;
    const double headingHeight = top->frame().height();
    const ui::Rect r = rows->frame();
    rows->setFrame(ui::Rect(r.minX(), headingHeight, r.width(), r.height()));
    const ui::Rect f = own->frame();
    // Positive when the folder grows: a heading of 24 and rows of 300 in a folder 200 high give
    // 124, and the folder becomes 324 high.
    const double delta = headingHeight + r.height() - f.height();
    // The width only ever grows to fit wider rows; the height follows the content both ways.
    own->setFrame(ui::Rect(f.minX(), f.minY(), std::max(f.width(), r.width()), headingHeight + r.height()));
    _viewHeight = own->frame().height();
    // An unchanged height is not passed on, so repeated calls do not make the parent lay out
    // again.
    if (delta != 0 && parentController())
        parentController()->resizedSubview(this, delta);
}

// Null when the channel is not a folder, has no child with the mode's ID, or that child is not an
// enum channel.
QVChannelEnum* TXMaterialAssignmentFolderController::modeChannelOf(QVChannelBase* folder)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    return f ? dynamic_cast<QVChannelEnum*>(f->getChildWithID(QV3DExtrusionProperties::kAssignmentModeID)) : nullptr;
}

// Also used on the channels of other styles, to find the counterpart that the summary is
// associated with.
QVChannelBase* TXMaterialAssignmentFolderController::summaryChannelOf(QVChannelBase* folder)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    return f ? f->getChildWithID(QV3DExtrusionProperties::kAssignmentValueID) : nullptr;
}

// The summary's value wins as soon as there is a summary; the folder's field is only the fallback.
std::uint32_t TXMaterialAssignmentFolderController::facetSelection() const
{
    return _materialAssignmentCtrl ? _materialAssignmentCtrl->facetSelection() : _facetSelection;
}

// Writes both copies, so the fallback agrees with the summary after a change made here. The
// primary facet is handled the same way.
void TXMaterialAssignmentFolderController::setFacetSelection(std::uint32_t facets)
{
    _facetSelection = facets;
    if (_materialAssignmentCtrl)
        _materialAssignmentCtrl->setFacetSelection(facets);
}

std::uint32_t TXMaterialAssignmentFolderController::primaryFacetSelection() const
{
    return _materialAssignmentCtrl ? _materialAssignmentCtrl->primaryFacetSelection() : _primaryFacet;
}

void TXMaterialAssignmentFolderController::setPrimaryFacetSelection(std::uint32_t facet)
{
    _primaryFacet = facet;
    if (_materialAssignmentCtrl)
        _materialAssignmentCtrl->setPrimaryFacetSelection(facet);
}

// Without this the notification centre would keep a callback that points at a destroyed folder.
TXMaterialAssignmentFolderController::~TXMaterialAssignmentFolderController()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_materialsObserver);
}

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
    // Any shared bit counts, and the editor added first wins, so a mask covering several materials
    // returns just one of their editors. A mask of 0 returns null.
    for (TXMaterialController* controller : _materialCtrls)
        if (controller->facetAssignment() & facets)
            return controller;
    return nullptr;
}

void TXMaterialAssignmentFolderController::addMaterialController(std::unique_ptr<TXMaterialController> controller)
{
    // The back link and the delegate are set before the editor enters the group, so it already
    // knows both when the group takes it in.
    controller->setMaterialAssignmentFolderController(this);
    controller->setMaterialCtrlDelegate(_materialCtrlDelegate);
    // This list only borrows the editor; the group becomes its owner on the next line. Both have
    // to be updated together when an editor goes.
    _materialCtrls.push_back(controller.get());
    _pEnclosedGroup->addController(std::move(controller), true);
    fitToRows();
}

void TXMaterialAssignmentFolderController::setMaterialControllerDelegate(QVViewCtlrDelegate* delegate)
{
    // Remembered as well as passed on, since addMaterialController gives it to editors made later.
    _materialCtrlDelegate = delegate;
    for (TXMaterialController* controller : _materialCtrls)
        controller->setMaterialCtrlDelegate(delegate);
}

void TXMaterialAssignmentFolderController::makeMaterialControllers()
{
    TXTextStyle* own = style();
    if (!own)
        return;
    // Loops over a copy, so the loop stays valid even if the style's own list changes while
    // editors are being built.
    for (QVMaterialBase* material : std::vector<QVMaterialBase*>(own->getMaterials())) {
        const bool edited = std::any_of(_materialCtrls.begin(), _materialCtrls.end(),
                                        [material](TXMaterialController* c) { return c->material() == material; });
        // A material with no facets is skipped because the maker looks materials up by facet mask,
        // and a mask of 0 finds none.
        if (!edited && facetsOf(material) != 0)
            makeNewMaterialControllerForFacets(facetsOf(material));
    }
}

// Makes the editor for the first material of the own style that matches facets, and leaves it
// hidden for the caller to show. Returns null when the style is missing or has no such material.
TXMaterialController* TXMaterialAssignmentFolderController::makeNewMaterialControllerForFacets(std::uint32_t facets)
{
    QVMaterialBase* material = materialForFacets(style(), facets);
    if (!material)
        return nullptr;
    // Built quietly: no animations while the editor goes in.
    auto* root = dynamic_cast<QVViewCtlrRoot*>(rootCtlr());
    // The earlier state is remembered so that a root that was already quiet stays quiet
    // afterwards.
    const bool wasInteractive = root && root->isInteractive();
    if (wasInteractive)
        root->setIsInteractive(false);
    auto controller = std::make_unique<TXMaterialController>(material, _pMyContext);
    TXMaterialController* made = controller.get();
    addMaterialController(std::move(controller));
    // As wide as the folder: the label column as the context has it, the
    // values the rest.
    if (ui::View* own = view(); own && own->frame().width() > YNBuildContext::kLabelWidth)
        made->resizeColumnsLabelWidth(YNBuildContext::kLabelWidth, own->frame().width() - YNBuildContext::kLabelWidth);
    made->fixLabelParamSizes();
    made->showHideMaterialLayerControllers(true);
    if (made->view())
        made->view()->setHidden(true);
    _pEnclosedGroup->restack();
    fitToRows();
    if (wasInteractive)
        root->setIsInteractive(true);
    return made;
}

// Compares the editors facet by facet. If facets 1 and 2 are served by one editor the answer is
// false; if each has its own it is true. A single facet can never give true. The comparison means
// most when every selected facet has its editor, which updateUIForFacetSelection sees to first.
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

void TXMaterialAssignmentFolderController::didBuildEnclosedGroup()
{
    const std::uint32_t selection = facetSelection();
    // Shows an editor for the first match at once, updating it if it is new; the next call then
    // looks at the whole mask and may replace it with the notice.
    showMaterialControllerForFacet(selection, true);
    updateUIForFacetSelection(selection);
}

void TXMaterialAssignmentFolderController::updateUIForFacetSelection(std::uint32_t facets)
{
    _facetSelection = facets;
    if (_materialAssignmentCtrl)
        _materialAssignmentCtrl->setFacetSelection(facets);
    // The editors of every facet must exist to tell whether they differ.
    for (std::uint32_t bit = kTXFacetFront; bit <= kTXFacetBack; bit <<= 1)
        if ((facets & bit) && !materialControllerForFacet(bit))
            makeNewMaterialControllerForFacets(bit);
    // With several materials no single editor can stand for the selection, so all are hidden and
    // the notice takes their place.
    if (doesFacetSelectionRepresentMultipleMaterials(facets)) {
        showMaterialController(nullptr);
        showMultipleLayersController(true);
        return;
    }
    TXMaterialController* controller = materialControllerForFacet(facets);
    // Still null here when the style has no material for these facets or the mask is 0; showing
    // null then hides the editors.
    if (!controller)
        controller = makeNewMaterialControllerForFacets(facets);
    showMaterialController(controller);
    showMultipleLayersController(false);
}

// Leaves at most one editor visible; null hides them all. Restacking comes before fitToRows, which
// measures the group's resulting height.
void TXMaterialAssignmentFolderController::showMaterialController(TXMaterialController* shown)
{
    for (TXMaterialController* controller : _materialCtrls)
        if (controller->view())
            controller->view()->setHidden(controller != shown);
    _pEnclosedGroup->restack();
    fitToRows();
}

void TXMaterialAssignmentFolderController::showMaterialControllerForFacet(std::uint32_t facets, bool create)
{
    TXMaterialController* controller = materialControllerForFacet(facets);
    if (!controller && create) {
        makeNewMaterialControllerForFacets(facets);
        controller = materialControllerForFacet(facets);
        // Only an editor made just now is updated; an existing one is shown as it stands.
        if (controller)
            controller->update();
    }
    showMaterialController(controller);
}

// Switches between existing editors only; it makes none and leaves the notice as it is.
void TXMaterialAssignmentFolderController::didChangeFacetSelection()
{
    const std::uint32_t selection = facetSelection();
    // Here the editor must cover the whole selection, not merely share a bit: for selection 3 an
    // editor with mask 1 fails (1 & 3 is 1), while one with mask 7 fits (7 & 3 is 3). A selection
    // of 0 fits the first editor.
    for (TXMaterialController* controller : _materialCtrls)
        if ((controller->facetAssignment() & selection) == selection) {
            showMaterialController(controller);
            return;
        }
    showMaterialController(nullptr);
}

bool TXMaterialAssignmentFolderController::isSelected() const
{
    TXMaterialController* controller = materialControllerForFacet(facetSelection());
    return controller && !controller->getSelectedMaterialLayerChans().empty();
}

void TXMaterialAssignmentFolderController::getSelectedControllers(std::vector<QVViewController*>& selected,
                                                                  bool doShallowSearch)
{
    // Only the editor found for the current facet selection is asked; layers selected in other
    // editors are not reported.
    if (TXMaterialController* controller = materialControllerForFacet(facetSelection()))
        controller->getSelectedControllers(selected, doShallowSearch);
}

void TXMaterialAssignmentFolderController::showMultipleLayersController(bool show)
{
    // Acts only on a change, so callers may repeat the same state without a restack.
    if (_multipleLayersCtrl && _multipleLayersCtrl->isShown() != show) {
        _multipleLayersCtrl->setShown(show);
        _pEnclosedGroup->restack();
        fitToRows();
    }
}

// --- Association -----------------------------------------------------------------------------------

bool TXMaterialAssignmentFolderController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    bool result = QVViewController::addOrResetAssociatedChannel(channel, isAdd, force);
    TXTextStyle* other = styleOf(channel);
    if (_materialAssignmentFolderHeadingCtrl)
        _materialAssignmentFolderHeadingCtrl->addOrResetAssociatedChannel(channel, isAdd, force);
    // The call stands before the && so that the notice is associated even when result is already
    // false.
    if (_multipleLayersCtrl)
        result = _multipleLayersCtrl->addOrResetAssociatedChannel(channel, isAdd, force) && result;
    bool allEqual = result;
    if (_materialAssignmentCtrl)
        allEqual = _materialAssignmentCtrl->addOrResetAssociatedChannel(summaryChannelOf(channel), isAdd, false);
    // Runs by index because the position of an editor serves as the fallback match below.
    for (std::size_t i = 0; i < _materialCtrls.size(); ++i) {
        TXMaterialController* controller = _materialCtrls[i];
        const std::uint32_t facets = controller->facetAssignment();
        QVMaterialBase* material = materialForFacets(other, facets);
        // While adding, an editor whose material serves no facet is paired by position: the editor
        // at index 2 takes the other style's third material, provided it has one.
        if (!material && isAdd && facets == 0 && other && i < other->getNumberOfMaterials())
            material = other->getMaterials()[i];
        // On a reset, an editor without a counterpart goes back to its own material.
        if (!material && !isAdd)
            material = controller->material();
        // The other style has nothing to compare with this editor, so its layer rows are hidden
        // and the selection counts as differing.
        if (!material) {
            controller->showHideMaterialLayerControllers(false);
            allEqual = false;
            continue;
        }
        if (!controller->addOrResetAssociatedChannel(material->getRootChannel(), isAdd, false))
            allEqual = false;
    }
    // Updates are released for every editor first, so an inhibition left by an earlier association
    // does not linger once the materials agree.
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

void TXMaterialAssignmentFolderController::manuallyAssociateChannelsToMaterialController(TXMaterialController& controller)
{
    const std::uint32_t facets = controller.facetAssignment();
    bool first = true;
    for (TXTextLayout* layer : textLayers()) {
        const TXSelectionRange& selection = layer->getSelectionRange();
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        // The range is start and length: a selection from 3 to 8 asks for 5 characters from 3, and
        // a caret asks for length 0.
        layer->getStylesInRange(styles, KWRange{selection.min(), selection.max() - selection.min()});
        for (const std::shared_ptr<TXTextStyle>& s : styles) {
            QVMaterialBase* material = materialForFacets(s.get(), facets);
            if (!material)
                continue;
            // The first material found resets the editor's association and the later ones add to
            // it, so three matching styles pass false, true, true. Styles without a match do not
            // use up the reset.
            controller.addOrResetAssociatedChannel(material->getRootChannel(), !first, false);
            first = false;
        }
    }
}

// --- Mode and materials ----------------------------------------------------------------------------

void TXMaterialAssignmentFolderController::setMaterialAssignmentModeValue(std::uint32_t value, QVChannelBase* channel)
{
    // A given channel takes precedence over the folder's own; without a mode channel nothing is
    // set.
    if (QVChannelEnum* mode = modeChannelOf(channel ? channel : associatedChannel()))
        mode->setValue(kCMTimeZero, static_cast<double>(value));
}

void TXMaterialAssignmentFolderController::didChangeMaterialAssignmentMode()
{
    // Selection restarts at the front, the one facet the summary displays in both single and
    // multiple mode.
    _facetSelection = kTXFacetFront;
    _primaryFacet = kTXFacetFront;
    if (_materialAssignmentCtrl) {
        _materialAssignmentCtrl->selectMaterial(kTXFacetFront);
        _materialAssignmentCtrl->setFacetSelection(kTXFacetFront);
        _materialAssignmentCtrl->setPrimaryFacetSelection(kTXFacetFront);
        _materialAssignmentCtrl->updateUIForFacetSelection();
        // Has to be set before the update() at the end, so that the summary's material display is
        // refreshed along with it.
        _materialAssignmentCtrl->setNeedsMaterialUpdate(true);
    }
    updateUIForFacetSelection(kTXFacetFront);
    update();
}

void TXMaterialAssignmentFolderController::applyPresetInPasteList(std::unique_ptr<QVPasteList> list, TXTextStyle*,
                                                                  std::uint32_t facets, bool makeNew)
{
    if (!list)
        return;
    // The inspector hears of the change before any material is touched and again after the
    // clean-up; without an inspector the preset is still applied.
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    if (makeNew)
        createNewMaterial(*list, facets);
    else
        loadPreset(*list, facets);
    // Giving facets to a new material can leave an older one serving none, so the clean-up follows
    // the assignment.
    deleteUnusedMaterials();
    if (root) {
        root->setInhibitUpdates(true);
        root->didChangeMaterial(true);
    }
}

void TXMaterialAssignmentFolderController::createNewMaterial(QVPasteList& list, std::uint32_t facets)
{
    // The preset travels on the drag pasteboard: written once here, then loaded into each style.
    // This replaces what that pasteboard held.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (list.empty() || !list.writeToPasteboard(board))
        return;
    auto* preset = dynamic_cast<QVMaterialBase*>(list.at(0)->getObject());
    auto* factory = preset ? dynamic_cast<QVMaterialFactory*>(preset->getFactory()) : nullptr;
    if (!factory)
        return;
    std::unique_ptr<QVMaterialBase> copy(factory->createMaterialCopy(preset, 2));
    if (!copy)
        return;
    // The copy serves no facet while it is being added; the real mask is set per style below, once
    // the preset is loaded.
    copy->facetAssignmentChannel().setValue(kCMTimeZero, 0.0);
    QVScene* scene = nullptr;
    for (TXTextLayout* layer : textLayers()) {
        layer->addNewMaterial(copy.get());
        // Taken by value, so it can be put back after openMedia whatever happens to the layer's
        // own range meanwhile.
        const TXSelectionRange selection = layer->getSelectionRange();
        for (const std::shared_ptr<TXTextStyle>& s : layer->getStyleList()) {
            // Guards back() below, which is undefined on an empty list.
            if (s->getNumberOfMaterials() == 0)
                continue;
            QVMaterialBase* last = s->getMaterials().back();
            LoadPasteboardIntoChannel(board, last->getRootChannel());
            // Must come after the load, so that facets win over any assignment that arrived with
            // the pasteboard.
            last->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
            s->selectMaterial(last);
            s->didSetFacetAssignmentForMaterial(last);
        }
        layer->openMedia();
        layer->setSelection(selection.anchor, selection.moving);
        // Keeps the first scene found, so the canvas is told once after the loop instead of once
        // per layer.
        scene = scene ? scene : layer->getScene();
    }
    PostMaterialSelectionToMainCanvas(scene);
}

// Overwrites the matching material in place instead of adding one. Styles without a material for
// these facets are left as they are.
void TXMaterialAssignmentFolderController::loadPreset(QVPasteList& list, std::uint32_t facets)
{
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!list.writeToPasteboard(board))
        return;
    for (TXTextLayout* layer : textLayers()) {
        for (const std::shared_ptr<TXTextStyle>& s : layer->getStyleList()) {
            QVMaterialBase* material = materialForFacets(s.get(), facets);
            if (!material)
                continue;
            LoadPasteboardIntoChannel(board, material->getRootChannel());
            s->selectMaterial(material);
            s->didSetFacetAssignmentForMaterial(material);
        }
        layer->openMedia();
    }
}

void TXMaterialAssignmentFolderController::dropMaterialControllers(bool all)
{
    TXTextStyle* own = style();
    for (auto it = _materialCtrls.begin(); it != _materialCtrls.end();) {
        TXMaterialController* controller = *it;
        QVMaterialBase* material = controller->material();
        // With all false, an editor stays only if its material exists, serves at least one facet
        // and still belongs to the own style; without an own style every editor goes.
        const bool going = all || !material || facetsOf(material) == 0 || !own ||
                           own->indexOfMaterial(material) == QVStyle::kNoMaterial;
        if (!going) {
            ++it;
            continue;
        }
        // The borrowed pointer leaves the list before the group lets go of the editor, so the list
        // never holds a pointer to a removed one; erase also supplies the next position.
        it = _materialCtrls.erase(it);
        _pEnclosedGroup->removeController(controller);
    }
    _pEnclosedGroup->restack();
    fitToRows();
}

bool TXMaterialAssignmentFolderController::deleteUnusedMaterials()
{
    // An editor never outlives its material: those of materials that serve
    // no facet (the ones about to go) go first.
    dropMaterialControllers(false);
    bool deleted = false;
    // The call stands before the ||, so every layer is cleaned even after an earlier one has
    // reported a deletion.
    for (TXTextLayout* layer : textLayers())
        deleted = layer->deleteUnusedMaterials() || deleted;
    return deleted;
}

// Takes the heading's route, as the group's reset does, so both end in the same handler.
void TXMaterialAssignmentFolderController::resetChannel()
{
    if (_materialAssignmentFolderHeadingCtrl)
        _materialAssignmentFolderHeadingCtrl->reset();
}

void TXMaterialAssignmentFolderController::resetMaterials()
{
    // The editors go before the reset, which may replace the materials they point at.
    dropMaterialControllers(true);
    ResetChannelWithTextLayoutUndo(TextInspectorController(this), textLayers());
    _inhibitUpdates = true;
}

void TXMaterialAssignmentFolderController::materialsReplaced()
{
    // Both conditions hold after resetMaterials or after an earlier notification handled here, so
    // a run of notifications asks for no further rebuild.
    if (_inhibitUpdates && _materialCtrls.empty())
        return;
    dropMaterialControllers(true);
    _inhibitUpdates = true;
    if (TXMaterialControllerDelegate* root = TextInspectorController(this))
        root->rebuildInspector();
}

void TXMaterialAssignmentFolderController::update()
{
    // While inhibited nothing is refreshed; resetMaterials and materialsReplaced set the flag once
    // the editors have been dropped.
    if (!_inhibitUpdates)
        QVFolderGroupController::update();
}
