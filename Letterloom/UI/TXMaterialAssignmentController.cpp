/*
 * Runs an inspector pane that shows which material covers each of five facets of extruded text and
 * lets the user select, rename, link and replace those materials. Facets are bits in a mask: a
 * material carries the mask it covers, `_facetSelection` holds the selected bits and
 * `_primaryFacetSelection` the one facet that linking starts from. Clicks reach the controller
 * through back-pointers held by the views; it edits the styles or text layers, then derives labels
 * and link buttons from the model again. notify() just sets a flag, which update() consumes.
 * Linking, unlinking and adding a material are bracketed by willChangeMaterial and
 * didChangeMaterial.
 */
#include <Letterloom/UI/TXMaterialAssignmentController.h>

#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>
#include <Letterloom/UI/QVTextInspectorController.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteList.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint16.h>
#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <memory>

namespace {

// The order must match `kFacets`: buildViews() pairs the two arrays by index, and
// updateMaterialButtons() relies on slot 0 being the front facet.
constexpr const char* kTxmaFacetKeys[5] = {"Material Front Facet", "Material Front Edge Facet", "Material Side Facet",
                                           "Material Back Edge Facet", "Material Back Facet"};
/// The pane's layout, points: five columns of a tab holding the caption,
/// the swatch, the name and the link button.
constexpr double kTxmaHeight = 120.0;
// Columns start at 4 + i * 71 and their tabs are 67 wide, so the last tab spans 288 to 355; a
// wider column has to be weighed against `kMinWidth`.
constexpr double kTxmaColumn = 71.0;
constexpr double kTxmaSwatch = 56.0;

// Null for a null channel and also for one whose manipulator is not a text style, so callers can
// pass in whatever the selection holds.
TXTextStyle* txmaStyleOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextStyle*>(channel->getObjectManipulator()) : nullptr;
}

// Value 1 is the mode in which facets have materials of their own; the rest of the code tests for
// exactly that. A missing style yields 0 and so counts as not being in that mode.
std::uint32_t txmaModeOf(const TXTextStyle* style)
{
    return style ? static_cast<std::uint32_t>(
                       style->getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero))
                 : 0;
}

// A missing material gives the default hash, so two styles that both lack a material for a facet
// compare as equal, while one with and one without compare as different.
KWHash128 txmaStaticHash(QVMaterialBase* material)
{
    if (!material)
        return KWHash128();
    KWHashWriteStream stream;
    QVObjectList visited;
    return material->getStaticHash(stream, visited);
}

ui::Font txmaSystemFont(double size, bool italic = false)
{
    ui::Font font;
    font.size = size;
    font.italic = italic;
    return font;
}

/// The text inspector and the canvas hear that the text selection may show
/// other materials now.
void txmaPostTextSelection(QVViewController* controller)
{
    if (auto* inspector = dynamic_cast<QVTextInspectorController*>(TextInspectorController(controller)))
        PostTextSelectionNotification(inspector);
    controller->postNotification(0x200000);
}

} // namespace

void InitMaterialViewLabel(WGTextField& caption) { caption.setFont(txmaSystemFont(8)); }
void InitMaterialName(WGTextField& name) { name.setFont(txmaSystemFont(10)); }
void InitMaterialView(TXMaterialAssignmentMaterialView& tab, TXMaterialAssignmentController* controller,
                      std::uint32_t facet)
{
    tab.setMaterialAssignmentController(controller);
    tab.setFacetAssignment(facet);
}
void InitMaterialLinkButton(TXButton& button, TXMaterialAssignmentController* controller, std::uint32_t facet)
{
    button.setMaterialAssignmentController(controller);
    button.setFacetAssignment(facet);
    // The layers list's link pictures stand in for the editor's own.
    button.setImage(KWImageForResource("M_LayersList_Linked-Off"));
    button.setAlternateImage(KWImageForResource("M_LayersList_Linked-On"));
}
ui::Color SelectedFacetNameColor() { return ui::Color::bytes(147, 181, 229); }
ui::Color UnselectedFacetNameColor() { return ui::Color::bytes(131, 131, 131); }

// --- The views --------------------------------------------------------------------------------------

void TXMaterialAssignmentView::mouseDown(const ui::Event&)
{
    // A click on the pane's background takes the keyboard focus away from a name field that still
    // has it.
    if (ui::Window* w = window())
        w->makeFirstResponder(nullptr);
}

void TXMaterialAssignmentMaterialView::draw(ui::Painter& painter, const ui::Rect&)
{
    // A bit test rather than an equality test, so every tab whose facet is part of a combined
    // selection is drawn as selected.
    const bool selected =
        _materialAssignmentController && (_materialAssignmentController->facetSelection() & _facetAssignment);
    const ui::Rect b = bounds();
    painter.setFillColor(selected ? selectedColor() : defaultColor());
    painter.fillRect(b);
    painter.setStrokeColor(selected ? selectedOutlineColor() : defaultOutlineColor());
    // The half-point inset centres the line inside the edge: on a tab 67 points wide the outline
    // runs from 0.5 to 66.5, so a one-point stroke is not cut off by the bounds.
    painter.strokeRect(ui::Rect(b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1));
}

void TXMaterialAssignmentMaterialView::mouseDown(const ui::Event& e)
{
    if (_materialAssignmentController)
        _materialAssignmentController->selectFacet(_facetAssignment, e.modifierFlags);
}

TXButton::TXButton(const ui::Rect& frame) : WGButton(frame) { txButtonInit(); }

void TXButton::txButtonInit()
{
    // The tag is kept because the destructor needs it to remove this same tracking area.
    _trackingTag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
    _hovering = false;
    _isSharedSelection = false;
    setButtonType(Type::toggle);
    setBordered(false);
    setImage(KWImageForResource("M_LayersList_Linked-Off"));
    setAlternateImage(KWImageForResource("M_LayersList_Linked-On"));
}

TXButton::~TXButton() { removeTrackingArea(_trackingTag); }

void TXButton::mouseEntered(const ui::Event&)
{
    _hovering = true;
    setNeedsDisplay();
}

void TXButton::mouseExited(const ui::Event&)
{
    _hovering = false;
    setNeedsDisplay();
}

void TXMaterialAssignmentLabelText::mouseUp(const ui::Event& e)
{
    // The second click of a double click starts renaming and returns without reaching the base
    // class. A single click is reported to the controller first and then still gets the base
    // handling.
    if (_summary && e.clickCount == 2) {
        _summary->didDoubleMouseDownOnTF(this);
        return;
    }
    if (_summary && e.clickCount == 1)
        _summary->didMouseDownOnTF(this);
    QVLabelText::mouseUp(e);
}

// Deliberately empty: a right click on a name is swallowed here and the base class does not see
// it.
void TXMaterialAssignmentLabelText::rightMouseDown(const ui::Event&) {}

// --- The controller: set-up -----------------------------------------------------------------------

TXMaterialAssignmentController::TXMaterialAssignmentController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    // The views have to exist first, because initFacetSelection() colours, hides and labels them
    // through `_facets` without null checks.
    buildViews();
    initFacetSelection();
    _updateMaterialUIOnNextUpdate = false;
}

// The views are held by shared pointers and can outlive the controller. Their back-pointers and
// the actions that capture `this` are therefore cleared here, or a late click would call into a
// destroyed object.
TXMaterialAssignmentController::~TXMaterialAssignmentController()
{
    for (FacetViews& f : _facets) {
        f.preview->setController(nullptr);
        f.tab->setMaterialAssignmentController(nullptr);
        f.link->setMaterialAssignmentController(nullptr);
        f.link->setAction(nullptr);
        f.name->setSummary(nullptr);
        f.name->setAction(nullptr);
    }
}

bool TXMaterialAssignmentController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialAssignmentController" || QVViewController::isKindOfClass(name);
}

// Builds one column per facet. Within a column the caption takes y 4 to 16, the swatch 18 to 74,
// the name 76 to 100 and the link button 100 to 114, all inside the tab's 2 to 118. Changing one
// height means moving the items below it as well.
void TXMaterialAssignmentController::buildViews()
{
    auto pane = std::make_shared<TXMaterialAssignmentView>(ui::Rect(0, 0, kMinWidth, kTxmaHeight));
    for (int i = 0; i < 5; ++i) {
        FacetViews& f = _facets[static_cast<std::size_t>(i)];
        const std::uint32_t facet = kFacets[static_cast<std::size_t>(i)];
        const double x = 4 + i * kTxmaColumn;
        f.tab = std::make_shared<TXMaterialAssignmentMaterialView>(ui::Rect(x, 2, kTxmaColumn - 4, kTxmaHeight - 4));
        InitMaterialView(*f.tab, this, facet);
        f.caption = std::make_shared<WGTextField>(ui::Rect(x, 4, kTxmaColumn - 4, 12));
        f.caption->setEditable(false);
        f.caption->setAlignment(ui::TextAlignment::centre);
        f.caption->setStringValue(QVLocalizedString(KWString(kTxmaFacetKeys[i])).toUTF8());
        InitMaterialViewLabel(*f.caption);
        // Centres the swatch in the tab: (67 - 56) / 2 puts it 5.5 points in from the left. The
        // link button below is centred the same way, with its width of 20 giving 23.5.
        f.preview = std::make_shared<TXMaterialImagePreview>(
            ui::Rect(x + (kTxmaColumn - 4 - kTxmaSwatch) / 2, 18, kTxmaSwatch, kTxmaSwatch));
        f.preview->setController(this);
        f.name = std::make_shared<TXMaterialAssignmentLabelText>(ui::Rect(x, 76, kTxmaColumn - 4, 24));
        f.name->setSummary(this);
        f.name->setController(this);
        f.name->setEditable(false);
        f.name->setAlignment(ui::TextAlignment::centre);
        InitMaterialName(*f.name);
        f.name->setAction([this](WGTextField& field) { materialTFAction(field); });
        f.link = std::make_shared<TXButton>(ui::Rect(x + (kTxmaColumn - 4 - 20) / 2, 100, 20, 14));
        InitMaterialLinkButton(*f.link, this, facet);
        f.link->setAction([this](WGButton& button) { linkFacetButtonAction(static_cast<TXButton&>(button)); });
        // The tab comes first because it fills the whole column with its background; the other
        // views of the column have to lie over it.
        for (const std::shared_ptr<ui::View>& v :
             std::initializer_list<std::shared_ptr<ui::View>>{f.tab, f.caption, f.preview, f.name, f.link})
            pane->addSubview(v);
    }
    setView(pane);
    _viewHeight = kTxmaHeight;
    encloseViewInBox();
    setMinWidth(kMinWidth);
}

// Matches a single facet exactly. A mask that combines several facets has no slot and gives -1,
// which the lookups below turn into null or a clear colour.
int TXMaterialAssignmentController::slotOf(std::uint32_t facet)
{
    for (int i = 0; i < 5; ++i)
        if (kFacets[static_cast<std::size_t>(i)] == facet)
            return i;
    return -1;
}

TXMaterialImagePreview* TXMaterialAssignmentController::previewForFacet(std::uint32_t facet) const
{
    const int i = slotOf(facet);
    return i < 0 ? nullptr : _facets[static_cast<std::size_t>(i)].preview.get();
}

TXMaterialAssignmentLabelText* TXMaterialAssignmentController::previewLabelForFacet(std::uint32_t facet) const
{
    const int i = slotOf(facet);
    return i < 0 ? nullptr : _facets[static_cast<std::size_t>(i)].name.get();
}

WGTextField* TXMaterialAssignmentController::captionForFacet(std::uint32_t facet) const
{
    const int i = slotOf(facet);
    return i < 0 ? nullptr : _facets[static_cast<std::size_t>(i)].caption.get();
}

TXMaterialAssignmentMaterialView* TXMaterialAssignmentController::materialViewForFacet(std::uint32_t facet) const
{
    const int i = slotOf(facet);
    return i < 0 ? nullptr : _facets[static_cast<std::size_t>(i)].tab.get();
}

TXButton* TXMaterialAssignmentController::linkButtonForFacet(std::uint32_t facet) const
{
    const int i = slotOf(facet);
    return i < 0 ? nullptr : _facets[static_cast<std::size_t>(i)].link.get();
}

ui::Color TXMaterialAssignmentController::captionColorForFacet(std::uint32_t facet) const
{
    const int i = slotOf(facet);
    return i < 0 ? ui::Color::clear() : _facets[static_cast<std::size_t>(i)].captionColor;
}

// Returns 0 for null or for a preview that is not in this pane. As a mask, 0 overlaps no material,
// so passing the result on to materialForFacet() finds nothing.
std::uint32_t TXMaterialAssignmentController::_getFacetFromPreview(const TXMaterialImagePreview* preview) const
{
    for (std::size_t i = 0; i < 5; ++i)
        if (preview && _facets[i].preview.get() == preview)
            return kFacets[i];
    return 0;
}

std::uint32_t TXMaterialAssignmentController::facetAssignmentFromTF(const WGTextField* field) const
{
    for (std::size_t i = 0; i < 5; ++i)
        if (field && _facets[i].name.get() == field)
            return kFacets[i];
    return 0;
}

// --- Model ------------------------------------------------------------------------------------------

TXTextStyle* TXMaterialAssignmentController::style() const { return txmaStyleOf(pChan); }

TXTextLayout* TXMaterialAssignmentController::text() const
{
    TXTextStyle* own = style();
    return own ? own->getTextLayer() : nullptr;
}

// Channels that do not lead to a text style are left out, so the result can be shorter than the
// channel list.
std::vector<TXTextStyle*> TXMaterialAssignmentController::styles() const
{
    std::vector<TXTextStyle*> out;
    for (QVChannelBase* channel : allChannels())
        if (TXTextStyle* s = txmaStyleOf(channel))
            out.push_back(s);
    return out;
}

TXTextLayoutSet TXMaterialAssignmentController::textLayers() const
{
    TXTextLayoutSet layers;
    GetTextLayoutsFromChannels(layers, pChan, pChanList);
    return layers;
}

std::uint32_t TXMaterialAssignmentController::facetsOfMaterial(const QVMaterialBase* material)
{
    return material ? static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) : 0;
}

// Returns the first material whose mask shares at least one bit with `facets`. With a mask of
// several facets the order of the style's materials decides, and the material found may cover just
// part of the mask or reach beyond it.
QVMaterialBase* TXMaterialAssignmentController::materialForFacet(const TXTextStyle* style, std::uint32_t facets)
{
    if (!style)
        return nullptr;
    for (QVMaterialBase* material : style->getMaterials())
        if (facetsOfMaterial(material) & facets)
            return material;
    return nullptr;
}

// Walks up the parent controllers to the nearest folder controller. The result can be null, and
// callers check for that before using it.
TXMaterialAssignmentFolderController* TXMaterialAssignmentController::materialAssignmentFolderController() const
{
    for (QVViewController* c = parentController(); c; c = c->parentController())
        if (auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(c))
            return folder;
    return nullptr;
}

// --- Selection ------------------------------------------------------------------------------------

void TXMaterialAssignmentController::initFacetSelection()
{
    // Takes the starting selection from the style, or the front facet when there is no style. The
    // primary facet is derived from the selection, so it has to be set second and before the link
    // buttons are worked out from it.
    TXTextStyle* own = style();
    _facetSelection = own ? FacetSelectionForStyle(*own) : kTXFacetFront;
    _primaryFacetSelection = FirstIndividualFacetInFacetAssignment(_facetSelection);
    selectMaterial(_facetSelection);
    updateUIForFacetSelection();
    updateMaterialButtons();
    // The names show from the start (the inspector's association pass
    // refreshes them again).
    updateMaterialLabelsAndLinkButtons();
}

// Applies the selection to all selected styles, not just to the one whose names the pane shows.
void TXMaterialAssignmentController::selectMaterial(std::uint32_t facets)
{
    SetFacetAssignmentInStyles(facets, styles());
}

// Selects a clicked facet together with the facets linked to it, since they share one material.
// Shift or Command adds or removes that whole group; a plain click replaces the selection. The
// primary facet is settled before the views are refreshed, because the link buttons depend on it.
void TXMaterialAssignmentController::selectFacet(std::uint32_t facet, ui::ModifierFlags modifiers)
{
    QVMaterialBase* material = materialForFacet(style(), facet);
    // Without a material the facet stands alone. Otherwise the group is the material's full mask:
    // clicking the side when one material covers front and side gives both.
    const std::uint32_t shared = material ? facetsOfMaterial(material) : facet;
    std::uint32_t selection = shared;
    const bool extend = modifiers & (ui::kShiftKeyMask | ui::kCommandKeyMask);
    if (extend) {
        if (_facetSelection & facet) {
            // Removes the whole linked group. With front, front edge and side selected and the
            // first two linked, a Shift click on the front leaves the side.
            selection = _facetSelection & ~shared;
            // Removing the last group would leave nothing selected, so the old selection is kept.
            if (selection == 0)
                selection = _facetSelection;
        } else {
            selection = shared | _facetSelection;
        }
    }
    // A plain click makes the clicked facet primary. An extending click moves the primary facet
    // only when it has dropped out of the selection. In the example above a primary front facet is
    // gone, and so is the clicked one, so the first facet of what remains, the side, takes over.
    if (!extend || !(selection & _primaryFacetSelection)) {
        if (selection & facet)
            _primaryFacetSelection = facet;
        else
            _primaryFacetSelection = FirstIndividualFacetInFacetAssignment(selection);
    }
    // Clicking another facet of a linked group can move the primary facet without changing the
    // selection. Just the link buttons need to follow then, and the styles are not written again.
    if (selection == _facetSelection)
        updateMaterialLabelsAndLinkButtons();
    else
        doSelectFacet(selection);
}

// The full path for a selection change made by the user: it writes the selection to the styles,
// refreshes the pane and then tells the folder controller and the text inspector.
// updateUIForNewFacetAssignment() does the local part without those two notices.
void TXMaterialAssignmentController::doSelectFacet(std::uint32_t facets)
{
    _facetSelection = facets;
    selectMaterial(facets);
    updateUIForFacetSelection();
    // The primary facet may have moved with the selection: the link buttons
    // follow it, even when nothing is marked for the refresh below.
    updateMaterialLabelsAndLinkButtons();
    update();
    if (TXMaterialAssignmentFolderController* folder = materialAssignmentFolderController())
        folder->updateUIForFacetSelection(facets);
    txmaPostTextSelection(this);
}

// One style in multiple-material mode among the selected ones is enough to show all five columns;
// otherwise the front column stands for the whole text.
std::uint32_t TXMaterialAssignmentController::facetsToDisplayInUI() const
{
    for (TXTextStyle* s : styles())
        if (txmaModeOf(s) == 1)
            return kTXAllFacets;
    return kTXFacetFront;
}

// Shows or hides whole columns. Link buttons are hidden here but never shown, because their
// visibility also depends on the primary facet, which updateMaterialLabelsAndLinkButtons() takes
// into account.
void TXMaterialAssignmentController::updateMaterialButtons()
{
    const std::uint32_t shown = facetsToDisplayInUI();
    for (std::size_t i = 0; i < 5; ++i) {
        const bool on = shown & kFacets[i];
        for (ui::View* v : {static_cast<ui::View*>(_facets[i].tab.get()), static_cast<ui::View*>(_facets[i].caption.get()),
                            static_cast<ui::View*>(_facets[i].preview.get()), static_cast<ui::View*>(_facets[i].name.get()),
                            static_cast<ui::View*>(_facets[i].link.get())})
            if (!on)
                v->setHidden(true);
            else if (v != _facets[i].link.get())
                v->setHidden(false);
    }
    // When it is the sole column, the front one carries the caption for all facets.
    _facets[0].caption->setStringValue(
        QVLocalizedString(KWString(shown == kTXFacetFront ? "Material Assignment Controller All Facets"
                                                          : "Material Assignment Controller Front Facet"))
            .toUTF8());
    if (view())
        view()->setNeedsDisplay();
}

void TXMaterialAssignmentController::updateUIForFacetSelection()
{
    for (std::size_t i = 0; i < 5; ++i) {
        const bool selected = _facetSelection & kFacets[i];
        _facets[i].captionColor = selected ? SelectedFacetNameColor() : UnselectedFacetNameColor();
        _facets[i].preview->setIsSelected(selected);
        _facets[i].tab->setNeedsDisplay();
    }
}

void TXMaterialAssignmentController::updateUIForNewFacetAssignment(std::uint32_t facets)
{
    // An assignment to all facets leaves the current selection as it is, instead of marking all
    // five columns as selected.
    if (facets == kTXAllFacets)
        return;
    _facetSelection = facets;
    selectMaterial(facets);
    updateUIForFacetSelection();
}

void TXMaterialAssignmentController::updateUIAfterApplyingPreset(std::uint32_t facets)
{
    updateUIForNewFacetAssignment(facets);
}

void TXMaterialAssignmentController::setNewMaterialAssignmentMode(TXTextStyle& style, std::uint32_t index)
{
    TXMaterialAssignmentFolderController* folder = materialAssignmentFolderController();
    QVChannelBase* assignment = style.getExtrusionProperties().getChildWithID(QV3DExtrusionProperties::kAssignmentFolderID);
    // Mode values from 2 upwards name a material by its index: material 0 is mode 2, material 3 is
    // mode 5. The offset leaves 0 and 1 free, 1 being the multiple-material mode.
    if (folder && assignment)
        folder->setMaterialAssignmentModeValue(index + 2, assignment);
}

// Compares by hash and not by pointer, so separate material objects in different styles count as
// the same when their static hashes agree. An empty channel list means there is nothing to differ
// from.
bool TXMaterialAssignmentController::areMultipleMaterialsSelectedForFacet(std::uint32_t facet) const
{
    if (pChanList.empty())
        return false;
    const KWHash128 own = txmaStaticHash(materialForFacet(style(), facet));
    for (QVChannelBase* channel : pChanList)
        if (txmaStaticHash(materialForFacet(txmaStyleOf(channel), facet)) != own)
            return true;
    return false;
}

// --- Display ---------------------------------------------------------------------------------------

void TXMaterialAssignmentController::updateMaterialPreviews()
{
    TXTextStyle* own = style();
    for (std::size_t i = 0; i < 5; ++i) {
        FacetViews& f = _facets[i];
        if (areMultipleMaterialsSelectedForFacet(kFacets[i])) {
            f.preview->setUseMultipleMaterialsImage(true);
        } else if (QVMaterialBase* material = materialForFacet(own, kFacets[i])) {
            // The render node is kept as long as the slot still shows the same material object and
            // is rebuilt when the pointer changes, so an edit inside the material does not cost a
            // new node.
            if (!f.node || f.node->material() != material)
                f.node = std::make_unique<TXMaterialRenderNode>(material);
            f.preview->display(f.node.get());
        }
        f.preview->setNeedsDisplay();
    }
}

// Derives names, fonts and link buttons entirely from the model, so it can be called again after
// any change. Facets whose materials differ between the selected styles get a shared placeholder
// name and no link button.
void TXMaterialAssignmentController::updateMaterialLabelsAndLinkButtons()
{
    TXTextStyle* own = style();
    const bool multiple = txmaModeOf(own) == 1;
    for (std::size_t i = 0; i < 5; ++i) {
        FacetViews& f = _facets[i];
        std::string name;
        if (areMultipleMaterialsSelectedForFacet(kFacets[i])) {
            name = QVLocalizedString(KWString("Material Inspector Multiple Materials Selected")).toUTF8();
            f.name->setFont(txmaSystemFont(10, true));
            f.link->setHidden(true);
        } else {
            QVMaterialBase* material = materialForFacet(own, kFacets[i]);
            const std::uint32_t facets = facetsOfMaterial(material);
            if (material)
                name = material->getName().toUTF8();
            f.name->setFont(txmaSystemFont(10, material && material->isEdited()));
            // A link button is pointless where the material covers exactly the primary facet. With
            // front as primary, a material on front alone hides the front button and one on the
            // side shows "off" there; once a single material covers both, both buttons show "on".
            const bool linkShown = material && facets != _primaryFacetSelection && multiple;
            f.link->setHidden(!linkShown);
            if (linkShown)
                f.link->setState((facets & _primaryFacetSelection) ? WGButton::kOnState : WGButton::kOffState);
        }
        f.name->setStringValue(name);
        f.name->setToolTip(name);
        f.name->setNeedsDisplay();
    }
}

void TXMaterialAssignmentController::update()
{
    // Several notifications between two updates cost one refresh, as the flag is cleared only
    // after the work is done.
    if (_updateMaterialUIOnNextUpdate) {
        updateMaterialPreviews();
        updateMaterialLabelsAndLinkButtons();
        updateMaterialButtons();
        if (view())
            view()->setNeedsDisplay();
        _updateMaterialUIOnNextUpdate = false;
    }
    QVViewController::update();
}

void TXMaterialAssignmentController::notify(std::uint32_t flags)
{
    QVViewController::notify(flags);
    // Nothing is redrawn here; the views catch up at the next update().
    if (flags & (0x08 | 0x20))
        _updateMaterialUIOnNextUpdate = true;
}

bool TXMaterialAssignmentController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    _updateMaterialUIOnNextUpdate = true;
    return QVViewController::addOrResetAssociatedChannel(channel, isAdd, force);
}

// --- Names and links -------------------------------------------------------------------------------

void TXMaterialAssignmentController::didDoubleMouseDownOnTF(TXMaterialAssignmentLabelText* field)
{
    // Renaming is refused while the selected styles have different materials on this facet, as
    // there is no single name to edit. The field must be editable before it is given the focus.
    const std::uint32_t facet = facetAssignmentFromTF(field);
    if (!field || areMultipleMaterialsSelectedForFacet(facet))
        return;
    field->setEditable(true);
    if (ui::Window* w = field->window())
        w->makeFirstResponder(field);
}

void TXMaterialAssignmentController::materialTFAction(WGTextField& field)
{
    setName(KWString(field.stringValue()), facetAssignmentFromTF(&field));
    // Also restores the display when the name was refused: setName() ignores an empty string, and
    // this writes the material's current name back into the field.
    updateMaterialLabelsAndLinkButtons();
    txmaPostTextSelection(this);
    field.setEditable(false);
    if (ui::Window* w = field.window(); w && w->firstResponder() == &field)
        w->makeFirstResponder(nullptr);
}

void TXMaterialAssignmentController::setName(const KWString& name, std::uint32_t facet)
{
    TXTextStyle* own = style();
    QVMaterialBase* material = materialForFacet(own, facet);
    if (!material || name.empty())
        return;
    // `own` needs no check of its own: materialForFacet() returns null for a null style, so a
    // material found here implies a style.
    own->setNameOfMaterial(name, material, true, false);
}

void TXMaterialAssignmentController::linkFacetButtonAction(TXButton& button)
{
    const std::uint32_t facet = button.facetAssignment();
    QVMaterialBase* material = materialForFacet(style(), facet);
    // The model decides, not the state of the button. A facet without a material has mask 0 and is
    // therefore linked rather than unlinked.
    if (facetsOfMaterial(material) & _primaryFacetSelection)
        doUnlinkFacet(facet);
    else
        doLinkFacet(facet);
}

// Extends the primary facet's material to cover `facet` too, in all selected text layers. If the
// primary material covers the front and the side is linked, its mask becomes front and side, and
// that combination becomes the selection.
void TXMaterialAssignmentController::doLinkFacet(std::uint32_t facet)
{
    const TXTextLayoutSet layers = textLayers();
    QVMaterialBase* primary = materialForFacet(style(), _primaryFacetSelection);
    const int index = IndexOfMaterialFromMaterialMenu(primary, layers, style());
    // Leaves before willChangeMaterial(), so a change is not announced without its matching
    // didChangeMaterial().
    if (index < 0)
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    const std::uint32_t facets = facetsOfMaterial(primary) | facet;
    SetExistingMaterialFacetAssignment(static_cast<std::uint32_t>(index), layers, facets);
    updateUIForNewFacetAssignment(facets);
    TXMaterialAssignmentFolderController* folder = materialAssignmentFolderController();
    // The cleanup runs after the reassignment, which may have taken a material's last facet, and
    // its result is passed on to didChangeMaterial().
    const bool deleted = folder ? folder->deleteUnusedMaterials() : false;
    if (root) {
        if (deleted)
            root->setInhibitUpdates(true);
        root->didChangeMaterial(deleted);
    }
}

// Gives `facet` a copy of the primary facet's material and takes the facet out of the original's
// mask. With a material on front and side, unlinking the side leaves the original on the front and
// puts the copy on the side. The facet also leaves the selection.
void TXMaterialAssignmentController::doUnlinkFacet(std::uint32_t facet)
{
    TXTextStyle* own = style();
    QVMaterialBase* primary = materialForFacet(own, _primaryFacetSelection);
    auto* factory = primary ? dynamic_cast<QVMaterialFactory*>(primary->getFactory()) : nullptr;
    if (!factory)
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    const TXTextLayoutSet layers = textLayers();
    // The mask and the index are read before the layers are changed, as both describe the original
    // material as it was.
    const std::uint32_t kept = facetsOfMaterial(primary);
    const std::uint32_t index = own->indexOfMaterial(primary);
    // The copy stays owned by this function and is destroyed on return, so the pointer handed to
    // the layers must not be relied on after that.
    std::unique_ptr<QVMaterialBase> copy(factory->createMaterialCopy(primary, 2));
    if (copy) {
        copy->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facet));
        for (TXTextLayout* layer : layers) {
            layer->addNewMaterial(copy.get());
            layer->setFacetAssignmentForMaterialAtIndex(kept & ~facet, index);
            layer->selectMaterialAtIndex(index);
        }
    }
    if (TXMaterialAssignmentFolderController* folder = materialAssignmentFolderController())
        folder->makeNewMaterialControllerForFacets(facet);
    _facetSelection &= ~facet;
    // The facet unlinked can be the primary one itself, since its own button is shown while its
    // material is shared. The primary role then passes to the first facet still selected.
    if (!(_facetSelection & _primaryFacetSelection))
        _primaryFacetSelection = FirstIndividualFacetInFacetAssignment(_facetSelection);
    updateUIForFacetSelection();
    update();
    if (root)
        root->didChangeMaterial(false);
}

// --- New, existing and preset materials --------------------------------------------------------

void TXMaterialAssignmentController::newLayeredMaterial()
{
    TXTextStyle* own = style();
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (!own)
        return;
    if (root)
        root->willChangeMaterial();
    // Only in multiple-material mode does the clicked facet limit the new material; in any other
    // mode, or with no facet clicked, it covers all of them.
    const std::uint32_t facets = txmaModeOf(own) == 1 && clickedFacet() ? clickedFacet() : kTXAllFacets;
    std::unique_ptr<QVMaterialBase> made(QVLayeredMaterial_Factory::getInstance()->createMaterial(
        QVLocalizedString(KWString("Material Default Name")), QVChannelBase::nextID()));
    const TXTextLayoutSet layers = textLayers();
    if (made) {
        made->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
        for (TXTextLayout* layer : layers)
            layer->addNewMaterial(made.get());
    }
    // Works on the last material of each style instead of on `made`, which this function still
    // owns. This relies on addNewMaterial() having appended at the end; styles without materials
    // are skipped because back() needs a non-empty list.
    for (TXTextStyle* s : styles()) {
        if (s->getNumberOfMaterials() == 0)
            continue;
        QVMaterialBase* last = s->getMaterials().back();
        last->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
        s->didSetFacetAssignmentForMaterial(last);
        s->selectMaterial(last);
    }
    if (root)
        root->didChangeMaterial(true);
    if (facets == kTXAllFacets) {
        // The count is taken after the add, so this selects the new material by the rule of index
        // + 2: with three materials the last has index 2, and 3 + 1 equals 2 + 2.
        const auto mode = static_cast<std::uint32_t>(own->getNumberOfMaterials() + 1);
        for (TXTextLayout* layer : layers)
            layer->setMaterialAssignmentModeValue(mode);
    } else {
        _facetSelection = facets;
        selectMaterial(facets);
        updateUIForFacetSelection();
    }
}

void TXMaterialAssignmentController::setExistingMaterial(QVMaterialBase* material)
{
    TXTextStyle* own = style();
    const bool multiple = txmaModeOf(own) == 1;
    std::uint32_t facets = multiple && clickedFacet() ? clickedFacet() : kTXAllFacets;
    // If the clicked facet belongs to the selection, the whole selection gets the material;
    // otherwise just the clicked facet does. With front and side selected, choosing from the
    // side's menu changes both, while choosing from the back's changes the back alone.
    if (multiple && (_facetSelection & facets))
        facets = _facetSelection;
    const TXTextLayoutSet layers = textLayers();
    const int index = IndexOfMaterialFromMaterialMenu(material, layers, own);
    if (index < 0)
        return;
    TXMaterialControllerDelegate* root = TextInspectorController(this);
    if (root)
        root->willChangeMaterial();
    SetExistingMaterialFacetAssignment(static_cast<std::uint32_t>(index), layers, facets);
    updateUIForNewFacetAssignment(facets);
    TXMaterialAssignmentFolderController* folder = materialAssignmentFolderController();
    const bool deleted = folder ? folder->deleteUnusedMaterials() : false;
    if (root)
        root->didChangeMaterial(deleted);
}

// Works out which facets a preset goes to, by the same rule as setExistingMaterial(), and whether
// an existing material can take it. `target` is set whatever the result is.
bool TXMaterialAssignmentController::presetMakesNewMaterial(std::uint32_t& target) const
{
    TXTextStyle* own = style();
    const bool multiple = txmaModeOf(own) == 1;
    const std::uint32_t clicked = multiple && clickedFacet() ? clickedFacet() : kTXAllFacets;
    target = multiple && (_facetSelection & clicked) ? _facetSelection : clicked;
    // A material whose mask differs from the target cannot simply be overwritten: if it covers
    // front and side but the target is the front, the side would change along with it. A new
    // material is asked for instead.
    if (QVMaterialBase* material = materialForFacet(own, clicked); material && facetsOfMaterial(material) != target)
        return true;
    // The other selected styles are tested against the whole target, and one mismatch is enough to
    // ask for a new material in all of them.
    for (QVChannelBase* channel : pChanList)
        if (QVMaterialBase* material = materialForFacet(txmaStyleOf(channel), target);
            material && facetsOfMaterial(material) != target)
            return true;
    return false;
}

void TXMaterialAssignmentController::applyPreset(const QVLibraryPresetsMapDatum* datum)
{
    std::unique_ptr<QVPasteList> list = datum ? QVLibraryModule::getObjectForPreset(datum) : nullptr;
    TXMaterialAssignmentFolderController* folder = materialAssignmentFolderController();
    if (!list || !folder)
        return;
    std::uint32_t target = kTXAllFacets;
    // This call also fills in `target`, so it has to come before applyPresetInPasteList().
    const bool makeNew = presetMakesNewMaterial(target);
    folder->applyPresetInPasteList(std::move(list), style(), target, makeNew);
}

void TXMaterialAssignmentController::saveNotify()
{
    // Saves the clicked facet's material, or the primary facet's when none was clicked. If that
    // facet has no material, the channel itself is handed to the panel.
    QVFactoryBase* object = materialForFacet(style(), clickedFacet() ? clickedFacet() : _primaryFacetSelection);
    if (!object)
        object = pChan;
    TXMaterialLibraryPresetsSavePanel::openWithFactoryBase(object, QVLibraryModule::kMaterialType);
    postNotification(12);
}

std::shared_ptr<ui::Menu> TXMaterialAssignmentController::materialMenu(int)
{
    // The presets are kept in a member because the chosen item's datum is read in
    // materialMenuCommand(), after this function has returned. Building the menu again replaces
    // them.
    _pPresets = QVLibraryModule::getPresets(QVLibraryModule::kMaterialType, KWUUID());
    auto menu = std::make_shared<ui::Menu>();
    auto save = std::make_shared<ui::MenuItem>(
        QVLocalizedString(KWString("Material Presets Menu Item Save Material")).toUTF8(), kTXSaveMaterialCommand);
    menu->addItem(save);
    menu->addItem(ui::MenuItem::separator());
    auto library = std::make_shared<ui::MenuItem>(
        QVLocalizedString(KWString("Material Presets Menu Item Material Library")).toUTF8(), "");
    library->setEnabled(false);
    menu->addItem(library);
    if (_pPresets)
        AddMaterialPresetsToMenu(*_pPresets, *menu, nullptr);
    return menu;
}

// Returns true when the command was one of this menu's own. A load command that arrives without
// its item is reported as not handled.
bool TXMaterialAssignmentController::materialMenuCommand(const std::string& command, ui::MenuItem* item)
{
    if (command == kTXSaveMaterialCommand) {
        saveNotify();
        return true;
    }
    if (command != kTXLoadPresetCommand || !item)
        return false;
    // The menu has closed by the time its command arrives.
    applyPreset(static_cast<const QVLibraryPresetsMapDatum*>(item->representedObject()));
    return true;
}
