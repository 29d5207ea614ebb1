// What a text layer answers the scene before a render, for media, masks and
// effects, searches and document notifications: type-on factors, the host's
// answer to a source-object request, the mask and effect switches, the
// media its style shows, gradient channels for the canvas, text search over
// its paragraphs and the rig behaviours on its fonts.

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXChannelFont.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextMoToFoBehavior.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannelRef.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSCharacters.h>
#include <typeset/TSTypesetter.h>

#include <cmath>
#include <mutex>


namespace {

using TxnLock = std::lock_guard<QVLockingGroupMutex>;

// "Text Sequence Channel Character Offset" and "Text Sequence Channel 3D".
constexpr std::uint32_t kTxnCharacterOffsetChannel = 1031;
constexpr std::uint32_t kTxnSequence3DChannel = 1046;

// Collects depth first, in child order. An image channel ends the descent, so nothing below it is
// looked at, and a null channel fails both casts and adds nothing. Results are appended without
// clearing, which lets openMedia gather the images of several layers in one vector.
void txnImageChannels(const QVChannelBase* channel, std::vector<const QVChannelImageWithOptions*>& out)
{
    if (const auto* image = dynamic_cast<const QVChannelImageWithOptions*>(channel)) {
        out.push_back(image);
        return;
    }
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel))
        for (const QVChannelBase* child : folder->getChildren())
            txnImageChannels(child, out);
}

} // namespace

// Takes no time into account: a behavior counts once the channel is enabled on it, even where it
// is not active. isStyleEnabledBySequenceBehavior is the variant that also asks for activity at a
// given time.
bool TXTextLayout::hasSequenceCharacterOffset() const
{
    for (QVBehavior* behavior : getBehaviors())
        if (behavior && behavior->isTextSequenceChannelEnabled(kTxnCharacterOffsetChannel, 0, 0))
            return true;
    return false;
}

bool TXTextLayout::isStyleEnabledBySequenceBehavior(std::uint32_t channelID, const CMTime& time) const
{
    for (QVBehavior* behavior : getBehaviors())
        if (behavior && behavior->isTextSequenceChannelEnabled(channelID, 0, 0) &&
            behavior->isActiveAtTime(time, true, true, true))
            return true;
    return false;
}

bool TXTextLayout::hasSequence3D() const
{
    for (QVBehavior* behavior : getBehaviors())
        if (behavior && behavior->isTextSequenceChannelEnabled(kTxnSequence3DChannel, 0, 0))
            return true;
    return false;
}

// Ranges are half open: a composed character at location 3 with length 2 answers for glyphs at 3
// and 4, but not 5. A glyph that no range covers falls back to its own character index.
std::uint32_t TXTextLayout::composedIndexOfGlyph(const TXTextObject& glyph) const
{
    const auto& composed = getComposedCharacters();
    for (const auto& [offset, character] : composed)
        if (glyph.charIndex >= character.location && glyph.charIndex < character.location + character.length)
            return character.logicalIndex;
    return glyph.charIndex;
}

// Start and end are fractions of the composed character count. With n = 10, start 0.25 and end
// 0.75, s is 2.5 and e is 7.5: indices 0 and 1 give 0, 3 to 6 give 1, and 8 onwards give 0. With
// fade on, 2 and 7 give 0.5 each. The tests depend on their order, as each one relies on the
// earlier ones having failed.
double TXTextLayout::computeTypeOnFactor(std::uint32_t i, const CMTime& time) const
{
    const double n = getNumComposedCharacters();
    const double s = layerValue(kTypeOnStartID, time) * n;
    const double e = layerValue(kTypeOnEndID, time) * n;
    const bool fade = layerValue(kTypeOnFadeInID, time) != 0.0;
    const double index = i;
    // The small addition absorbs rounding in the product: an s of 2.9999999999 counts as 3, so
    // index 2 is fully hidden instead of getting a tiny fade factor.
    if (index < std::floor(s + 1e-7))
        return 0.0;
    if (index < std::ceil(s))
        return fade ? std::ceil(s) - s : 0.0;
    if (index < std::floor(e + 1e-7))
        return 1.0;
    // Without fade, the character the end cuts through is shown whole, while the one the start
    // cuts through is hidden whole. In the example above that is index 7 with 1 and index 2 with
    // 0.
    if (index < std::ceil(e))
        return fade ? e - std::floor(e + 1e-7) : 1.0;
    return 0.0;
}

double TXTextLayout::getTypeOnFactorOfGlyph(const TXTextObject& glyph, const CMTime& time) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    // Scroll and crawl layouts use the factor already stored on the glyph; the start and end
    // channels are not read for them here.
    const int method = getLayoutMethod();
    if (method == kLayoutScroll || method == kLayoutCrawl)
        return glyph.typeOnFactor;
    // The composed character that holds the glyph's first character.
    std::uint32_t index = glyph.charIndex;
    // upper_bound finds the first entry keyed past the glyph, so the entry before it is the last
    // one that can hold it. With keys 0, 2 and 5, a glyph at 3 lands on the entry at 2. The range
    // test is still needed, because that entry may end before the glyph.
    auto after = _composedCharacters.upper_bound(glyph.charIndex);
    if (after != _composedCharacters.begin()) {
        const TXComposedCharacter& c = std::prev(after)->second;
        if (glyph.charIndex >= c.location && glyph.charIndex < c.location + c.length)
            index = c.logicalIndex;
    }
    return computeTypeOnFactor(index, time);
}

// Returns true only once the response has replaced the text and the layer has been laid out again.
// On the other paths the string is left as it was.
bool TXTextLayout::applySourceObjectResponse(const QVRenderParams& params)
{
    // Without a host (always so on this platform) the answer stays empty:
    // applying it would empty the layer's text, and save it so.
    if (!isSrcObjectStringRequestNotEmpty() || _srcObjectResponse.utf16().empty())
        return false;
    TxnLock lock(getGroupMutex());
    // The comparison ignores case, so a response of "HELLO" leaves a text of "Hello" untouched and
    // costs no new layout.
    if (TSCharacters::foldCaseUnits(_srcObjectResponse.utf16()) == TSCharacters::foldCaseUnits(getString().utf16()))
        return false;
    const KWTimeRange extent = getTimeExtent();
    CMTime t = params.getTime();
    CMTime frame = kCMTimeZero;
    if (auto* scene = dynamic_cast<QVScene*>(getScene())) {
        frame = scene->getFrameDuration();
        // Rounds down to the start of the frame: with frames of 0.04 s, a time of 1.02 s becomes
        // 1.00 s. A frame duration that is not positive cannot serve as a step, so the time then
        // stays as given.
        if (CMTimeCompare(frame, kCMTimeZero) > 0)
            t = KW_CMTimeFloorToSampleDuration(t, frame);
    }
    // The last allowed time is the start of the layer's final frame, not its end: 9.96 s for a
    // layer from 0 to 10 s with frames of 0.04 s. Without a scene, frame is zero and the end
    // itself is still accepted.
    const CMTime lastFrame = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), frame);
    if (CMTimeCompare(t, extent.start) < 0 || CMTimeCompare(t, lastFrame) > 0)
        return false;
    // The string has to be in place before the calls below, which update the state that depends on
    // it; the layout comes last so that it works from the new text.
    setString(_srcObjectResponse, true);
    updateDisplayStringAndAffectedState(t);
    followWholeString();
    doLayout(params.getRenderState());
    return true;
}

bool TXTextLayout::isDropShadowEnabled() const
{
    return const_cast<TXTextLayout*>(this)->getDropShadowFolder().isEnabled(false, true) && isFlattened();
}

bool TXTextLayout::canFourCorner() const { return QVLockingElement::canFourCorner() && isFlattened(); }

bool TXTextLayout::canCrop() const { return QVLockingElement::canCrop() && isFlattened(); }

// The channel being enabled is not enough: canFourCorner also requires a flattened layer. A layer
// that stops being flattened therefore stops reporting a pin although its channel stays enabled.
// isCropped works the same way through canCrop.
bool TXTextLayout::isFourCornerPinned() const
{
    return getFourCornerChannel().isEnabled(false, true) && canFourCorner();
}

bool TXTextLayout::isCropped() const { return getCropChannel().isEnabled(false, true) && canCrop(); }

bool TXTextLayout::acceptsShapeMasks() { return isFlattened(); }

// This and the screen-space switch below are the inverse of acceptsShapeMasks: a layer that is not
// flattened refuses shape masks, limits image masks to a stencil and has its effects applied in
// screen space.
bool TXTextLayout::restrictImageMaskToStencil() { return !isFlattened(); }

bool TXTextLayout::areEffectsAppliedInScreenSpace() { return !isFlattened(); }

void TXTextLayout::displayMaskAlert()
{
    QVElement::displayMaskAlert(QVLocalizedString("Disabled text masks information"));
}

// A material layer sequence folder keeps its ID through a renumbering; other channels, and null,
// are left to the base class.
bool TXTextLayout::shouldRenumberChannel(QVChannelBase* channel)
{
    if (channel && dynamic_cast<QVMaterialLayerSequenceFolder*>(channel))
        return false;
    return QVLockingElement::shouldRenumberChannel(channel);
}

void TXTextLayout::renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag)
{
    // The IDs are noted before the base call because that call may change them, and the map is
    // keyed by the old ones.
    std::vector<std::pair<QVBehavior*, std::uint32_t>> own;
    for (QVBehavior* behavior : getBehaviors())
        if (dynamic_cast<TXTextMoToFoBehavior*>(behavior))
            own.emplace_back(behavior, behavior->getInstanceID());
    QVLockingElement::renumberIDs(oldToNew, flag);
    for (const auto& [behavior, before] : own) {
        // Replaces whatever ID the base gave with one from the built-in range and corrects the map
        // to match. If a behavior had 12 and is handed 7 here, oldToNew[12] must end as 7, or
        // references translated through the map would miss it.
        const std::uint32_t fresh = QVSimulationBehavior::takeBuiltInID();
        behavior->getRootChannel()->setID(fresh);
        oldToNew[before] = fresh;
    }
}

std::int64_t TXTextLayout::openMedia()
{
    auto* scene = dynamic_cast<QVScene*>(getScene());
    // The shared pointer keeps the style alive after the lock below is released, so the media is
    // opened without holding the group mutex from here.
    std::shared_ptr<TXTextStyle> style;
    {
        TxnLock lock(getGroupMutex());
        const std::uint32_t start = getSelectionStart(), end = getSelectionEnd();
        // A selected run decides the style only when it matches the selection exactly: for 3 to 8,
        // a run at offset 3 with length 5. Otherwise, and for a bare cursor, the style at the
        // selection's start is used.
        if (end > start)
            for (const auto& run : _styleRuns)
                if (run && run->getOffset() == start && run->getLength() == end - start)
                    style = run->getStyle();
        if (!style)
            style = getStyleAtInsertionPoint(start);
    }
    if (!scene || !style)
        return 0;
    // 3D text takes its images from the layers of its layered materials, flat text from the four
    // style attributes below. Images without a node are skipped, and the result is 0 on either
    // path.
    if (is3D()) {
        // The image nodes the materials' layers show.
        std::vector<const QVChannelImageWithOptions*> images;
        for (QVMaterialBase* material : style->getMaterials())
            if (auto* layered = dynamic_cast<QVLayeredMaterial*>(material))
                for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i)
                    txnImageChannels(layered->getLayer(i), images);
        for (const QVChannelImageWithOptions* image : images)
            if (QVSceneNode* node = style->getTextureNode(*image))
                node->openMedia();
        return 0;
    }
    for (const int attribute : {TXTextStyle::kFace, TXTextStyle::kDropShadow, TXTextStyle::kOutline,
                                TXTextStyle::kGlow})
        if (QVChannelImageWithOptions* texture = style->getTextureChannel(attribute))
            if (QVSceneNode* node = style->getTextureNode(*texture))
                node->openMedia();
    return 0;
}

// Covers every style in the layer's list, not just the selected one, and appends to the caller's
// vector without clearing it. Flat text adds nothing.
void TXTextLayout::getCustomGradientChannels(std::vector<QVChannelRef>& channels)
{
    if (!is3D())
        return;
    // References are built against the layer's root channel, so they describe a gradient by its
    // place under this layer.
    const QVChannelBase* top = getRootChannel();
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        for (QVMaterialBase* material : style->getMaterials())
            if (auto* layered = dynamic_cast<QVLayeredMaterial*>(material))
                for (std::size_t i = 0; i < layered->getNumberOfLayers(); ++i)
                    if (const auto* layer = dynamic_cast<const QVMaterialLayerBase*>(layered->getLayer(i))) {
                        // The gradients the layer draws with now, not every
                        // gradient it keeps for its other kinds.
                        std::vector<QVChannelBase*> gradients;
                        layer->getGradientChannels(gradients);
                        for (const QVChannelBase* gradient : gradients)
                            channels.emplace_back(gradient, top);
                    }
    }
}

// Builds the whole list just to test whether it is empty, so a call costs as much as
// getCustomGradientChannels.
bool TXTextLayout::hasCustomGradientChannels()
{
    std::vector<QVChannelRef> channels;
    getCustomGradientChannels(channels);
    return !channels.empty();
}

bool TXTextLayout::shouldDrawGradientOSC() { return hasCustomGradientChannels(); }

// The paragraphs are asked in text order and share one vector, which is not cleared here; a caller
// who wants fresh results must pass an empty one.
void TXTextLayout::getSearchResults(std::vector<RBTextSearchResult>& results, const KWString& text, unsigned options)
{
    TxnLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        if (paragraph)
            paragraph->getSearchResults(&results, text, options);
}

void TXTextLayout::clearSearchResults()
{
    TxnLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        if (paragraph)
            paragraph->clearSearchResults();
}

bool TXTextLayout::hasAtLeastOneInstanceOf(const KWString& text, unsigned options)
{
    TxnLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        if (paragraph && paragraph->hasAtLeastOneInstanceOf(text, options))
            return true;
    return false;
}

// Either bit is enough: flags of 6 contain the 4 and trigger the update, flags of 3 do not.
void TXTextLayout::notify(unsigned int flags)
{
    if ((flags & (4u | 8u)) != 0)
        updateTextStyles();
}

// Needs a scene with a document, since the test for a moved widget goes through the document's
// notification manager. Without that manager, fonts are updated only in the unconditional case.
void TXTextLayout::updateTextStyles()
{
    auto* scene = dynamic_cast<QVScene*>(getScene());
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    const bool unconditional = QVCacheManager::isHosted() && !document->isReady();
    QVNotificationManager* notifications = document->getNotificationManager();
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        QVBehaviorPtrList behaviors;
        const QVChannelBase* font = &style->getFontChannel();
        QVBehavior::GetBehaviorsAffectingChannel(font, behaviors, false);
        for (QVBehavior* behavior : behaviors) {
            auto* rig = dynamic_cast<QVRigBehavior*>(behavior);
            QVRigWidget* widget = rig ? rig->getWidget() : nullptr;
            if (!widget)
                continue;
            // The font follows the rig when its widget moved in this pass
            // (always while a host's document is still being made ready).
            const QVChannel* moved = widget->getValueChannel();
            if (unconditional || (moved && notifications && notifications->wasChannelModified(moved)))
                style->behaviorChangedState(rig);
        }
    }
}

// Handles rigs only. A rig concerns this layer when the channel it drives is the very font channel
// of one of its styles, compared by address; the result says whether such a style was found.
bool TXTextLayout::behaviorChangedState(QVBehavior* behavior)
{
    auto* rig = dynamic_cast<QVRigBehavior*>(behavior);
    if (!rig)
        return false;
    bool font = false;
    // Walks a copy of the list, so the loop stays valid and the styles stay alive even if a
    // style's reaction changes _styleList.
    for (const auto& style : std::vector<std::shared_ptr<TXTextStyle>>(_styleList))
        if (style && rig->getChanBase() == &style->getFontChannel()) {
            style->behaviorChangedState(rig);
            font = true;
        }
    if (font)
        setAllParagraphsDirty();
    return font;
}

void TXTextLayout::didChangeDisplayAspectRatio()
{
    TxnLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        if (paragraph)
            paragraph->dirty(true);
    _layoutDirty = true;
}

// Measures the string on its own, as a single line in Helvetica; the layer's fonts and styles play
// no part. Ligatures are set to level 0 so that letter pairs are not merged and the count stays
// close to the characters.
std::uint32_t TXTextLayout::GetGlyphCountForString(const KWString& string)
{
    TSAttributedString attributed(string.utf16());
    TSFontAttribute font;
    font.name = KWString("Helvetica");
    attributed.setFont({0, attributed.length()}, font);
    attributed.setLigatureLevel(0);
    TSTypesetter typesetter(std::move(attributed));
    return static_cast<std::uint32_t>(typesetter.createLine().glyphCount());
}
