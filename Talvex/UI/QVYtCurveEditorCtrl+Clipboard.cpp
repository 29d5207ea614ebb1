/*
 * Moves channels and keyframes between the curve editor and a pasteboard, and decides whether the
 * paste menu items are enabled. Copying writes a paste list of channel clones; cutting does the
 * same and then removes the picked keys. Pasting reads such a list back and sends its entries one
 * at a time through the drag manager, as if each were dropped on a channel. The checks put the
 * same drop record to the same manager, so they judge a target as the paste will. Document and
 * scene are reached through the application delegate, and without them nothing is pasted.
 */
#include <Talvex/UI/QVYtCurveEditorCtrl.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVKeyframeClipboard.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <splinery/QVCurveSelectionList.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <runtime/Pasteboard.h>
#include <splinery/QVCurveSet.h>
#include <ui/Menu.h>

#include <algorithm>

namespace {

// A delegate of another class and a null delegate both give null, so callers need one test for
// either case.
QVDocument* clipboardDocument(QVCurveEditorAppDelegate* delegate)
{
    auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(delegate);
    return yt ? yt->document() : nullptr;
}

// A retime-frame channel is the object's retiming, not a plain curve.
bool isRetimeFrameChannel(QVChannel* channel)
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel ? channel->getChannelRoot() : nullptr);
    return root && QVRetimingUtil::GetRetimeFrameChannel(root) == channel;
}

// The record a paste or its check hands the drag manager for one channel.
QVDropTargetInfo curveEditorDropInfo(QVScene* scene, QVChannelBase* target)
{
    QVDropTargetInfo info;
    info.scene = scene;
    // A channel whose root is not an object root leaves info.target null; the channel itself is
    // still handed over.
    auto* root = dynamic_cast<QVChannelObjectRoot*>(target ? target->getChannelRoot() : nullptr);
    info.target = root ? root->getObjectManipulator() : nullptr;
    info.channel = target;
    // A copy the target takes keyframe by keyframe (the allowed operations
    // travel in the drop location; without them every target refuses).
    info.dragOperation = kQVDragOpCopy;
    info.dropLocation = kQVDragOpCopy;
    // The curve editor's drops carry 0x1 in place of the record's default.
    info.targetKinds = kQVDropDeletesFootage;
    return info;
}

} // namespace

// With nothing picked, the view's whole list stands in for the selection, so the copy, paste,
// reset and menu checks then act on all its channels. With A, B and C in the view and C then A
// picked, the result is A, C. A picked channel the view does not list is left out.
std::vector<QVChannel*> QVYtCurveEditorCtrl::selectedChannels() const
{
    if (!_oglView)
        return {};
    std::vector<QVChannel*> picked = _oglView->selection().channels();
    if (picked.empty())
        return _oglView->channels();
    // In the view's order.
    std::vector<QVChannel*> ordered;
    for (QVChannel* c : _oglView->channels())
        if (std::find(picked.begin(), picked.end(), c) != picked.end())
            ordered.push_back(c);
    return ordered;
}

void QVYtCurveEditorCtrl::copy(rt::Pasteboard& board)
{
    QVPasteList list;
    const std::shared_ptr<QVCurveSelectionList> selection =
        _oglView ? _oglView->getSelection() : std::make_shared<QVCurveSelectionList>();
    // Runs before the first entry is looked at, so the choice between keys and whole channels
    // rests on the validated handles.
    if (_oglView)
        _oglView->validateSelectedHandles(selection);
    // Keypoints picked (the first entry no whole curve): each channel's
    // entry carries only its picked keys; else whole channels.
    const bool keyEntries = !selection->empty() && !selection->entries().front().isCurve();
    for (QVChannel* channel : selectedChannels()) {
        auto* clone = dynamic_cast<QVChannel*>(channel->clone());
        if (!clone)
            continue;
        // channelsOnPasteboard later finds the matching channel by comparing this name with
        // getFullDisplayName, so both sides must use the full form.
        clone->setName(channel->getFullDisplayName(), false);
        const QVChannelRef ref(channel, channel->getChannelRoot());
        std::uint32_t flags = kQVPasteEntryOwnsObject;
        if (keyEntries) {
            // The clone starts out as the whole channel; it is reset so that only the picked keys
            // go into it.
            clone->reset();
            std::vector<std::uint64_t> handles;
            // The selection holds keys of several channels together, so each entry's curve
            // identifier is turned back into its channel and only this channel's handles are
            // gathered.
            for (const QVCurveSelectionList::Entry& e : selection->entries())
                if (e.isKeypoint() && _oglView->channelItemWithIdentifier(e.getCurveId()) == channel)
                    handles.push_back(e.getHandle());
            const bool copied = QVCopyKeyframesToClone(*channel, handles, *clone);
            // Without copied keys the entry would have nothing of the channel's value, so it takes
            // the value at time zero.
            if (!copied)
                clone->setInitialValue(channel->getValueAsDouble(kCMTimeZero), false);
            // channelsOnPasteboard accepts only entries with this bit, so an entry copied as a
            // whole channel names no target there.
            flags |= 0x8;
        }
        list.append(new QVPasteEntry(clone, clone, &ref, KWString(), KWString(), flags));
    }
    list.writeToPasteboard(board);
}

namespace {

// A handle the curve cannot look up gives false, the same answer as an unlocked key.
bool ceClipKeyIsLocked(const QVCurve& curve, std::uint64_t handle)
{
    QVKeyframe key;
    return curve.getKeyframe(handle, key) && key.locked;
}

} // namespace

// When the view does not allow keypoints to be deleted, nothing is copied or removed and only the
// notification goes out.
void QVYtCurveEditorCtrl::cut(rt::Pasteboard& board)
{
    QVDocument* document = clipboardDocument(_pAppDelegate);
    if (_oglView && _oglView->shouldDeleteKeypoints()) {
        // Opened before the first removal and closed after the last, so the changes are captured
        // together under one title.
        if (document)
            document->startCaptureModifiedChannels(QVLocalizedString("Undo Cut"));
        // Must come before the removal, because copy reads both the selection and the keys still
        // on the curves.
        copy(board);
        // Locked keys are copied but stay.
        for (const QVCurveSelectionList::Entry& e : _oglView->selection().entries())
            if (QVCurve* curve = e.isKeypoint() ? e.channel->getCurve() : nullptr;
                curve && !ceClipKeyIsLocked(*curve, e.handle)) {
                if (_pAppDelegate)
                    _pAppDelegate->willModifyChannel(*e.channel);
                curve->removeKeyframe(e.handle);
                if (_pAppDelegate)
                    _pAppDelegate->didModifyChannel(*e.channel);
            }
        // The entries name keys that are gone by now. Locked keys, though still on their curves,
        // are deselected with the rest.
        _oglView->selection().clear();
        if (document)
            document->endCaptureModifiedChannels();
    }
    if (_pAppDelegate)
        _pAppDelegate->postNotification(0x8);
}

// Given roots decide the targets: each entry with a channel reference is resolved against each
// root, so two roots and three such entries make six applications. Without roots, entries and
// chosen channels are paired by position.
void QVYtCurveEditorCtrl::paste(rt::Pasteboard& board, const std::vector<QVChannelObjectRoot*>& selectedRoots)
{
    QVDocument* document = clipboardDocument(_pAppDelegate);
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !scene->isAnyObjectSelected())
        return;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    QVDragManager& manager = QVDragManager::dragManager();
    // The drag manager is handed the board, not an entry, so a copy of the one entry is written
    // there alone before the drop. A null target, as when a root has no such channel, is skipped.
    auto apply = [&](QVPasteEntry* entry, QVChannelBase* target) {
        if (!target)
            return;
        QVPasteList one;
        one.append(new QVPasteEntry(*entry));
        one.writeToPasteboard(board);
        QVDropTargetInfo info = curveEditorDropInfo(scene, target);
        // Validate, prepare and perform run in this order, and a refusal at either of the first
        // two ends the drop for this entry.
        if (manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info))
            manager.performDrop(board, &info);
        // The target's curve, when the set shows it, is fitted and drawn again.
        if (QVChannel* item = _selected ? _selected->itemWithChannel(target) : nullptr; item && _oglView) {
            _oglView->setUpdateScale(true);
            _oglView->setOriginalCurveDirty(item, true);
        }
    };
    const std::vector<QVChannel*> channels = selectedChannels();
    bool applied = false;
    if (!selectedRoots.empty()) {
        for (QVChannelObjectRoot* root : selectedRoots)
            for (const std::unique_ptr<QVPasteEntry>& entry : list->getEntries())
                if (entry && entry->hasChannelRef())
                    apply(entry.get(), entry->getChannelRef().getChannel(root));
        applied = true;
    } else if (!channels.empty()) {
        // The shorter side ends the pairing: three entries on two channels paste the first two,
        // and one entry on three channels reaches only the first.
        for (std::size_t i = 0; i < list->size() && i < channels.size(); ++i)
            apply(list->at(i), channels[i]);
        applied = true;
    }
    // After the loops the board holds just the last entry applied. Writing the full list back lets
    // the next paste find all of it again.
    if (applied)
        list->writeToPasteboard(board);
    if (_pAppDelegate)
        _pAppDelegate->postNotification(0x8);
    updateUI();
}

// A retime-frame channel is reset through the retiming helper on its root, with the delegate's
// frame duration or time zero without a delegate. Other channels take the base class's way.
void QVYtCurveEditorCtrl::animMenuResetChannel(QVChannel* channel)
{
    if (!channel)
        return;
    if (isRetimeFrameChannel(channel)) {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel->getChannelRoot());
        QVRetimingUtil::ResetRetimeFrame(root, _pAppDelegate ? _pAppDelegate->getFrameDuration() : kCMTimeZero);
        return;
    }
    QVCurveEditorCtrlBase::animMenuResetChannel(channel);
}

// Uses selectedChannels, so with nothing picked the view's whole list is reset. The capture
// brackets the loop, which puts the resets under one undo title.
void QVYtCurveEditorCtrl::resetSelectedChannels()
{
    QVDocument* document = clipboardDocument(_pAppDelegate);
    if (document)
        document->startCaptureModifiedChannels(QVLocalizedString("Undo Chan Menu Reset Channel"));
    for (QVChannel* channel : selectedChannels()) {
        animMenuResetChannel(channel);
        if (_oglView)
            _oglView->setOriginalCurveDirty(channel, true);
    }
    if (document)
        document->endCaptureModifiedChannels();
    if (_pAppDelegate)
        _pAppDelegate->postNotification(0x8);
    updateUI();
}

std::vector<QVChannel*> QVYtCurveEditorCtrl::channelsOnPasteboard(rt::Pasteboard& board) const
{
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return {};
    std::vector<QVChannel*> candidates;
    // The first set is searched before the selected one. When both are the same object the second
    // slot is null, so its channels are not listed twice.
    const std::shared_ptr<QVCurveSet>& all = _sets.empty() ? _selected : _sets.front();
    for (const QVCurveSet* set : {all.get(), _selected.get() == all.get() ? nullptr : _selected.get()})
        if (set)
            candidates.insert(candidates.end(), set->channels().begin(), set->channels().end());
    std::vector<QVChannel*> found;
    for (const std::unique_ptr<QVPasteEntry>& entry : list->getEntries()) {
        if (candidates.empty())
            break;
        auto* channel = entry ? dynamic_cast<QVChannel*>(entry->getObject()) : nullptr;
        if (!channel || !(entry->getFlags() & 0x8))
            continue;
        const KWString name = channel->getName();
        for (QVChannel* candidate : candidates)
            if (candidate && candidate->getFullDisplayName() == name) {
                found.push_back(candidate);
                // The first candidate of that name settles the entry, so a channel held by both
                // sets is found once for it.
                break;
            }
    }
    return found;
}

// Asks only the validation step of the drop that paste would make, with the same record, and
// performs nothing.
bool QVYtCurveEditorCtrl::acceptsPaste(rt::Pasteboard& board, QVChannel* channel) const
{
    QVDocument* document = clipboardDocument(_pAppDelegate);
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !channel)
        return false;
    QVDropTargetInfo info = curveEditorDropInfo(scene, channel);
    return QVDragManager::dragManager().validateDrop(board, &info) != 0;
}

bool QVYtCurveEditorCtrl::validatePaste(rt::Pasteboard& board) const
{
    std::vector<QVChannel*> channels = selectedChannels();
    if (channels.empty())
        channels = channelsOnPasteboard(board);
    // One accepting channel is enough here, and an empty list gives false.
    return std::any_of(channels.begin(), channels.end(),
                       [&](QVChannel* channel) { return acceptsPaste(board, channel); });
}

bool QVYtCurveEditorCtrl::validateMenuItem(ui::MenuItem* item, rt::Pasteboard& board) const
{
    if (!item)
        return false;
    // Items of the audio track menu are recognised by identity and judged by the audio delegate,
    // before their command is looked at.
    if (ui::Menu* menu = _pAudioDelegate->getAudioTrackMenu())
        for (const std::shared_ptr<ui::MenuItem>& shown : menu->items())
            if (shown.get() == item)
                return audioDelegate()->validateAudioTrackMenuItem(item);
    if (item->command() == "paste:")
        return validatePaste(board);
    return true;
}

bool QVYtCurveEditorCtrl::validateKeyframeMenuItem(ui::MenuItem* item, rt::Pasteboard& board) const
{
    if (!item)
        return false;
    if (item->command() != "menuPaste:")
        return true;
    const std::vector<QVChannel*> channels = selectedChannels();
    // all_of is true for an empty range, so without this test the item would be enabled with no
    // channel to paste into.
    if (channels.empty())
        return false;
    // Each channel must accept, where validatePaste needs only one; a null channel does not count
    // against the item.
    return std::all_of(channels.begin(), channels.end(),
                       [&](QVChannel* channel) { return !channel || acceptsPaste(board, channel); });
}

bool QVYtCurveEditorCtrl::validateDefaultMenuItem(ui::MenuItem* item, rt::Pasteboard& board) const
{
    if (!item)
        return false;
    if (item->command() != "menuPaste:")
        return true;
    std::vector<QVChannel*> channels = selectedChannels();
    // Unlike the keyframe menu's check, this one falls back to the channels named on the
    // pasteboard.
    if (channels.empty())
        channels = channelsOnPasteboard(board);
    if (channels.empty())
        return false;
    return std::all_of(channels.begin(), channels.end(), [&](QVChannel* channel) {
        // Here a null or locked channel disables the item, even when the others would accept the
        // paste.
        return channel && !channel->isLocked(true) && acceptsPaste(board, channel);
    });
}

// The empty root list makes paste pair the entries with the selected channels by position.
void QVYtCurveEditorCtrl::menuPaste(rt::Pasteboard& board) { paste(board, {}); }

bool QVYtCurveEditorCtrl::validateKeyframeMenuItem(ui::MenuItem* item)
{
    return validateKeyframeMenuItem(item, rt::Pasteboard::general());
}

bool QVYtCurveEditorCtrl::validateDefaultMenuItem(ui::MenuItem* item)
{
    return validateDefaultMenuItem(item, rt::Pasteboard::general());
}

void QVYtCurveEditorCtrl::menuPaste() { menuPaste(rt::Pasteboard::general()); }
