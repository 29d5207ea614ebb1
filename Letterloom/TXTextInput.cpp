/*
 * Edits the string of a text layer and keeps style runs, paragraph styles, kernings, layout and
 * caret in step with it. Insertion and deletion may stop the scene's renders and open an undo step
 * first; they then take the group mutex and hand over to insertHelper or deleteTextHelper, which
 * do the work and expect the mutex to be held. Offsets and counts are UTF-16 units throughout.
 * Undo goes to the base class, except in a scene whose host is 1, where a step is a group on the
 * host's effect that stays open until something ends it.
 */
#include <Letterloom/TXTextInput.h>

#include <Letterloom/TXSimulationSystem.h>
#include <Letterloom/TXTextInfoDelegate.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBObservableFolder.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/UndoManager.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

} // namespace

const KWUUID TXTextInput::kFactoryID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};

// Returns null when there is no application or when the factory gives a node of another type. That
// node is deleted here, since the caller never sees it; deleting null does nothing.
TXTextInput* TXTextInput::create(const KWString& name, std::uint32_t objectID)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kFactoryID, name, objectID);
    auto* layer = dynamic_cast<TXTextInput*>(node);
    if (!layer)
        delete node;
    return layer;
}

TXTextInput::TXTextInput(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextLayout(factory, name, objectID), _infoDelegate(std::make_unique<TXTextInfoDelegate>())
{
}

// The copy builds a delegate of its own, and only the TXTextLayout part is copied from the source.
// An undo group the source holds open is therefore not taken over.
TXTextInput::TXTextInput(const TXTextInput& source, std::uint32_t copyFlags)
    : TXTextLayout(source, copyFlags), _infoDelegate(std::make_unique<TXTextInfoDelegate>())
{
}

// Defaulted here, where TXTextInfoDelegate is a complete type, which the owning pointer needs in
// order to delete it.
TXTextInput::~TXTextInput() = default;

KWString TXTextInput::stripCarriageReturns(const KWString& text)
{
    if (text.size() < 2)
        return text;
    std::u16string out = text.utf16();
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == u'\r' && out[i + 1] == u'\n')
            out[i] = u'\n';
    return KWString(std::move(out));
}

// --- Helpers ---------------------------------------------------------------------------------------

void TXTextInput::abortSceneRenders() const
{
    // A layer outside a scene, or a scene with no render manager, has nothing to abort, so both
    // cases pass quietly.
    if (QVScene* scene = getScene())
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
}

void TXTextInput::resetMarginScaleForSearch()
{
    // The bisection of the both-margins scale starts again from full size:
    // the scale found before no longer stands, though the sizes and faces
    // it was searched with have not changed.
    if (!shouldScaleToBothMargins() || !shouldUseBinarySearchForScalingToBothMargins())
        return;
    if (auto* scale = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(kMarginScaleID))) {
        scale->setInitialValue(1.0);
        forgetMarginScaleSearch();
    }
}

// Layout after an edit is done at the scene's current time, not at the time handed to the edit,
// which goes no further than updateDisplayString. Without a scene it falls back to time zero.
CMTime TXTextInput::layoutTime() const
{
    QVScene* scene = getScene();
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

// applyUndoRule compares this with the name of the next step to decide whether an edit joins the
// step on top. An empty string means there is no document to ask.
KWString TXTextInput::getUndoDescription() const
{
    // The host records the steps of a hosted scene: the group the layer
    // holds open is the step on top.
    if (_hostUndoOpen)
        return _hostUndoDescription;
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    return document ? document->getUndoDescription() : KWString();
}

bool TXTextInput::canHandleUndo() const
{
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    return document && document->getUndoManager();
}

// The host knows the effect by the folder that holds the scene's root channel, so the search goes
// from the root to its parent. Null is an ordinary answer, given when the scene is not hosted or
// the parent is not an observable folder, and callers must test for it.
std::shared_ptr<RBPlexaEffect> TXTextInput::getHostEffect() const
{
    QVScene* scene = getScene();
    if (!scene || scene->getHost() != 1)
        return nullptr;
    QVChannelFolder* root = scene->getRootChannel();
    QVChannelFolder* folder = root ? root->getParent() : nullptr;
    if (!dynamic_cast<RBObservableFolder*>(folder))
        return nullptr;
    return HostBridge::current()->plexaEffectFor(folder);
}

void TXTextInput::followRestored3D(bool was)
{
    // Compared before the base class acts, so that it reflects the state on entry. The host
    // recounts its 3D objects only when the flag really differs.
    const bool changes = is3D() != was;
    TXTextLayout::followRestored3D(was);
    if (changes)
        if (const std::shared_ptr<RBPlexaEffect> effect = getHostEffect())
            effect->resyncCountOf3DObjects();
}

// In a hosted scene `kind` is not used, and an empty name is replaced by the layer's own. The
// group opened here stays open on return, so that later edits can fall into it; endUndo closes it.
void TXTextInput::addToUndo(const KWString& name, int kind)
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    if (scene->getHost() != 1) {
        TXTextLayout::addToUndo(name, kind);
        return;
    }
    const KWString description = name.empty() ? getName() : name;
    // A new step ends the one before it.
    endUndo();
    // With no effect to be found no group is opened and the flag stays false, so a later endUndo
    // has nothing to close.
    if (const std::shared_ptr<RBPlexaEffect> effect = getHostEffect()) {
        effect->beginUndoGroupWithObjects({getInstanceID()}, description.toUTF8());
        _hostUndoOpen = true;
        _hostUndoEffect = effect;
        _hostUndoDescription = description;
    }
}

void TXTextInput::endUndo()
{
    if (!_hostUndoOpen)
        return;
    // The flag is cleared before the host is called, so a call that comes back here from
    // endUndoGroup returns at once. The effect is held weakly: if it has gone, only the layer's
    // own record is reset.
    _hostUndoOpen = false;
    _hostUndoDescription = KWString();
    if (const std::shared_ptr<RBPlexaEffect> effect = _hostUndoEffect.lock())
        effect->endUndoGroup();
    _hostUndoEffect.reset();
}

// Turning this on closes an open host group now and makes the next applyUndoRule start a step even
// if the description matches. That call uses the flag up.
void TXTextInput::setNewUndoGroup(bool on)
{
    _newUndoGroup = on;
    if (on)
        endUndo();
}

// Joins like edits into one step. In a hosted scene, typing "a" opens a group named for typing;
// typing "b" at a bare caret finds the same name on top and adds nothing. A different name, a
// selection about to be replaced, or the new-group flag starts another step.
void TXTextInput::applyUndoRule(const KWString& name, const KWString& description)
{
    if (description != name || !getSelectionRange().empty() || _newUndoGroup) {
        addToUndo(name, kQVUndoState);
        _newUndoGroup = false;
    }
}

// --- Insertion -------------------------------------------------------------------------------------

bool TXTextInput::insert(const CMTime& time, std::uint32_t offset, const KWString& text,
                         const std::shared_ptr<TXTextStyle>& style, bool addUndo, bool abortRender)
{
    getSimulationSystem().notify(0x10);
    if (abortRender)
        abortSceneRenders();
    // The undo rule must run before insertHelper, because it reads the selection, which
    // insertHelper deletes and collapses.
    if (addUndo && canHandleUndo()) {
        const KWString name = QVLocalizedString("Undo Typing");
        applyUndoRule(name, getUndoDescription());
    }
    bool inserted = false;
    {
        TxLock lock(getGroupMutex());
        inserted = insertHelper(time, offset, text, style);
    }
    updateLinkedObjects();
    return inserted;
}

// When a selection is being replaced, the new text gets its own copy of the style at the offset,
// taken before the selected text and its runs are deleted. With a bare caret the style stays null
// and the text joins the run it lands in.
bool TXTextInput::insertAndCreateStyle(const CMTime& time, std::uint32_t offset, const KWString& text, bool addUndo,
                                       bool abortRender)
{
    std::shared_ptr<TXTextStyle> style;
    if (!getSelectionRange().empty())
        if (std::shared_ptr<TXTextStyle> at = getStyleAtCharOffset(std::min(offset, getLength())))
            style = std::make_shared<TXTextStyle>(*at);
    return insert(time, offset, text, style, addUndo, abortRender);
}

// Returns whether any text went in. False does not mean nothing changed: a selection is deleted
// even when the cleaned text is empty.
bool TXTextInput::insertHelper(const CMTime& time, std::uint32_t offset, const KWString& text,
                               const std::shared_ptr<TXTextStyle>& style)
{
    const KWString cleaned = stripCarriageReturns(stripUnsupportedXMLChars(text));
    const auto n = static_cast<std::uint32_t>(cleaned.size());
    const TXSelectionRange selection{getSelectionStart(), getSelectionEnd()};
    // The ends may come in either order, hence min and max. With 2 to 5 selected, an offset of 7
    // becomes 4, and an offset of 4, inside the deleted text, becomes 2.
    if (!selection.empty()) {
        deleteTextHelper(time, selection.min(), selection.max() - selection.min());
        // The selection came before the offset it was given with: the
        // offset moves with the text after it.
        if (offset >= selection.max())
            offset -= selection.max() - selection.min();
        else if (offset > selection.min())
            offset = selection.min();
    }
    if (n == 0)
        return false;

    // An offset from a host or a stale selection is held to the string, and
    // never falls between the halves of a surrogate pair.
    std::u16string string = getString().utf16();
    offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(string.size()));
    if (offset > 0 && offset < string.size() && isLowSurrogatePair(string[offset]) &&
        isHighSurrogatePair(string[offset - 1]))
        --offset;
    getStyleRunAtInsertionPoint(offset); // a run for the new text when there is none
    string.insert(offset, cleaned.utf16());
    setString(KWString(std::move(string)), false);

    // The runs must first grow to cover the new text; only then can they be split around it, so
    // that a given style reaches the inserted characters and no others.
    updateStyleRunsAfterTextInsert(offset, n);
    if (style && splitStyleRunsInRange(KWRange{offset, n})) {
        if (TXTextStyleRun* run = getStyleRunAtCharOffset(offset)) {
            run->setStyle(style);
            addStyle(style, true);
        }
    }
    updateParagraphStylesAfterTextInsert(offset, n);
    updateDisplayString(time);
    const std::u16string& inserted = cleaned.utf16();
    // Both characters are tested because a lone carriage return passes through
    // stripCarriageReturns unchanged. Inserting "a\nb" at 5 reports the new line at 6.
    for (std::uint32_t i = 0; i < n; ++i)
        if (inserted[i] == u'\r' || inserted[i] == u'\n')
            updateParagraphStylesAfterNewLineInsert(offset + i);
    updateKerningsAfterTextInsertion(offset, n);
    resetMarginScaleForSearch();

    // Replacing a selection leaves a scroll target pending from deleteTextHelper; it is dropped
    // before the layout for the inserted text.
    clearPendingScrollTarget();
    doLayout(QVRenderState(layoutTime()));
    setCursorDrawingOffset(offset, offset + n);
    setSelection(offset + n, offset + n);
    // The last character typed comes into view.
    setPendingScrollTarget(static_cast<std::int32_t>(offset + n - 1), false);
    scrollToFitCharOffset(offset + n - 1, false, 0.0);
    clearPendingScrollTarget();
    doMotionLayout(QVRenderState(layoutTime()));
    performLayoutWithPath(layoutTime());
    performLayoutWithSimulationBehaviors(layoutTime());
    resetName();
    setRecomputeGlyphPositions();
    return true;
}

// --- Deletion --------------------------------------------------------------------------------------

void TXTextInput::deleteText(const CMTime& time, std::uint32_t offset, std::uint32_t count, bool abortRender)
{
    getSimulationSystem().notify(0x10);
    const std::u16string string = getString().utf16();
    const auto length = static_cast<std::uint32_t>(string.size());
    if (offset >= length)
        return;
    if (abortRender)
        abortSceneRenders();
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // Runs while the selection is still as the user left it, since the surrogate handling below
    // may change it. Deleting a selection thus starts its own step, while deletions at a bare
    // caret can share one.
    if (!(theApp && theApp->hosted) && document && document->getObjCDocument())
        applyUndoRule(QVLocalizedString("Undo Text Delete"), document->getUndoDescription());
    if (count == 0)
        return;
    // Held to the string, and surrogate pairs kept whole: the other half
    // joins the deletion only when it is there.
    count = std::min(count, length - offset);
    std::uint32_t start = offset;
    // With a pair at 3 and 4, deleting one unit at 4 becomes two units from 3, and deleting one
    // unit at 3 also takes 4. Both select 3 to 5.
    if (isLowSurrogatePair(string[offset]) && offset > 0 && isHighSurrogatePair(string[offset - 1])) {
        start = offset - 1;
        ++count;
        setSelection(start, offset + count - 1);
    } else if (isHighSurrogatePair(string[offset]) && count < 2 && offset + 1 < length &&
               isLowSurrogatePair(string[offset + 1])) {
        count = 2;
        setSelection(offset, offset + 2);
    }
    // The end of the deletion never splits a pair either.
    const std::uint32_t end = start + count;
    // With a pair at 6 and 7, deleting three units from 4 would stop between the halves, so the
    // count becomes 4.
    if (end < length && end > start && isLowSurrogatePair(string[end]) && isHighSurrogatePair(string[end - 1]))
        ++count;
    {
        TxLock lock(getGroupMutex());
        deleteTextHelper(time, start, count);
    }
    updateLinkedObjects();
}

// The range is checked again because insertHelper and setText call this directly, without the
// clamping in deleteText. It does not widen the range to whole surrogate pairs; that is left to
// the caller. The selection ends as a bare caret at the offset.
void TXTextInput::deleteTextHelper(const CMTime& time, std::uint32_t offset, std::uint32_t count)
{
    std::u16string string = getString().utf16();
    const auto length = static_cast<std::uint32_t>(string.size());
    if (offset >= length)
        return;
    count = std::min(count, length - offset);
    if (count == 0)
        return;
    string.erase(offset, count);
    setString(KWString(std::move(string)), false);
    updateParagraphStylesAfterTextDelete(offset, count);
    updateStyleRunsAfterTextDelete(offset, count);
    updateDisplayString(time);
    setMarkedText(false);
    updateKerningsAfterTextDeletion(offset, count);
    resetName();
    resetMarginScaleForSearch();
    doLayout(QVRenderState(layoutTime()));
    setCursorDrawingOffset(offset + count, offset);
    setSelection(offset, offset);
    // Tested after the selection has been set, as it asks about the new caret. Away from the start
    // the target is the character before the caret; at the start there is none, so a crawl aims at
    // 0 and other layouts at nothing.
    if (isCursorAtStart()) {
        if (getLayoutMethod() == kLayoutCrawl)
            setPendingScrollTarget(0, false);
        else
            clearPendingScrollTarget();
    } else {
        setPendingScrollTarget(static_cast<std::int32_t>(offset) - 1, true);
    }
    setRecomputeGlyphPositions();
}

// --- Replacement -----------------------------------------------------------------------------------

void TXTextInput::changeText(std::uint32_t offset, std::uint32_t count, const KWString& text)
{
    getSimulationSystem().notify(0x10);
    // Renders are aborted before the lock is taken, never while it is held.
    abortSceneRenders();
    // insert locks the same mutex again on this thread, so the mutex has to allow re-entry.
    TxLock lock(getGroupMutex());
    const std::uint32_t length = getLength();
    offset = std::min(offset, length);
    count = std::min(count, length - offset);
    // Selecting the range is what removes it, since insertHelper deletes the selection before
    // inserting. In "abcdef", replacing 3 units at 2 with "X" selects "cde" and leaves "abXf".
    setSelection(offset, offset + count);
    insert(kCMTimeZero, offset, text, nullptr, true, false);
}

void TXTextInput::setText(const CMTime& time, const KWString& text)
{
    abortSceneRenders();
    {
        TxLock lock(getGroupMutex());
        // Cleared explicitly because deleteTextHelper returns early on an empty string without
        // touching the selection, and a stale one would reach insertHelper. No undo step is added
        // on this path.
        setSelection(0, 0);
        deleteTextHelper(time, 0, getLength());
        if (!insertHelper(time, 0, text, nullptr)) {
            // An empty text: one empty run and paragraph remain.
            followWholeString();
            setSelection(0, 0);
        }
    }
    updateLinkedObjects();
}

void TXTextInput::deleteSelection()
{
    const std::uint32_t start = getSelectionStart();
    const std::uint32_t end = getSelectionEnd();
    if (end > start)
        deleteText(kCMTimeZero, start, end - start, true);
    // Posted even when there was nothing to delete.
    postTextSelectionNotification();
}

void TXTextInput::postTextSelectionNotification()
{
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    document->postNotification(0x200000);
    // Hosted, the host reads the selection at once, not at the end of the
    // run-loop pass.
    if (theApp && theApp->hosted)
        if (QVNotificationManager* manager = document->getNotificationManager())
            manager->processNotifications();
}

void TXTextInput::setupDefaultTitleTextLayout(QVScene* scene)
{
    if (!scene)
        return;
    const KWString text = QVLocalizedString("Text Layout Default Title Text");
    setText(kCMTimeZero, text);
    setTimeExtent(scene->getTimeRange(), true);
    setName(text, false);
    setLayoutMethod(kLayoutParagraph);

    const QVSceneSettings& settings = scene->getSettings();
    const double w = settings.width;
    const double h = settings.height;
    const double g = QVPreferenceManager::Instance()->getSafeZonesTitlePercentage();
    const double p = scene->getPixelAspectRatio();
    // The preference is used as a fraction. For a 1920 by 1080 scene with square pixels and 0.9,
    // the box is 1728 wide and the translation below is 54 - 540 + 50 = -436, which puts the
    // bottom of the centred box at -486, or 0.9 of the half height.
    setParagraphBounds(KWRect<double>(0.0, 0.0, p * g * w, 100.0));
    centerAnchorPoint(0.0, true);
    // The bottom of the 100-unit box on the lower edge of the title-safe area.
    setTranslation(0.0, (1.0 - g) * h / 2.0 - h / 2.0 + 50.0, kCMTimeZero);

    invalidateCachedOriginalBounds();
    dirty();
    // The whole default text is left selected, so the first text typed replaces it.
    setSelection(0, static_cast<std::uint32_t>(getString().size()));
    TXTextLayout::didFinishInitializing(false);
}

// The layer keeps ownership; the pointer is good only while the layer lives.
QVTextInfoDelegate* TXTextInput::getTextInfoDelegate() { return _infoDelegate.get(); }
