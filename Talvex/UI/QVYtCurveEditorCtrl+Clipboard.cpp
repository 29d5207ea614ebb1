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
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <splinery/QVCurveSelectionList.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <runtime/Pasteboard.h>

#include <algorithm>

namespace {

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

} // namespace

std::vector<QVChannel*> QVYtCurveEditorCtrl::selectedChannels() const
{
    if (!_view)
        return {};
    std::vector<QVChannel*> picked = _view->selection().channels();
    if (picked.empty())
        return _view->channels();
    // In the view's order.
    std::vector<QVChannel*> ordered;
    for (QVChannel* c : _view->channels())
        if (std::find(picked.begin(), picked.end(), c) != picked.end())
            ordered.push_back(c);
    return ordered;
}

void QVYtCurveEditorCtrl::copy(rt::Pasteboard& board)
{
    QVPasteList list;
    const bool keyEntries = _view && !_view->selection().empty();
    for (QVChannel* channel : selectedChannels()) {
        auto* clone = dynamic_cast<QVChannel*>(channel->clone());
        if (!clone)
            continue;
        clone->setName(channel->getFullDisplayName(), false);
        const QVChannelRef ref(channel, channel->getChannelRoot());
        std::uint32_t flags = kQVPasteEntryOwnsObject;
        if (keyEntries) {
            clone->reset();
            std::vector<std::uint64_t> handles;
            for (const QVCurveSelectionList::Entry& e : _view->selection().entries())
                if (e.channel == channel)
                    handles.push_back(e.handle);
            const bool copied = QVCopyKeyframesToClone(*channel, handles, *clone);
            if (!copied)
                clone->setInitialValue(channel->getValueAsDouble(kCMTimeZero), false);
            flags |= 0x8;
        }
        list.append(new QVPasteEntry(clone, clone, &ref, KWString(), KWString(), flags));
    }
    list.writeToPasteboard(board);
}

void QVYtCurveEditorCtrl::cut(rt::Pasteboard& board)
{
    QVDocument* document = clipboardDocument(_delegate);
    if (_view && !_view->selection().empty()) {
        if (document)
            document->startCaptureModifiedChannels(QVLocalizedString("Undo Cut"));
        copy(board);
        for (const QVCurveSelectionList::Entry& e : _view->selection().entries())
            if (QVCurve* curve = e.channel->getCurve()) {
                if (_delegate)
                    _delegate->willModifyChannel(*e.channel);
                curve->removeKeyframe(e.handle);
                if (_delegate)
                    _delegate->didModifyChannel(*e.channel);
            }
        _view->selection().clear();
        if (document)
            document->endCaptureModifiedChannels();
    }
    if (_delegate)
        _delegate->postNotification(0x8);
}

void QVYtCurveEditorCtrl::paste(rt::Pasteboard& board, const std::vector<QVChannelObjectRoot*>& selectedRoots)
{
    QVDocument* document = clipboardDocument(_delegate);
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !scene->isAnyObjectSelected())
        return;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    QVDragManager& manager = QVDragManager::dragManager();
    auto apply = [&](QVPasteEntry* entry, QVChannelBase* target) {
        if (!target)
            return;
        QVPasteList one;
        one.append(new QVPasteEntry(*entry));
        one.writeToPasteboard(board);
        QVDropTargetInfo info;
        info.scene = scene;
        auto* root = dynamic_cast<QVChannelObjectRoot*>(target->getChannelRoot());
        info.target = root ? root->getObjectManipulator() : nullptr;
        info.channel = target;
        if (manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info))
            manager.performDrop(board, &info);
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
        for (std::size_t i = 0; i < list->size() && i < channels.size(); ++i)
            apply(list->at(i), channels[i]);
        applied = true;
    }
    if (applied)
        list->writeToPasteboard(board);
    if (_delegate)
        _delegate->postNotification(0x8);
    updateUI();
}

void QVYtCurveEditorCtrl::animMenuResetChannel(QVChannel* channel)
{
    if (!channel)
        return;
    if (isRetimeFrameChannel(channel)) {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel->getChannelRoot());
        QVRetimingUtil::ResetRetimeFrame(root, _delegate ? _delegate->getFrameDuration() : kCMTimeZero);
        return;
    }
    QVCurveEditorCtrlBase::animMenuResetChannel(channel);
}

void QVYtCurveEditorCtrl::resetSelectedChannels()
{
    QVDocument* document = clipboardDocument(_delegate);
    if (document)
        document->startCaptureModifiedChannels(QVLocalizedString("Undo Chan Menu Reset Channel"));
    for (QVChannel* channel : selectedChannels())
        animMenuResetChannel(channel);
    if (document)
        document->endCaptureModifiedChannels();
    if (_delegate)
        _delegate->postNotification(0x8);
    updateUI();
}
