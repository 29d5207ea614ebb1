/*
 * Reads and changes the text attributes of the layer in currentNode: alignment, kerning, font
 * traits, size, colour, appearance and 3D. Style edits first split the style runs at the
 * selection's edges, then collect the styles and change each one; without a selection they act on
 * the insertion style. When the layer has a host effect object, colour, size and kerning writes
 * are announced to its change controller. The willChange and didChange methods bracket an edit for
 * undo and must be called in matching pairs, since the hosted willChangeChannel returns with the
 * effect's write lock held.
 */
#include <Letterloom/TXTextInfoDelegate.h>

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXKerningUndo.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <kernwell/KWColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBNotificationCenter.h>
#include <reelbase/RBObservableFolder.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/NotificationCenter.h>
#include <typeset/TSFontCatalog.h>

#include <algorithm>
#include <string>

void TXShow3DTextVRAMWarning()
{
    // The hook is optional: when none is installed, no warning is shown.
    if (const QVDocumentImportHooks& hooks = QVDocument::getImportHooks(); hooks.show3DTextVRAMWarning)
        hooks.show3DTextVRAMWarning();
}

bool shouldSplitStyleRunsInRange(std::uint32_t start, std::uint32_t length, std::uint32_t textLength)
{
    // For a text of 10, start 2 and length 3 needs a split. Start 0 and length 10 does not, since
    // no run crosses the edge of the whole text, and an empty range has nothing to separate.
    return length != 0 && !(start == 0 && length == textLength);
}

namespace {

// Folds only A to Z, and only in the text, so the word must be passed in lower case. It matches
// inside longer words: "SemiBold" contains "bold".
bool contains(const KWString& text, const char16_t* word)
{
    std::u16string lower = text.utf16();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    return lower.find(word) != std::u16string::npos;
}

/// The font name of the same family with the traits asked for ("" when no
/// face has them).
KWString convertFont(const KWString& name, int traits)
{
    // Dropping both traits goes by family instead of nameWithTraits. An unknown font, or a family
    // without such a face, gives an empty name, which toggleStyleCurrent takes as a reason to
    // leave the style alone.
    if ((traits & (TXTextInfoDelegate::kBold | TXTextInfoDelegate::kItalic)) == 0) {
        // Neither trait: the family's regular face.
        const TSFontLookup found = TSFontCatalog::shared().find(name);
        if (!found)
            return KWString();
        const TSFontFace* regular = TSFontCatalog::shared().findFamilyAndStyle(found.face.family.utf16(), u"");
        return regular ? regular->postScriptName : KWString();
    }
    return TSFontCatalog::shared().nameWithTraits(name, (traits & TXTextInfoDelegate::kBold) != 0,
                                                   (traits & TXTextInfoDelegate::kItalic) != 0);
}

} // namespace

// The traits are read from the words in the face's style name: "Bold Oblique" gives both kBold and
// kItalic. An empty or unknown font name has no traits, so a failed conversion can be passed
// straight in.
int TXTextInfoDelegate::traitsOfFont(const KWString& fontName)
{
    if (fontName.empty())
        return 0;
    const TSFontLookup found = TSFontCatalog::shared().find(fontName);
    if (!found)
        return 0;
    int traits = 0;
    if (contains(found.face.style, u"bold"))
        traits |= kBold;
    if (contains(found.face.style, u"italic") || contains(found.face.style, u"oblique"))
        traits |= kItalic;
    return traits;
}

// Null when there is no current node or it is not a text layer. The node is looked up anew on each
// call, so a changed selection takes effect at once.
TXTextInput* TXTextInfoDelegate::layer() const { return dynamic_cast<TXTextInput*>(currentNode); }

// This picks the branch in the willChange and didChange methods. It does not promise an effect
// object: a hosted layer may have none, and hostEffect must still be tested.
bool TXTextInfoDelegate::hosted() const
{
    TXTextInput* l = layer();
    QVScene* scene = l ? l->getScene() : nullptr;
    return scene && scene->getHost() == 1;
}

// Looks one level above the scene's root channel. The void pointer holds a QVChannelFolder
// address, although the folder is tested as an RBObservableFolder, so a caller must cast it back
// to QVChannelFolder.
void* TXTextInfoDelegate::findPlexaEffectChannel()
{
    TXTextInput* l = layer();
    QVScene* scene = l ? l->getScene() : nullptr;
    QVChannelFolder* root = scene ? scene->getRootChannel() : nullptr;
    QVChannelFolder* folder = root ? root->getParent() : nullptr;
    return dynamic_cast<RBObservableFolder*>(folder) ? folder : nullptr;
}

// The shared pointer keeps the effect alive for as long as the caller's edit holds it.
std::shared_ptr<RBPlexaEffect> TXTextInfoDelegate::hostEffect() const
{
    TXTextInput* l = layer();
    return l ? l->getHostEffect() : nullptr;
}

void* TXTextInfoDelegate::findPlexaEffect()
{
    // The host keeps its effect object alive while the scene is hosted.
    return hostEffect().get();
}

// The set function runs in all cases; the announcements around it need an effect, a channel and a
// change controller. Each announcement takes the effect's lock for itself, and that lock is
// released again while the value is set.
template <class Set>
void TXTextInfoDelegate::hostBracketed(RBPlexaEffect* effect, const QVChannelBase* channel, Set&& set)
{
    RBChangeController* controller = effect && channel ? effect->changeController() : nullptr;
    if (controller) {
        RBPlexaEffectLock lock(effect, false);
        controller->willSetChannel(channel->getID(), false);
    }
    set();
    if (controller) {
        RBPlexaEffectLock lock(effect, false);
        controller->didSetChannel(channel->getID(), false);
    }
}

std::uint32_t TXTextInfoDelegate::selectedTextObjectCountWithSelectedItem(void* item)
{
    if (!item)
        return 0;
    // The item is cast without a check, so it must point to an RBAnchoredObject.
    const auto* object = static_cast<const RBAnchoredObject*>(item);
    // The read lock covers the whole walk through the effect and its scene. There is one way out
    // below, and an early return added in between would leave the object locked.
    object->readLock();
    const RBAnchoredObject* component = object->firstVideoAnchoredComponent();
    // An object with no anchored video component stands for itself.
    if (!component)
        component = object;
    const RBPlexaEffect* effect = component->videoComponentEffect();
    QVScene* scene = effect ? effect->scene() : nullptr;
    std::uint32_t count = 0;
    // The objects are scanned only when something is selected and it is not several objects. The
    // layer must also be host-editable to be counted.
    if (scene && scene->isAnyObjectSelected() && !scene->areMultipleObjectsSelected())
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if (auto* text = dynamic_cast<TXTextInput*>(*it); text && text->isRLTEditable() && text->isSelected())
                ++count;
    object->readUnlock();
    return count;
}

// The styles that an edit or a query works on: those under the selection, or the insertion style
// when the selection is empty. The end is exclusive, so a selection from 2 to 5 asks for 3
// characters starting at 2.
std::vector<std::shared_ptr<TXTextStyle>> TXTextInfoDelegate::currentStyles() const
{
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    TXTextInput* l = layer();
    if (!l)
        return styles;
    const std::uint32_t start = l->getSelectionStart();
    const std::uint32_t end = l->getSelectionEnd();
    if (end > start)
        l->getStylesInRange(styles, KWRange{start, end - start});
    else if (auto style = l->getCurrentStyleForInsertion())
        styles.push_back(style);
    // Null entries are dropped here so that callers can use each style without testing it.
    styles.erase(std::remove(styles.begin(), styles.end(), nullptr), styles.end());
    return styles;
}

// Must run before currentStyles in a method that changes styles. With one style over ten
// characters and 2 to 5 selected, changing that style unsplit would alter all ten. The query
// methods do not call it, because it changes the layer.
void TXTextInfoDelegate::splitFirst() const
{
    TXTextInput* l = layer();
    if (!l)
        return;
    const std::uint32_t start = l->getSelectionStart();
    const std::uint32_t end = l->getSelectionEnd();
    if (end > start && shouldSplitStyleRunsInRange(start, end - start, static_cast<std::uint32_t>(l->getString().size())))
        l->splitStyleRunsInRange(KWRange{start, end - start});
}

bool TXTextInfoDelegate::hasSelection()
{
    TXTextInput* l = layer();
    return l && l->getSelectionEnd() > l->getSelectionStart();
}

// The flags are only ever raised, so the caller must clear them first. Several raised flags mean
// the selection mixes alignments, and values other than 0, 1 and 2 raise none.
void TXTextInfoDelegate::textAlignmentForCurrent(bool& left, bool& centre, bool& right)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    std::vector<int> alignments;
    l->getSelectedAlignments(&alignments, false);
    for (int a : alignments) {
        if (a == 0)
            left = true;
        else if (a == 1)
            centre = true;
        else if (a == 2)
            right = true;
        // Once all three are raised, further paragraphs cannot change the answer.
        if (left && centre && right)
            break;
    }
}

void TXTextInfoDelegate::setTextAlignmentForCurrent(double alignment)
{
    if (TXTextInput* l = layer())
        l->setAlignmentAtCursor(alignment, false);
}

bool TXTextInfoDelegate::canApplyKerning()
{
    TXTextInput* l = layer();
    return l && l->canApplyKerning();
}

double TXTextInfoDelegate::kerningForCurrent()
{
    // No layer and a kerning of zero give the same answer; canApplyKerning tells whether there is
    // a layer to apply it to.
    TXTextInput* l = layer();
    return l ? l->getKerningAtCursor() : 0.0;
}

void TXTextInfoDelegate::setKerningForCurrent(double kerning)
{
    // Outside a host, and in one whose effect object cannot be found, the
    // kerning is set plainly.
    TXTextInput* l = layer();
    if (!l)
        return;
    const std::shared_ptr<RBPlexaEffect> effect = hostEffect();
    if (!effect) {
        l->setKerningAtCursor(kerning);
        postNotification(4);
        return;
    }
    // Sequenced character offsets make the host re-read the glyphs: it must
    // not read them half changed.
    const bool lock = l->hasSequenceCharacterOffset();
    if (lock)
        effect->writeLock();
    // When taken, the write lock spans both announcements and the change between them, and it is
    // released before the notification is posted.
    hostBracketed(effect.get(), l->getKerningChannelAtCurrentInsertionPoint(), [&] { l->setKerningAtCursor(kerning); });
    if (lock)
        effect->writeUnlock();
    postNotification(4);
}

// The first style stands for the whole layer; without styles the text counts as flat.
bool TXTextInfoDelegate::is3DText()
{
    TXTextInput* l = layer();
    if (!l || l->getStyleList().empty() || !l->getStyleList().front())
        return false;
    return l->getStyleList().front()->getExtrusionProperties().isEnabled(true, true);
}

void TXTextInfoDelegate::enableDisable3dText(bool on)
{
    TXTextInput* l = layer();
    // Asking for the state the layer already has ends here, so the scene's count moves once per
    // real switch: turning 3D on twice adds 1, not 2.
    if (!l || on == l->is3D())
        return;
    // Each style's extrusion folder (whose enabled state is the 3D switch)
    // is announced before it changes, as its inspector label announces it:
    // the change capture around the switch records it and undo makes the
    // text flat again (the layer's own record keeps its styles only).
    for (const auto& style : l->getStyleList())
        if (style)
            style->getExtrusionProperties().willBeModified(1);
    l->didToggleIs3D(on, true);
    if (QVScene* scene = l->getScene()) {
        if (on)
            scene->incNum3DTextObjects();
        else
            scene->decNum3DTextObjects();
    }
    if (on)
        TXShow3DTextVRAMWarning();
    // The effect recounts last, after the scene's own count has been brought up to date.
    if (const std::shared_ptr<RBPlexaEffect> effect = hostEffect())
        effect->resyncCountOf3DObjects();
}

void TXTextInfoDelegate::toggle3dText()
{
    if (TXTextInput* l = layer())
        enableDisable3dText(!l->is3D());
}

// A mixed selection is turned on as a whole, and a uniform one is flipped. With glow on in one
// style and off in another, the first toggle turns both on and the next turns both off.
void TXTextInfoDelegate::toggleAttribute(int attribute)
{
    if (!layer())
        return;
    splitFirst();
    const auto styles = currentStyles();
    if (styles.empty())
        return;
    QVChannelFolder* first = styles.front()->getAttributeFolder(attribute);
    if (!first)
        return;
    // The first style is the reference for the others. The comparison is finished before any
    // folder is changed, since changing while comparing would make later styles look mixed.
    const bool f = first->isEnabled(false, true);
    bool mixed = false;
    for (const auto& style : styles)
        if (QVChannelFolder* folder = style->getAttributeFolder(attribute); folder && folder->isEnabled(false, true) != f)
            mixed = true;
    // Styles without a folder for this attribute are passed over, here and in the comparison.
    for (const auto& style : styles)
        if (QVChannelFolder* folder = style->getAttributeFolder(attribute))
            folder->enable(mixed ? true : !f, false);
}

void TXTextInfoDelegate::toggleTextFace() { toggleAttribute(TXTextStyle::kFace); }
void TXTextInfoDelegate::toggleTextGlow() { toggleAttribute(TXTextStyle::kGlow); }
void TXTextInfoDelegate::toggleTextOutline() { toggleAttribute(TXTextStyle::kOutline); }
void TXTextInfoDelegate::toggleTextDropShadow() { toggleAttribute(TXTextStyle::kDropShadow); }

// One style with the attribute is enough to raise its flag. Flags are never lowered, so the caller
// starts them at false, as canApplyColor does.
void TXTextInfoDelegate::textAppearanceForCurrent(bool& face, bool& outline, bool& glow, bool& shadow)
{
    for (const auto& style : currentStyles()) {
        auto on = [&](int attribute) {
            QVChannelFolder* folder = style->getAttributeFolder(attribute);
            return folder && folder->isEnabled(false, true);
        };
        face = face || on(TXTextStyle::kFace);
        outline = outline || on(TXTextStyle::kOutline);
        glow = glow || on(TXTextStyle::kGlow);
        shadow = shadow || on(TXTextStyle::kDropShadow);
    }
}

bool TXTextInfoDelegate::canApplyColor()
{
    // The colour set here is that of the flat face, so 3D text is refused, and at least one
    // current style must have its face turned on.
    if (!layer() || is3DText())
        return false;
    bool face = false, outline = false, glow = false, shadow = false;
    textAppearanceForCurrent(face, outline, glow, shadow);
    return face;
}

void TXTextInfoDelegate::textSetColorForCurrent(const CMTime& time, const KWColor& color)
{
    if (!layer())
        return;
    splitFirst();
    const std::shared_ptr<RBPlexaEffect> effect = hostEffect();
    // Each style's channel is announced on its own, and styles without a face colour channel are
    // skipped.
    for (const auto& style : currentStyles())
        if (QVChannelColorNoAlpha* channel = style->getColorChannel(TXTextStyle::kFace))
            hostBracketed(effect.get(), channel, [&] { channel->setColor(time, color); });
    postNotification(4);
}

// The first style answers for a mixed selection. The colour is left as it was when there is no
// style or no face channel, so the caller should give it a start value.
void TXTextInfoDelegate::textGetColorForCurrent(const CMTime& time, KWColor& color)
{
    const auto styles = currentStyles();
    if (styles.empty())
        return;
    if (QVChannelColorNoAlpha* channel = styles.front()->getColorChannel(TXTextStyle::kFace))
        channel->getColor(time, color);
}

// True as soon as one style has the trait, so a mixed selection counts as applied.
bool TXTextInfoDelegate::isStyleApplied(int trait)
{
    for (const auto& style : currentStyles())
        if (traitsOfFont(style->getFontName()) & trait)
            return true;
    return false;
}

// Tries the conversion without changing any style. It must gain the trait and keep the other one:
// for a bold font asked for italic, a result that is italic but no longer bold makes the answer
// false. With no current styles the answer is true.
bool TXTextInfoDelegate::canStyleBeApplied(int trait)
{
    const int other = trait == kBold ? kItalic : trait == kItalic ? kBold : 0;
    for (const auto& style : currentStyles()) {
        const int own = traitsOfFont(style->getFontName());
        const int converted = traitsOfFont(convertFont(style->getFontName(), own | trait));
        if (!(converted & trait) || (own & other) != (converted & other))
            return false;
    }
    return true;
}

// The counterpart of canStyleBeApplied: taking bold from a bold italic font must give an italic
// one, since a regular face would lose the other trait.
bool TXTextInfoDelegate::canStyleBeRemoved(int trait)
{
    const int other = trait == kBold ? kItalic : trait == kItalic ? kBold : 0;
    for (const auto& style : currentStyles()) {
        const int own = traitsOfFont(style->getFontName());
        const int converted = traitsOfFont(convertFont(style->getFontName(), own & ~trait));
        if ((converted & trait) || (own & other) != (converted & other))
            return false;
    }
    return true;
}

void TXTextInfoDelegate::toggleStyleCurrent(int trait)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    splitFirst();
    const auto styles = currentStyles();
    // Both flags are needed to tell a mixed selection from a uniform one: some without all means
    // mixed.
    bool some = false, all = true;
    for (const auto& style : styles) {
        const bool has = (traitsOfFont(style->getFontName()) & trait) != 0;
        some = some || has;
        all = all && has;
    }
    const bool mixed = some && !all;
    for (const auto& style : styles) {
        const int own = traitsOfFont(style->getFontName());
        // In a mixed selection each style gains the trait; otherwise it is flipped. Regular and
        // bold together both become bold, and the next toggle takes bold from both. The style's
        // other trait stays in the request.
        const int wanted = !mixed && (own & trait) ? own & ~trait : own | trait;
        const KWString name = convertFont(style->getFontName(), wanted);
        // The family has no such face, so this style keeps its font while the others still change.
        if (name.empty())
            continue;
        // The font channel is announced before it takes the new name, as
        // the font family control announces it: the change capture around
        // the toggle records it, and undo puts the old font back (the
        // layer's own record keeps its styles, not what they hold).
        style->getFontChannel().willBeModified(1);
        style->setFont(name, true);
    }
    // Done once after the loop, because a changed font can move the glyphs that follow it.
    l->setRecomputeGlyphPositions();
}

double TXTextInfoDelegate::fontSizeForCurrent(const CMTime& time)
{
    const auto styles = currentStyles();
    // The first style answers for a selection of several sizes, and 0 means there is no style.
    return styles.empty() ? 0.0 : styles.front()->getSize(time);
}

void TXTextInfoDelegate::setFontSizeForCurrent(const CMTime& time, double size)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    splitFirst();
    const std::shared_ptr<RBPlexaEffect> effect = hostEffect();
    for (const auto& style : currentStyles()) {
        QVChannelDouble& channel = style->getSizeChannel();
        // Each size channel gets its own pair of announcements, so the host learns of every style
        // that changes.
        hostBracketed(effect.get(), &channel, [&] { channel.setValue(time, size, false); });
    }
    // The glyphs are placed again after all sizes are set, and before the notification tells
    // others to look.
    l->setRecomputeGlyphPositions();
    postNotification(4);
}

// Zero stands in when there is no layer or no scene.
CMTime TXTextInfoDelegate::getCurrentTime()
{
    TXTextInput* l = layer();
    QVScene* scene = l ? l->getScene() : nullptr;
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

void TXTextInfoDelegate::postNotification(std::uint32_t flags)
{
    TXTextInput* l = layer();
    QVScene* scene = l ? l->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    document->postNotification(flags);
    // In a host the queued notifications are processed at once; otherwise they are only posted
    // here.
    if (hosted())
        if (QVNotificationManager* manager = document->getNotificationManager())
            manager->processNotifications();
}

void TXTextInfoDelegate::abortRenderAndWait(bool wait)
{
    TXTextInput* l = layer();
    QVScene* scene = l ? l->getScene() : nullptr;
    if (QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr)
        manager->abort(wait);
}

// Hosted, the brackets are the host effect object's: its undo group and
// write lock around a single change, its change controller's channel
// changes around a continuous one. Without an effect object they only post.

void TXTextInfoDelegate::willChangeChannel(const KWString& description)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    if (hosted()) {
        if (const std::shared_ptr<RBPlexaEffect> effect = hostEffect()) {
            // The lock, the undo group and the object change stay open on return, and
            // didChangeChannel closes them in reverse order. The layer must stay current in
            // between, because both calls look the effect up again.
            effect->writeLock();
            effect->beginUndoGroupWithObjects({l->getInstanceID()}, description.toUTF8());
            effect->willSetObject();
        }
        return;
    }
    // The capture starts before the edit so that channels announced with willBeModified are
    // recorded in it.
    if (QVScene* scene = l->getScene())
        scene->startCaptureModifiedChannels(description);
    // Rendering is stopped, with a wait, before the layer's undo record is taken. The second abort
    // does not wait.
    abortRenderAndWait(true);
    l->addToUndo(description, 0);
    abortRenderAndWait(false);
}

void TXTextInfoDelegate::didChangeChannel(const KWString&, std::uint32_t flags)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    if (hosted()) {
        if (const std::shared_ptr<RBPlexaEffect> effect = hostEffect()) {
            // The write lock goes last, so the change is complete and its undo group closed before
            // others can get at the effect.
            effect->didSetObject();
            effect->endUndoGroup();
            effect->writeUnlock();
        }
        // Bit 0x8 is always added to the caller's flags: 4 is posted as 0xC.
        postNotification(flags | 0x8);
        RBNotificationCenter().post(RBTextSelectionChangedNotification);
        return;
    }
    // The layer's undo record was opened inside the scene's capture, so it is closed first.
    l->endUndo();
    if (QVScene* scene = l->getScene())
        scene->endCaptureModifiedChannels();
    postNotification(flags | 0x8);
}

void TXTextInfoDelegate::willChangeContinuousChannel(const KWString& description)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    if (hosted()) {
        if (const std::shared_ptr<RBPlexaEffect> effect = hostEffect()) {
            // This lock lasts for the call only, unlike the write lock in willChangeChannel. The
            // controller's channel changes stay open until didChangeContinuousChannel, with any
            // number of value changes in between.
            RBPlexaEffectLock lock(effect.get(), false);
            if (RBChangeController* controller = effect->changeController())
                controller->beginChannelChanges(description.toUTF8(), effect->effectStackAnchoredObject());
        }
        return;
    }
    // Both aborts wait here, before the record is taken and again before the first value change.
    abortRenderAndWait(true);
    if (QVScene* scene = l->getScene())
        scene->startCaptureModifiedChannels(description);
    l->addToUndo(description, 0);
    abortRenderAndWait(true);
}

void TXTextInfoDelegate::didChangeContinuousChannel(const KWString& description, std::uint32_t flags)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    if (hosted()) {
        if (const std::shared_ptr<RBPlexaEffect> effect = hostEffect()) {
            // Ends the controller's changes with the same object they began with, so the
            // description should match too.
            RBPlexaEffectLock lock(effect.get(), false);
            if (RBChangeController* controller = effect->changeController())
                controller->endChannelChanges(description.toUTF8(), effect->effectStackAnchoredObject());
        }
        postNotification(flags | 0x8);
        RBNotificationCenter().post(RBTextSelectionChangedNotification);
        return;
    }
    // Rendering is stopped again before the records are closed, in the reverse order of their
    // opening.
    abortRenderAndWait(true);
    l->endUndo();
    if (QVScene* scene = l->getScene())
        scene->endCaptureModifiedChannels();
    abortRenderAndWait(true);
    postNotification(flags | 0x8);
}

// Hosted, kerning is treated as any continuous change. Otherwise a small undo entry keeps the one
// old value instead of recording the layer.
void TXTextInfoDelegate::willChangeKerningChannel(const KWString& description)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    if (hosted()) {
        willChangeContinuousChannel(description);
        return;
    }
    QVScene* scene = l->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const std::uint32_t cursor = l->getCursor();
    // The entry belongs to the character before the cursor: cursor 3 records index 2. At 0 there
    // is none, and the unsigned cursor minus 1 would wrap round to 4294967295.
    if (!document || cursor == 0)
        return;
    abortRenderAndWait(true);
    // Read before anything else happens, so the undo entry holds the value from before the edit.
    // The same value is written back at the end.
    const double kerning = l->getKerningAtCursor();
    document->addToUndo(new TXKerningUndo(scene, l->getObjectID(), cursor - 1, kerning), description);
    rt::NotificationCenter::defaultCenter().post("QVTextInspectorContrller::TextSelectionChanged");
    l->setKerningAtCursor(kerning);
}

void TXTextInfoDelegate::didChangeKerningChannel(const KWString& description, std::uint32_t flags)
{
    TXTextInput* l = layer();
    if (!l)
        return;
    // Takes the same branch as willChangeKerningChannel, so the controller's changes opened there
    // are closed here.
    if (hosted()) {
        didChangeContinuousChannel(description, flags);
        return;
    }
    l->endUndo();
    abortRenderAndWait(true);
    postNotification(flags | 0x8);
}
