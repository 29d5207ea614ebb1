/*
 * Shows a heading row with a pop-up for the material assignment mode, and turns a pick into
 * changes on every text layer the folder covers. The menu is built from the mode channel's
 * strings, with two extra rows in front while the shown channels disagree, so row numbers and mode
 * values must be converted through the same equality flag. A pick goes from the pop-up's action to
 * the layers, and the folder then refreshes its editors. Changes that touch materials are
 * bracketed by the inspector delegate's willChangeMaterial and didChangeMaterial, while a plain
 * mode write uses the row's own channel notifications.
 */
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>

#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteList.h>

#include <Letterloom/UI/TXMaterialAssignmentController.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint16.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Menu.h>
#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

/// The pop-up's place and size, points; a title's width is estimated from
/// its characters (the kit measures text only while drawing).
constexpr double kTxmalPopUpGap = 12;
// Only the starting width: the first placement replaces it with one fitted to the selected title.
constexpr double kTxmalPopUpWidth = 600;
constexpr double kTxmalPopUpHeight = 22;
constexpr double kTxmalRightGap = 24;
constexpr double kTxmalCharAdvance = 6.5;
constexpr double kTxmalPopUpChrome = 28;

// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte
// accented letter counts once. Five characters give 5 * 6.5 = 32.5, rounded up to 33 points.
double txmalTextWidth(const std::string& utf8)
{
    std::size_t characters = 0;
    for (unsigned char c : utf8)
        characters += (c & 0xC0) != 0x80;
    return std::ceil(static_cast<double>(characters) * kTxmalCharAdvance);
}

// Falls back to time zero when there is no delegate or no channel, so values can be read before a
// delegate is attached.
CMTime txmalTimeFor(QVViewController& controller, QVChannelBase* channel)
{
    QVViewCtlrDelegate* d = controller.delegate();
    return d && channel ? d->currentTimeForChannel(channel) : kCMTimeZero;
}

} // namespace

TXMaterialAssignmentLabelController::TXMaterialAssignmentLabelController(QVChannelBase* modeChannel,
                                                                         YNBuildContext* context,
                                                                         TXMaterialAssignmentFolderController* folder)
    : QVFolderLabelController(modeChannel, context, true, true), _folder(folder)
{
    // The heading never folds its folder: its triangle is hidden from the
    // start.
    setIsDisclosureButtonHidden(true);
    // Without a mode channel or a view no pop-up is made, and the other methods test for that null
    // pointer before using it.
    if (!modeChannel || !view())
        return;
    const ui::Rect row = view()->frame();
    // The row spans both columns and is at least 24 points high, which leaves room for the
    // 22-point pop-up placed one point from its edge.
    view()->setFrame(ui::Rect(row.minX(), row.minY(), YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth,
                              std::max(row.height(), kTxmalPopUpHeight + 2)));
    const double labelX = labelText() ? labelText()->frame().minX() : 0.0;
    const double x = txmalTextWidth(labelTextForChannel(modeChannel).toUTF8()) + labelX + kTxmalPopUpGap;
    _materialModePopUp = std::make_shared<WGPopUpButton>(ui::Rect(x, 1, kTxmalPopUpWidth, kTxmalPopUpHeight));
    SetUIOfBrickHeaderPopUp(*_materialModePopUp, context);
    _materialModePopUp->setMenu(std::make_shared<ui::Menu>());
    // The action captures this, so it must not outlive the controller; the destructor clears it.
    _materialModePopUp->setAction([this](WGPopUpButton&) { popUpAction(); });
    // The menu has to be filled before update() runs, because update() selects an item and sizes
    // the pop-up from that item's title.
    recreateMaterialModePopUpMenu();
    view()->addSubview(_materialModePopUp);
    update();
}

// A null folder passes a null channel and context on, so the other constructor returns before it
// makes a pop-up.
TXMaterialAssignmentLabelController::TXMaterialAssignmentLabelController(TXMaterialAssignmentFolderController* folder)
    : TXMaterialAssignmentLabelController(
          folder ? TXMaterialAssignmentFolderController::modeChannelOf(folder->channel()) : nullptr,
          folder ? folder->buildContext() : nullptr, folder)
{
}

TXMaterialAssignmentLabelController::~TXMaterialAssignmentLabelController()
{
    // The pop-up is shared with the view it was added to and may live longer than this controller,
    // so its callback into this object is removed here.
    if (_materialModePopUp)
        _materialModePopUp->setAction(nullptr);
}

bool TXMaterialAssignmentLabelController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialAssignmentLabelController" || QVFolderLabelController::isKindOfClass(name);
}

// Compares each listed channel with the row's own, each read at its own current time, with a
// tolerance of 1e-7. An empty list counts as equal; a channel that is not an enum makes the result
// false.
bool TXMaterialAssignmentLabelController::areAllChannelsEqual()
{
    if (pChanList.empty())
        return true;
    auto* own = dynamic_cast<QVChannelEnum*>(pChan);
    if (!own)
        return false;
    const double value = own->getValueAsDouble(txmalTimeFor(*this, own));
    for (QVChannelBase* channel : pChanList) {
        auto* other = dynamic_cast<QVChannelEnum*>(channel);
        if (!other || std::fabs(other->getValueAsDouble(txmalTimeFor(*this, other)) - value) > 1e-7)
            return false;
    }
    return true;
}

// Rebuilds all items for the current equality flag. The flag must be up to date first, since it
// decides whether the modes start at row 0 or row 2.
void TXMaterialAssignmentLabelController::recreateMaterialModePopUpMenu()
{
    auto* modes = dynamic_cast<QVChannelEnum*>(pChan);
    if (!_materialModePopUp || !modes)
        return;
    _materialModePopUp->removeAllItems();
    std::vector<std::string> names;
    for (const KWString& name : modes->getStringList())
        names.push_back(name.toUTF8());
    int index = 0;
    for (const std::string& title : menuTitles(names, _areAllChansEqual)) {
        std::shared_ptr<ui::MenuItem> item =
            title == "-" ? ui::MenuItem::separator() : std::make_shared<ui::MenuItem>(title, "");
        if (modes->hasTags())
            item->setTag(index);
        _materialModePopUp->addMenuItem(item);
        ++index;
    }
}

// Rebuilds only when the equality flag flips, because that is when the two leading rows appear or
// vanish. The flag is stored before the rebuild, which reads it.
void TXMaterialAssignmentLabelController::populateMaterialModePopUp()
{
    if (!dynamic_cast<QVChannelEnum*>(pChan))
        return;
    const bool equal = areAllChannelsEqual();
    if (equal == _areAllChansEqual)
        return;
    _areAllChansEqual = equal;
    recreateMaterialModePopUpMenu();
}

void TXMaterialAssignmentLabelController::update()
{
    auto* modes = dynamic_cast<QVChannelEnum*>(pChan);
    if (_materialModePopUp && modes) {
        const int value = static_cast<int>(std::llround(modes->getValueAsDouble(txmalTimeFor(*this, modes))));
        // Must come before the index is chosen: it may change the equality flag and with it the
        // rows of the menu.
        populateMaterialModePopUp();
        int index = value;
        if (!_areAllChansEqual) {
            // While the channels differ, row 0 is the title for unequal values, so no single mode
            // is shown as current.
            index = 0;
        } else if (modes->hasTags()) {
            index = -1;
            for (int i = 0; i < _materialModePopUp->numberOfItems(); ++i)
                if (ui::MenuItem* item = _materialModePopUp->itemAtIndex(i); item && item->tag() == value)
                    index = i;
        }
        _materialModePopUp->selectItemAtIndex(index);
        placeMaterialModePopUp();
    }
    QVFolderLabelController::update();
}

// Fits the pop-up to its selected title and keeps it 24 points from the row's right edge. In a row
// 400 wide, a ten-character title gives a width of 65 + 28 = 93 and an x of 400 - 93 - 24 = 283.
void TXMaterialAssignmentLabelController::placeMaterialModePopUp()
{
    if (!_materialModePopUp || !view())
        return;
    const double width = txmalTextWidth(_materialModePopUp->titleOfSelectedItem()) + kTxmalPopUpChrome;
    const ui::Rect frame = _materialModePopUp->frame();
    _materialModePopUp->setFrame(
        ui::Rect(view()->frame().width() - width - kTxmalRightGap, frame.minY(), width, frame.height()));
}

// The row takes the width of both columns before the pop-up is placed, since its position is
// measured from the row's right edge.
void TXMaterialAssignmentLabelController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    QVFolderLabelController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    if (ui::View* own = view()) {
        const ui::Rect f = own->frame();
        own->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    }
    placeMaterialModePopUp();
}

void TXMaterialAssignmentLabelController::popUpAction()
{
    auto* modes = dynamic_cast<QVChannelEnum*>(pChan);
    if (!_materialModePopUp || !modes)
        return;
    // A negative value means the unequal title, the separator or no selection; none of them names
    // a mode, so nothing is changed.
    int value = valueForIndex(_materialModePopUp->indexOfSelectedItem(), _areAllChansEqual);
    if (value < 0)
        return;
    if (modes->hasTags())
        value = modes->getTag(static_cast<std::uint32_t>(value));
    setChannelValue(static_cast<std::uint32_t>(value));
}

// Loads the preset for all facets. When the own style is in mode 0 a new material is made from it;
// in any other mode, or without a style, it is loaded into the existing materials. The folder
// takes ownership of the list, so it must not be used here after the move.
void TXMaterialAssignmentLabelController::applyPreset(const QVLibraryPresetsMapDatum* datum)
{
    std::unique_ptr<QVPasteList> list = datum ? QVLibraryModule::getObjectForPreset(datum) : nullptr;
    if (!list || !_folder)
        return;
    TXTextStyle* own = _folder->style();
    const bool makeNew =
        own && own->getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero) == 0;
    _folder->applyPresetInPasteList(std::move(list), own, kTXAllFacets, makeNew);
    if (TXMaterialAssignmentController* summary = _folder->materialAssignmentCtrl())
        summary->updateUIAfterApplyingPreset(kTXAllFacets);
}

// The unequal title and a "-" entry, which the menu turns into a separator, come first when the
// values differ. valueForIndex relies on exactly these two extra rows.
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

// Undoes the shift made by menuTitles. With unequal values, row 0 gives -1, the separator at row 1
// gives 1 - 2 = -1, and row 2 gives mode 0.
int TXMaterialAssignmentLabelController::valueForIndex(int index, bool allEqual)
{
    if (allEqual)
        return index;
    return index <= 0 ? -1 : index - 2;
}

// Any value but 0 splits a layer's material into one per facet set; 0 brings all facets back to
// one material. Both paths end in didChangeMaterial, matching the willChangeMaterial sent before
// the first layer is touched.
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
            // A layer already in mode 1 is skipped, so it does not get a second set of copies.
            if (layer->getMaterialAssignmentModeValue() == 1)
                continue;
            layer->setMaterialAssignmentModeValue(value);
            changed = true;
            const std::shared_ptr<TXTextStyle> first = layer->getStyleAtCharOffset(0);
            QVMaterialBase* front = nullptr;
            if (first) {
                // Facet assignments are bit masks, so a material serving all facets matches as
                // well as one serving only the front. The first match is the source of the copies.
                for (QVMaterialBase* material : first->getMaterials())
                    if (static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) &
                        kTXFacetFront) {
                        front = material;
                        break;
                    }
            }
            auto* factory = front ? dynamic_cast<QVMaterialFactory*>(front->getFactory()) : nullptr;
            // A layer with no front material, or whose material has no such factory, keeps the new
            // mode but gets no copies.
            if (!factory)
                continue;
            // The front is left out because material 0 keeps it. Each copy gets its facet set
            // before it is added to the layer.
            for (std::uint32_t facets : {kTXFacetFrontEdge, kTXFacetSide, kTXFacetBackEdge, kTXFacetBack}) {
                std::unique_ptr<QVMaterialBase> copy(factory->createMaterialCopy(front, 2));
                if (!copy)
                    continue;
                copy->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
                layer->addNewMaterial(copy.get());
            }
            // With the other four facet sets given to copies, material 0 is narrowed to the front
            // and becomes the selected one.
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
        // The material kept for the single mode is the first of the own style that serves the
        // primary facet selected in the folder.
        for (QVMaterialBase* material : own->getMaterials())
            if (static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) &
                _folder->primaryFacetSelection()) {
                primary = material;
                break;
            }
    }
    const int n = IndexOfMaterialFromMaterialMenu(primary, layers, own);
    // When no index is found the facet assignments stay as they are, though the mode is already 0
    // and the closing steps still run.
    if (n >= 0) {
        for (TXTextLayout* layer : layers) {
            layer->setFacetAssignmentForMaterialAtIndex(kTXAllFacets, static_cast<std::uint32_t>(n));
            layer->selectMaterialAtIndex(static_cast<std::uint32_t>(n));
        }
    }
    finishSingleMaterialChange(root);
}

// Writes only the mode value, straight to the layers, and leaves materials and facet assignments
// alone, unlike setChannelValue. Because the row's channel is bypassed, the about-to, will, did
// and changed notifications are sent by hand around the loop.
void TXMaterialAssignmentLabelController::setModeValueOfAllLayers(std::uint32_t value)
{
    if (!_folder)
        return;
    QVChannelBase* own = pChan;
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    for (TXTextLayout* layer : _folder->textLayers())
        layer->setMaterialAssignmentModeValue(value);
    didSetChannelValue();
    didChangeChannel();
    QVViewCtlrDelegate* d = delegate();
    channelChanged(own, d && own ? d->currentTimeForChannel(own) : kCMTimeZero, 0);
}

// Takes a menu row like popUpAction does, but goes on to write the mode alone, without splitting
// or merging materials.
void TXMaterialAssignmentLabelController::setMaterialAssignmentMode(int index)
{
    auto* modes = dynamic_cast<QVChannelEnum*>(pChan);
    int value = valueForIndex(index, _areAllChansEqual);
    if (!modes || value < 0)
        return;
    if (modes->hasTags())
        value = modes->getTag(static_cast<std::uint32_t>(value));
    setModeValueOfAllLayers(static_cast<std::uint32_t>(value));
}

void TXMaterialAssignmentLabelController::setUseMultipleMaterials()
{
    TXTextStyle* own = _folder ? _folder->style() : nullptr;
    if (!own)
        return;
    // Reads the channel anew at each call, so the calls before and after the write show whether
    // the own style's mode really changed.
    const auto ownMode = [own] { return own->getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero); };
    const bool wasMultiple = ownMode() == 1;
    setModeValueOfAllLayers(1);
    if (wasMultiple != (ownMode() == 1)) {
        recreateMaterialModePopUpMenu();
        update();
        if (_materialModePopUp)
            _materialModePopUp->setNeedsDisplay();
    }
    _folder->didChangeMaterialAssignmentMode();
}

// Makes one existing material serve all facets of every layer. The index is looked up before
// willChangeMaterial, so an unknown material returns without opening a change that nobody closes.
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
        // Modes 0 and 1 are the single and the per-facet mode, so material n is stored as n + 2:
        // the material at index 1 gives mode 3.
        layer->setMaterialAssignmentModeValue(static_cast<std::uint32_t>(n) + 2);
        layer->setFacetAssignmentForMaterialAtIndex(kTXAllFacets, static_cast<std::uint32_t>(n));
        layer->selectMaterialAtIndex(static_cast<std::uint32_t>(n));
    }
    finishSingleMaterialChange(root);
}

// Ends a change that willChangeMaterial began. Unused materials go first, so the folder refreshes
// against those that remain. If any were deleted, the inspector's updates are held back before
// didChangeMaterial is told of the deletion.
void TXMaterialAssignmentLabelController::finishSingleMaterialChange(TXMaterialControllerDelegate* root)
{
    const bool deleted = _folder->deleteUnusedMaterials();
    _folder->didChangeMaterialAssignmentMode();
    if (deleted && root)
        root->setInhibitUpdates(true);
    if (root)
        root->didChangeMaterial(deleted);
}
