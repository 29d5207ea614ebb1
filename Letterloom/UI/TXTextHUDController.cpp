/*
 * Builds the text HUD's rows and keeps them pointed at the styles of the selected characters.
 * TXTextHUDController creates a TXTextHUDViewControllerGroup as root and fills it with rows from
 * the first layer, storing some row pointers in the group for later. Edits in the rows come back
 * through the Forwarder: aboutToChangeChannel opens a capture, splits style runs at the selection
 * and repoints the rows before the value changes, and channelChanged closes the capture. Selection
 * and undo notifications make the group gather styles again. Two smaller controllers serve
 * sequence and scroll behaviors.
 */
#include <Letterloom/UI/TXTextHUDController.h>

#include <Letterloom/UI/TXGlyphToolHUDController.h>
#include <Letterloom/UI/TXStylePreviewController.h>
#include <Letterloom/TXChannelFont.h>

#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXAlignmentColorController.h>
#include <Letterloom/UI/TXFontFamilyPopUpController.h>
#include <Letterloom/UI/TXSequenceBHController.h>

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayoutUndo.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/UI/TXSetCurrentTimeDateController.h>
#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <ui/View.h>

#include <algorithm>
#include <cmath>

namespace {

// Uses the document's first project window. A null document, a document without its window-side
// object or an empty window list gives null, which callers treat as no canvas.
QVCanvasModule* textHUDCanvasOf(QVDocument* document)
{
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return nullptr;
    const auto windows = QVProjectWindowController::controllersOfDocument(window);
    return windows.empty() ? nullptr : windows.front()->mainCanvasModule();
}

/// Glyph mode: the glyph control is current and the text tool is not.
bool textHUDGlyphMode(QVDocument* document)
{
    QVCanvasModule* canvas = textHUDCanvasOf(document);
    if (!canvas || canvas->getCurrentOSCClass() != QVTextInspectorController::kGlyphOSCClassID)
        return false;
    const QVTool* tool = canvas->getCurrentTool();
    return !tool || tool->getClassID() != QVTextInspectorController::kTextToolClassID;
}

// A channel may be owned by the layer or by one of its styles, and both owners lead to the layer
// here. A null channel or another owner gives null.
TXTextLayout* textHUDLayerOf(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    if (auto* layer = dynamic_cast<TXTextLayout*>(object))
        return layer;
    auto* style = dynamic_cast<TXTextStyle*>(object);
    return style ? style->getTextLayer() : nullptr;
}

// Compares class IDs, so a subclass with its own factory does not match, where a dynamic_cast
// would accept it.
bool textHUDFactoryIs(const QVObjectManipulator* object, const KWUUID& id)
{
    return object && object->getFactory() && object->getFactory()->getClassID() == id;
}

/// A channel of the layer's blending folder.
QVChannelBase* textHUDBlendingChannel(TXTextLayout& layer, std::uint32_t id)
{
    // The folder is found as the parent of the opacity channel, so a layer that is no QVElement,
    // or an opacity channel without a parent, gives null.
    auto* element = dynamic_cast<QVElement*>(&layer);
    QVChannelBase* opacity = element ? static_cast<QVChannelBase*>(&element->getOpacityChannel()) : nullptr;
    QVChannelFolder* blending = opacity ? opacity->getParent() : nullptr;
    return blending ? blending->getChildWithID(id) : nullptr;
}

} // namespace

// For 3D text, searches the selected layered materials in order and their enabled layers from
// index 0, and returns the first HUD colour of the expected type. If layer 0 is disabled, layer 1
// has no such colour and layer 2 has one, layer 2 supplies it. Flat text, or a search without
// result, falls back to the face colour; a null style gives null.
QVChannelColorNoAlpha* ColorChannelForStyle(const std::shared_ptr<TXTextStyle>& style)
{
    if (!style)
        return nullptr;
    TXTextLayout* layer = style->getTextLayer();
    if (layer && layer->is3D())
        for (QVMaterialBase* material : style->getMaterials()) {
            auto* layered = dynamic_cast<QVLayeredMaterial*>(material);
            if (!layered || !material->isSelected())
                continue;
            // The first enabled layer of any kind that has a colour for the
            // HUD: a substance, paint, finish or emissive layer.
            for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i) {
                auto* layer = dynamic_cast<QVMaterialLayerBase*>(layered->getLayer(i));
                if (!layer || !layer->isEnabled())
                    continue;
                if (auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(layer->getColorChannelForHUD()))
                    return colour;
            }
        }
    return style->getColorChannel(TXTextStyle::kFace);
}

// --- The rows' root -----------------------------------------------------------------------------------

/// Hands the rows' edits to the group's hooks.
class TXTextHUDViewControllerGroup::Forwarder final : public QVViewCtlrRoot::Supervisor {
public:
    explicit Forwarder(TXTextHUDViewControllerGroup& owner) : _owner(owner) {}
    void aboutToChangeChannel(QVChannelBase* channel, QVViewControllerGroup*) override
    {
        _owner.aboutToChangeChannel(channel, false);
    }
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup*, const CMTime& time,
                        std::uint32_t qualifiers) override
    {
        _owner.channelChanged(channel, time, qualifiers);
    }

private:
    TXTextHUDViewControllerGroup& _owner;
};

TXTextHUDViewControllerGroup::TXTextHUDViewControllerGroup(YNBuildContext* context)
    : QVViewCtlrRoot(nullptr, context), _forwarder(std::make_unique<Forwarder>(*this))
{
    setSupervisor(_forwarder.get());
    // Posts made by this group arrive here too; textSelectionChanged drops them by their sender.
    _selectionObserver = rt::NotificationCenter::defaultCenter().addObserver(
        QVTextInspectorController::kTextSelectionChangedNotification, nullptr,
        [this](const rt::Notification& notification) { textSelectionChanged(notification); });
    _undoObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyTextUndo, nullptr, [this](const rt::Notification&) { reassociate(); });
}

TXTextHUDViewControllerGroup::~TXTextHUDViewControllerGroup()
{
    // Both callbacks capture this, so they must go before the object does.
    rt::NotificationCenter::defaultCenter().removeObserver(_selectionObserver);
    rt::NotificationCenter::defaultCenter().removeObserver(_undoObserver);
    endCapture();
    // The base is destroyed after _forwarder, so it must not keep the pointer.
    setSupervisor(nullptr);
}

TXTextLayout* TXTextHUDViewControllerGroup::ownText() const
{
    return channel() ? dynamic_cast<TXTextLayout*>(channel()->getObjectManipulator()) : nullptr;
}

QVDocument* TXTextHUDViewControllerGroup::document()
{
    if (QVDocument* d = QVYtViewCtlrDelegate::documentFromCtlr(this))
        return d;
    TXTextLayout* layer = ownText();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

bool TXTextHUDViewControllerGroup::useGlyphTool() { return textHUDGlyphMode(document()); }

void TXTextHUDViewControllerGroup::stylesOf(TXTextLayout& layer, std::vector<std::shared_ptr<TXTextStyle>>& out)
{
    QVTextInspectorController::collectStyles(layer, useGlyphTool(), out);
}

void TXTextHUDViewControllerGroup::startCapture(QVChannelBase* channel, QVScene* scene) { _capture.start(channel, scene); }

void TXTextHUDViewControllerGroup::endCapture() { _capture.end(); }

// Prepares an edit before the value is written: capture, dirty mark, render abort, then style
// runs. The early returns after the abort skip just the run splitting, so an edit with a bare
// caret has gone through the earlier steps and reaches the styles already associated.
void TXTextHUDViewControllerGroup::aboutToChangeChannel(QVChannelBase* channel, bool)
{
    QVViewCtlrRoot::aboutToChangeChannel(channel);
    if (!channel)
        return;
    TXTextLayout* own = ownText();
    // If several channels are announced before channelChanged runs, the first opens the capture
    // and the rest join it.
    if (!_capture.isOpen() && own)
        startCapture(channel, own->getScene());
    QVObjectManipulator* object = channel->getObjectManipulator();
    if (!object)
        return;
    object->dirty();
    TXTextLayout* layer = textHUDLayerOf(channel);
    if (QVScene* scene = layer ? layer->getScene() : nullptr)
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
    if (!layer || layer->getSelectionStart() == layer->getSelectionEnd())
        return;
    QVDocument* doc = document();
    if (!doc)
        return;
    // A document with a window object needs the text tool to be current for splitting; one without
    // it skips the test and goes on.
    if (doc->getObjCDocument()) {
        QVCanvasModule* canvas = textHUDCanvasOf(doc);
        const QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
        if (!tool || tool->getClassID() != QVTextInspectorController::kTextToolClassID)
            return;
    }
    // Every selected layer, not only the one of the channel: the edit
    // reaches the selected characters of each.
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    for (QVObjectManipulator* each : _textList) {
        auto* text = dynamic_cast<TXTextLayout*>(each);
        if (!text)
            continue;
        // A generator's text is treated as one piece, so its selection is widened to the full
        // length before the range is read.
        if (text->isTextGenerator())
            text->setSelection(0, text->getLength());
        const TXSelectionRange& selection = text->getSelectionRange();
        // min and max put the ends in order whichever way the selection was made. Ends 4 and 9
        // give location 4 and length 5, covering characters 4 to 8.
        const KWRange range{selection.min(), selection.max() - selection.min()};
        if (range.length > 0)
            text->splitStyleRunsInRange(range);
        // Must follow the split: styles gathered earlier would belong to runs that may reach past
        // the selection, and the edit would spread to the unselected characters in them.
        stylesOf(*text, styles);
    }
    setAssociatedStyles(styles);
    // Sent with this as sender so that other listeners can update while the group's own handler
    // ignores it.
    rt::NotificationCenter::defaultCenter().post(QVTextInspectorController::kTextSelectionChangedNotification, this);
}

void TXTextHUDViewControllerGroup::channelChanged(QVChannelBase*, const CMTime&, std::uint32_t)
{
    // Closes the capture that aboutToChangeChannel opened, so the next edit starts a new one.
    endCapture();
    if (TXTextLayout* own = ownText())
        own->setRecomputeGlyphPositions();
}

// Points the style rows at one style: isAdd false replaces what they held, true adds to it.
// _styles follows the same rule and shares ownership of the associated styles. Starting from {X},
// a reset with A leaves {A}, and adding B then gives {A, B}.
void TXTextHUDViewControllerGroup::addOrResetAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool isAdd)
{
    if (!style)
        return;
    TXTextLayout* layer = style->getTextLayer();
    if (!isAdd && layer)
        repointChannel(layer->getRootChannel(), false);
    // Held to the end of the method, over the row changes and _styles alike. A style without a
    // layer has no mutex to take, and the lock stays empty.
    std::unique_lock<QVLockingGroupMutex> lock;
    if (layer)
        lock = std::unique_lock<QVLockingGroupMutex>(layer->getGroupMutex());
    // Rows are optional: one that was not built, or a channel the style lacks, is skipped.
    auto point = [&](QVViewController* row, QVChannelBase* channel) {
        if (row && channel)
            row->addOrResetAssociatedChannel(channel, isAdd, true, true);
    };
    point(_presetCtrl, TXChannelWithID(style->getRootChannel(), TXTextStyle::kStylePreviewID));
    point(_fontCtrl, &style->getFontChannel());
    point(_sizeCtrl, &style->getSizeChannel());
    point(_trackingCtrl, &style->getTrackingChannel());
    if (_alignmentCtrl)
        _alignmentCtrl->addOrResetAssociatedColorChannel(ColorChannelForStyle(style), isAdd, true);
    point(_extrusionDepthCtrl, &style->getExtrusionProperties().getDepthChannel());
    if (!isAdd) {
        // Must be called while the old styles are still held, before the clear below can release
        // the last reference.
        for (const std::shared_ptr<TXTextStyle>& held : _styles)
            held->setNoAbort();
        _styles.clear();
    }
    _styles.push_back(style);
}

void TXTextHUDViewControllerGroup::setAssociatedStyles(const std::vector<std::shared_ptr<TXTextStyle>>& styles)
{
    // The first style resets the rows and the later ones add to it, so an edit reaches the whole
    // list. An empty list makes no reset and leaves the rows on their former styles.
    bool first = true;
    for (const std::shared_ptr<TXTextStyle>& style : styles) {
        addOrResetAssociatedStyle(style, !first);
        first = false;
    }
}

void TXTextHUDViewControllerGroup::updateLineSpacingController(const std::vector<QVObjectManipulator*>& objects)
{
    std::vector<QVChannelDouble*> channels;
    for (QVObjectManipulator* object : objects) {
        auto* layer = dynamic_cast<TXTextLayout*>(object);
        // One object that is not a text layer ends the update with the row unchanged, even if
        // earlier layers gave channels.
        if (!layer)
            return;
        layer->getLineSpacingChannels(&channels);
    }
    setAssociatedLineSpacingChannels(channels);
}

void TXTextHUDViewControllerGroup::setAssociatedLineSpacingChannels(const std::vector<QVChannelDouble*>& channels)
{
    if (!_lineSpacingCtrl)
        return;
    bool first = true;
    for (QVChannelDouble* channel : channels) {
        _lineSpacingCtrl->addOrResetAssociatedChannel(static_cast<QVChannelBase*>(channel), !first, true, true);
        first = false;
    }
}

void TXTextHUDViewControllerGroup::updateFor3D(bool is3D)
{
    if (!_extrusionDepthCtrl)
        return;
    if (is3D)
        _extrusionDepthCtrl->enable();
    else
        _extrusionDepthCtrl->disable();
}

void TXTextHUDViewControllerGroup::updateHideShowState()
{
    TXStylePreviewController::runHideShowPassShowingRow(_presetCtrl, [this] { QVViewCtlrRoot::updateHideShowState(); });
}

void TXTextHUDViewControllerGroup::notify(std::uint32_t flags)
{
    QVViewCtlrRoot::notify(flags);
    // Either bit is enough: 0x200004 passes the mask 0x280000, 0x4 does not.
    if (flags & (0x200000 | 0x80000))
        reassociate();
}

void TXTextHUDViewControllerGroup::reassociate()
{
    TXTextLayout* own = ownText();
    if (!own)
        return;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    // The own layer goes first, so its styles lead the list and the first of them resets the rows
    // in setAssociatedStyles.
    std::vector<QVObjectManipulator*> objects{own};
    stylesOf(*own, styles);
    for (QVChannelBase* other : associatedChannelList()) {
        QVObjectManipulator* object = other ? other->getObjectManipulator() : nullptr;
        if (!object)
            continue;
        // Objects of other kinds are listed too, and then updateLineSpacingController leaves its
        // row alone.
        objects.push_back(object);
        if (auto* layer = dynamic_cast<TXTextLayout*>(object))
            stylesOf(*layer, styles);
    }
    updateFor3D(own->is3D());
    setAssociatedStyles(styles);
    updateLineSpacingController(objects);
    update();
}

void TXTextHUDViewControllerGroup::textSelectionChanged(const rt::Notification& notification)
{
    // aboutToChangeChannel has just associated the styles of the whole text list; going on would
    // replace them with those of the own layer.
    if (notification.object == this)
        return;
    TXTextLayout* own = ownText();
    if (!own)
        return;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    stylesOf(*own, styles);
    setAssociatedStyles(styles);
    update();
}

// --- The text HUD -----------------------------------------------------------------------------------

TXTextHUDController::TXTextHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

TXTextHUDController::~TXTextHUDController()
{
    // These point to rows the view controller owns, so they are cleared, not deleted.
    _opacityCtrl = nullptr;
    _blendingCtrl = nullptr;
}

QVChannelBase* TXTextHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* layer = dynamic_cast<TXTextLayout*>(object);
    return layer ? layer->getRootChannel() : nullptr;
}

TXTextHUDViewControllerGroup* TXTextHUDController::group() const
{
    return dynamic_cast<TXTextHUDViewControllerGroup*>(_pViewController.get());
}

std::unique_ptr<QVViewCtlrRoot> TXTextHUDController::makeRootController(YNBuildContext* context)
{
    return std::make_unique<TXTextHUDViewControllerGroup>(context);
}

std::shared_ptr<ui::View> TXTextHUDController::loadView()
{
    // The font pop-up's pictures are wanted soon: the cache is built in the
    // background (the pop-up waits for it).
    TXFontFamilyPopUpController::startTextImageCacheBuild();
    return QVAutoHUDController::loadView();
}

bool TXTextHUDController::useGlyphTool() { return textHUDGlyphMode(document()); }

void TXTextHUDController::notify(std::uint32_t flags)
{
    // Drops the whole notification if the bit is set, other bits included: 0x80004 stops here, 0x4
    // goes on to the base.
    if (flags & 0x80000)
        return;
    QVAutoHUDController::notify(flags);
}

// Rows come from the first object's layer; the other text layers are then associated with them, so
// that one row can edit several layers. Nothing is built if the list is empty or the first object
// is no text layer.
void TXTextHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                                                YNBuildContext& context)
{
    auto* layer = objects.empty() ? nullptr : dynamic_cast<TXTextLayout*>(objects.front());
    auto* group = dynamic_cast<TXTextHUDViewControllerGroup*>(&root);
    if (!layer || !group)
        return;
    group->repointChannel(layer->getRootChannel(), false);
    group->setTextList(objects);
    std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion();
    // The context belongs to the caller, so the setting is saved here and put back on the last
    // line; a return added in between would lose it.
    const bool indicator = context.shouldDisplayAnimIndicator();
    context.setShouldDisplayAnimIndicator(false);
    auto row = [&](QVChannelBase* channel) -> QVViewController* {
        if (!channel)
            return nullptr;
        // augmentUIWithChan may add no controller for a channel, so the count tells. Four before
        // and four after gives null; five after gives the new last one.
        const std::size_t before = group->controllers().size();
        group->augmentUIWithChan(channel, &context);
        return group->controllers().size() == before ? nullptr : group->controllers().back().get();
    };
    _opacityCtrl = row(textHUDBlendingChannel(*layer, QVElement::kOpacityID));
    _blendingCtrl = row(textHUDBlendingChannel(*layer, QVElement::kBlendModeID));
    // Without a style for insertion, the preset, font, alignment, size and tracking rows are not
    // built.
    if (style) {
        if (QVChannelBase* preview = TXChannelWithID(style->getRootChannel(), TXTextStyle::kStylePreviewID)) {
            auto presets = std::make_unique<TXStylePreviewController>(preview, &context, true);
            // Kept before the move, which empties presets; the group owns the controller and
            // addOrResetAssociatedStyle uses this pointer.
            group->_presetCtrl = presets.get();
            group->addController(std::move(presets), true);
        }
        group->_fontCtrl = row(&style->getFontChannel());
        auto alignment = std::make_unique<TXAlignmentColorController>(&layer->getAlignmentCompound(),
                                                                      ColorChannelForStyle(style), &context);
        group->_alignmentCtrl = alignment.get();
        group->addController(std::move(alignment), true);
        group->_sizeCtrl = row(&style->getSizeChannel());
        group->_trackingCtrl = row(&style->getTrackingChannel());
    }
    group->_lineSpacingCtrl = row(layer->getLineSpacingChannel());
    if (style)
        group->_extrusionDepthCtrl = row(&style->getExtrusionProperties().getDepthChannel());
    // The generator's own rows, by exact kind.
    QVChannelBase* root0 = layer->getRootChannel();
    QVViewController* setCurrentTimeCtrl = nullptr;
    auto rows = [&](std::initializer_list<std::uint32_t> ids) {
        for (std::uint32_t id : ids)
            row(TXChannelWithID(root0, id));
    };
    if (textHUDFactoryIs(layer, TXNumberGenerator::kFactoryID))
        rows({TXNumberGenerator::kStyleID, TXNumberGenerator::kPrecisionID, TXNumberGenerator::kMinimumDigitsID});
    else if (textHUDFactoryIs(layer, TXTimecodeGenerator::kFactoryID))
        rows({TXTimecodeGenerator::kCurrentTimecodeID, TXTimecodeGenerator::kFormatID,
              TXTimecodeGenerator::kTimecodeBaseID});
    else if (textHUDFactoryIs(layer, TXTimeDateGenerator::kFactoryID)) {
        auto now = std::make_unique<TXSetCurrentTimeDateController>(layer, &context);
        setCurrentTimeCtrl = now.get();
        group->addController(std::move(now), true);
        rows({TXTimeDateGenerator::kUnitsID, TXTimeDateGenerator::kTimeStyleID, TXTimeDateGenerator::kDateStyleID});
    }
    else if (textHUDFactoryIs(layer, TXTextFromFileGenerator::kFactoryID))
        rows({TXTextFromFileGenerator::kSpeedID, TXTextFromFileGenerator::kRandomID});

    // The glyph tool's buttons while the glyph control edits the layer.
    const bool glyph = textHUDGlyphMode(document());
    // The mode is read once and reused for gathering styles below, so the buttons and the styles
    // follow the same mode.
    if (glyph && style) {
        auto glyphRow = std::make_unique<TXGlyphToolHUDController>(&style->getOffsetChannel(), layer, &context);
        group->addController(std::move(glyphRow), true);
    }

    // Associations: every text layer's root, blending and alignment; then
    // the styles of the selected characters.
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    for (QVObjectManipulator* object : objects) {
        auto* text = dynamic_cast<TXTextLayout*>(object);
        if (!text)
            continue;
        QVTextInspectorController::collectStyles(*text, glyph, styles);
        group->addOrResetAssociatedChannel(text->getRootChannel(), true, true, false);
        if (_opacityCtrl)
            _opacityCtrl->addOrResetAssociatedChannel(textHUDBlendingChannel(*text, QVElement::kOpacityID), true, true);
        if (_blendingCtrl)
            _blendingCtrl->addOrResetAssociatedChannel(textHUDBlendingChannel(*text, QVElement::kBlendModeID), true,
                                                       true);
        // The first layer's alignment was given to the row when it was built, so it is not added a
        // second time.
        if (group->_alignmentCtrl && text != layer)
            group->_alignmentCtrl->addOrResetAssociatedChannel(&text->getAlignmentCompound(), true, true, false);
        // Set to now sets every selected time/date generator.
        if (setCurrentTimeCtrl && text != layer && textHUDFactoryIs(text, TXTimeDateGenerator::kFactoryID))
            setCurrentTimeCtrl->addOrResetAssociatedChannel(text->getRootChannel(), true, true);
    }
    group->updateLineSpacingController(objects);
    // Comes after the loop, when the styles of the whole list are known: the first resets the rows
    // from the insertion style they were built on.
    group->setAssociatedStyles(styles);
    group->updateFor3D(layer->is3D());
    context.setShouldDisplayAnimIndicator(indicator);
}

// --- Sequence HUD ---------------------------------------------------------------------------------

TXSequenceHUDController::TXSequenceHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

TXSequenceHUDController::~TXSequenceHUDController() = default;

// Accepts a behavior of any kind, not just a sequence behavior; another object gives null.
QVChannelBase* TXSequenceHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    return behavior ? behavior->getRootChannel() : nullptr;
}

void TXSequenceHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                    QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Cleared so that a rebuild does not keep behaviors of the former list.
    _sequenceBehaviors.clear();
    for (QVObjectManipulator* object : objects)
        if (auto* behavior = dynamic_cast<TXTextSequenceBehavior*>(object))
            _sequenceBehaviors.push_back(behavior);
    // Runs before the base builds, so the channels' visibility is set by the time rows are made
    // from them.
    showHideChannels();
    QVAutoHUDController::buildUIWithObjectList(objects, root, context);
}

void TXSequenceHUDController::showHideChannelsForBehavior(TXTextSequenceBehavior& behavior)
{
    TXOldSequenceBHController::showHideChannels(behavior);
}

void TXSequenceHUDController::showHideChannels()
{
    for (TXTextSequenceBehavior* behavior : _sequenceBehaviors)
        if (behavior)
            showHideChannelsForBehavior(*behavior);
}

void TXSequenceHUDController::notify(std::uint32_t flags)
{
    // Order matters: channel flags first, then the rows' visibility from them, then the base. Bit
    // 0x4 or 0x8 starts this; 0x2 alone goes straight to the base.
    if (flags & (0x4 | 0x8)) {
        showHideChannels();
        // The rows follow the flags just set.
        if (_pViewController)
            _pViewController->updateHideShowState();
    }
    QVAutoHUDController::notify(flags);
}

// --- Scroll HUD -----------------------------------------------------------------------------------

void TXTextScrollBHHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                        QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Follows the first object alone and is null for an empty list or another kind of object; the
    // base build runs either way.
    _textScrollBH = objects.empty() ? nullptr : dynamic_cast<TXTextScrollBehavior*>(objects.front());
    QVAutoBehaviorHUDController::buildUIWithObjectList(objects, root, context);
}
