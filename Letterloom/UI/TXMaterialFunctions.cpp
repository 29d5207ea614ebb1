/*
 * Helpers shared by the material controls of 3D text: they map channels to text layers, change
 * facet assignments, build the material, preset and add-layer menus, and render preview bitmaps. A
 * channel leads to its manipulator, from there to a text style, directly or through the material's
 * owner, and on to the style's text layer. The resulting layer sets are what the editing functions
 * loop over, style by style, so that all styles of a layer change alike. Menu items carry their
 * meaning in a command plus a tag or represented object, which the target reads when one is
 * chosen. A full reset is bracketed by calls to the inspector's delegate, if there is one.
 */
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryPresetViewCtlr.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>

#include <paneline/QVViewController.h>

#include <widgetry/WGMenu.h>
#include <paneline/YNBuildContext.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Image.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <reelbase/HostBridge.h>
#include <runtime/PropertyList.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

/// The text style behind a channel: its object, or the style that owns the
/// material the channel belongs to.
TXTextStyle* styleOfChannel(QVChannelBase* channel)
{
    // A null channel gives a null object, and both casts below then yield null, so the function
    // falls through to the null return.
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    if (auto* style = dynamic_cast<TXTextStyle*>(object))
        return style;
    // A material is not a style itself, so its owner is asked. An owner of another kind fails the
    // cast and gives null.
    if (auto* material = dynamic_cast<QVMaterialBase*>(object))
        return dynamic_cast<TXTextStyle*>(material->getOwner());
    return nullptr;
}

// Adds nothing for a channel without a style or for a style that is not in a text layer, so the
// set holds no null from here.
void addLayerOfChannel(TXTextLayoutSet& layers, QVChannelBase* channel)
{
    if (TXTextStyle* style = styleOfChannel(channel); style && style->getTextLayer())
        layers.insert(style->getTextLayer());
}


} // namespace

// Collects from the main channel and the associated ones alike. Channels of the style itself and
// channels of its materials both count, unlike in GetTextLayoutsFromMaterialChannels. Layers
// already in the set stay there.
void GetTextLayoutsFromChannels(TXTextLayoutSet& layers, QVChannelBase* channel,
                                const std::vector<QVChannelBase*>& channels)
{
    addLayerOfChannel(layers, channel);
    for (QVChannelBase* other : channels)
        addLayerOfChannel(layers, other);
}

// Finds the material's position in a style's material list, or -1 for a null or unlisted material.
// The given style is asked first; the styles of the layers are searched only when it is null or
// does not hold the material.
int IndexOfMaterialFromMaterialMenu(const QVMaterialBase* material, const TXTextLayoutSet& layers,
                                    const TXTextStyle* style)
{
    if (!material)
        return -1;
    if (style) {
        const std::uint32_t index = style->indexOfMaterial(material);
        // The style reports a missing material as an unsigned sentinel, which must be tested
        // before the cast to int, since callers get -1 for "not found".
        if (index != QVStyle::kNoMaterial)
            return static_cast<int>(index);
    }
    for (TXTextLayout* layer : layers) {
        for (const std::shared_ptr<TXTextStyle>& s : layer->getStyleList()) {
            const std::uint32_t index = s->indexOfMaterial(material);
            if (index != QVStyle::kNoMaterial)
                return static_cast<int>(index);
        }
    }
    return -1;
}

// Adds facets to the material at this index in every style of the layers. Facets it already covers
// stay: a material holding the front that is given the side ends with front and side. Compare
// SetActiveMaterial, which replaces them.
void SetExistingMaterialFacetAssignment(std::uint32_t index, const TXTextLayoutSet& layers, std::uint32_t facets)
{
    for (TXTextLayout* layer : layers) {
        for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList()) {
            // Styles may hold different numbers of materials; one too short for this index is left
            // as it is.
            if (index >= style->getNumberOfMaterials())
                continue;
            QVMaterialBase* material = style->getMaterials()[index];
            const auto held = static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
            material->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>((held | facets) & kTXAllFacets));
            // The style is told after the channel holds the new value, so that it can work from
            // the final facets.
            style->didSetFacetAssignmentForMaterial(material);
        }
        layer->selectMaterialAtIndex(index);
    }
}

// Makes facets the whole assignment of the material, dropping what it held before. An index past
// the end throws std::out_of_range rather than being skipped, so callers must check the index or
// catch.
void SetActiveMaterial(TXTextStyle& style, std::uint32_t index, std::uint32_t facets)
{
    if (index >= style.getNumberOfMaterials())
        throw std::out_of_range("SetActiveMaterial: no material at that index");
    QVMaterialBase* material = style.getMaterials()[index];
    material->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets & kTXAllFacets));
    style.didSetFacetAssignmentForMaterial(material);
}

// Null for a null object; otherwise the style's own lookup decides.
std::shared_ptr<TXTextStyle> TXTextStylePtrFromObjectManipulator(QVObjectManipulator* object)
{
    return object ? TXTextStyle::fromObjectManipulator(object) : nullptr;
}

// Builds the readable facet list used in menu titles. Bits outside the known facets are masked off
// first, so a value with only unknown bits reads as no assignment. Front plus side gives the two
// localized names joined by a comma and a space, while all facets together get one short name.
KWString StringForFacetAssignment(std::uint32_t facets)
{
    facets &= kTXAllFacets;
    if (facets == 0)
        return QVLocalizedString(KWString("Material No Facet Assignment"));
    if (facets == kTXAllFacets)
        return QVLocalizedString(KWString("Material All Facets"));
    // The order of this table is the order of the names in the text, front to back, whatever the
    // bit values are.
    static const struct {
        std::uint32_t bit;
        const char* key;
    } kNames[] = {
        {kTXFacetFront, "Material Front Facet"},     {kTXFacetFrontEdge, "Material Front Edge Facet"},
        {kTXFacetSide, "Material Side Facet"},       {kTXFacetBackEdge, "Material Back Edge Facet"},
        {kTXFacetBack, "Material Back Facet"},
    };
    KWString text;
    for (const auto& name : kNames) {
        if (!(facets & name.bit))
            continue;
        // The separator goes in only before a second or later name, so the text neither starts nor
        // ends with a comma.
        if (!text.empty())
            text += KWString(", ");
        text += QVLocalizedString(KWString(name.key));
    }
    return text;
}

// Appends one unchecked item per material, in the style's order. The title can repeat, so the
// material pointer on the item, not its text, tells the target which one was chosen.
void AddExistingMaterialsToMenu(const TXTextStyle& style, ui::Menu& menu, ui::Responder* controller, bool showFacets)
{
    for (QVMaterialBase* material : style.getMaterials()) {
        std::string title = material->getName().toUTF8();
        if (showFacets) {
            const auto facets =
                static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
            title += " (" + StringForFacetAssignment(facets).toUTF8() + ")";
        }
        auto item = std::make_shared<ui::MenuItem>(title, kTXSetExistingMaterialCommand);
        item->setState(ui::ControlState::off);
        item->setTarget(controller);
        // The item is given the plain pointer from the style's list, so the menu should not be
        // used after that material is gone.
        item->setRepresentedObject(material);
        menu.addItem(std::move(item));
    }
}

namespace {

// Fills the menu from one level of the presets and calls itself for each folder. Folders go in at
// once and presets wait in leaves, so folders come first: a preset A, a folder B and a preset C
// appear as B, A, C. Within each kind the map's order stays.
void addPresets(const QVLibraryPresetsMap& presets, ui::Menu& menu, ui::Responder* controller)
{
    std::vector<std::shared_ptr<ui::MenuItem>> leaves;
    for (const auto& [name, datum] : presets.map()) {
        auto item = std::make_shared<ui::MenuItem>(name.toUTF8(), std::string());
        item->setState(ui::ControlState::off);
        // The item points at the datum inside the map, so the map must outlive the menu and keep
        // its entries in place. The cast only drops const to fit the represented object's type.
        item->setRepresentedObject(const_cast<QVLibraryPresetsMapDatum*>(&datum));
        if (datum.submap()) {
            auto submenu = std::make_shared<ui::Menu>(name.toUTF8());
            addPresets(*datum.submap(), *submenu, controller);
            item->setSubmenu(std::move(submenu));
            menu.addItem(std::move(item));
            // A folder item ends here with neither target nor command; only the presets inside it
            // act.
            continue;
        }
        item->setTarget(controller);
        item->setCommand(kTXLoadPresetCommand);
        if (QVLibraryEntry* entry = datum.entry()) {
            bool retain = false;
            // A missing entry, icon, bitmap or converted image costs only the picture. The preset
            // is still added and can be chosen.
            if (QVLibraryIconRef icon = entry->getIconForEntry(64.0, 64.0, retain); icon && icon->bitmap) {
                ui::Image image = KWImageFromBitmap(*icon->bitmap);
                if (!image.isNull())
                    item->setImage(std::make_shared<const ui::Image>(std::move(image)));
            }
        }
        leaves.push_back(std::move(item));
    }
    for (std::shared_ptr<ui::MenuItem>& leaf : leaves)
        menu.addItem(std::move(leaf));
}

} // namespace

// Turns icon creation on in the shared preference manager while the menu is built, then puts the
// earlier setting back. Building asks entries for their icons, so the switch has to come before
// addPresets.
void AddMaterialPresetsToMenu(const QVLibraryPresetsMap& presets, ui::Menu& menu, ui::Responder* controller)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const bool created = preferences->getLibraryCreateIcons();
    preferences->setLibraryCreateIcons(true);
    try {
        addPresets(presets, menu, controller);
    } catch (...) {
        // The setting is shared by the whole application, so it is restored on the exception path
        // too, before the exception goes on to the caller.
        preferences->setLibraryCreateIcons(created);
        throw;
    }
    preferences->setLibraryCreateIcons(created);
}

// Renders a node to an 8-bit RGBA bitmap that keeps its proportions within a square of side box.
// Returns null for a null node, a box that is not positive, an empty boundary or a failed render,
// so callers must test the result.
std::shared_ptr<KWBitmap> RenderNodeFittedInto(QVRenderNode* node, double box, bool enlarge, const CMTime& time,
                                               bool cpu, const KWColorSpaceHandle& output)
{
    if (!node || !(box > 0))
        return {};
    GLRenderer renderer;
    QVRenderState state;
    QVRenderParams params;
    // The negative size marks "no boundary": if the node leaves the rectangle untouched, the test
    // below rejects it instead of dividing by a meaningless size.
    KWRect<double> boundary(0, 0, -1, -1);
    node->getBoundary(&boundary, state);
    // A node without a boundary has nothing to show (and no scale).
    if (!(boundary.width > 0) || !(boundary.height > 0))
        return {};

    params.setState(state);
    params.setTime(time);
    params.state.useNodeBounds = true;
    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    params.setDepth(8);
    params.setNumChannels(4);
    params.setImagePixelFormat(KWPixelFormat::kRGBA8);
    SetPreviewRenderQuality(params);
    if (cpu) {
        // The technology is copied, changed and set back, so the sharp-text choice just made by
        // SetPreviewRenderQuality is kept.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(true);
        params.setRenderingTechnology(technology);
    }
    params.setWorkingColorSpace(node->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(node->getBlendingGamma()));
    if (output)
        params.setOutputColorSpace(output);

    // The smaller ratio wins so that both sides fit. A 256 by 64 node in a box of 64 has ratios
    // 0.25 and 1, giving 64 by 16. Without enlarge the extra 1.0 caps the scale: a 32 by 16 node
    // stays that size, while with enlarge it becomes 64 by 32.
    const double s = enlarge ? std::min(box / boundary.width, box / boundary.height)
                             : std::min({box / boundary.width, box / boundary.height, 1.0});
    params.setResolution(KWVector2<double>(s, s));
    // Rounding up keeps a partly covered last column or row, and gives a very thin node at least
    // one pixel where truncation would give none.
    const int width = static_cast<int>(std::ceil(boundary.width * s));
    const int height = static_cast<int>(std::ceil(boundary.height * s));
    if (width <= 0 || height <= 0)
        return {};
    params.setROI(KWRect<int>(0, 0, width, height));
    params.setWidth(width);
    params.setHeight(height);
    params.clearHashes();

    if (renderer.render(node, params) != GLRenderer::kSucceeded)
        return {};
    // Only a bitmap image can be handed on; a render that succeeds with no image or another image
    // type still ends in null.
    const std::shared_ptr<KWImage>& image = params.getRenderedImage();
    if (!image || image->getAttributes().imageType != KWImageAttributes::kImageTypeBitmap)
        return {};
    std::shared_ptr<KWBitmap> bitmap = image->toBitmap();
    if (!bitmap)
        return {};
    clampToAlpha(*bitmap);
    return bitmap;
}

// Quality settings common to previews. They change only the parameters named here, so the caller's
// size, time and colour settings stay, and it can be called before or after those are set.
void SetPreviewRenderQuality(QVRenderParams& params)
{
    params.setTextRenderQuality(static_cast<QVTextQuality>(6));
    params.setDoHighQualityResampling(true);
    params.setDoShapeAntialiasing(true);
    params.setDo3DIntersectionAntialiasing(false);
    VxRenderingTechnology technology = params.getRenderingTechnology();
    technology.setSharpText(false);
    params.setRenderingTechnology(technology);
}

bool LoadPasteboardIntoChannel(rt::Pasteboard& board, QVChannelBase* channel)
{
    return LoadPasteboardIntoChan(board, channel);
}

// Never enlarges: with size 64, a node 32 units wide is drawn 32 pixels wide. A size of zero or
// less gives null without rendering.
std::shared_ptr<KWBitmap> MakeMaterialPreviewImage(QVRenderNode* node, int size, const CMTime& time)
{
    return size > 0 ? RenderNodeFittedInto(node, size, false, time) : nullptr;
}

void SetUIOfBrickHeaderPopUp(WGPopUpButton& popUp, YNBuildContext*)
{
    // A heading's pop-up: small, in the inspector's 11-point font, its title
    // against the right end and no bezel. Its owner keeps it at the row's
    // right end as the row resizes (the kit's views have no margins that
    // follow their superview).
    WGPopUpButtonCell& cell = popUp.cell();
    cell.setControlSize(WGControlSize::small);
    cell.setFont(YNBuildContext::inspectorFont11Regular());
    cell.setAlignment(ui::TextAlignment::right);
    cell.setBordered(false);
}

// Notifies the main canvas of the document's first project window. Does nothing when the scene,
// its document, the window or the canvas is absent.
void PostMaterialSelectionToMainCanvas(QVScene* scene)
{
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document || !document->getObjCDocument())
        return;
    const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    // The empty test must come first, because front() on an empty vector is undefined.
    if (QVCanvasModule* canvas = windows.empty() ? nullptr : windows.front()->mainCanvasModule())
        canvas->postNotification(0x20, false);
}

// The search starts at the controller itself, so one that implements the protocol is its own
// answer. Null in gives null out.
TXMaterialControllerDelegate* TextInspectorController(QVViewController* controller)
{
    return controller ? TXMaterialControllerDelegate::find(controller) : nullptr;
}

// Counts only channels that belong to a material. A channel whose object is the text style itself
// is passed over here, although GetTextLayoutsFromChannels accepts it.
void GetTextLayoutsFromMaterialChannels(TXTextLayoutSet& layers, QVChannelBase* channel,
                                        const std::vector<QVChannelBase*>& channels)
{
    auto add = [&layers](QVChannelBase* c) {
        auto* material = c ? dynamic_cast<QVMaterialBase*>(c->getObjectManipulator()) : nullptr;
        auto* style = material ? dynamic_cast<TXTextStyle*>(material->getOwner()) : nullptr;
        if (style && style->getTextLayer())
            layers.insert(style->getTextLayer());
    };
    add(channel);
    for (QVChannelBase* other : channels)
        add(other);
}

// Gives the facets of the last selected material, but only while the assignment mode is 1 and
// those facets are not zero. In other modes, or with nothing selected, the answer is the front
// facet, so the result is usable as a facet mask either way.
std::uint32_t FacetSelectionForStyle(const TXTextStyle& style)
{
    const std::vector<QVMaterialBase*> selected = style.selectedMaterials();
    const std::uint32_t facets =
        selected.empty() ? 0u
                         : static_cast<std::uint32_t>(selected.back()->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
    const int mode = style.getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero);
    return mode == 1 && facets != 0 ? facets : kTXFacetFront;
}

// Selects, in each style, the first material that covers at least one of the given facets; the
// assignments themselves are only read. With facets zero nothing matches and the selections stay.
// Null styles are allowed in the list.
void SetFacetAssignmentInStyles(std::uint32_t facets, const std::vector<TXTextStyle*>& styles)
{
    for (TXTextStyle* style : styles) {
        if (!style)
            continue;
        for (QVMaterialBase* material : style->getMaterials()) {
            const auto held = static_cast<std::uint32_t>(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
            if (held & facets) {
                style->selectMaterial(material);
                break;
            }
        }
    }
}

// Starts from the localized default name and walks the list once, moving to the next numbered name
// whenever a material already has the current candidate. With no materials, or none so named, the
// plain default name is returned. Null entries are ignored.
KWString NewMaterialName(const std::vector<QVMaterialBase*>& materials)
{
    const KWString base = QVLocalizedString(KWString("Material Default Name"));
    const std::string format = QVLocalizedString(KWString("Material Default Name Format")).toUTF8();
    KWString candidate = base;
    int n = 0;
    for (const QVMaterialBase* material : materials) {
        if (material && material->getName() == candidate) {
            ++n;
            // The format is our own string table's: a name and one number.
            const std::size_t at = format.find("%d");
            // The number replaces the two characters of the placeholder: a format "X %d" with n at
            // 2 gives "X 2". A translation lacking the placeholder gets the number appended after
            // a space.
            candidate = at == std::string::npos
                            ? KWString(format + " " + std::to_string(n))
                            : KWString(format.substr(0, at) + std::to_string(n) + format.substr(at + 2));
        }
    }
    return candidate;
}

// Replaces all materials of each layer by one new default material that covers every facet and is
// selected. The order matters: old materials go first, then each style gets its new one, then the
// shared sequence identifier is set, and only then is index 0 assigned and selected.
void ResetChannelWithTextLayoutUndo(TXMaterialControllerDelegate* delegate, const TXTextLayoutSet& layers)
{
    // Announced before the first deletion, so the inspector hears of the change while the old
    // materials are still in place. Without a delegate the layers are reset with no announcement.
    if (delegate)
        delegate->willChangeMaterial();
    for (TXTextLayout* layer : layers) {
        const std::shared_ptr<TXTextStyle> first = layer->getStyleAtCharOffset(0);
        // The count is read once, before deleting, because the list shrinks during the loop. With
        // three materials, index 0 is deleted three times, each deletion moving the next one to
        // the front.
        const std::size_t count = first ? first->getNumberOfMaterials() : 0;
        for (std::size_t i = 0; i < count; ++i)
            layer->deleteMaterialAtIndex(0, true);
        for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList()) {
            QVMaterialBase* material = QVLayeredMaterial_Factory::getInstance()->createMaterial(
                QVLocalizedString(KWString("Material Default Name")), QVChannelBase::nextID());
            // A style whose material could not be made is left without one, which is why the steps
            // below check the number of materials again.
            if (!material)
                continue;
            style->addMaterial(material);
            style->registerMaterial(material);
            style->selectMaterial(material);
        }
        // One sequence identifier for the new material, the same in every
        // style, and its channel sets where the layer keeps them.
        const std::shared_ptr<TXTextStyle>& reference = layer->getReferenceStyleForMaterials();
        if (reference && reference->getNumberOfMaterials() > 0) {
            // Fetched once per layer, outside the style loop; asking again for each style could
            // give the styles different identifiers for what is one material to the layer.
            const auto id = static_cast<double>(NextAvailableMaterialSequenceID(layer->getSequenceChannels()));
            for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList()) {
                if (style->getNumberOfMaterials() == 0)
                    continue;
                QVChannelUint32& sequenceID = style->getMaterials().back()->sequenceIDChannel();
                sequenceID.setValueAndIgnoreRecordOption(kCMTimeZero, id);
                // The identifier also becomes the channel's default, so the channel counts as
                // being at its default value.
                sequenceID.setDefaultToCurrentValue();
            }
            QVMaterialBase* last = reference->getMaterials().back();
            // Position of the new material in the reference style: the last one, so 0 when it is
            // the only one.
            const auto index = static_cast<std::uint32_t>(reference->getNumberOfMaterials() - 1);
            layer->getSequenceChannels().addMaterialChannels(last, index);
            layer->addMaterialToSequenceBehaviors(last, index);
        }
        layer->setMaterialAssignmentModeValue(0);
        layer->setFacetAssignmentForMaterialAtIndex(kTXAllFacets, 0);
        layer->selectMaterialAtIndex(0);
    }
    if (delegate) {
        delegate->setInhibitUpdates(true);
        delegate->didChangeMaterial(true);
    }
}

namespace {

// Cuts a localized list at its semicolons and keeps empty entries, since positions matter to the
// callers: "A;;B" gives three entries, "A;" gives two with an empty last one, and an empty string
// gives one empty entry.
std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(';', start);
        entries.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return entries;
}

// Adds one item per entry, tagged with base plus its position in the list. Separators and the
// skipped entry still use up a position, so for "A;-;B" the tags are base and base + 2. This keeps
// a tag equal to the type's place in the list even when an item is left out.
void addTypeItems(ui::Menu& menu, const std::vector<std::string>& entries, long base, ui::Responder* target,
                  long skipped = -1)
{
    for (std::size_t p = 0; p < entries.size(); ++p) {
        if (entries[p] == "-") {
            menu.addItem(ui::MenuItem::separator());
            continue;
        }
        if (static_cast<long>(p) == skipped)
            continue;
        auto item = std::make_shared<ui::MenuItem>(entries[p], kTXAddLayerCommand);
        item->setTarget(target);
        item->setTag(base + static_cast<long>(p));
        menu.addItem(std::move(item));
    }
}

// An item that only opens its submenu; it has an empty command and no target.
std::shared_ptr<ui::MenuItem> holder(const char* key, std::shared_ptr<ui::Menu> submenu)
{
    auto item = std::make_shared<ui::MenuItem>(QVLocalizedString(KWString(key)).toUTF8(), std::string());
    item->setSubmenu(std::move(submenu));
    return item;
}

} // namespace

// Builds one submenu per layer kind plus a single emit item, all sending the same command to
// target. Each kind has its own tag base, so the tag alone tells both kind and type. The target
// should outlive the menu's use.
std::shared_ptr<ui::Menu> MakeAddLayerMenu(ui::Responder* target)
{
    auto menu = std::make_shared<WGMenu>();
    menu->setAutoenablesItems(false);
    auto listOf = [](const char* key) { return splitList(QVLocalizedString(KWString(key)).toUTF8()); };

    auto substance = std::make_shared<WGMenu>();
    addTypeItems(*substance, listOf("Material Substance Selection Enum"), kTXAddSubstanceLayerTag, target);
    menu->addItem(holder("Material Inspector Add Substance Layer", substance));

    const std::string paintTitle = QVLocalizedString(KWString("Material Inspector Add Paint Layer")).toUTF8();
    auto paint = std::make_shared<WGMenu>(paintTitle);
    addTypeItems(*paint, listOf("Material Paint Selection Enum"), kTXAddPaintLayerTag, target);
    menu->addItem(holder("Material Inspector Add Paint Layer", paint));

    const std::string finishTitle = QVLocalizedString(KWString("Material Inspector Add Finish Layer")).toUTF8();
    auto finish = std::make_shared<WGMenu>(finishTitle);
    std::vector<std::string> finishes;
    const rt::PropertyList descriptions = QVGetFinishLayerDescriptions();
    if (descriptions.isArray()) {
        for (const rt::PropertyList& description : descriptions.array()) {
            const rt::PropertyList name = description.valueForKey("ui name");
            // A description without a usable name still adds an entry, an empty one, so that later
            // finishes keep the tag matching their position in the descriptions.
            finishes.push_back(name.isString() ? QVLocalizedString(KWString(name.string())).toUTF8() : std::string());
        }
    }
    addTypeItems(*finish, finishes, kTXAddFinishLayerTag, target);
    menu->addItem(holder("Material Inspector Add Finish Layer", finish));

    const std::string distressTitle = QVLocalizedString(KWString("Material Inspector Add Distress Layer")).toUTF8();
    auto distress = std::make_shared<WGMenu>(distressTitle);
    // Entry 8 (custom bumps) is left out inside a host editing application,
    // which brings its own media.
    addTypeItems(*distress, listOf("Material Distress Selection Enum"), kTXAddDistressLayerTag, target,
                 theApp && theApp->hosted ? 8 : -1);
    menu->addItem(holder("Material Inspector Add Distress Layer", distress));

    auto emit = std::make_shared<ui::MenuItem>(QVLocalizedString(KWString("Material Inspector Add Emit Layer")).toUTF8(),
                                               kTXAddLayerCommand);
    emit->setTarget(target);
    emit->setTag(kTXAddEmitLayerTag);
    menu->addItem(std::move(emit));
    return menu;
}

// Pops the add-layer menu up at the button's lower left corner. A button that is in no window gets
// the menu built and returned, but not shown.
std::shared_ptr<ui::Menu> AddLayerButtonAction(ui::View& button, ui::Responder* target)
{
    std::shared_ptr<ui::Menu> menu = MakeAddLayerMenu(target);
    ui::Window* window = button.window();
    if (!window)
        return menu;
    const ui::Rect b = button.bounds();
    // The lower edge is at the largest y in a flipped view and at the smallest otherwise: for
    // bounds 40 by 20 at the origin, the corner is (0, 20) or (0, 0).
    const ui::Point corner = button.convertToWindow(ui::Point{b.minX(), button.isFlipped() ? b.maxY() : b.minY()});
    window->application().backend().popUpContextMenu(menu, *window, corner);
    return menu;
}

// Null unless a scene is given and the application runs inside a host.
std::shared_ptr<RBPlexaEffect> TXPlexaEffectOfScene(QVScene* scene)
{
    if (!scene || !(theApp && theApp->hosted))
        return nullptr;
    // A hosted scene's root channel lies in the effect's folder.
    return HostBridge::current()->plexaEffectFor(scene->getRootChannel()->getParent());
}

